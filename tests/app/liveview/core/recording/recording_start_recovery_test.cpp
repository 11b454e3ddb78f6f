// The start's recovery: what a crash left in the recordings folder is finished and moved off the
// main thread, and indexed on the main queue; a recording started meanwhile goes its own way.
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/app/liveview/core/recording/crashed_recording.h"
#include "tests/app/liveview/core/recording/recording_fixture.h"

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

}  // namespace
}  // namespace zo::liveview::testing
