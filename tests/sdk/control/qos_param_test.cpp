// The live-start presets by quality, connect type, device variant and QoS form.
#include <gtest/gtest.h>

#include "sdk/control/ZoQosParam.h"

namespace {

// One preset lookup and the words it must write. The variant is passed on only when variantTable
// is set; in the other rows it serves the trace text alone.
struct Case {
  bool variantTable;
  int quality, connect, variant, form;
  uint32_t stream, fps, bitRate, level, key;
};

TEST(QosPresets, TableRows) {
  // In these rows form 1 sets the key interval to four times the frame rate, such as 48 at 12 fps.
  // Form 0 uses twice the rate at quality 0 and the rate itself at qualities 1 and 2. Quality 0
  // selects stream 1, the others stream 0.
  const Case cases[] = {
      {false, 0, 0, 0, 1, 1, 5, 256, 2, 20},   {false, 0, 0, 0, 0, 1, 5, 256, 2, 10},
      {false, 1, 0, 0, 1, 0, 12, 256, 2, 48},  {false, 2, 1, 0, 0, 0, 6, 128, 3, 6},
      {false, 0, 2, 0, 1, 1, 12, 1024, 1, 48}, {false, 1, 2, 0, 0, 0, 15, 400, 1, 15},
      {true, 0, 0, 5, 1, 1, 6, 640, 2, 24},    {true, 0, 0, 5, 0, 1, 5, 640, 3, 10},
      {true, 0, 0, 3, 0, 1, 6, 896, 1, 12},    {true, 0, 1, 5, 0, 1, 4, 384, 4, 8},
      {true, 0, 2, 5, 1, 1, 11, 1536, 1, 44},  {true, 0, 2, 5, 0, 1, 10, 1536, 1, 20},
      {true, 1, 2, 3, 1, 0, 15, 400, 1, 60},   {true, 2, 1, 5, 1, 0, 6, 128, 3, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.variantTable ? "3_5M " : "") << "q" << c.quality << " ct"
                                      << c.connect << " v" << c.variant << " form" << c.form);
    ZoVideoParam p;
    p.words[0] = 77;
    p.words[2] = 88;
    int r = c.variantTable ? ZoQosParam::getParamWithQuality3_5M(c.quality, c.connect, c.variant, &p, c.form)
                           : ZoQosParam::getParamWithQuality(c.quality, c.connect, &p, c.form);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(p.words[0], 77u) << "word 0 is carried over";
    EXPECT_EQ(p.words[2], 88u) << "word 2 is carried over";
    EXPECT_EQ(p.words[1], c.stream);
    EXPECT_EQ(p.words[3], c.fps);
    EXPECT_EQ(p.words[4], c.bitRate);
    EXPECT_EQ(p.words[5], c.level);
    EXPECT_EQ(p.words[6], c.key);
  }
}

TEST(QosPresets, OutOfRangeWritesNothing) {
  ZoVideoParam p;
  // An unknown quality or connect type still returns 1, so a caller cannot tell from the result
  // that nothing was written. Only the null output gives -1 here.
  EXPECT_EQ(ZoQosParam::getParamWithQuality(3, 0, &p, 0), 1);
  EXPECT_EQ(ZoQosParam::getParamWithQuality(0, -1, &p, 0), 1);
  for (uint32_t w : p.words) EXPECT_EQ(w, 0u);
  EXPECT_EQ(ZoQosParam::getParamWithQuality(0, 0, nullptr, 0), -1);
  // Seven words of four bytes make 28. Word 4 starts at byte 16 and goes out low byte first, so
  // 0x01020304 begins with 04.
  uint8_t wire[28];
  p.words[4] = 0x01020304;
  p.encode(wire);
  EXPECT_EQ(wire[16], 0x04);
  EXPECT_EQ(ZoVideoParam::decode(wire).words[4], 0x01020304u);
}

}  // namespace
