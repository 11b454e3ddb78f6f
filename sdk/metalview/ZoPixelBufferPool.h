// Pooled NV12 pixel buffers for the render hand-off, and the conversion from decoded pictures.
//
// A ZoPixelBuffer (sdk/control/ZoPixelBuffer.h) is bi-planar 4:2:0, video range (pixel format
// '420v'): plane 0 holds the luma rows, plane 1 the interleaved Cb, Cr pairs at half height, with
// rows exactly as long as the plane is wide. Receivers hold it by ZoPixelBufferRef (shared,
// read-only). Buffers come from a pool of one picture size; while anybody holds a reference the
// pool never hands that buffer out again, so a picture that a pane still draws is never rewritten
// under it. The last reference returns the buffer to its pool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "sdk/control/ZoPixelBuffer.h"

// The four-character code of the only format we make: '420v'.
inline constexpr uint32_t kZoPixelFormat420v = 0x34323076u;

// Plane geometry. Plane 0: width x height one-byte samples. Plane 1: (width+1)/2 x (height+1)/2
// two-byte samples (Cb, Cr). Out-of-range plane numbers give 0 / nullptr.
int ZoPixelBufferPlaneWidth(const ZoPixelBuffer& b, int plane);
int ZoPixelBufferPlaneHeight(const ZoPixelBuffer& b, int plane);
int ZoPixelBufferBytesPerRow(const ZoPixelBuffer& b, int plane);
size_t ZoPixelBufferPlaneSize(const ZoPixelBuffer& b, int plane);
const uint8_t* ZoPixelBufferBaseAddress(const ZoPixelBuffer& b, int plane);
uint8_t* ZoPixelBufferBaseAddress(ZoPixelBuffer& b, int plane);
// A buffer of that size with both planes allocated (zeroed).
void ZoPixelBufferAllocate(ZoPixelBuffer& b, int width, int height);

// What the filler of a pooled buffer holds until it hands the buffer on as a ZoPixelBufferRef.
using ZoMutablePixelBufferRef = std::shared_ptr<ZoPixelBuffer>;

// Hands out buffers of one size. At most `capacity` buffers exist at once; take() returns one
// that nobody holds, or nullptr when all of them are held. The pool may be dropped while buffers
// are still out: they are freed when their last reference goes.
class ZoPixelBufferPool {
 public:
  // Three buffers cover the usual holders: the one being filled, the one a pane is drawing and
  // one waiting in the main queue. More only adds memory (1080p: 3 MB each).
  static constexpr int kDefaultCapacity = 3;

  ZoPixelBufferPool(int width, int height, int capacity = kDefaultCapacity);
  ~ZoPixelBufferPool();
  ZoPixelBufferPool(const ZoPixelBufferPool&) = delete;
  ZoPixelBufferPool& operator=(const ZoPixelBufferPool&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  ZoMutablePixelBufferRef take();
  // Buffers made so far (held or free).
  int allocated() const;

 private:
  struct Core;
  int width_;
  int height_;
  int capacity_;
  std::shared_ptr<Core> core_;
};

// Converts a decoded picture (YV12 order: W*H luma, then (W/2)*(H/2) Cr, then (W/2)*(H/2) Cb) of
// `width` x `height` into `dst`, which must have been allocated at that size. For odd sizes the
// extra last chroma column or row repeats its neighbour (or is neutral grey when there is none).
// Returns 0, or -1 for bad arguments.
int ZoYV12ToNV12(const uint8_t* picture, int width, int height, ZoPixelBuffer& dst);
