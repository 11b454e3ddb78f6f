// A decoded picture handed to the views: NV12, the luma plane (width x height bytes) followed by
// one plane of interleaved Cb/Cr pairs (width x height / 2 bytes). Shared and immutable once
// handed on, so a view may keep it for as long as it draws it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

struct ZoPixelBuffer {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> data;  // width * height * 3 / 2 bytes
  // The decoded picture's size when this one was made smaller from it (box-filtered, by a whole
  // factor) for views that draw it small; 0 when it is the decoded picture's own size. Geometry
  // (the picture's shape and the size shown) goes by fullWidth() and fullHeight(), textures by
  // width and height.
  int decodedWidth = 0;
  int decodedHeight = 0;

  const uint8_t* luma() const { return data.data(); }
  const uint8_t* chroma() const { return data.data() + size_t(width) * size_t(height); }
  int fullWidth() const { return decodedWidth > 0 ? decodedWidth : width; }
  int fullHeight() const { return decodedHeight > 0 ? decodedHeight : height; }
  bool madeSmaller() const { return fullWidth() > width || fullHeight() > height; }
};
using ZoPixelBufferRef = std::shared_ptr<const ZoPixelBuffer>;

// How large a view draws a camera's pictures, in pixels: {0, 0} at any size (the pictures must
// stay whole), negative when it does not draw them.
struct ZoDrawnSize {
  int width = -1;
  int height = -1;
  bool operator==(const ZoDrawnSize& o) const { return width == o.width && height == o.height; }
};

// A drawn size that one thread sets and others read, both sides at once: a positive size, or
// {0, 0} (at any size) for anything else.
class ZoSharedDrawnSize {
 public:
  void store(ZoDrawnSize size) {
    const bool sized = size.width > 0 && size.height > 0;
    packed_.store(sized ? uint64_t(uint32_t(size.width)) << 32 | uint32_t(size.height) : 0,
                  std::memory_order_relaxed);
  }
  ZoDrawnSize load() const {
    const uint64_t packed = packed_.load(std::memory_order_relaxed);
    return {int(packed >> 32), int(packed & 0xffffffffu)};
  }

 private:
  std::atomic<uint64_t> packed_{0};  // width << 32 | height
};
