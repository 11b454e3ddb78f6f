// The alarm page's gets end to end: a visit's get sequence (four motion areas, sound alarm,
// external alarm, linkage and alarm sound: eight commands) through the application camera, the
// SDK and the native transport on loopback to zo-sim's camera, until the page has handled every
// reply; next to eight UDP echo round trips on loopback in the same run, the floor of eight
// exchanges. Needs zo-sim and zo-cli built next to this benchmark and UDP port 32100 free.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/core/CameraEvents.h"
#include "app/model/MyDefCamera.h"
#include "app/params/core/alarm/AlertSettings.h"
#include "bench/sim_bench_rig.h"
#include "platform/dispatch.h"
#include "platform/main_queue_scheduler.h"
#include "sdk/p2p/VarnexSDK.h"
#include "sdk/p2p/ZoGetUid.h"

namespace {

// Lets the settings page drive a MyDefCamera through the ParamCamera interface; every call is
// forwarded, and the shared pointer keeps the camera alive as long as the page holds this adapter.
class AppParamCamera : public zo::app::ParamCamera {
 public:
  explicit AppParamCamera(std::shared_ptr<MyDefCamera> c) : camera_(std::move(c)) {}
  std::string uid() const override { return camera_->uid(); }
  int connectState() const override { return camera_->getConnectState(); }
  int sendIOCtrl(int command, const std::vector<uint8_t>& p) override {
    // An empty payload goes down as a null pointer with size 0, since data() of an empty vector
    // has no guaranteed value.
    return camera_->sendIOCtrl(command, p.empty() ? nullptr : p.data(), static_cast<int>(p.size()));
  }
  bool hasCommand(int command) const override { return camera_->getCommandFunction(command); }

 private:
  std::shared_ptr<MyDefCamera> camera_;
};

// Swallows the page's notices, as there is no screen here to show them.
class NoNotices : public zo::app::Notices {
 public:
  void show(Owner, bool, const std::string&) override {}
  void showFor(Owner, double, bool, const std::string&) override {}
  void remove(Owner) override {}
};

// Logs in once, then times each visit on that same connection, so connecting is not part of the
// figure. Replies are counted by a listener on the hub while this thread runs the main queue.
void BM_AlarmPageGetsLoopback(benchmark::State& state) {
  zo::bench::homeForBench();
  const std::string uid = "BNCH-000003-ABCDE";
  zo::bench::SimRig rig;
  if (std::string why = rig.start(uid, {"--profile", "new"}); !why.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  zo::dispatch::setMainThread();
  VarnexSDK::init();
  {
    // The inner block ends before VarnexSDK::uninit(), so the page, the camera pointer, the queue
    // and the hub go first, in reverse order: the page before the hub and queue it was given.
    zo::app::CameraEvents hub;
    zo::MainQueueScheduler queue;
    auto camera = MyDefCamera::create(uid, "admin", "123");
    camera->attachEvents(hub, queue);
    camera->connect();
    zo::dispatch::runMainUntil([&] { return camera->getConnectState() == 4; }, std::chrono::seconds(20));
    // No return is needed: after an error set before the loop, the loop body never runs and
    // control reaches the teardown below.
    if (camera->getConnectState() != 4) state.SkipWithError("no state 4");
    NoNotices notices;
    int replies = 0;
    // Counts replies, not distinct commands: the eight expected come under only five codes, so
    // some codes count more than once.
    auto count = hub.onReply([&](const zo::app::ReplyEvent& e) {
      if (e.command == 0x5101 || e.command == 0x5105 || e.command == 0x5103 || e.command == 0x5107 ||
          e.command == 0x4185)
        ++replies;
    });
    zo::params::AlertSettings page({queue, &hub, &notices},
                                   [camera](const zo::app::ParamCamera&) { return camera; });
    page.setMyCamera(std::make_shared<AppParamCamera>(camera));
    for (auto _ : state) {
      if (camera->getConnectState() != 4) break;
      replies = 0;
      auto t0 = std::chrono::steady_clock::now();
      page.activate();
      if (!zo::dispatch::runMainUntil([&] { return replies >= 8; }, std::chrono::seconds(10)))
        state.SkipWithError("replies missing");
      // The clock covers activate() up to the eighth counted reply; deactivate() comes after the
      // time is taken.
      state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
      page.deactivate();
    }
    camera->delete_camera();
    // The predicate is never true, so this serves the main queue for the full 50 ms after the
    // deletion, while the hub and queue still exist.
    zo::dispatch::runMainUntil([] { return false; }, std::chrono::milliseconds(50));
  }
  VarnexSDK::uninit();
}
BENCHMARK(BM_AlarmPageGetsLoopback)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Eight datagrams sent and echoed one after the other on loopback.
void BM_EightUdpEchoesLoopback(benchmark::State& state) {
  int echo = socket(AF_INET, SOCK_DGRAM, 0), client = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 makes the kernel choose a free port; getsockname() then writes it into `at`, the
  // address the client sends to.
  bind(echo, reinterpret_cast<sockaddr*>(&at), sizeof at);
  socklen_t len = sizeof at;
  getsockname(echo, reinterpret_cast<sockaddr*>(&at), &len);
  std::atomic<bool> stop{false};
  std::thread server([&] {
    char buf[512];
    // The 100 ms receive timeout brings the thread back to check `stop`; without it recvfrom()
    // would block for good once the client is done, and join() would hang. A timeout returns -1,
    // which the n > 0 test skips.
    timeval tv{0, 100000};
    setsockopt(echo, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    while (!stop) {
      sockaddr_in from{};
      socklen_t fl = sizeof from;
      ssize_t n = recvfrom(echo, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
      if (n > 0) sendto(echo, buf, size_t(n), 0, reinterpret_cast<sockaddr*>(&from), fl);
    }
  });
  char msg[48] = {1}, back[512];
  for (auto _ : state) {
    for (int i = 0; i < 8; ++i) {
      sendto(client, msg, sizeof msg, 0, reinterpret_cast<sockaddr*>(&at), sizeof at);
      recv(client, back, sizeof back, 0);
    }
  }
  // The sockets are closed only after the join, as the server thread may still be inside
  // recvfrom() on `echo`. The wait of up to about 100 ms falls outside the timed loop.
  stop = true;
  server.join();
  close(echo);
  close(client);
}
// One iteration is all eight round trips, shown in microseconds while the gets are in
// milliseconds: 400 here compares with 0.4 there.
BENCHMARK(BM_EightUdpEchoesLoopback)->Unit(benchmark::kMicrosecond);

}  // namespace
