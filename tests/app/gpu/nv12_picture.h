// A one-colour NV12 picture for the GL tests, and the colour the panes' conversion matrix
// (kZoConvertMatrix) should make of it.
#pragma once

#include <QColor>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "sdk/control/ZoPixelBuffer.h"
#include "sdk/metalview/ZoPixelBufferPool.h"

namespace zo::test {

// A w x h picture whose every sample is (y, cb, cr).
inline ZoPixelBufferRef flatPicture(int w, int h, uint8_t y, uint8_t cb, uint8_t cr) {
  auto b = std::make_shared<ZoPixelBuffer>();
  ZoPixelBufferAllocate(*b, w, h);
  std::fill(b->data.begin(), b->data.begin() + ZoPixelBufferPlaneSize(*b, 0), y);
  uint8_t* uv = ZoPixelBufferBaseAddress(*b, 1);
  for (size_t i = 0; i < ZoPixelBufferPlaneSize(*b, 1); i += 2) {
    uv[i] = cb;
    uv[i + 1] = cr;
  }
  return b;
}

// What the conversion makes of one sample, in 0..255.
inline QColor converted(uint8_t y, uint8_t cb, uint8_t cr) {
  const double Y = y / 255.0 - 16.0 / 255.0, Cb = cb / 255.0 - 0.5, Cr = cr / 255.0 - 0.5;
  auto c = [](double v) { return int(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
  return QColor(c(Y + 1.4 * Cr), c(Y - 0.343 * Cb - 0.711 * Cr), c(Y + 1.765 * Cb));
}

}  // namespace zo::test
