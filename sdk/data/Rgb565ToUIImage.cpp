/*
 * Turns RGB24 or decoded YUV 4:2:0 pictures into shared ZoImage objects. RGB bytes are checked and
 * copied directly; a YUV picture is first converted into a temporary buffer, through RGB565 lookup
 * tables or by libyuv, and then takes the same copying path. The tables belong to each converter
 * object and are built in its constructor.
 */
#include "sdk/data/Rgb565ToUIImage.h"

#include <libyuv.h>

#include <cstring>
#include <new>

namespace {
// Ends a YUV420ToImage conversion of any thread (set by Stopyuvtoimage).
std::atomic<bool> gStopImage{false};

// Largest side converted, so a bad size cannot ask for a huge image.
constexpr int kMaxSide = 16384;
}  // namespace

ZoImageRef Rgb565ToUIImage::RGB888toImage(const uint8_t* rgb, unsigned long width, unsigned long height) {
  // The side limit keeps width * height * 3 at or below 805306368, which fits even a 32-bit
  // unsigned long.
  if (!rgb || width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) return nullptr;
  auto img = std::make_shared<ZoImage>();
  img->width = static_cast<int>(width);
  img->height = static_cast<int>(height);
  img->rgb.assign(rgb, rgb + width * height * 3);
  return img;
}

ZoImageRef Rgb565ToUIImage::RGB24ToImage(const uint8_t* rgb, unsigned long width, unsigned long height) {
  return RGB888toImage(rgb, width, height);
}

ZoImageRef Rgb565ToUIImage::YUV420ToImage(const uint8_t* yuv, int w, int h) {
  if (!yuv || w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide) return nullptr;
  gStopImage = false;
  // Starts zeroed, so the last row or column that DisplayYUV_16 skips for an odd size comes out
  // black.
  std::vector<uint16_t> pix(size_t(w) * h);
  Yuv420ToRgb565 conv;
  conv.YUV4202RGB565(yuv, pix.data(), w, h);
  if (gStopImage) return nullptr;
  std::vector<uint8_t> rgb(pix.size() * 3);
  for (size_t i = 0; i < pix.size(); ++i) {
    const uint16_t p = pix[i];
    // Moves each field to the top of its byte with the low bits zero: 0xCE59 gives 200, 200, 200,
    // but white, 0xFFFF, gives 248, 252, 248.
    rgb[3 * i] = static_cast<uint8_t>((p >> 8) & 0xF8);
    rgb[3 * i + 1] = static_cast<uint8_t>((p >> 3) & 0xFC);
    rgb[3 * i + 2] = static_cast<uint8_t>((p << 3) & 0xFF);
  }
  return RGB888toImage(rgb.data(), static_cast<unsigned long>(w), static_cast<unsigned long>(h));
}

ZoImageRef Rgb565ToUIImage::libYUV420ToImage(const uint8_t* yuv, int w, int h) {
  // Odd sizes are refused here because libYUV4202RGB24 returns without writing for them, and the
  // zeroed buffer would pass for a black picture.
  if (!yuv || w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || (w & 1) || (h & 1)) return nullptr;
  std::vector<uint8_t> rgb(size_t(w) * h * 3);
  Yuv420ToRgb565 conv;
  conv.libYUV4202RGB24(yuv, rgb.data(), w, h);
  return RGB888toImage(rgb.data(), static_cast<unsigned long>(w), static_cast<unsigned long>(h));
}

void Rgb565ToUIImage::Stopyuvtoimage() { gStopImage = true; }

