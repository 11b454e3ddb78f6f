// A camera delivering replies from its own thread while the navigator's pattern runs on the main
// thread: pages bound to it are made, activated, deactivated and destroyed in a loop. No reply or
// deferred work reaches a page outside its visit or after it is gone, and every reply of a visit
// that lasts until the replies are in reaches that visit. Built for the sanitizer jobs too.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "app/core/CameraEventAdapter.h"
#include "app/core/CameraEvents.h"
#include "app/settings/core/ParamPage.h"
#include "fake_camera.h"
#include "platform/dispatch.h"
#include "platform/main_queue_scheduler.h"

namespace zo::settings::testing {
namespace {

#ifdef ZO_SANITIZED
constexpr uint32_t kReplies = 3000;
#else
constexpr uint32_t kReplies = 20000;
#endif
constexpr int kCommand = 0x4117;
const char* kUid = "ZOTEST-300001-ABCDE";

class CheckedPage : public ParamPage {
 public:
  static constexpr uint32_t kAlive = 0x5A5A5A5A;
  CheckedPage(Deps deps, int& misses) : ParamPage(deps), misses_(misses) {}
  ~CheckedPage() override { mark = 0; }
  int replies = 0;
  uint32_t last = 0;

 protected:
  void handleReply(const zo::app::ReplyEvent& reply) override {
    check();
    if (reply.payload.size() == sizeof last) std::memcpy(&last, reply.payload.data(), sizeof last);
    ++replies;
    post([this] { check(); });
    after(1, [this] { check(); });
  }
  void dropViews() override {
    if (mark != kAlive) ++misses_;
  }

 private:
  void check() {
    if (mark != kAlive || !active()) ++misses_;
  }
  uint32_t mark = kAlive;
  int& misses_;
};

TEST(ParamPageThreads, RepliesFromTheCameraThreadWhilePagesComeAndGo) {
  zo::dispatch::setMainThread();
  zo::dispatch::drainMain();
  zo::MainQueueScheduler mainQueue;
  zo::app::CameraEvents hub;
  RecordingNotices notices;
  ZoCamera camera(kUid, "admin", "");
  zo::app::CameraEventAdapter adapter(camera, hub, mainQueue);
  adapter.attach();
  auto bound = std::make_shared<FakeCamera>(kUid);

  // A page that stays on show for the whole run hears every reply, in order.
  int misses = 0;
  CheckedPage steady(ParamPage::Deps{mainQueue, &hub, &notices}, misses);
  steady.setMyCamera(bound);
  steady.activate();

  std::atomic<bool> done{false};
  std::atomic<int> rebuilds{0};
  std::thread io([&] {
    for (uint32_t n = 1; n <= kReplies; ++n) {
      // Every 100 replies, wait for the navigator to have rebuilt once more: the replies keep
      // arriving while pages come and go, however fast either side runs.
      while (int(n / 100) > rebuilds.load()) std::this_thread::yield();
      uint8_t payload[4];
      std::memcpy(payload, &n, sizeof n);
      camera.callbackIOCtrl(kCommand, payload, sizeof payload, 0);
    }
    done.store(true);
  });

  std::mt19937 random(11);
  std::vector<std::unique_ptr<CheckedPage>> pages;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while ((!done.load() || steady.last != kReplies) && std::chrono::steady_clock::now() < deadline) {
    // A row click: the page on show leaves, a fresh set is made, the new page comes on show.
    if (!pages.empty()) pages.back()->deactivate();
    if (pages.size() > 3 || random() % 2) pages.clear();
    pages.push_back(std::make_unique<CheckedPage>(ParamPage::Deps{mainQueue, &hub, &notices}, misses));
    pages.back()->setMyCamera(bound);
    pages.back()->activate();
    ++rebuilds;
    zo::dispatch::runMainUntil([] { return true; }, std::chrono::milliseconds(random() % 2));
  }
  io.join();
  zo::dispatch::drainMain();
  pages.clear();
  steady.deactivate();
  zo::dispatch::drainMain();

  EXPECT_EQ(misses, 0);
  EXPECT_EQ(steady.replies, int(kReplies));
  EXPECT_EQ(steady.last, kReplies);
  EXPECT_GE(rebuilds.load(), int(kReplies / 100));
  adapter.detach();
}

}  // namespace
}  // namespace zo::settings::testing
