/*
 * Computes the layout of two-plane 4:2:0 buffers, recycles such buffers through a bounded pool,
 * and fills them from decoded pictures. Allocation, address lookup and conversion all take their
 * sizes from the same plane helpers, so they agree on where plane 1 begins. A buffer leaves the
 * pool as a shared pointer whose deleter puts it back on the free list, or deletes it once the
 * pool is gone. Pool and deleters share one lock-protected state object, which lives until the
 * last of them lets go.
 */
#include "sdk/metalview/ZoPixelBufferPool.h"

#include <libyuv/planar_functions.h>

#include <cstring>
#include <mutex>
#include <new>
#include <vector>

int ZoPixelBufferPlaneWidth(const ZoPixelBuffer& b, int plane) {
  if (plane == 0) return b.width;
  if (plane == 1) return (b.width + 1) / 2;
  return 0;
}

int ZoPixelBufferPlaneHeight(const ZoPixelBuffer& b, int plane) {
  if (plane == 0) return b.height;
  if (plane == 1) return (b.height + 1) / 2;
  return 0;
}

int ZoPixelBufferBytesPerRow(const ZoPixelBuffer& b, int plane) {
  if (plane == 0) return b.width;
  // Rounding up can make this row longer than the luma row: width 5 gives 3 pairs, so 6 bytes.
  if (plane == 1) return 2 * ZoPixelBufferPlaneWidth(b, 1);
  return 0;
}

size_t ZoPixelBufferPlaneSize(const ZoPixelBuffer& b, int plane) {
  return size_t(ZoPixelBufferBytesPerRow(b, plane)) * size_t(ZoPixelBufferPlaneHeight(b, plane));
}

const uint8_t* ZoPixelBufferBaseAddress(const ZoPixelBuffer& b, int plane) {
  // Storage too short for both planes yields null even for plane 0.
  if (b.data.size() < ZoPixelBufferPlaneSize(b, 0) + ZoPixelBufferPlaneSize(b, 1)) return nullptr;
  if (plane == 0) return b.data.data();
  if (plane == 1) return b.data.data() + ZoPixelBufferPlaneSize(b, 0);
  return nullptr;
}

uint8_t* ZoPixelBufferBaseAddress(ZoPixelBuffer& b, int plane) {
  return const_cast<uint8_t*>(ZoPixelBufferBaseAddress(static_cast<const ZoPixelBuffer&>(b), plane));
}

void ZoPixelBufferAllocate(ZoPixelBuffer& b, int width, int height) {
  b.width = width > 0 ? width : 0;
  b.height = height > 0 ? height : 0;
  b.data.assign(ZoPixelBufferPlaneSize(b, 0) + ZoPixelBufferPlaneSize(b, 1), 0);
}

// The pool's state lives apart from the pool object, so that buffers still held after the pool
// is gone can find their way home (or be freed). The lock orders a buffer's release (and all its
// holder did with it before) before the take() that hands it out again.
struct ZoPixelBufferPool::Core {
  std::mutex lock;  // guards everything below
  bool open = true;
  int allocated = 0;
  std::vector<ZoPixelBuffer*> free;

  ~Core() {
    for (ZoPixelBuffer* b : free) delete b;
  }
};

ZoPixelBufferPool::ZoPixelBufferPool(int width, int height, int capacity)
    : width_(width),
      height_(height),
      capacity_(capacity > 0 ? capacity : 1),
      core_(std::make_shared<Core>()) {}

ZoPixelBufferPool::~ZoPixelBufferPool() {
  std::lock_guard<std::mutex> g(core_->lock);
  // Buffers on the free list are deleted with the core, which outstanding deleters may still keep
  // alive.
  core_->open = false;
}

ZoMutablePixelBufferRef ZoPixelBufferPool::take() {
  if (width_ <= 0 || height_ <= 0) return nullptr;
  ZoPixelBuffer* b = nullptr;
  {
    std::lock_guard<std::mutex> g(core_->lock);
    if (!core_->free.empty()) {
      b = core_->free.back();
      // A reused buffer keeps its previous picture; only new ones start zeroed.
      core_->free.pop_back();
    } else if (core_->allocated < capacity_) {
      // Counted before the allocation, which runs outside the lock, so concurrent callers cannot
      // exceed the capacity.
      ++core_->allocated;
    } else {
      return nullptr;
    }
  }
  if (!b) {
    try {
      b = new ZoPixelBuffer;
      ZoPixelBufferAllocate(*b, width_, height_);
    } catch (const std::bad_alloc&) {
      delete b;
      std::lock_guard<std::mutex> g(core_->lock);
      // Gives the reserved place back, so a later call can try again.
      --core_->allocated;
      return nullptr;
    }
  }
  std::shared_ptr<Core> core = core_;
  return ZoMutablePixelBufferRef(b, [core](ZoPixelBuffer* p) {
    std::unique_lock<std::mutex> g(core->lock);
    if (core->open) {
      core->free.push_back(p);
      return;
    }
    --core->allocated;
    g.unlock();
    delete p;
  });
}

int ZoPixelBufferPool::allocated() const {
  std::lock_guard<std::mutex> g(core_->lock);
  return core_->allocated;
}

int ZoYV12ToNV12(const uint8_t* picture, int width, int height, ZoPixelBuffer& dst) {
  if (!picture || width <= 0 || height <= 0 || dst.width != width || dst.height != height) return -1;
  uint8_t* y = ZoPixelBufferBaseAddress(dst, 0);
  uint8_t* uv = ZoPixelBufferBaseAddress(dst, 1);
  if (!y || !uv) return -1;
  // Planes of the decoded picture: integer halves.
  const int cw = width / 2;
  // A 5x3 picture has 2x1 chroma here: Cr starts at byte 15 and Cb at 17, while the destination
  // needs 3x2 pairs.
  const int ch = height / 2;
  const uint8_t* cr = picture + size_t(width) * size_t(height);
  const uint8_t* cb = cr + size_t(cw) * size_t(ch);

  libyuv::CopyPlane(picture, width, y, ZoPixelBufferBytesPerRow(dst, 0), width, height);

  const int uvStride = ZoPixelBufferBytesPerRow(dst, 1);
  const int pw = ZoPixelBufferPlaneWidth(dst, 1);
  const int ph = ZoPixelBufferPlaneHeight(dst, 1);
  // A side of 1 leaves no chroma sample to repeat.
  if (cw == 0 || ch == 0) {
    std::memset(uv, 0x80, size_t(uvStride) * size_t(ph));
    return 0;
  }
  libyuv::MergeUVPlane(cb, cw, cr, cw, uv, uvStride, cw, ch);
  // Odd sizes: NV12 has one chroma column (row) more than the decoded picture.
  if (pw > cw) {
    for (int r = 0; r < ch; ++r) {
      uint8_t* row = uv + size_t(r) * uvStride;
      // With width 5, bytes 2 and 3 of the row are copied to 4 and 5.
      row[2 * cw] = row[2 * cw - 2];
      row[2 * cw + 1] = row[2 * cw - 1];
    }
  }
  // Runs after the column step, so the repeated row already includes its extra last pair.
  if (ph > ch) std::memcpy(uv + size_t(ch) * uvStride, uv + size_t(ch - 1) * uvStride, uvStride);
  return 0;
}
