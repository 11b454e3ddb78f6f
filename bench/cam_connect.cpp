// Time from ZoCamera::connect to state 4 (logged in). After the login reply come five post-login
// replies; read one per pass of an IO receive thread that pauses 100 ms between passes, they
// would take at least 5 x 100 ms (the "one_per_pass_ms" counter). The receive thread reads each
// reply as it arrives, so the figure stays well below that; near it shows a reply waiting again.
//   BM_ConnectInMemory: over the in-memory stack (no network), newer extended login.
//   BM_ConnectLoopback: the native stack on loopback against zo-sim server and camera, when the
//   tools are built next to this benchmark and UDP port 32100 is free.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "bench/sim_bench_rig.h"
#include "sdk/control/ZoCamera.h"
#include "sdk/p2p/VarnexSDK.h"
#include "sdk/p2p/ZoGetUid.h"
#include "sdk/p2p/ZoP2P.h"
#include "tools/sim/ZoCameraPeer.h"
#include "tools/sim/ZoMemoryStack.h"

namespace {

constexpr double kOnePerPassMs = 5 * 100.0;

class Waiter : public CameraIOSessionProtocol {
 public:
  void receiveSessionState(ZoCamera*, int s) override {
    std::lock_guard<std::mutex> g(m);
    last = s;
    cv.notify_all();
  }
  bool wait(int state, std::chrono::seconds t) {
    std::unique_lock<std::mutex> g(m);
    return cv.wait_for(g, t, [&] { return last == state; });
  }
  std::mutex m;
  std::condition_variable cv;
  int last = 0;
};

void BM_ConnectInMemory(benchmark::State& state) {
  zo::bench::homeForBench();
  ZoGetUid().SetRow("BNCH", "BENCHSERVERSTRING-00", "127.0.0.1", 1, "127.0.0.1", 1);
  ZoMemoryStack stack(true);
  ZoCameraPeerConfig config;
  config.uid = "BNCH-000001-ABCDE";
  config.pass = "123";
  ZoCameraPeerStats stats;
  ZoCameraPeer peer(stack, config, &stats);
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  std::mutex tm;
  stack.setAcceptHandler([&](const std::string&, int device) {
    std::lock_guard<std::mutex> g(tm);
    threads.emplace_back([&, device] { peer.serve(device, stop); });
  });
  ZoP2P_SetStack(kZoTransportNative, &stack);
  for (auto _ : state) {
    Waiter w;
    ZoCamera cam(config.uid, "admin", "123");
    cam.registerIOSessionDelegate(&w);
    auto t0 = std::chrono::steady_clock::now();
    cam.connect();
    if (!w.wait(ZO_CONNECT_LOGGED_IN, std::chrono::seconds(10))) state.SkipWithError("no state 4");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    cam.unregisterIOSessionDelegate(&w);
    cam.delete_camera();
  }
  state.counters["one_per_pass_ms"] = kOnePerPassMs;
  stop = true;
  ZoP2P_SetStack(kZoTransportNative, nullptr);
  for (auto& t : threads) t.join();
}
BENCHMARK(BM_ConnectInMemory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ConnectLoopback(benchmark::State& state) {
  zo::bench::homeForBench();
  const std::string uid = "BNCH-000002-ABCDE";
  zo::bench::SimRig rig;
  if (std::string why = rig.start(uid); !why.empty()) {
    state.SkipWithError(why.c_str());
    return;
  }
  VarnexSDK::init();
  for (auto _ : state) {
    Waiter w;
    ZoCamera cam(uid, "admin", "123");
    cam.registerIOSessionDelegate(&w);
    auto t0 = std::chrono::steady_clock::now();
    cam.connect();
    if (!w.wait(ZO_CONNECT_LOGGED_IN, std::chrono::seconds(20))) state.SkipWithError("no state 4");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    cam.unregisterIOSessionDelegate(&w);
    cam.delete_camera();
  }
  state.counters["one_per_pass_ms"] = kOnePerPassMs;
  VarnexSDK::uninit();
}
BENCHMARK(BM_ConnectLoopback)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
