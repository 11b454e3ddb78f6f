// A decoded picture handed to the views: NV12, the luma plane (width x height bytes) followed by
// one plane of interleaved Cb/Cr pairs (width x height / 2 bytes). Shared and immutable once
// handed on, so a view may keep it for as long as it draws it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

struct ZoPixelBuffer {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> data;  // width * height * 3 / 2 bytes

  const uint8_t* luma() const { return data.data(); }
  const uint8_t* chroma() const { return data.data() + size_t(width) * size_t(height); }
};
using ZoPixelBufferRef = std::shared_ptr<const ZoPixelBuffer>;
