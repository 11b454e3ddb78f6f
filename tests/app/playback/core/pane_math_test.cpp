// The arithmetic of a pane and of the four-pane area: read-out, progress, recorded length, fit,
// even sizes, layouts and the hit test.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "app/model/LocalVideoItem.h"
#include "app/playback/core/PaneMath.h"

namespace zo::playback {
namespace {

TEST(PaneMath, ReadoutAndProgressOfAPicture) {
  struct Case {
    const char* name;
    uint64_t curMs;
    int64_t firstMs;
    int64_t lengthSeconds;
    const char* readout;
    double progress;
  };
  const std::vector<Case> cases = {
      {"65 s of 600 s", 65'000, 0, 600, "00:01:05/00:10:00", 65.0 / 6},
      {"half way", 300'000, 0, 600, "00:05:00/00:10:00", 50},
      {"96 % played is 96 %, not full", 576'000, 0, 600, "00:09:36/00:10:00", 96},
      {"the end fills the bar", 600'000, 0, 600, "00:10:00/00:10:00", 100},
      {"past the end the bar stays full", 612'000, 0, 600, "00:10:12/00:10:00", 100},
      {"time stamps counted from the first picture", 1'000'065'400, 1'000'000'000, 600, "00:01:05/00:10:00",
       65.0 / 6},
      {"a length of 0 shows no progress", 5'000, 0, 0, "00:00:05/00:00:00", 0},
      {"a negative length shows no progress", 5'000, 0, -30, "00:00:05/00:00:00", 0},
      {"a picture stamped before the first shows 0", 1'000, 4'000, 600, "00:00:00/00:10:00", 0},
      {"hours are not cut at a day", 100ull * 3600'000, 0, 600, "100:00:00/00:10:00", 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Elapsed e = elapsedSince(c.curMs, c.firstMs);
    EXPECT_EQ(readoutText(e, lengthText(c.lengthSeconds < 0 ? 0 : c.lengthSeconds)), c.readout);
    EXPECT_DOUBLE_EQ(progressPercent(c.curMs, c.firstMs, c.lengthSeconds), c.progress);
  }
  // The elapsed time is the 32-bit difference: a wrap of the camera's stamp stays small.
  EXPECT_EQ(elapsedSince(0x1'0000'1000ull, 0xFFFF'F000).totalSeconds(), 8);
}

// A file's stamps are the camera's 32-bit milliseconds, which start again from 0 after 49.7 days
// (or pass 2^31 after 24.8): the bar keeps moving with the read-out across either point.
TEST(PaneMath, ProgressAcrossTheCamerasClockWrap) {
  struct Case {
    const char* name;
    uint64_t firstMs;
    uint64_t curMs;
    const char* readout;
    double progress;
  };
  const std::vector<Case> cases = {
      {"past 2^32: the stamp starts again from 0", (1ull << 32) - 60'000, 55'000, "00:01:55/00:10:00",
       115.0 / 6},
      {"past 2^31", (1ull << 31) - 60'000, (1ull << 31) + 55'000, "00:01:55/00:10:00", 115.0 / 6},
      {"before the first across the wrap", 0x0000'1000, 0xFFFF'F000, "00:00:00/00:10:00", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto first = static_cast<int64_t>(c.firstMs);
    EXPECT_EQ(readoutText(elapsedSince(c.curMs, first), lengthText(600)), c.readout);
    EXPECT_NEAR(progressPercent(c.curMs, first, 600), c.progress, 1e-9);
  }
}

TEST(PaneMath, StopsAtTheRecordedLengthOnlyWhenThereIsOne) {
  struct Case {
    int played;
    int64_t length;
    bool stop;
  };
  for (const Case& c :
       std::vector<Case>{{600, 600, false}, {601, 600, true}, {1, 0, false}, {5000, -1, false}}) {
    EXPECT_EQ(pastRecordedLength(c.played, c.length), c.stop) << c.played << " of " << c.length;
  }
}

// The length of a recording from its row, as the local time zone reads its day and times.
int64_t lengthOfRow(const char* tz, const char* day, const char* start, const char* end) {
  setenv("TZ", tz, 1);
  tzset();
  LocalVideoItem item("AAAA-000001-AAAAA", day, start, end, 0, "mp4", false);
  return recordedLength(item.startTime, item.endTime);
}

TEST(PaneMath, RecordedLengthAndItsTextInEveryTimeZone) {
  struct Case {
    const char* name;
    const char* day;
    const char* start;
    const char* end;
    int64_t length;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"3725 s", "20240315", "100000", "110205", 3725, "01:02:05"},
      {"600 s", "20240315", "235000", "000000", 600, "00:10:00"},  // ends at midnight
      {"past midnight", "20240315", "233000", "003015", 3615, "01:00:15"},
      {"start equals end", "20240315", "120000", "120000", 0, "00:00:00"},
  };
  for (const char* tz : {"UTC", "Asia/Kolkata", "America/St_Johns"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(tz) + ": " + c.name);
      const int64_t length = lengthOfRow(tz, c.day, c.start, c.end);
      EXPECT_EQ(length, c.length);
      EXPECT_EQ(lengthText(length), c.text);
    }
  }
  unsetenv("TZ");
  tzset();
}

TEST(PaneMath, FitKeepsProportionsCentred) {
  struct Case {
    double vw, vh, bw, bh;
    bool keep;
    Rect exact;
    Rect whole;
  };
  const std::vector<Case> cases = {
      {1920, 1080, 400, 300, true, {0, 37.5, 400, 225}, {0, 37, 400, 225}},
      {640, 480, 400, 200, true, {200.0 / 3, 0, 800.0 / 3, 200}, {66, 0, 266, 200}},
      {1920, 1080, 400, 300, false, {0, 0, 400, 300}, {0, 0, 400, 300}},
      {0, 0, 400, 300, true, {0, 0, 400, 300}, {0, 0, 400, 300}},  // no picture yet
      {1920, 0, 400, 300, true, {0, 0, 400, 300}, {0, 0, 400, 300}},
  };
  for (const Case& c : cases) {
    const Rect exact = fitPicture(c.vw, c.vh, c.bw, c.bh, c.keep);
    EXPECT_DOUBLE_EQ(exact.x, c.exact.x);
    EXPECT_DOUBLE_EQ(exact.y, c.exact.y);
    EXPECT_DOUBLE_EQ(exact.width, c.exact.width);
    EXPECT_DOUBLE_EQ(exact.height, c.exact.height);
    EXPECT_EQ(fitPictureWhole(c.vw, c.vh, c.bw, c.bh, c.keep), c.whole);
  }
}

TEST(PaneMath, EvenSizes) {
  struct Case {
    double in;
    int out;
  };
  for (const Case& c :
       std::vector<Case>{{401, 400}, {400, 400}, {400.9, 400}, {401.5, 400}, {1, 0}, {0, 0}, {-3, 0}}) {
    EXPECT_EQ(evenDown(c.in), c.out) << c.in;
  }
}

TEST(PaneMath, GridAndEnlargedLayouts) {
  // 802 wide: the half, 401, is odd and loses 1; 627 high less the title: 300 a row.
  const PaneRects grid = gridLayout(802, 627, false);
  EXPECT_EQ(grid[0], (Rect{0, 300, 400, 300}));  // top left
  EXPECT_EQ(grid[1], (Rect{400, 300, 400, 300}));
  EXPECT_EQ(grid[2], (Rect{0, 0, 400, 300}));  // bottom left
  EXPECT_EQ(grid[3], (Rect{400, 0, 400, 300}));
  // Full screen: no strip for the title; 801 wide keeps its half's fraction out of the sizes.
  const PaneRects full = gridLayout(801, 600, true);
  EXPECT_EQ(full[1], (Rect{400, 300, 400, 300}));

  const PaneRects big = enlargedLayout(803, 628, false, 3);
  EXPECT_EQ(big[3], (Rect{0, 0, 802, 600}));
  EXPECT_EQ(big[1], (Rect{0, 600, 0, 0}));  // keeps the title bar on the enlarged pane
  EXPECT_EQ(big[0], (Rect{0, 0, 0, 0}));
  EXPECT_EQ(enlargedLayout(803, 628, false, 1)[1], (Rect{0, 0, 802, 600}));

  // Widgets count from the top: pane 0 is at the top of the area, under the title bar.
  EXPECT_EQ(toTopDown(grid[0], 627), (Rect{0, 27, 400, 300}));
  EXPECT_EQ(toTopDown(grid[2], 627), (Rect{0, 327, 400, 300}));
}

TEST(PaneMath, HitTestIsStrict) {
  const PaneRects grid = gridLayout(802, 627, false);
  struct Case {
    double x, y;
    int pane;
  };
  const std::vector<Case> cases = {
      {10, 310, 0},  {410, 310, 1}, {10, 10, 2}, {410, 10, 3}, {400, 10, -1},  // the seam between two columns
      {10, 300, -1},                                                           // the seam between two rows
      {10, 610, -1},                                                           // the title bar
      {801, 10, -1},  // the strip on the right left by the even size
      {0, 10, -1},    // the area's own edge
  };
  for (const Case& c : cases) EXPECT_EQ(hitTest(grid, c.x, c.y), c.pane) << c.x << "," << c.y;
  const PaneRects big = enlargedLayout(802, 627, false, 2);
  EXPECT_EQ(hitTest(big, 410, 310), 2);
  EXPECT_EQ(hitTest(big, 0.5, 600), -1);
}

}  // namespace
}  // namespace zo::playback
