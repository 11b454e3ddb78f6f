// The player's pure parts: pacing, ADTS framing, buffer sizes, names.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sdk/tools/ZoPlayer.h"

namespace {

TEST(PlayerPacing, WaitsFollowTheSpeedLevels) {
  struct Case {
    int level, interval;
    bool seeking;
    int64_t t0, t1, elapsed;
    int wait;
  };
  const Case cases[] = {
      // level 0: the timestamp gap less the time since the frame was due; a gap outside 6..1004:
      // 500 ms
      {0, 15, false, 1000, 1040, 3, 37},
      {0, 15, false, 1000, 1040, 35, 5},
      {0, 15, false, 1000, 1040, 60, 0},   // late: no wait
      {0, 15, false, 1000, 1040, -4, 44},  // the last wait ended early
      {0, 15, false, 1000, 1005, 0, 500},  // gap 5 ms: below 6
      {0, 15, false, 0, 1004, 0, 1004},
      {0, 15, false, 0, 1005, 0, 500},
      {0, 15, false, 5000, 1000, 0, 500},  // backwards
      {0, 15, true, 0, 40, 0, 0},          // seeking: no wait
      // levels 1 and 2: gap x interval / 40, clamped to 0..1000 ms
      {1, 40, false, 0, 40, 10, 30},
      {2, 20, false, 0, 40, 0, 20},
      {1, 40, false, 40, 0, 0, 0},               // timestamp went back: no wait (not weeks)
      {1, 40, false, 0, 2000000000LL, 0, 1000},  // a jump: at most a second
      // the camera's 32-bit stamps start again from 0: the step across is the same 40 ms
      {0, 15, false, 4294967256LL, 0, 3, 37},
      {1, 40, false, 4294967256LL, 0, 10, 30},
      {0, 15, false, 0, 4294967256LL, 0, 500},  // and the step back across it is backwards
      {1, 0, false, 0, 40, 0, 0},
      // key-frame levels: (20 - level) x interval less the time spent
      {3, 30, false, 0, 0, 10, 500},
      {4, 15, false, 0, 0, 0, 240},
      {12, 15, false, 0, 0, 20, 100},
      {12, 15, false, 0, 0, 200, 0},
      {20, 15, false, 0, 0, 0, 0},
      {25, 15, false, 0, 0, 100, 400},
      {-1, 15, false, 0, 40, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ZoPlayerPacingMs(c.level, c.interval, c.seeking, c.t0, c.t1, c.elapsed), c.wait)
        << "level " << c.level << " interval " << c.interval << " t0 " << c.t0 << " t1 " << c.t1
        << " elapsed " << c.elapsed;
  }
}

TEST(PlayerAdts, FindsTheFirstWholeFrame) {
  uint8_t out[64];
  int len = 0;
  // 7 bytes: sync, frame length 7.
  const uint8_t seven[] = {0xFF, 0xF1, 0x50, 0x80, 0x00, 0xE0, 0x00};
  EXPECT_EQ(ADTS_GetFrame(seven, 7, out, sizeof out, &len), 0);
  EXPECT_EQ(len, 7);
  EXPECT_EQ(0, std::memcmp(out, seven, 7));
  const uint8_t noSync[] = {0x00, 0xF1, 0x50, 0x80, 0x00, 0xE0, 0x00};
  EXPECT_EQ(ADTS_GetFrame(noSync, 7, out, sizeof out, &len), -1);
  // Length 9 announced, 7 bytes there.
  const uint8_t shortFrame[] = {0xFF, 0xF1, 0x50, 0x80, 0x01, 0x20, 0x00};
  EXPECT_EQ(ADTS_GetFrame(shortFrame, 7, out, sizeof out, &len), -1);
  // Junk before the sync word is skipped.
  const uint8_t junk[] = {1, 2, 0xFF, 0xF1, 0x50, 0x80, 0x01, 0x20, 0x00, 9, 9, 0};
  EXPECT_EQ(ADTS_GetFrame(junk, sizeof junk, out, sizeof out, &len), 0);
  EXPECT_EQ(len, 9);
  EXPECT_EQ(out[0], 0xFF);
  // A frame longer than the caller's buffer is refused, not copied.
  EXPECT_EQ(ADTS_GetFrame(junk, sizeof junk, out, 8, &len), -1);
  EXPECT_EQ(ADTS_GetFrame(nullptr, 7, out, sizeof out, &len), -1);
}

TEST(PlayerBuffers, SizeByWidthFollowsTheTable) {
  const std::pair<int, int> table[] = {{640, 409600},   {704, 409600},   {800, 614400},   {1920, 1048576},
                                       {2304, 1572864}, {2560, 2097152}, {1280, 1843200}, {0, 1843200}};
  for (auto [w, bytes] : table) EXPECT_EQ(ZoPlayer::Max_getbufsize(w), bytes) << w;
}

TEST(PlayerNames, HexStringAndFileTimeOfNothing) {
  const uint8_t b[] = {0x00, 0xAB, 0x7F};
  EXPECT_EQ(ZoPlayer::_getHexString(b, 3), "00 AB 7F ");
  EXPECT_EQ(ZoPlayer::GetFileTime("a.mp"), 0u);
  EXPECT_EQ(ZoPlayer::GetFileTime("/nonexistent/file.mp4"), 0u);
}

TEST(PlayerControl, SeekWithoutAFileAndSpeedSettings) {
  ZoPlayer p;
  EXPECT_EQ(p.PlayLocal_Seek(3.5f, false), -1);
  p.PlayLocal_Speed(3, 30);
  EXPECT_EQ(p.savespeed(), 3);
  EXPECT_EQ(p.saveInterval(), 30);
  p.PlayLocal_Speed(0, 0);  // an interval of 0 keeps the previous one
  EXPECT_EQ(p.savespeed(), 0);
  EXPECT_EQ(p.saveInterval(), 30);
  EXPECT_EQ(p.getSnapshot_EXT(0, 640, 352), nullptr);
}

}  // namespace
