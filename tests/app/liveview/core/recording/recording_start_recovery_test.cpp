// The start's recovery: what a crash left in the recordings folder is finished and moved off the
// main thread, and indexed on the main queue; a recording started meanwhile goes its own way; a
// recording left in place without its row gets one, read from the file, off the main thread. The rows are
// read with the sqlite3 shell, the lengths checked with ffprobe.
#include <filesystem>
#include <string>
#include <vector>

#include "tests/app/liveview/core/recording/crashed_recording.h"
#include "tests/app/liveview/core/recording/recording_database.h"
#include "tests/app/liveview/core/recording/recording_fixture.h"
#include "tests/app/model/test_util.h"

namespace zo::liveview::testing {
namespace {

namespace fs = std::filesystem;

std::string rowText(const zo::app::RecordingRow& r) { return r.dayAndStart + "-" + r.endTime; }

std::string allLogged(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

// The client restarted in the second it crashed: its leftover part file holds the name the new
// run's first stamp would take. Nothing of the leftover is read or moved before the background
// runs; the recording the operator starts meanwhile takes the next second, and its part file is
// never taken for a leftover. Rows come only through the main queue, and a quit waits for them.
TEST_F(RecordingTest, LeftoversAreFinishedOffTheMainThread) {
  const std::string root = dir + "/Movies/Mirvane/Folder_RecordVideo_LiveShow/";
  const std::string day = std::string(kUid) + "/20260301/";
  fs::create_directories(root + day);
  leaveCrashedRecording(dir, root + day + ".20260301_100000.mp4.part", 50);  // 2 s
  at(localMs(2026, 3, 1, 10, 0, 0));
  holdBackground = true;
  make();
  EXPECT_EQ(background.size(), 1u);
  EXPECT_EQ(files(), (std::vector<std::string>{day + ".20260301_100000.mp4.part",
                                               day + ".20260301_100000.mp4.part.journal"}));

  // A quit meanwhile waits for the rows of what the recovery puts in place.
  bool quitMayGoOn = false;
  manager->whenSaved([&] { quitMayGoOn = true; });
  scheduler.runDue();
  EXPECT_FALSE(quitMayGoOn);

  manager->recordVideoForLiveShowView(kUid);
  ASSERT_TRUE(manager->isRecording(kUid));
  EXPECT_EQ(devices.calls.back(), "start " + root + day + ".20260301_100001.mp4.part");

  for (auto& work : std::exchange(background, {})) work();
  EXPECT_TRUE(index.rows.empty());  // not before the main queue runs
  scheduler.runDue();
  ASSERT_EQ(index.rows.size(), 1u);
  EXPECT_EQ(rowText(index.rows[0]), "20260301100000-100002");
  EXPECT_TRUE(quitMayGoOn);
  EXPECT_EQ(files(),
            (std::vector<std::string>{day + ".20260301_100001.mp4.part", day + "20260301_100000.mp4"}));
  const std::string log = allLogged(logged);
  EXPECT_NE(log.find("finished and indexed: " + root + day + "20260301_100000.mp4 (2 s)"), std::string::npos)
      << log;
  EXPECT_EQ(log.find("100001"), std::string::npos) << log;

  run(3'000);
  manager->recordVideoForLiveShowView(kUid);
  scheduler.runDue();
  ASSERT_EQ(index.rows.size(), 2u);
  EXPECT_EQ(rowText(index.rows[1]), "20260301100001-100003");
  EXPECT_EQ(files(), (std::vector<std::string>{day + "20260301_100000.mp4", day + "20260301_100001.mp4"}));
  EXPECT_TRUE(notices.shown.size() <= 1u);  // at most the first recording's notice of where they go
}

// A crash between a segment's rename and its row (or a row the database refused) leaves a
// finished recording that local playback never lists. At the next start every such file of this
// client's naming gets its row, with the length the file holds; a file with its row, one that
// cannot be read and every file this client did not name are left alone.
TEST_F(RecordingTest, FinishedRecordingsWithoutRowsAreIndexed) {
  RecordingDatabase base(dir);
  ASSERT_TRUE(base.index);
  databaseIndex = base.index.get();
  const std::string& path = base.path;
  const std::string root = dir + "/Movies/Mirvane/Folder_RecordVideo_LiveShow/";
  const std::string day = root + kUid + "/20260301/";
  fs::create_directories(root + ".hidden/20260301");
  auto recording = [&](const std::string& file, int frames) {
    leaveCrashedRecording(dir, dir + "/ended.mp4", frames, true);
    fs::rename(dir + "/ended.mp4", file);
  };
  auto junk = [](const std::string& file, const std::string& bytes) {
    std::FILE* f = std::fopen(file.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  };
  struct Case {
    const char* name;  // below the root
    int frames;        // 40 ms each; 0: a file that is no recording
    const char* row;   // the row it gets, else none
  } cases[] = {
      {"/20260228/20260228_235958.mp4", 100, "20260228235958|235959"},  // the day ends first
      {"/20260301/20260301_090000.mp4", 100, "20260301090000|090004"},
      {"/20260301/20260301_093000.mp4", 0, nullptr},                   // cannot be read
      {"/20260301/20260301_094000.mp4", 50, "20260301094000|094500"},  // has its row already
      {"/20260301/20260301_095000.mp4.bak", 50, nullptr},
      {"/20260301/clip.mp4", 50, nullptr},
      {"/20260301/20260231_095000.mp4", 50, nullptr},  // no such day
      {"/20260302/20260301_095500.mp4", 50, nullptr},  // another day's folder
      {"/20260301/20260301_110000.mp4", 50, nullptr},  // this run's own
  };
  for (const Case& c : cases) {
    const std::string file = root + kUid + c.name;
    fs::create_directories(fs::path(file).parent_path());
    if (c.frames > 0)
      recording(file, c.frames);
    else
      junk(file, std::string(4096, 'x'));
  }
  recording(root + ".hidden/20260301/20260301_091000.mp4", 50);  // not a folder this client names
  fs::create_symlink(day + "20260301_090000.mp4", day + "20260301_091500.mp4");
  zo::app::RecordingRow had;
  had.uid = kUid, had.day = "20260301", had.startTime = "094000", had.endTime = "094500";
  had.dayAndStart = "20260301094000", had.fileType = "mp4";
  ASSERT_TRUE(base.index->insert(had));
  const std::string listed =
      "SELECT dateAndStartTime, endTime FROM tab_LocalVideos ORDER BY dateAndStartTime;";
  ASSERT_EQ(testutil::sqliteShell(path, listed), "20260301094000|094500\n");

  at(localMs(2026, 3, 1, 11, 0, 0));
  make();

  std::string expected;
  for (const Case& c : cases)
    if (c.row) expected += std::string(c.row) + "\n";
  EXPECT_EQ(testutil::sqliteShell(path, listed), expected);
  // The rows' lengths are the files' own, as another reader finds them.
  EXPECT_EQ(testfiles::shell("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + day +
                             "20260301_090000.mp4' 2>/dev/null"),
            "4.000000");
  for (const Case& c : cases) EXPECT_TRUE(fs::exists(root + kUid + c.name)) << c.name;
  const std::string log = allLogged(logged);
  EXPECT_NE(log.find("cannot be read, left as it is: " + day + "20260301_093000.mp4"), std::string::npos)
      << log;
  EXPECT_NE(log.find("without its row was read and indexed: " + day + "20260301_090000.mp4 (4 s)"),
            std::string::npos)
      << log;
  EXPECT_TRUE(notices.shown.empty());

  // The next start finds every file it could read listed.
  logged.clear();
  make();
  EXPECT_EQ(testutil::sqliteShell(path, listed), expected);
  EXPECT_EQ(allLogged(logged).find("indexed"), std::string::npos) << allLogged(logged);
  manager.reset();  // before the database it writes to
}

// After a year of use the recordings folder holds a file for every row of the index, over many
// cameras and days. The start tells the files without a row from the rest off the main thread, in
// one read of the index, however many days there are, and adds the row a file lacks there too
// (after one more read, to leave out a row added meanwhile); the main queue only says so.
TEST_F(RecordingTest, AYearOfRecordingsIsCheckedOffTheMainThreadInOneRead) {
  const std::string root = dir + "/Movies/Mirvane/Folder_RecordVideo_LiveShow/";
  const std::vector<std::string> uids = {kUid, "SIMR-000002-ABCDE", "SIMR-000003-ABCDE"};
  const int64_t first = localMs(2025, 3, 1, 10, 0, 0) / 1000;
  constexpr int kDays = 60;
  for (const std::string& uid : uids)
    for (int d = 0; d < kDays; ++d) {
      const int64_t stamp = first + d * 86400;
      const std::string file = recfiles::segmentPath(root, uid, stamp);
      fs::create_directories(fs::path(file).parent_path());
      std::FILE* f = std::fopen(file.c_str(), "wb");  // never read: its row is there
      ASSERT_TRUE(f);
      std::fclose(f);
      zo::app::RecordingRow row;
      row.uid = uid, row.day = recfiles::dayText(stamp), row.startTime = recfiles::timeText(stamp);
      row.endTime = recfiles::timeText(stamp + 300), row.dayAndStart = row.day + row.startTime;
      row.fileType = "mp4";
      index.rows.push_back(row);
    }
  // One recording a crash left without its row.
  const std::string lost = root + kUid + "/20260228/20260228_120000.mp4";
  fs::create_directories(fs::path(lost).parent_path());
  leaveCrashedRecording(dir, dir + "/ended.mp4", 50, true);
  fs::rename(dir + "/ended.mp4", lost);
  const size_t had = index.rows.size();

  at(localMs(2026, 3, 1, 11, 0, 0));
  holdBackground = true;
  make();
  for (auto& work : std::exchange(background, {})) work();
  EXPECT_EQ(index.reads.load(), 2);
  ASSERT_EQ(index.rows.size(), had + 1);
  EXPECT_EQ(rowText(index.rows.back()), "20260228120000-120002");

  index.reads = 0;
  scheduler.runDue();
  EXPECT_EQ(index.reads.load(), 0);
  EXPECT_EQ(index.rows.size(), had + 1);
  EXPECT_NE(allLogged(logged).find("without its row was read and indexed: " + lost), std::string::npos);
  EXPECT_TRUE(background.empty());
}

// A database lost (or replaced by an empty one) leaves every recording of a year without its row.
// Their rows come back off the main thread, all in one write; a row the database refuses is left
// out, said in the log and shown once for its camera, and the others are kept.
TEST_F(RecordingTest, RowsLostWithTheDatabaseComeBackOffTheMainThread) {
  RecordingDatabase base(dir);
  ASSERT_TRUE(base.index);
  databaseIndex = base.index.get();
  const std::string& path = base.path;
  const std::string day = dir + "/Movies/Mirvane/Folder_RecordVideo_LiveShow/" + kUid + "/20260301/";
  fs::create_directories(day);
  leaveCrashedRecording(dir, dir + "/ended.mp4", 25, true);  // 1 s
  constexpr int kFiles = 30;
  for (int k = 0; k < kFiles; ++k)
    fs::copy_file(dir + "/ended.mp4",
                  day + "20260301_10" + (k < 10 ? "0" : "") + std::to_string(k) + "00.mp4");
  testutil::sqliteShell(
      path,
      "CREATE TRIGGER refuse BEFORE INSERT ON tab_LocalVideos WHEN NEW.startTime = '100500' "
      "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END;");
  const std::string count = "SELECT count(*) FROM tab_LocalVideos;";

  at(localMs(2026, 3, 1, 11, 0, 0));
  holdBackground = true;
  make();
  for (auto& work : std::exchange(background, {})) work();
  EXPECT_EQ(testutil::sqliteShell(path, count), std::to_string(kFiles - 1) + "\n");
  scheduler.runDue();
  EXPECT_EQ(testutil::sqliteShell(path, count), std::to_string(kFiles - 1) + "\n") << "nothing tried again";
  EXPECT_EQ(testutil::sqliteShell(path, "SELECT count(*) FROM tab_LocalVideos WHERE startTime = '100500';"),
            "0\n");
  const std::string log = allLogged(logged);
  EXPECT_NE(log.find("the index refused the row of " + std::string(kUid) + " 20260301100500"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("not indexed: " + day + "20260301_100500.mp4"), std::string::npos) << log;
  EXPECT_NE(log.find("read and indexed: " + day + "20260301_102900.mp4 (1 s)"), std::string::npos) << log;
  EXPECT_EQ(notices.shown.size(), 1u);
  manager.reset();  // before the database it writes to
}

}  // namespace
}  // namespace zo::liveview::testing
