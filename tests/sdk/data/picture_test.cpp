/*
 * Checks the picture conversions: planar YUV to RGB by several converters, YUV scaling, wrapping
 * of RGB pixels as images, and JPEG reading and writing. Expected values come from uniform
 * pictures whose colour is known in advance, or from the ffmpeg and ffprobe command-line tools,
 * which must therefore be runnable. Data passes between the tests and those tools through scratch
 * files. Decoded pictures hold luma, then Cr, then Cb, while FFmpeg's yuv420p has Cb first, so a
 * picture shared by both sides is kept in both orders. Raw buffers returned by the converters
 * belong to the caller and are released with std::free.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sdk/data/DecodeJPG.h"
#include "sdk/data/Rgb565ToUIImage.h"
#include "tests/sdk/data/media_test_util.h"

namespace {

using zo::test::readFile;
using zo::test::run;
using zo::test::scratch;
using Bytes = std::vector<uint8_t>;

// A uniform decoded picture (luma, Cr, Cb).
Bytes uniform(int w, int h, uint8_t y, uint8_t cb, uint8_t cr) {
  // Each chroma plane has a quarter of the luma's samples, so a 16x16 picture takes 256 + 64 + 64
  // = 384 bytes. Cr starts at w*h and Cb at w*h*5/4, here 256 and 320. Width and height should be
  // even for the planes to fill the buffer exactly.
  Bytes p(size_t(w) * h * 3 / 2);
  std::memset(p.data(), y, size_t(w) * h);
  std::memset(p.data() + size_t(w) * h, cr, size_t(w) * h / 4);
  std::memset(p.data() + size_t(w) * h * 5 / 4, cb, size_t(w) * h / 4);
  return p;
}

// A test picture from FFmpeg in the decoded-picture layout, and the same in yuv420p (I420) order.
Bytes testPicture(int w, int h, Bytes* i420) {
  const std::string path = scratch("pic.yuv");
  EXPECT_EQ(run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=" + std::to_string(w) + "x" +
                std::to_string(h) + " -frames:v 1 -pix_fmt yuv420p -f rawvideo '" + path + "'"),
            0);
  *i420 = readFile(path);
  const size_t ysz = size_t(w) * h, csz = ysz / 4;
  // The copy brings the luma and the right size; the two copies below then overwrite the chroma,
  // crosswise. At 320x240 luma ends at 76800 and each chroma plane is 19200 bytes, so Cr moves
  // from 96000 to 76800 and Cb the other way.
  Bytes yv12(*i420);
  std::memcpy(yv12.data() + ysz, i420->data() + ysz + csz, csz);
  std::memcpy(yv12.data() + ysz + csz, i420->data() + ysz, csz);
  return yv12;
}

// Both buffers must hold at least n bytes. {10, 20} against {12, 20} gives 2 / 2 = 1.0. With n of
// 0 the result is NaN, which fails a less-than check instead of passing it.
double meanAbsDiff(const uint8_t* a, const uint8_t* b, size_t n) {
  double s = 0;
  for (size_t i = 0; i < n; ++i) s += std::abs(int(a[i]) - int(b[i]));
  return s / double(n);
}

TEST(Pictures, RgbConversionArguments) {
  Bytes pic = uniform(16, 16, 128, 128, 128);
  EXPECT_EQ(sws_scaleYUVToRGB24(pic.data(), 16, 16, 0, 16), nullptr);
  EXPECT_EQ(sws_scaleYUVToRGB24(nullptr, 16, 16, 16, 16), nullptr);
  EXPECT_EQ(sws_scaleYUVToRGB24(pic.data(), 15, 16, 16, 16), nullptr) << "odd source sizes are refused";
  EXPECT_EQ(libyuv_YUVToRGB24(pic.data(), 16, -1, 16, 16), nullptr);
  EXPECT_EQ(sws_scaleYUV(pic.data(), 16, 16, 8, 0), nullptr);
}

TEST(Pictures, WhiteAndBlack) {
  struct Case {
    uint8_t y;
    // Inclusive bounds for every RGB byte. Video-range luma runs from 16 to 235, so (235 - 16) *
    // 255 / 219 = 255 is full white and 16 is black; the margin of 5 allows for rounding.
    int lo, hi;
  } cases[] = {{235, 250, 255}, {16, 0, 5}};
  for (const Case& c : cases) {
    Bytes pic = uniform(32, 16, c.y, 128, 128);
    uint8_t* rgb = sws_scaleYUVToRGB24(pic.data(), 32, 16, 32, 16);
    uint8_t* lib = libyuv_YUVToRGB24(pic.data(), 32, 16, 32, 16);
    ASSERT_NE(rgb, nullptr);
    ASSERT_NE(lib, nullptr);
    for (int i = 0; i < 32 * 16 * 3; ++i) {
      ASSERT_GE(rgb[i], c.lo);
      ASSERT_LE(rgb[i], c.hi);
      ASSERT_GE(lib[i], c.lo);
      ASSERT_LE(lib[i], c.hi);
    }
    std::free(rgb);
    std::free(lib);
    ZoImageRef img = Rgb565ToUIImage::YUV420ToImage(pic.data(), 32, 16);
    ASSERT_NE(img, nullptr);
    // The table converter takes luma as it stands (no video-range stretch), in 5-6-5 precision.
    EXPECT_EQ(img->rgb[0], c.y & 0xF8);
    // Green keeps six bits where red keeps five, hence the wider mask. Luma 235 gives 232 under
    // both masks, and 16 stays 16.
    EXPECT_EQ(img->rgb[1], c.y & 0xFC);
  }
}

// Colours come out in the right order: a red picture is red in every converter.
TEST(Pictures, RedStaysRed) {
  Bytes pic = uniform(16, 16, 81, 90, 240);  // BT.601 red
  uint8_t* rgb = sws_scaleYUVToRGB24(pic.data(), 16, 16, 16, 16);
  uint8_t* lib = libyuv_YUVToRGB24(pic.data(), 16, 16, 16, 16);
  ZoImageRef img = Rgb565ToUIImage::YUV420ToImage(pic.data(), 16, 16);
  ZoImageRef limg = Rgb565ToUIImage::libYUV420ToImage(pic.data(), 16, 16);
  // Red must be the first byte of the pixel. Swapped chroma planes would turn this picture blue,
  // and BGR output would put the strong channel last, so either mistake fails the checks below.
  const uint8_t* all[] = {rgb, lib, img->rgb.data(), limg->rgb.data()};
  for (const uint8_t* p : all) {
    EXPECT_GT(p[0], 230);
    EXPECT_LT(p[1], 30);
    EXPECT_LT(p[2], 30);
  }
  std::free(rgb);
  std::free(lib);
}

// Our RGB pictures match FFmpeg's own conversion of the same picture, at the same size and scaled.
TEST(Pictures, MatchesFfmpegConversion) {
  Bytes i420;
  Bytes pic = testPicture(320, 240, &i420);
  ASSERT_EQ(pic.size(), 320u * 240 * 3 / 2);
  // The reference is made from the I420 copy because ffmpeg reads yuv420p with Cb first; the
  // decoded layout would give it exchanged colours.
  zo::test::writeFile(scratch("pic_i420.yuv"), i420);
  struct Case {
    int ow, oh;
  } cases[] = {{320, 240}, {160, 120}};
  for (const Case& c : cases) {
    const std::string out = scratch("ref.rgb");
    ASSERT_EQ(run("ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt yuv420p -s 320x240 -i '" +
                  scratch("pic_i420.yuv") + "' -vf scale=" + std::to_string(c.ow) + ":" +
                  std::to_string(c.oh) + ":flags=bicubic -pix_fmt rgb24 -f rawvideo '" + out + "'"),
              0);
    Bytes ref = readFile(out);
    // The size is settled first because meanAbsDiff reads ref.size() bytes from both buffers.
    ASSERT_EQ(ref.size(), size_t(c.ow) * c.oh * 3);
    uint8_t* rgb = sws_scaleYUVToRGB24(pic.data(), 320, 240, c.ow, c.oh);
    ASSERT_NE(rgb, nullptr);
    EXPECT_LT(meanAbsDiff(rgb, ref.data(), ref.size()), 2.0) << c.ow;
    std::free(rgb);
  }
  uint8_t* lib = libyuv_YUVToRGB24(pic.data(), 320, 240, 320, 240);
  Bytes same = readFile(scratch("ref.rgb"));
  // The loop leaves the 160x120 reference in this scratch file, so it is made again at the source
  // size before the comparison.
  ASSERT_EQ(run("ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt yuv420p -s 320x240 -i '" +
                scratch("pic_i420.yuv") + "' -pix_fmt rgb24 -f rawvideo '" + scratch("ref.rgb") + "'"),
            0);
  same = readFile(scratch("ref.rgb"));
  EXPECT_LT(meanAbsDiff(lib, same.data(), same.size()), 4.0);
  std::free(lib);

  // Scaling a decoded picture keeps the layout: half size, luma and both chroma planes.
  uint8_t* half = sws_scaleYUV(pic.data(), 320, 240, 160, 120);
  YuvScalerHandle* s = nullptr;
  // Success is 1 here and refusal is -1, unlike InitJPGDecoder, which returns 0 on success.
  ASSERT_EQ(InitSws_ScaleYUV(&s, 320, 240, 160, 120), 1);
  uint8_t* half2 = DoSws_scaleYUV(s, pic.data(), 320, 240, 160, 120);
  EXPECT_EQ(DoSws_scaleYUV(s, pic.data(), 640, 480, 160, 120), nullptr) << "other sizes than the handle's";
  ASSERT_NE(half, nullptr);
  ASSERT_NE(half2, nullptr);
  // The one-shot call and the handle must agree on all 28800 bytes, chroma included.
  EXPECT_EQ(std::memcmp(half, half2, 160 * 120 * 3 / 2), 0);
  std::free(half);
  std::free(half2);
  UninitSws_ScaleYUV(s);
  EXPECT_EQ(InitSws_ScaleYUV(&s, 0, 240, 160, 120), -1);
}

TEST(Pictures, ImageFromRgb) {
  const uint8_t two[6] = {0xFF, 0, 0, 0, 0, 0xFF};
  ZoImageRef img = Rgb565ToUIImage::RGB24ToImage(two, 2, 1);
  ASSERT_NE(img, nullptr);
  EXPECT_EQ(img->width, 2);
  // Comparing the whole vector also fixes its length at 6 bytes, so the row carries no padding.
  EXPECT_EQ(img->rgb, Bytes(two, two + 6));
  EXPECT_EQ(Rgb565ToUIImage::RGB24ToImage(nullptr, 2, 1), nullptr);
}

TEST(Pictures, JpegFiles) {
  const std::string jpg = scratch("in.jpg");
  ASSERT_EQ(
      run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=640x480 -frames:v 1 -q:v 2 '" + jpg + "'"),
      0);
  JPGDecoderHandle* j = nullptr;
  ASSERT_EQ(InitJPGDecoder(&j), 0);
  int w = 0, h = 0, size = 0;
  uint8_t* pic = JPGDecode(j, jpg.c_str(), &w, &h, &size);
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(w, 640);
  EXPECT_EQ(h, 480);
  // 640 * 480 * 3 / 2, the luma and both chroma planes.
  EXPECT_EQ(size, 460800);
  // Luma agrees with FFmpeg's own decoding.
  ASSERT_EQ(run("ffmpeg -nostdin -v error -y -i '" + jpg + "' -pix_fmt yuv420p -f rawvideo '" +
                scratch("jpg.yuv") + "'"),
            0);
  Bytes ref = readFile(scratch("jpg.yuv"));
  ASSERT_EQ(ref.size(), 460800u);
  EXPECT_LT(meanAbsDiff(pic, ref.data(), 640 * 480), 2.0);

  // Our snapshot JPEG of it is a JPEG of the same size for FFmpeg.
  uint8_t* rgb = sws_scaleYUVToRGB24(pic, 640, 480, 640, 480);
  ASSERT_TRUE(ZoWriteJPEG(scratch("snap.jpg"), rgb, 640, 480));
  std::string info;
  run("ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 '" + scratch("snap.jpg") +
          "'",
      &info);
  // FFmpeg names the JPEG codec mjpeg, and p=0 leaves the section name out of the line.
  EXPECT_EQ(info, "mjpeg,640,480\n");
  std::free(rgb);
  std::free(pic);

  // Two different failures follow on a decoder that has already succeeded once: a file that opens
  // but holds no JPEG, and a path that does not exist.
  zo::test::writeFile(scratch("text.jpg"), Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
  EXPECT_EQ(JPGDecode(j, scratch("text.jpg").c_str(), &w, &h, &size), nullptr);
  EXPECT_EQ(JPGDecode(j, "/nonexistent.jpg", &w, &h, &size), nullptr);
  UninitJPGDecoder(j);
  EXPECT_TRUE(ZoEncodeJPEG(nullptr, 10, 10).empty());
}

}  // namespace
