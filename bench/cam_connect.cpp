// Time from ZoCamera::connect to state 4 (logged in), next to the waits the connection path
// prescribes: after the login reply the five post-login replies each arrive on a later pass of
// the IO receive thread, which pauses 100 ms between passes, so at least 5 x 100 ms are built in.
// Anything well above that shows an added delay.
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

#include "sdk/control/ZoCamera.h"
#include "sdk/p2p/VarnexSDK.h"
#include "sdk/p2p/ZoGetUid.h"
#include "sdk/p2p/ZoP2P.h"
#include "tools/sim/ZoCameraPeer.h"
#include "tools/sim/ZoMemoryStack.h"

namespace {

constexpr double kPrescribedMs = 5 * 100.0;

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

void homeForBench() {
  static std::string home = [] {
    std::string h = std::filesystem::temp_directory_path() / ("zo-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(h);
    setenv("ZO_HOME", h.c_str(), 1);
    return h;
  }();
}

void BM_ConnectInMemory(benchmark::State& state) {
  homeForBench();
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
  state.counters["prescribed_ms"] = kPrescribedMs;
  stop = true;
  ZoP2P_SetStack(kZoTransportNative, nullptr);
  for (auto& t : threads) t.join();
}
BENCHMARK(BM_ConnectInMemory)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

pid_t spawn(std::vector<std::string> args) {
  pid_t p = fork();
  if (p == 0) {
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    std::vector<char*> a;
    for (auto& s : args) a.push_back(s.data());
    a.push_back(nullptr);
    execv(a[0], a.data());
    _exit(127);
  }
  return p;
}

void BM_ConnectLoopback(benchmark::State& state) {
  homeForBench();
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  std::string sim = (self.parent_path().parent_path() / "tools" / "zo-sim").string();
  std::string cli = (self.parent_path().parent_path() / "tools" / "zo-cli").string();
  if (access(sim.c_str(), X_OK) != 0 || access(cli.c_str(), X_OK) != 0) {
    state.SkipWithError("zo-sim / zo-cli not built");
    return;
  }
  std::string init;
  if (FILE* p = popen((cli + " initstr 127.0.0.1").c_str(), "r")) {
    char buf[256] = {};
    if (fgets(buf, sizeof buf, p)) init = buf;
    pclose(p);
  }
  while (!init.empty() && (init.back() == '\n')) init.pop_back();
  const std::string uid = "BNCH-000002-ABCDE";
  pid_t server = spawn({sim, "server", "--seconds", "120"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  pid_t camera = spawn({sim, "camera", "--transport", "1", "--uid", uid, "--user", "admin", "--pass", "123",
                        "--init", init, "--seconds", "120"});
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  ZoGetUid().SetRow("BNCH", init, "127.0.0.1", 1, "127.0.0.1", 1);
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
  state.counters["prescribed_ms"] = kPrescribedMs;
  VarnexSDK::uninit();
  kill(camera, SIGTERM);
  kill(server, SIGTERM);
  waitpid(camera, nullptr, 0);
  waitpid(server, nullptr, 0);
}
BENCHMARK(BM_ConnectLoopback)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
