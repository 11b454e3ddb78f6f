// YV12 -> NV12 conversion and the pixel-buffer pool.
#include <gtest/gtest.h>
#include <libyuv/convert_from.h>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include <random>
#include <thread>
#include <vector>

#include "sdk/metalview/ZoPixelBufferPool.h"

namespace {

// A decoded picture (luma, Cr, Cb) of random bytes.
std::vector<uint8_t> randomPicture(int w, int h, unsigned seed) {
  // Chroma dimensions are halved before multiplying, so odd sizes round down per side: 5x3 would
  // give 15 + 2 * (2 * 1) = 19 bytes.
  std::vector<uint8_t> p(size_t(w) * h + 2 * size_t(w / 2) * (h / 2));
  // The fixed seed makes a failure repeatable, while random samples make a misplaced row or
  // exchanged plane show up in the comparison.
  std::mt19937 rng(seed);
  for (auto& b : p) b = uint8_t(rng());
  return p;
}

// FFmpeg's own conversion of the same picture (yuv420p -> nv12), as a reference.
std::vector<uint8_t> swscaleNV12(const std::vector<uint8_t>& pic, int w, int h) {
  SwsContext* sws =
      sws_getContext(w, h, AV_PIX_FMT_YUV420P, w, h, AV_PIX_FMT_NV12, SWS_POINT, nullptr, nullptr, nullptr);
  EXPECT_NE(sws, nullptr);
  const uint8_t* cr = pic.data() + size_t(w) * h;
  const uint8_t* cb = cr + size_t(w / 2) * (h / 2);
  // swscale wants Cb before Cr for yuv420p, the reverse of the picture's own order, so the
  // pointers are crossed here.
  const uint8_t* src[4] = {pic.data(), cb, cr, nullptr};
  int srcStride[4] = {w, w / 2, w / 2, 0};
  std::vector<uint8_t> out(size_t(w) * h * 3 / 2);
  uint8_t* dst[4] = {out.data(), out.data() + size_t(w) * h, nullptr, nullptr};
  // An NV12 chroma row has w / 2 pairs of two bytes, so for even widths its stride equals the
  // luma's.
  int dstStride[4] = {w, w, 0, 0};
  sws_scale(sws, src, srcStride, 0, h, dst, dstStride);
  sws_freeContext(sws);
  return out;
}

TEST(Nv12Conversion, MatchesFfmpegAndLibyuvByteForByte) {
  struct Case {
    int w, h;
  };
  for (Case c : {Case{2, 2}, Case{16, 8}, Case{640, 360}, Case{704, 576}, Case{1920, 1080}}) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    auto pic = randomPicture(c.w, c.h, unsigned(c.w * 31 + c.h));
    ZoPixelBuffer buf;
    ZoPixelBufferAllocate(buf, c.w, c.h);
    ASSERT_EQ(ZoYV12ToNV12(pic.data(), c.w, c.h, buf), 0);
    // The exact size means no padding between rows or planes, which the whole-buffer comparisons
    // below depend on.
    ASSERT_EQ(buf.data.size(), size_t(c.w) * c.h * 3 / 2);
    EXPECT_EQ(ZoPixelBufferBytesPerRow(buf, 0), c.w);
    EXPECT_EQ(ZoPixelBufferBytesPerRow(buf, 1), c.w);

    auto ref = swscaleNV12(pic, c.w, c.h);
    EXPECT_TRUE(ref == buf.data) << "differs from swscale";

    std::vector<uint8_t> yuv(ref.size());
    const uint8_t* cr = pic.data() + size_t(c.w) * c.h;
    const uint8_t* cb = cr + size_t(c.w / 2) * (c.h / 2);
    libyuv::I420ToNV12(pic.data(), c.w, cb, c.w / 2, cr, c.w / 2, yuv.data(), c.w,
                       yuv.data() + size_t(c.w) * c.h, c.w, c.w, c.h);
    EXPECT_TRUE(yuv == buf.data) << "differs from libyuv";
  }
}

TEST(Nv12Conversion, ChromaPairsAreCbThenCr) {
  const int w = 64, h = 32;
  std::vector<uint8_t> pic(size_t(w) * h * 3 / 2, 0x50);
  // With 2048 luma bytes, Cr fills 2048 to 2559 and Cb 2560 to 3071. The distinct values reveal
  // any exchange within a pair.
  std::fill(pic.begin() + w * h, pic.begin() + w * h * 5 / 4, 0x80);  // Cr
  std::fill(pic.begin() + w * h * 5 / 4, pic.end(), 0x10);            // Cb
  ZoPixelBuffer buf;
  ZoPixelBufferAllocate(buf, w, h);
  ASSERT_EQ(ZoYV12ToNV12(pic.data(), w, h, buf), 0);
  const uint8_t* uv = ZoPixelBufferBaseAddress(buf, 1);
  for (int i = 0; i < w * h / 2; i += 2) {
    ASSERT_EQ(uv[i], 0x10) << i;
    ASSERT_EQ(uv[i + 1], 0x80) << i;
  }
  EXPECT_EQ(buf.luma()[0], 0x50);
}

