// Cameras reporting from their own threads. Sixteen cameras send states, replies and play states
// while pages subscribe and unsubscribe on the main thread: no handler runs for a subscriber that
// is gone, nothing is lost, and each camera's replies arrive in the order it sent them. And a
// delegate destroyed right after it is unregistered while its camera keeps delivering replies.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "app/core/CameraEventAdapter.h"
#include "app/core/CameraEvents.h"
#include "platform/dispatch.h"
#include "platform/main_queue_scheduler.h"

namespace zo::app {
namespace {

constexpr int kCameras = 16;
#ifdef ZO_SANITIZED
constexpr int kRepliesPerCamera = 400;
#else
constexpr int kRepliesPerCamera = 2000;
#endif
constexpr int kCommand = 0x1234;

std::string uidOf(int i) { return "ZOTEST-" + std::to_string(100000 + i) + "-ABCDE"; }

// A page's subscriptions. Its handlers check that it is still there: a call after delete would
// find the mark cleared (and the sanitizers would see the freed memory).
struct Page {
  static constexpr uint32_t kAlive = 0x5A5A5A5A;
  Page(CameraEvents& hub, std::atomic<int>& misses) : misses_(misses) {
    subs.push_back(hub.onReply([this](const ReplyEvent&) { touch(); }));
    subs.push_back(
        hub.onConnectState([this](const ConnectStateEvent&) { touch(); }, CameraEvents::Stage::BeforeCamera));
    subs.push_back(hub.onPlayState([this](const PlayStateEvent&) { touch(); }));
  }
  ~Page() {
    subs.clear();
    mark = 0;
  }
  void touch() {
    if (mark != kAlive) ++misses_;
    ++calls;
  }
  uint32_t mark = kAlive;
  int calls = 0;
  std::atomic<int>& misses_;
  std::vector<CameraEvents::Subscription> subs;
};

TEST(CameraEventsThreads, SixteenCamerasWhileSubscribersComeAndGo) {
  zo::dispatch::setMainThread();
  zo::dispatch::drainMain();
  zo::MainQueueScheduler mainQueue;
  CameraEvents hub;
  std::vector<std::unique_ptr<ZoCamera>> cameras;
  std::vector<std::unique_ptr<CameraEventAdapter>> adapters;
  for (int i = 0; i < kCameras; ++i) {
    cameras.push_back(std::make_unique<ZoCamera>(uidOf(i), "admin", ""));
    adapters.push_back(std::make_unique<CameraEventAdapter>(*cameras.back(), hub, mainQueue));
    adapters.back()->attach();
  }
  // The ledger: every reply of every camera, in arrival order.
  std::map<std::string, std::vector<uint32_t>> replies;
  auto ledger = hub.onReply([&](const ReplyEvent& e) {
    uint32_t n = 0;
    ASSERT_EQ(e.payload.size(), sizeof n);
    std::memcpy(&n, e.payload.data(), sizeof n);
    replies[e.uid].push_back(n);
  });

  std::atomic<int> finished{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kCameras; ++i) {
    threads.emplace_back([&, i] {
      ZoCamera& cam = *cameras[i];
      for (uint32_t n = 0; n < kRepliesPerCamera; ++n) {
        if (n % 50 == 0)
          cam.callbackSessionState(n % 100 == 0 ? ZO_CONNECT_CONNECTING : ZO_CONNECT_LOGGED_IN);
        uint8_t payload[4];
        std::memcpy(payload, &n, sizeof n);
        cam.callbackIOCtrl(kCommand, payload, sizeof payload, 0);
        if (n % 10 == 0) cam.callbackPlayState(ZO_PLAY_FIRST_PICTURE, 640, 360);
        if (n % 7 == 0) cam.callbackUTCTime(static_cast<int>(n));
      }
      ++finished;
    });
  }

  std::atomic<int> misses{0};
  std::vector<std::unique_ptr<Page>> pages;
  std::mt19937 random(7);
  auto allDelivered = [&] {
    if (finished.load() != kCameras) return false;
    size_t total = 0;
    for (auto& [uid, list] : replies) total += list.size();
    return total == size_t(kCameras) * kRepliesPerCamera;
  };
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  while (!allDelivered() && std::chrono::steady_clock::now() < deadline) {
    // Pages open and close between runs of the main queue, and from inside the handlers.
    if (pages.size() < 8 || random() % 2) pages.push_back(std::make_unique<Page>(hub, misses));
    if (!pages.empty() && random() % 3 == 0) pages.erase(pages.begin() + random() % pages.size());
    auto closer = hub.onConnectState([&](const ConnectStateEvent&) {
      if (!pages.empty()) pages.pop_back();
    });
    zo::dispatch::runMainUntil([] { return true; }, std::chrono::milliseconds(1));
  }
  for (auto& t : threads) t.join();
  zo::dispatch::drainMain();

  EXPECT_EQ(misses.load(), 0);
  ASSERT_EQ(replies.size(), size_t(kCameras));
  for (auto& [uid, list] : replies) {
    ASSERT_EQ(list.size(), size_t(kRepliesPerCamera)) << uid;
    for (uint32_t n = 0; n < list.size(); ++n) ASSERT_EQ(list[n], n) << uid;
  }
  pages.clear();
  adapters.clear();
  zo::dispatch::drainMain();
}

// Records replies into its own memory, slowly enough that unregistering usually meets a call in
// progress on the camera's thread.
struct SlowDelegate : CameraIOSessionProtocol {
  void receiveIOCtrl(ZoCamera*, int, const uint8_t* data, int size, int) override {
    inCall.store(true);
    for (int i = 0; i < 64; ++i) bytes.push_back(size > 0 ? data[i % size] : 0);
    ++calls;
    inCall.store(false);
  }
  std::atomic<bool> inCall{false};
  std::atomic<int> calls{0};
  std::vector<uint8_t> bytes;
};

TEST(CameraEventsThreads, DelegateDestroyedRightAfterUnregistering) {
  ZoCamera camera(uidOf(99), "admin", "");
  std::atomic<bool> stop{false};
  std::thread reporter([&] {
    uint8_t payload[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    while (!stop.load()) camera.callbackIOCtrl(kCommand, payload, sizeof payload, 0);
  });
  for (int round = 0; round < 200; ++round) {
    auto delegate = std::make_unique<SlowDelegate>();
    camera.registerIOSessionDelegate(delegate.get());
    while (delegate->calls.load() == 0) std::this_thread::yield();  // it is being called now
    camera.unregisterIOSessionDelegate(delegate.get());
    EXPECT_FALSE(delegate->inCall.load()) << "round " << round;
    delegate.reset();
  }
  stop.store(true);
  reporter.join();
  EXPECT_TRUE(camera.delegates().empty());
}

// Unregistering from inside the delegate's own call does not wait for itself.
TEST(CameraEventsThreads, UnregisteringFromInsideTheCallReturns) {
  ZoCamera camera(uidOf(98), "admin", "");
  struct SelfRemoving : CameraIOSessionProtocol {
    void receiveSessionState(ZoCamera* cam, int) override {
      cam->unregisterIOSessionDelegate(this);
      ++calls;
    }
    int calls = 0;
  } delegate;
  camera.registerIOSessionDelegate(&delegate);
  std::thread reporter([&] { camera.callbackSessionState(ZO_CONNECT_CONNECTING); });
  reporter.join();
  camera.callbackSessionState(ZO_CONNECT_CONNECTING);
  EXPECT_EQ(delegate.calls, 1);
}

}  // namespace
}  // namespace zo::app
