// Names and moves of recording files: UIDs never leave their folder, a rename never replaces.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "app/liveview/core/recording/RecordingFiles.h"
#include "tests/app/scratch_dir.h"

namespace zo::liveview::recfiles {
namespace {

TEST(RecordingFiles, PathsStayInsideTheRoot) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  const int64_t t = 1772359200;  // 2026-03-01 10:00:00 UTC
  EXPECT_EQ(segmentPath("/r", "ABCD-1", t), "/r/ABCD-1/20260301/20260301_100000.mp4");
  EXPECT_EQ(partPathFor("/r/ABCD-1/20260301/20260301_100000.mp4"),
            "/r/ABCD-1/20260301/.20260301_100000.mp4.part");
  EXPECT_EQ(segmentPath("/r", "../x", t), "/r/_.._x/20260301/20260301_100000.mp4");
  EXPECT_EQ(segmentPath("/r", "..", t), "/r/_../20260301/20260301_100000.mp4");
}

// A part file left behind names the segment it was to become and that segment's stamp; any other
// name (or a date no calendar has) names none.
TEST(RecordingFiles, APartFileNamesItsSegmentAndStamp) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  struct {
    const char* part;
    const char* segment;
    int64_t stamp;
  } cases[] = {
      {"/r/A/20260301/.20260301_100000.mp4.part", "/r/A/20260301/20260301_100000.mp4", 1772359200},
      {"/r/A/20260301/.20260301_100000.mp4", "", -1},
      {"/r/A/20260301/20260301_100000.mp4.part", "", -1},
      {"/r/A/20260301/.part", "", -1},
      {"/r/A/20260301/.notes.part", "/r/A/20260301/notes", -1},
      {"/r/A/20260231/.20260231_100000.mp4.part", "/r/A/20260231/20260231_100000.mp4", -1},
      {"/r/A/20260301/.20260301_1000x0.mp4.part", "/r/A/20260301/20260301_1000x0.mp4", -1},
      {"/r/A/20260301/.20260301_246000.mp4.part", "/r/A/20260301/20260301_246000.mp4", -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.part);
    EXPECT_EQ(segmentPathForPart(c.part), c.segment);
    EXPECT_EQ(segmentStamp(segmentPathForPart(c.part)), c.stamp);
  }
}

// The end of a row: the day's end once the length passes it, except from the day's last second,
// where that end would be the start itself (no length): there the next day's time of day, which
// local playback measures across midnight, never back at the start.
TEST(RecordingFiles, AnEndPastTheDaysEnd) {
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  const int64_t lastSecond = 1772409599;  // 2026-03-01 23:59:59 UTC
  struct {
    int64_t start, seconds;
    const char* end;
  } cases[] = {
      {lastSecond - 300, 299, "235958"}, {lastSecond - 300, 300, "235959"}, {lastSecond - 1, 5, "235959"},
      {lastSecond, 0, "235959"},         {lastSecond, 1, "000000"},         {lastSecond, 2, "000001"},
      {lastSecond, 86400, "235958"},     {lastSecond + 1, 1, "000001"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + "+" + std::to_string(c.seconds));
    EXPECT_EQ(endTimeText(c.start, c.seconds, "235959"), c.end);
  }
}

TEST(RecordingFiles, RenameNeverReplaces) {
  const zo::test::ScratchDir scratch;
  const std::string& d = scratch.path();
  ASSERT_FALSE(d.empty());
  for (const char* n : {"a", "b"}) {
    std::FILE* f = std::fopen((d + "/" + n).c_str(), "wb");
    std::fputs(n, f);
    std::fclose(f);
  }
  EXPECT_FALSE(renameNoReplace(d + "/a", d + "/b"));
  EXPECT_EQ(fileSize(d + "/a"), 1);
  EXPECT_TRUE(renameNoReplace(d + "/a", d + "/c"));
  EXPECT_EQ(fileSize(d + "/a"), 0);
  EXPECT_EQ(fileSize(d + "/c"), 1);
}

}  // namespace
}  // namespace zo::liveview::recfiles