TEST(Nv12Conversion, OddSizesRepeatTheLastChromaColumnAndRow) {
  const int w = 5, h = 3;  // decoded chroma 2x1, NV12 chroma 3x2
  std::vector<uint8_t> pic(size_t(w) * h + 2 * 2 * 1);
  // Every byte equals its own index, so an output value tells where it was read: luma is 0 to 14,
  // Cr 15 and 16, Cb 17 and 18.
  for (size_t i = 0; i < pic.size(); ++i) pic[i] = uint8_t(i);
  ZoPixelBuffer buf;
  ZoPixelBufferAllocate(buf, w, h);
  ASSERT_EQ(ZoYV12ToNV12(pic.data(), w, h, buf), 0);
  const uint8_t cr0 = 15, cr1 = 16, cb0 = 17, cb1 = 18;
  // The decoded chroma has two columns for three output pairs, so the second pair appears twice.
  const std::vector<uint8_t> row = {cb0, cr0, cb1, cr1, cb1, cr1};
  ASSERT_EQ(ZoPixelBufferBytesPerRow(buf, 1), 6);
  EXPECT_EQ(std::vector<uint8_t>(ZoPixelBufferBaseAddress(buf, 1), ZoPixelBufferBaseAddress(buf, 1) + 6),
            row);
  // The single decoded chroma row serves the second output row as well.
  EXPECT_EQ(std::vector<uint8_t>(ZoPixelBufferBaseAddress(buf, 1) + 6, ZoPixelBufferBaseAddress(buf, 1) + 12),
            row);

  ZoPixelBuffer one;
  ZoPixelBufferAllocate(one, 1, 1);
  const uint8_t y = 7;
  // Half of 1 rounds down to 0, so there is no chroma to repeat and the pair becomes neutral 0x80.
  // The input is one luma byte, so nothing may be read past it.
  ASSERT_EQ(ZoYV12ToNV12(&y, 1, 1, one), 0);
  EXPECT_EQ(one.data, (std::vector<uint8_t>{7, 0x80, 0x80}));
}

TEST(Nv12Conversion, RefusesBadArguments) {
  ZoPixelBuffer buf;
  ZoPixelBufferAllocate(buf, 4, 4);
  std::vector<uint8_t> pic(24);
  EXPECT_EQ(ZoYV12ToNV12(nullptr, 4, 4, buf), -1);
  EXPECT_EQ(ZoYV12ToNV12(pic.data(), 4, 2, buf), -1);  // buffer of another size
  EXPECT_EQ(ZoYV12ToNV12(pic.data(), 0, 4, buf), -1);
}

TEST(PixelBufferPool, HandsOutOnlyBuffersNobodyHolds) {
  ZoPixelBufferPool pool(8, 8, 2);
  auto a = pool.take();
  auto b = pool.take();
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(pool.take(), nullptr);  // both held
  // A raw pointer remembers which buffer this was without counting as a holder.
  ZoPixelBuffer* ra = a.get();
  ZoPixelBufferRef reader = a;  // a receiver keeps it
  a.reset();
  EXPECT_EQ(pool.take(), nullptr);
  reader.reset();
  auto c = pool.take();
  EXPECT_EQ(c.get(), ra);
  // The last take reused a released buffer; the pool did not grow past its limit of two.
  EXPECT_EQ(pool.allocated(), 2);
}

TEST(PixelBufferPool, BuffersOutliveTheirPool) {
  ZoPixelBufferRef kept;
  {
    ZoPixelBufferPool pool(16, 16);
    auto b = pool.take();
    b->data[0] = 42;
    // This reference is the only one left once the scope ends and both b and the pool are gone.
    kept = b;
  }
  EXPECT_EQ(kept->data[0], 42);  // still valid; freed with the last reference (ASan checks)
}

TEST(PixelBufferPool, ReleaseOnAnotherThreadReturnsTheBuffer) {
  // With a single buffer, each take succeeds only if the previous round's reference was given
  // back.
  ZoPixelBufferPool pool(32, 32, 1);
  for (int i = 0; i < 200; ++i) {
    auto b = pool.take();
    ASSERT_TRUE(b) << i;
    b->data[0] = uint8_t(i);
    ZoPixelBufferRef r = std::move(b);
    // The reference is moved into the thread, so the last release happens there and not in the
    // test's own thread; mutable lets the lambda reset its capture.
    std::thread t([r = std::move(r)]() mutable {
      // The volatile local keeps the read from being optimised away, so the buffer is really used
      // on this thread before its release.
      volatile uint8_t v = r->data[0];
      (void)v;
      r.reset();
    });
    // Joining puts the release before the next take, which would otherwise find the only buffer
    // still held.
    t.join();
  }
}

}  // namespace
