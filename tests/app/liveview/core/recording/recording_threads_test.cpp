// The saves on real threads: every camera's recorder stops on its own serial queue while the main
// queue goes on starting, cutting and stopping other cameras' segments. Run under the thread
// sanitizer too. Each kept segment is in its place with one row and no part file is left.
#include <chrono>
#include <thread>

#include "platform/dispatch.h"
#include "tests/app/liveview/core/recording/crashed_recording.h"
#include "tests/app/liveview/core/recording/recording_fixture.h"
#include "tests/wait_until.h"

namespace zo::liveview::testing {
namespace {

using namespace std::chrono_literals;

class RecordingThreadsTest : public RecordingTest {
 protected:
  void SetUp() override {
    RecordingTest::SetUp();
    for (const char* uid : {"SIMR-000002-ABCDE", "SIMR-000003-ABCDE", "SIMR-000004-ABCDE"}) {
      addCamera(uid);
      host.assigned.insert(uid);
    }
    devices.queue = [this](MyDefCamera& c, std::function<void()> work) {
      auto& q = queues[c.uid()];
      if (!q) q = zo::dispatch::makeSerialQueue("recording " + c.uid());
      q->async(std::move(work));
    };
  }
  void TearDown() override {
    // The queues finish what they were given before the fixture they write to goes.
    for (auto& [uid, q] : queues) q->sync([] {});
    RecordingTest::TearDown();
  }
  // Runs the main queue until every save asked for so far has finished.
  bool waitForSaves() {
    bool done = false;
    manager->whenSaved([&] { done = true; });
    return zo::test::pollUntil([&] { return done; }, 20s,
                               [&] {
                                 if (scheduler.runDue() == 0) std::this_thread::yield();
                               });
  }

  std::map<std::string, std::shared_ptr<zo::dispatch::Queue>> queues;
};

TEST_F(RecordingThreadsTest, SavesOnTheCamerasQueuesKeepEverySegment) {
  make(2);
  at(localMs(2026, 3, 1, 10, 0, 0));
  std::vector<std::string> uids;
  for (const auto& [uid, cam] : devices.cams) uids.push_back(uid);
  constexpr int kRounds = 5;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    manager->startAllRecordTheVideo(uids);
    // Two segments of 2 s each, cut while the queues may still be saving the round before.
    run(4'000);
    manager->stopAllRecordTheVideo(uids);
    run(1'000);
  }
  ASSERT_TRUE(waitForSaves());
  for (const auto& [uid, q] : queues) q->sync([] {});
  scheduler.runDue();
  EXPECT_EQ(manager->savesRunning(), 0);
  const auto kept = files();
  for (const auto& f : kept) EXPECT_EQ(f.find(".part"), std::string::npos) << f;
  EXPECT_EQ(index.rows.size(), kept.size());
  // Every camera kept at least its first segment of every round (the last of a round may be cut
  // short by the stop in the same second as its start).
  for (const auto& uid : uids)
    EXPECT_GE(
        std::count_if(kept.begin(), kept.end(), [&](const std::string& f) { return f.starts_with(uid); }),
        kRounds)
        << uid;
  for (const auto& uid : uids) EXPECT_FALSE(manager->isRecording(uid));
}

// The start's recovery on a thread of its own while every camera starts recording on its queue in
// the same second as the crashed run's leftovers were stamped: each leftover is finished and indexed
// once, and no part file of this run is taken for one.
TEST_F(RecordingThreadsTest, TheStartsRecoveryRunsBesideNewRecordings) {
  const std::string root = dir + "/Movies/Mirvane/Folder_RecordVideo_LiveShow/";
  std::vector<std::string> uids;
  for (const auto& [uid, cam] : devices.cams) {
    uids.push_back(uid);
    std::filesystem::create_directories(root + uid + "/20260301");
    leaveCrashedRecording(dir, root + uid + "/20260301/.20260301_100000.mp4.part", 500);  // 20 s
  }
  auto recovery = zo::dispatch::makeSerialQueue("recovery");
  backgroundQueue = [recovery](std::function<void()> work) { recovery->async(std::move(work)); };
  at(localMs(2026, 3, 1, 10, 0, 0));
  make(2);
  manager->startAllRecordTheVideo(uids);
  run(3'000);
  manager->stopAllRecordTheVideo(uids);
  ASSERT_TRUE(waitForSaves());  // the recovery's rows too
  recovery->sync([] {});
  for (const auto& [uid, q] : queues) q->sync([] {});
  scheduler.runDue();
  const auto kept = files();
  for (const auto& f : kept) EXPECT_EQ(f.find(".part"), std::string::npos) << f;
  EXPECT_EQ(index.rows.size(), kept.size());
  for (const auto& uid : uids) {
    EXPECT_EQ(std::count(kept.begin(), kept.end(), uid + "/20260301/20260301_100000.mp4"), 1) << uid;
    EXPECT_EQ(std::count_if(index.rows.begin(), index.rows.end(),
                            [&](const zo::app::RecordingRow& r) {
                              return r.uid == uid && r.dayAndStart == "20260301100000" &&
                                     r.endTime == "100020";
                            }),
              1)
        << uid;
  }
  for (const auto& line : logged) EXPECT_EQ(line.find("not indexed"), std::string::npos) << line;
}

}  // namespace
}  // namespace zo::liveview::testing
