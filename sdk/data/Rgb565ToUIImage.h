// Snapshot images without a window toolkit: an image is a packed RGB24 picture the caller can
// write as JPEG (ZoWriteJPEG) or hand to its own image classes.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

struct ZoImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;  // width*height*3 bytes, R G B, top row first
};
using ZoImageRef = std::shared_ptr<ZoImage>;

class Rgb565ToUIImage {
 public:
  // The bytes are copied; nullptr for a null picture or a zero size.
  static ZoImageRef RGB24ToImage(const uint8_t* rgb, unsigned long width, unsigned long height);
  static ZoImageRef RGB888toImage(const uint8_t* rgb, unsigned long width, unsigned long height);
  // Decoded picture (luma, Cr, Cb) through the RGB565 table converter.
  static ZoImageRef YUV420ToImage(const uint8_t* yuv, int w, int h);
  // Decoded picture through libyuv.
  static ZoImageRef libYUV420ToImage(const uint8_t* yuv, int w, int h);
  // Ends a YUV420ToImage conversion in progress (process-wide flag).
  static void Stopyuvtoimage();
};

class Yuv420ToRgb565 {
 public:
  Yuv420ToRgb565();
  // Fills w*h RGB565 pixels (two per 32-bit store, left pixel in the low half).
  void YUV4202RGB565(const uint8_t* yuv, uint16_t* rgb565, int w, int h);
  void DisplayYUV_16(uint16_t* out, const uint8_t* y, const uint8_t* u, const uint8_t* v, int width,
                     int height, int srcYStride, int srcUvStride, int dstYStride);
  void libYUV4202RGB24(const uint8_t* yuv, uint8_t* rgb24, int w, int h);
  void stopyuvtorgb() { stop_ = 1; }

  std::atomic<int> stop_{0};
  // Chroma tables indexed by the 8-bit sample.
  int u_b_tab[256], u_g_tab[256], v_g_tab[256], v_r_tab[256];
  // Clamp-and-pack tables, valid for indices -256 .. 511.
  unsigned rgb_2_pix[3 * 768];
  const unsigned* r_2_pix;
  const unsigned* g_2_pix;
  const unsigned* b_2_pix;
};
