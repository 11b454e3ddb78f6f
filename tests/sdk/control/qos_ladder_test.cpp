// QoS ladders: the choice by picture size, chip version and form, and the steps down and up with
// their caps, from the worked examples of a 1080p and a 360p stream.
#include <gtest/gtest.h>

#include "sdk/control/ZoQosParam.h"

namespace {

// Words 3 to 6 hold the values that the ladders change. The 7, 1 and 9 in words 0 to 2 are
// markers: the step test looks for them in the output to see that a step carries them over.
ZoVideoParam param(uint32_t fps, uint32_t bitRate, uint32_t level, uint32_t key) {
  ZoVideoParam p;
  p.words[0] = 7;
  p.words[1] = 1;
  p.words[2] = 9;
  p.words[3] = fps;
  p.words[4] = bitRate;
  p.words[5] = level;
  p.words[6] = key;
  return p;
}

}  // namespace

TEST(QosLadders, ChoiceByPictureSizeChipAndForm) {
  struct Case {
    int height, width, chip, form;
    int ladder, used;
    // The first row and the last used row, which pin both ends of the chosen ladder.
    ZoQosParam::LadderRow lowest, highestUsed;
  };
  // Size alone does not settle the ladder. At 1080x1920, chip 1 gives ladder 4 in form 0 and
  // ladder 9 in form 1, while chip 0 in form 0 gives ladder 14.
  const Case cases[] = {
      {360, 640, 1, 0, 1, 18, {64, 2, 2, 4}, {1536, 25, 1, 50}},
      {360, 640, 0, 1, 15, 18, {64, 4, 2, 16}, {1536, 25, 1, 100}},
      {576, 720, 0, 0, 2, 17, {96, 4, 2, 16}, {1536, 25, 1, 100}},
      {720, 1280, 1, 1, 8, 17, {96, 4, 2, 16}, {2048, 25, 1, 100}},
      {720, 1280, 0, 1, 16, 15, {96, 4, 2, 16}, {2048, 25, 1, 100}},
      {1080, 1920, 1, 0, 4, 15, {150, 2, 2, 4}, {2176, 14, 1, 28}},
      {1080, 1920, 1, 1, 9, 15, {96, 4, 2, 16}, {1920, 14, 1, 56}},
      {1080, 1920, 0, 0, 14, 15, {150, 2, 2, 4}, {1920, 13, 1, 26}},
      {1536, 1536, 0, 1, 17, 15, {128, 4, 2, 16}, {2048, 20, 1, 80}},
      {1296, 2304, 0, 1, 10, 14, {192, 4, 2, 16}, {2048, 15, 1, 60}},
      {1440, 2560, 1, 0, 6, 13, {256, 4, 3, 8}, {2048, 15, 1, 30}},
      {2160, 3840, 1, 1, 11, 13, {256, 4, 2, 16}, {2048, 15, 1, 60}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << c.width << "x" << c.height << " chip " << c.chip << " form " << c.form);
    const ZoQosParam::LadderRow* rows = nullptr;
    int used = 0;
    EXPECT_EQ(ZoQosParam::ladderFor(c.height, c.width, c.chip, c.form, &rows, &used), c.ladder);
    // This must stop the test on a mismatch, because the count is used below to index the last
    // row.
    ASSERT_EQ(used, c.used);
    auto same = [](const ZoQosParam::LadderRow& a, const ZoQosParam::LadderRow& b) {
      return a.bitRate == b.bitRate && a.frameRate == b.frameRate && a.level == b.level &&
             a.keyInterval == b.keyInterval;
    };
    EXPECT_TRUE(same(rows[0], c.lowest));
    EXPECT_TRUE(same(rows[used - 1], c.highestUsed));
    // Bit rates must rise strictly, so no two rows share one. Each key interval must be a whole
    // multiple of its row's frame rate, such as 28 or 56 at 14 fps.
    for (int i = 0; i < used; ++i) {
      if (i > 0) {
        EXPECT_LT(rows[i - 1].bitRate, rows[i].bitRate) << "row " << i;
      }
      EXPECT_EQ(rows[i].keyInterval % rows[i].frameRate, 0u) << "row " << i;
    }
  }
}

