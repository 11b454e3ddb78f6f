// 16 cameras connect and disconnect in a loop against simulated cameras over the in-memory stack,
// while other threads send commands and register and unregister delegates. Built and run under
// ThreadSanitizer in the TSan job. The run lasts ZO_STRESS_SECONDS (default 8 s; the long form
// is ZO_STRESS_SECONDS=60).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "tests/sdk/camera/camera_test_util.h"

namespace {

using namespace std::chrono_literals;
// Drives 16 cameras, each from its own thread, through connect, a short random stay and one of
// three ways of ending the session until a common deadline. One more thread sends commands and
// swaps a second delegate on randomly picked cameras meanwhile. Sessions are served on threads
// started by the stack's accept handler, and the closing checks run once all of these threads are
// joined.
constexpr int kCameras = 16;

class Counter : public CameraIOSessionProtocol {
 public:
  void receiveSessionState(ZoCamera*, int s) override {
    if (s == ZO_CONNECT_LOGGED_IN) ++loggedIn;
  }
  void receiveIOCtrl(ZoCamera*, int, const uint8_t*, int, int) override { ++replies; }
  // Atomic because all 16 cameras report to the same object, so the counts are totals over them.
  std::atomic<int> loggedIn{0};
  std::atomic<int> replies{0};
};

TEST(CameraStress, SixteenCamerasConnectAndDisconnect) {
  int seconds = 8;
  // Text that is no number gives 0 from atoi, which is raised to 1 second, as are 0 and negative
  // values.
  if (const char* s = std::getenv("ZO_STRESS_SECONDS")) seconds = std::max(1, std::atoi(s));
  ZoGetUid().SetRow("STRS", "STRESSSERVERSTRING00", "127.0.0.1", 1, "127.0.0.1", 1);

  ZoMemoryStack stack(true);
  std::map<std::string, std::unique_ptr<ZoCameraPeer>> peers;
  ZoCameraPeerStats stats;
  std::vector<std::string> uids;
  for (int i = 0; i < kCameras; ++i) {
    char uid[32];
    std::snprintf(uid, sizeof uid, "STRS-%06d-ABCDE", i);
    uids.push_back(uid);
    ZoCameraPeerConfig config;
    config.uid = uid;
    config.pass = "123";
    // Indexes 0, 3, 6, 9, 12 and 15 get the older extended login, the other ten the newer one.
    config.login = i % 3 == 0 ? ZoPeerLogin::Ext : ZoPeerLogin::NewExt;
    peers[uid] = std::make_unique<ZoCameraPeer>(stack, config, &stats);
  }
  std::atomic<bool> stop{false};
  std::mutex threadsMutex;
  std::vector<std::thread> serving;
  // The peer map is complete before this handler is installed and does not change afterwards. The
  // mutex guards the thread list, and the serving thread copies peer and device because they end
  // with this call.
  stack.setAcceptHandler([&](const std::string& uid, int device) {
    std::lock_guard<std::mutex> g(threadsMutex);
    ZoCameraPeer* peer = peers.at(uid).get();
    serving.emplace_back([&stop, peer, device] { peer->serve(device, stop); });
  });
  ZoP2P_SetStack(kZoTransportNative, &stack);

  Counter counter;
  std::vector<std::unique_ptr<ZoCamera>> cameras;
  for (auto& uid : uids) {
    cameras.push_back(std::make_unique<ZoCamera>(uid, "admin", "123"));
    cameras.back()->setReconnectTimes(0);
    cameras.back()->registerIOSessionDelegate(&counter);
  }
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  std::atomic<int> cycles{0};
  std::vector<std::thread> drivers;
  for (int i = 0; i < kCameras; ++i) {
    drivers.emplace_back([&, i] {
      std::mt19937 rng{static_cast<unsigned>(i)};
      ZoCamera& cam = *cameras[size_t(i)];
      while (std::chrono::steady_clock::now() < deadline) {
        cam.connect();
        // Waits about 1 s at most (100 looks 10 ms apart), then goes on even without a login, so a
        // disconnect can also hit a connect still in progress.
        for (int k = 0; k < 100 && cam.getConnectState() != ZO_CONNECT_LOGGED_IN; ++k)
          std::this_thread::sleep_for(10ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 40));
        switch (rng() % 3) {
          case 0:
            cam.disconnect();
            break;
          case 1:
            cam.disconnect_session();
            break;
          default:
            cam.disconnect_inner(1);
            break;
        }
        ++cycles;
      }
    });
  }
  // Commands and delegate changes from other threads while the sessions come and go.
  std::thread commands([&] {
    // Lives on this thread's stack, so every registration is undone in the same round.
    Counter extra;
    std::mt19937 rng(99);
    while (std::chrono::steady_clock::now() < deadline) {
      ZoCamera& cam = *cameras[rng() % kCameras];
      uint8_t payload[8] = {1, 2, 3, 4, 5, 6, 7, 8};
      cam.sendIOCtrl(0x4101, payload, sizeof payload);
      cam.registerIOSessionDelegate(&extra);
      cam.getCommandFunction(0x1001);
      cam.getDeviceInfo();
      cam.unregisterIOSessionDelegate(&extra);
      std::this_thread::sleep_for(2ms);
    }
  });
  // Drivers and the command thread hold references into the camera list, so they end before it is
  // cleared.
  for (auto& t : drivers) t.join();
  commands.join();
  for (auto& c : cameras) c->delete_camera();
  cameras.clear();
  // The serving loops are given this flag to end by, so it is set before they are joined.
  stop = true;
  ZoP2P_SetStack(kZoTransportNative, nullptr);
  {
    std::lock_guard<std::mutex> g(threadsMutex);
    for (auto& t : serving) t.join();
  }
  EXPECT_GE(cycles.load(), kCameras);
  EXPECT_GE(counter.loggedIn.load(), kCameras) << "every camera logged in at least once";
  EXPECT_EQ(stack.liveSessions(), 0) << "every session was closed";
}

}  // namespace
