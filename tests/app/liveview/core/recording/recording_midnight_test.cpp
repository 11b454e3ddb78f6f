// Segments at local midnight as the local playback page then shows them: the rows go into a real
// application database and are read back through the page's own search, each with the length its
// time bar shows ("/HH:MM:SS"). A segment in the day's last second, a name taken there, a stop in
// the second after midnight and a clock set back across midnight.
#include <functional>

#include "app/playback/core/LocalSearch.h"
#include "app/playback/core/PaneMath.h"
#include "tests/app/liveview/core/recording/recording_database.h"
#include "tests/app/liveview/core/recording/recording_fixture.h"
#include "tests/app/model/test_util.h"

namespace zo::liveview::testing {
namespace {

class MidnightTest : public RecordingTest {
 protected:
  void SetUp() override {
    RecordingTest::SetUp();
    useZone("Asia/Shanghai");
    base.emplace(dir);
    ASSERT_TRUE(base->index);
    databaseIndex = base->index.get();
    make();
  }
  void TearDown() override {
    manager.reset();  // before the database it writes to
    RecordingTest::TearDown();
  }
  // The operator's record button.
  void press() {
    manager->recordVideoForLiveShowView(kUid);
    scheduler.runDue();
  }
  // A file standing where a segment's name goes (another run's, a copy put back by hand).
  void takeName(const std::string& day, const std::string& name) {
    const std::string folder = dir + "/Movies/Mirvane/Folder_RecordVideo_LiveShow/" + kUid + "/" + day;
    std::filesystem::create_directories(folder);
    std::FILE* f = std::fopen((folder + "/" + name).c_str(), "wb");
    ASSERT_TRUE(f);
    std::fclose(f);
  }
  // The day's manual recordings as the local playback list shows them, each with its time bar's
  // length.
  std::vector<std::string> shown(const std::string& day) {
    zo::playback::LocalSearchRequest r;
    r.root = dir + "/Movies/Mirvane";
    r.uid = kUid;
    r.day = day;
    r.start = "000000";
    r.end = "235959";
    r.kind = static_cast<int>(zo::playback::SearchKind::Manual);
    std::vector<std::string> out;
    for (const auto& row : zo::playback::searchLocalRecordings(r, *databaseIndex).rows)
      out.push_back(
          row.item->showStr + " /" +
          zo::playback::lengthText(zo::playback::recordedLength(row.item->startTime, row.item->endTime)));
    return out;
  }

  std::optional<RecordingDatabase> base;
};

TEST_F(MidnightTest, SegmentsAtMidnightShowTheirLength) {
  const int64_t lastSecond = localMs(2026, 3, 1, 23, 59, 59);
  struct Case {
    const char* what;
    std::function<void()> script;
    std::vector<std::string> firstDay, nextDay;
  } cases[] = {
      {"a segment from 23:59:59 cut at midnight: one second, not none",
       [&] {
         at(lastSecond);
         press();
         run(1'000);  // the cut at 00:00:00
         run(3'000);
         press();
       },
       {"N20260301_235959_000000.mp4 /00:00:01"},
       {"N20260302_000000_000003.mp4 /00:00:03"}},
      {"its name taken at the start: the stamp moves into the next day, and so does the end",
       [&] {
         takeName("20260301", "20260301_235959.mp4");
         at(lastSecond);
         press();
         run(1'000);
         run(3'000);
         press();
       },
       {},
       {"N20260302_000000_000001.mp4 /00:00:01", "N20260302_000001_000003.mp4 /00:00:02"}},
      {"its name taken while it records: moved into the next day at the save",
       [&] {
         at(lastSecond);
         press();
         takeName("20260301", "20260301_235959.mp4");
         run(1'000);
         run(3'000);
         press();
       },
       {},
       {"N20260302_000000_000001.mp4 /00:00:01", "N20260302_000001_000003.mp4 /00:00:02"}},
      {"started 23:59:58 and stopped 00:00:01: the day's segment is kept; the one second after "
       "midnight is too short to keep",
       [&] {
         at(lastSecond - 1'000);
         press();
         run(3'000);
         press();
       },
       {"N20260301_235958_235959.mp4 /00:00:01"},
       {}},
      {"the clock set back across midnight: the new day's segment runs on, and the old day's "
       "segment started then is cut at midnight again",
       [&] {
         at(lastSecond - 9'000);
         press();
         run(10'000);  // the cut at 00:00:00
         run(5'000);
         at(lastSecond - 1'000);  // 00:00:05 set back to 23:59:58
         run(5'000);              // 00:00:03 again: no cut
         press();
         at(lastSecond - 2'000);
         press();
         run(3'000);  // the cut at 00:00:00; 000000 is taken
         run(3'000);
         press();
       },
       {"N20260301_235950_235959.mp4 /00:00:09", "N20260301_235957_235959.mp4 /00:00:02"},
       {"N20260302_000000_000010.mp4 /00:00:10", "N20260302_000001_000003.mp4 /00:00:02"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(dir + "/Movies");
    testutil::sqliteShell(base->path, "DELETE FROM tab_LocalVideos;");
    c.script();
    EXPECT_FALSE(manager->isRecording(kUid));
    EXPECT_EQ(shown("20260301"), c.firstDay);
    EXPECT_EQ(shown("20260302"), c.nextDay);
  }
}

}  // namespace
}  // namespace zo::liveview::testing
