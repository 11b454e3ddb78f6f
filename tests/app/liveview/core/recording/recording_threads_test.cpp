// The saves on real threads: every camera's recorder stops on its own serial queue while the main
// queue goes on starting, cutting and stopping other cameras' segments. Run under the thread
// sanitizer too. Each kept segment is in its place with one row and no part file is left.
#include <chrono>
#include <thread>

#include "platform/dispatch.h"
#include "tests/app/liveview/core/recording/recording_fixture.h"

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
    const auto end = std::chrono::steady_clock::now() + 20s;
    while (!done && std::chrono::steady_clock::now() < end) {
      if (scheduler.runDue() == 0) std::this_thread::yield();
    }
    return done;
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

}  // namespace
}  // namespace zo::liveview::testing