TEST(QosLadders, StepsDownAndUp) {
  struct Case {
    const char* what;
    bool up;
    int connect, height, width, chip, form;
    bool limit;
    int lite;
    ZoVideoParam from;
    int result;
    // False means that the output must stay untouched, and the four values after it are then
    // unused. The result cannot stand in for this flag: a step refused by a cap still returns 1,
    // as does a step down from the lowest row, while passing 2048 returns -1.
    bool written;
    uint32_t fps, bitRate, level, key;
  };
  // The caps are tested from both sides. On a relay at 360p, 224 may rise to 256 but 256 may not
  // rise to 288, while the private network lets that same step through. In these rows the rise is
  // 32 at the low rates and 128 from 1920 to 2048.
  const Case cases[] = {
      {"1080p up from 512: row 512/4 is slower, so 10 fps and its key interval stay", true, 0, 1080, 1920, 1,
       0, false, 0, param(10, 512, 2, 20), 1, true, 10, 544, 1, 20},
      {"1080p down from 512 takes row 384/4/2/8", false, 0, 1080, 1920, 1, 0, false, 0, param(10, 512, 2, 20),
       1, true, 4, 384, 2, 8},
      {"up from 1920 reaches 2048", true, 0, 1080, 1920, 1, 0, false, 0, param(13, 1920, 1, 26), 1, true, 13,
       2048, 1, 26},
      {"up from 1921 would pass 2048", true, 0, 1080, 1920, 1, 0, false, 0, param(13, 1921, 1, 26), -1, false,
       0, 0, 0, 0},
      {"relay at 360p refuses 288", true, 1, 360, 640, 1, 0, false, 0, param(5, 256, 2, 10), 1, false, 0, 0,
       0, 0},
      {"relay at 360p allows 256", true, 1, 360, 640, 1, 0, false, 0, param(5, 224, 2, 10), 1, true, 5, 256,
       1, 10},
      {"relay at 1080p allows 384", true, 1, 1080, 1920, 1, 0, false, 0, param(4, 352, 2, 8), 1, true, 4, 384,
       2, 8},
      {"relay at 1080p with the old-firmware limit refuses 288", true, 1, 1080, 1920, 1, 0, true, 0,
       param(4, 256, 2, 8), 1, false, 0, 0, 0, 0},
      {"P2P with the old-firmware limit refuses 288", true, 0, 1080, 1920, 1, 0, true, 0, param(4, 256, 2, 8),
       1, false, 0, 0, 0, 0},
      {"private network has no cap", true, 2, 360, 640, 1, 0, true, 0, param(5, 256, 2, 10), 1, true, 6, 288,
       1, 12},
      {"nothing below the lowest row", false, 0, 1080, 1920, 1, 0, false, 0, param(2, 150, 2, 4), 1, false, 0,
       0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZoVideoParam out = param(0, 0, 0, 0);
    // param() has just put its markers in these words. Clearing them means that a 7, 1 and 9 found
    // afterwards can only have come from the input parameters.
    out.words[0] = out.words[1] = out.words[2] = 0;
    // The connect type, the limit flag and the lite value reach improve alone, so the rows that
    // step down leave them at zero.
    int r = c.up ? ZoQosParam::improve(&c.from, c.connect, c.height, c.width, c.chip, c.limit, &out, c.form,
                                       0, c.lite)
                 : ZoQosParam::reduce(&c.from, 0, 0, c.height, c.width, c.chip, &out, c.form);
    EXPECT_EQ(r, c.result);
    if (!c.written) {
      EXPECT_EQ(out.words[4], 0u) << "not written";
      continue;
    }
    EXPECT_EQ(out.words[0], 7u);
    EXPECT_EQ(out.words[1], 1u);
    EXPECT_EQ(out.words[2], 9u);
    EXPECT_EQ(out.words[3], c.fps);
    EXPECT_EQ(out.words[4], c.bitRate);
    EXPECT_EQ(out.words[5], c.level);
    EXPECT_EQ(out.words[6], c.key);
  }
  ZoVideoParam p = param(10, 512, 2, 20);
  // A missing input or a missing output gives -1 in either direction.
  EXPECT_EQ(ZoQosParam::reduce(nullptr, 0, 0, 1080, 1920, 1, &p, 0), -1);
  EXPECT_EQ(ZoQosParam::improve(&p, 0, 1080, 1920, 1, false, nullptr, 0, 0, 0), -1);
}

// One interval of 1080p at 10 fps and 512 kbit/s over P2P (chip 1, form other).
TEST(QosLadders, IntervalDecision) {
  struct Case {
    const char* what;
    int frames, spanMs;
    int decision;
    uint32_t fps, bitRate, level, key;
  };
  // The stream asks for 10 fps. 20 frames in 2000 ms is exactly that, so the rate goes up; 8 in
  // 2400 ms is about 3.3 fps and steps down; 19 in 2100 ms is about 9 fps and changes nothing. 10
  // frames in 2000 ms is 5 fps, but counted twice it reaches 10.
  const Case cases[] = {
      {"20 frames over 2000 ms: up to 544", 20, 2000, 1, 10, 544, 1, 20},
      {"8 frames over 2400 ms: down to row 384", 8, 2400, -1, 4, 384, 2, 8},
      {"10 frames over 2000 ms count twice: up", 10, 2000, 1, 10, 544, 1, 20},
      {"19 frames over 2100 ms: no change", 19, 2100, 0, 10, 512, 2, 20},
  };
  ZoQosParam::Link link;
  link.height = 1080;
  link.width = 1920;
  link.chipType = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The output starts as a copy of the current values, so the row without a change expects those
    // values whether or not decide writes them.
    ZoVideoParam p = param(10, 512, 2, 20), n = p;
    // decide takes the count by pointer, so each row hands it a copy of its own.
    int frames = c.frames;
    EXPECT_EQ(ZoQosParam::decide(p, &frames, 128000, c.spanMs, link, &n), c.decision);
    EXPECT_EQ(n.words[3], c.fps);
    EXPECT_EQ(n.words[4], c.bitRate);
    EXPECT_EQ(n.words[5], c.level);
    EXPECT_EQ(n.words[6], c.key);
  }
  ZoVideoParam none = param(0, 512, 2, 20), n = none;
  int frames = 20;
  EXPECT_EQ(ZoQosParam::decide(none, &frames, 0, 2000, link, &n), 0) << "no frame rate: no decision";
}