Yuv420ToRgb565::Yuv420ToRgb565() {
  for (int c = 0; c < 256; ++c) {
    u_b_tab[c] = static_cast<int>((c - 128) * 1.772);
    u_g_tab[c] = static_cast<int>((c - 128) * 0.34414);
    v_g_tab[c] = static_cast<int>((c - 128) * 0.71414);
    v_r_tab[c] = static_cast<int>((c - 128) * 1.402);
  }
  // Each colour has 768 entries for values -256 to 511, so the lookup itself clamps sums outside 0
  // to 255. The value 200 packs to 0xC800, 0x640 and 0x19.
  for (int i = 0; i < 768; ++i) {
    const int v = i - 256;
    unsigned r, g, b;
    if (v < 0) {
      r = g = b = 0;
    } else if (v > 255) {
      r = 0xF800;
      g = 0x7E0;
      b = 0x1F;
    } else {
      r = (unsigned(v) << 8) & 0xF800;
      g = (unsigned(v) << 3) & 0x7E0;
      b = unsigned(v) >> 3;
    }
    rgb_2_pix[i] = r;
    rgb_2_pix[768 + i] = g;
    rgb_2_pix[1536 + i] = b;
  }
  r_2_pix = rgb_2_pix + 256;
  g_2_pix = rgb_2_pix + 768 + 256;
  b_2_pix = rgb_2_pix + 1536 + 256;
}

void Yuv420ToRgb565::YUV4202RGB565(const uint8_t* yuv, uint16_t* rgb565, int w, int h) {
  const size_t ysz = size_t(w) * h;
  // Cr comes first in memory, so the u argument points past it: for 4 x 4, Cr starts at byte 16
  // and Cb at 20.
  DisplayYUV_16(rgb565, yuv, yuv + ysz + size_t(w / 2) * (h / 2), yuv + ysz, w, h, w, w / 2, w);
}

void Yuv420ToRgb565::DisplayYUV_16(uint16_t* out, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                                   int width, int height, int srcYStride, int srcUvStride, int dstYStride) {
  if (!out || !y || !u || !v) return;
  // Two rows and two columns at a time; a last odd row or column is left as it is.
  for (int row = 0; row + 1 < height; row += 2) {
    const uint8_t* y0 = y + size_t(row) * srcYStride;
    const uint8_t* y1 = y0 + srcYStride;
    const uint8_t* ur = u + size_t(row / 2) * srcUvStride;
    const uint8_t* vr = v + size_t(row / 2) * srcUvStride;
    uint16_t* d0 = out + size_t(row) * dstYStride;
    uint16_t* d1 = d0 + dstYStride;
    for (int col = 0; col + 1 < width; col += 2) {
      if (stop_) return;
      const int cb = ur[col / 2], cr = vr[col / 2];
      const int rAdd = v_r_tab[cr], gSub = u_g_tab[cb] + v_g_tab[cr], bAdd = u_b_tab[cb];
      auto pix = [&](int yy) {
        // The three fields share no bits, so adding them equals OR. With luma 255 and Cr 255, red
        // looks up 255 + 178 = 433 and clamps to 0xF800.
        return static_cast<uint16_t>(r_2_pix[yy + rAdd] + g_2_pix[yy - gSub] + b_2_pix[yy + bAdd]);
      };
      d0[col] = pix(y0[col]);
      d0[col + 1] = pix(y0[col + 1]);
      d1[col] = pix(y1[col]);
      d1[col + 1] = pix(y1[col + 1]);
    }
  }
}

void Yuv420ToRgb565::libYUV4202RGB24(const uint8_t* yuv, uint8_t* rgb24, int w, int h) {
  stop_ = 0;
  // Odd sizes would read past the decoded picture's chroma planes.
  if (!yuv || !rgb24 || w <= 0 || h <= 0 || (w & 1) || (h & 1)) return;
  const size_t ysz = size_t(w) * h;
  const uint8_t* cr = yuv + ysz;
  const uint8_t* cb = cr + size_t(w / 2) * (h / 2);
  // libyuv's RAW is R, G, B in memory, the order ZoImage holds; its RGB24 is B, G, R.
  libyuv::I420ToRAW(yuv, w, cb, w / 2, cr, w / 2, rgb24, w * 3, w, h);
}
