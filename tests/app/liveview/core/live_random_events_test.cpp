// Sixteen cameras report random states, replies and play states from their own threads while the
// main thread runs the page's queue, double-clicks devices and disconnects them from the menu.
// Afterwards at most one camera talks and one listens, no camera is in two visible panes, no pane
// index is given twice and the disconnect latch is empty. Built for ThreadSanitizer too.
#include <atomic>
#include <random>
#include <set>

#include "tests/app/liveview/core/live_fixture.h"

namespace {

using namespace livetest;
using zo::liveview::LiveController;

class LiveStress : public LiveFixture {};

TEST_F(LiveStress, RandomEventsFromSixteenCamerasKeepTheInvariants) {
  constexpr int kCameras = 16;
  defaults->set("Total_Picture_Number_Mode", int64_t(5));
  defaults->set("Saved_Local_Picture_Number_Mode", int64_t(5));  // 4 x 4
  defaults->set("UserHasLogined", true);
  for (int i = 0; i < kCameras; ++i) addDevice(uidOf(i), true, i % 3 == 0 ? -1 : i);
  start();
  std::vector<std::shared_ptr<MyDefCamera>> cams;
  for (int i = 0; i < kCameras; ++i) cams.push_back(cam(uidOf(i)));
  for (int i = 0; i < kCameras; i += 4) cams[i]->isOneKeyAdded = true;

  // Each camera reports a fixed number of events (the main queue keeps up with a bounded stream).
  constexpr int kEventsPerCamera = 400;
  std::atomic<int> running{kCameras};
  std::vector<std::thread> threads;
  for (int i = 0; i < kCameras; ++i) {
    threads.emplace_back([&, i] {
      std::mt19937 rng(1000 + i);
      auto c = cams[i];
      const int states[] = {0, 1, 3, 4, 4, 5, -7, -8, 2};
      const int plays[] = {0, 0, -4, -5, 5, 4};
      for (int n = 0; n < kEventsPerCamera; ++n) {
        switch (rng() % 6) {
          case 0:
          case 1:
            c->setConnectState(states[rng() % 9]);
            break;
          case 2: {
            std::vector<uint8_t> reply(rng() % 16, uint8_t(rng()));
            if (reply.size() >= 12)
              reply[5] = reply[9] = 0, reply[6] = reply[10] = 0, reply[7] = reply[11] = 0;
            c->callbackIOCtrl(0x1001, reply.empty() ? nullptr : reply.data(), int(reply.size()),
                              int(rng() % 3) - 1);
            break;
          }
          case 3:
            c->callbackIOCtrl(rng() % 2 ? 0x1002 : 0xF002, nullptr, 0, int(rng() % 3) - 1);
            break;
          case 4:
            c->callbackPlayState(plays[rng() % 6], 640, 360);
            break;
          default:
            c->needForCameraNextTimeToTalking = bool(rng() % 2);
            c->needForCameraNextTimeToListening = bool(rng() % 2);
            break;
        }
        std::this_thread::yield();
      }
      --running;
    });
  }
  std::mt19937 rng(7);
  while (running > 0) {
    queue.advance(50);
    const int i = int(rng() % kCameras);
    if (rng() % 4 == 0) controller->grid().select(int64_t(rng() % 16));
    if (rng() % 3 == 0) controller->doubleClickToStartPlayDevice(uidOf(i));
    if (rng() % 20 == 0)
      if (auto node = controller->nodeOf(uidOf(i))) controller->disConnectDevice(*node);
    if (rng() % 10 == 0) controller->viewWillDisappear(), controller->viewWillAppear();
  }
  for (auto& t : threads) t.join();
  commands->gate_->store(true);
  commands->drainQueues();
  queue.advance(LiveController::kLatchTimeoutMs + LiveController::kPasswordRetryMaxMs);

  int talking = 0, listening = 0;
  for (const auto& c : cams) talking += c->isTalking, listening += c->isListening;
  EXPECT_LE(talking, 1);
  EXPECT_LE(listening, 1);
  for (const auto& c : cams) EXPECT_LE(controller->grid().visibleHolders(c->uid()), 1) << c->uid();
  std::set<int64_t> indices;
  std::set<std::string> uids;
  for (const auto& a : db->showAllDevicesInLiveShowView()) {
    EXPECT_TRUE(indices.insert(zo::model::rowInteger(a, "num_inLiveShowV")).second);
    EXPECT_TRUE(uids.insert(zo::model::rowText(a, "dev_uid")).second);
  }
  EXPECT_EQ(controller->disconnectLatchSize(), 0u);
  EXPECT_FALSE(notices.up);
}

}  // namespace
