// Sixteen cameras showing live 720p at once: CPU time and peak memory of the whole process while
// 16 ZoCameras each receive and decode a 1280x720 25 fps H.264 stream (with A-law sound) from a
// simulated camera over the in-memory stack, next to 16 `ffmpeg -threads 1 -re` decodes of the
// same stream run side by side in the same benchmark run as the reference.
//
// What is measured:
//   ours: getrusage(RUSAGE_SELF) user + system time over the streaming phase (the simulated
//         cameras' sending runs in this process too and is included), and the peak resident set
//         of that phase (VmHWM, reset through /proc/self/clear_refs before it starts).
//   ffmpeg: user + system time of the 16 processes (wait4), and the sum of their peak resident
//         sets (an upper bound of what they held at once); and the same for 16 processes that
//         decode only the first picture: their start-up.
// Both phases last as long as the stream (the ffmpeg processes read it at its frame rate); no
// pictures are drawn in either. The ffmpeg processes' start-up is a large share of the reference
// over an 8 s clip (13 of 18 s of CPU in one run with 16 starting side by side), which our side,
// measured from the start of the live video, does not pay in the phase: cpu_ratio_vs_ffmpeg counts
// it, cpu_ratio_vs_ffmpeg_decoding takes it off the reference and compares the decoding alone.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/media_bench_util.h"
#include "sdk/control/ZoCamera.h"
#include "sdk/data/DecodeSdk.h"
#include "sdk/data/ZoAnnexB.h"
#include "sdk/p2p/ZoGetUid.h"
#include "sdk/p2p/ZoP2P.h"
#include "tools/sim/ZoCameraPeer.h"
#include "tools/sim/ZoMemoryStack.h"

extern char** environ;

namespace {

constexpr int kCameras = 16;
constexpr int kWidth = 1280, kHeight = 720, kFps = 25;
constexpr int kSeconds = 8;

std::string clip720() {
  const std::string path = zo::bench::tempPath("720p-" + std::to_string(kSeconds) + "s.h264");
  if (access(path.c_str(), R_OK) == 0) return path;
  const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1280x720:rate=25 -t " +
                          std::to_string(kSeconds) +
                          " -pix_fmt yuv420p -c:v libx264 -preset veryfast -bf 0 -g 50 -b:v 2M -f h264 '" +
                          path + "'";
  return zo::bench::shell(cmd) ? path : "";
}

void homeForBench() {
  static std::string home = [] {
    std::string h = std::filesystem::temp_directory_path() / ("zo-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(h);
    setenv("ZO_HOME", h.c_str(), 1);
    return h;
  }();
}

double cpuSeconds(const rusage& r) {
  return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
         double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

double selfCpu() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return cpuSeconds(r);
}

// A field of /proc/self/status in MiB (the kernel gives kB).
double statusMiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atof(line.c_str() + std::string(field).size() + 1) / 1024.0;
  return 0;
}

// Starts a new peak: VmHWM falls back to the current resident set.
void resetPeak() {
  std::ofstream f("/proc/self/clear_refs");
  f << "5";
}

struct Reference {
  double cpu = -1, peakMiB = 0, wall = 0;
};

// 16 ffmpeg decodes of the clip at its frame rate, side by side; with `firstPictureOnly`, the same
// processes decoding only the clip's first picture: their start-up (loading, probing the stream,
// setting up), which the 8 s decodes carry too.
Reference ffmpegReference(const std::string& clip, bool firstPictureOnly = false) {
  Reference ref;
  std::vector<pid_t> pids;
  const auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < kCameras; ++i) {
    std::vector<std::string> args = {"ffmpeg", "-nostdin", "-v", "error", "-threads", "1",
                                     "-re",    "-i",       clip, "-f",    "null",     "-"};
    if (firstPictureOnly) args.insert(args.end() - 3, {"-frames:v", "1"});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) break;
    pids.push_back(pid);
  }
  double cpu = 0, peak = 0;
  bool ok = int(pids.size()) == kCameras;
  for (pid_t pid : pids) {
    int status = 0;
    rusage r{};
    if (wait4(pid, &status, 0, &r) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) ok = false;
    cpu += cpuSeconds(r);
    peak += double(r.ru_maxrss) / 1024.0;
  }
  ref.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (ok) {
    ref.cpu = cpu;
    ref.peakMiB = peak;
  }
  return ref;
}

class LoginWaiter : public CameraIOSessionProtocol {
 public:
  void receiveSessionState(ZoCamera*, int s) override {
    std::lock_guard<std::mutex> g(m_);
    if (s == ZO_CONNECT_LOGGED_IN) ++loggedIn_;
    cv_.notify_all();
  }
  bool waitAll(int n, std::chrono::seconds limit) {
    std::unique_lock<std::mutex> g(m_);
    return cv_.wait_for(g, limit, [&] { return loggedIn_ >= n; });
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  int loggedIn_ = 0;
};

// The simulated cameras: one peer per UID on a shared in-memory stack, each session served on
// its own thread.
class Cameras {
 public:
  Cameras(const std::vector<std::vector<uint8_t>>& frames, const std::vector<uint8_t>& sound) : stack_(true) {
    for (int i = 0; i < kCameras; ++i) {
      ZoCameraPeerConfig c;
      c.uid = uid(i);
      c.pass = "123";
      c.liveFrames = frames;
      c.liveWidth = kWidth;
      c.liveHeight = kHeight;
      c.liveFps = kFps;
      c.liveAudio = sound;
      peers_[c.uid] = std::make_unique<ZoCameraPeer>(stack_, c, &stats_);
    }
    stack_.setAcceptHandler([this](const std::string& id, int device) {
      auto it = peers_.find(id);
      if (it == peers_.end()) return;
      std::lock_guard<std::mutex> g(mutex_);
      threads_.emplace_back([this, peer = it->second.get(), device] { peer->serve(device, stop_); });
    });
    ZoP2P_SetStack(kZoTransportNative, &stack_);
  }
  ~Cameras() {
    stop_ = true;
    ZoP2P_SetStack(kZoTransportNative, nullptr);
    std::lock_guard<std::mutex> g(mutex_);
    for (auto& t : threads_) t.join();
  }
  static std::string uid(int i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "BNCH-%06d-ABCDE", 100 + i);
    return buf;
  }
  ZoCameraPeerStats& stats() { return stats_; }

 private:
  ZoMemoryStack stack_;
  ZoCameraPeerStats stats_;
  std::map<std::string, std::unique_ptr<ZoCameraPeer>> peers_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::thread> threads_;
};

void BM_SixteenCamerasLive720p(benchmark::State& state) {
  homeForBench();
  const std::string clip = clip720();
  std::vector<std::vector<uint8_t>> frames;
  if (clip.empty() || !ZoReadAccessUnits(clip.c_str(), ZO_STREAM_H264, &frames) || frames.empty()) {
    state.SkipWithError("ffmpeg could not make the 720p clip");
    return;
  }
  // A second of A-law codes (a quiet ramp; the sound is not played here).
  std::vector<uint8_t> sound(8000);
  for (size_t i = 0; i < sound.size(); ++i) sound[i] = uint8_t(0xD5 ^ (i & 0x0F));
  ZoGetUid().SetRow("BNCH", "BENCHSERVERSTRING-00", "127.0.0.1", kZoTransportNative, "127.0.0.1", 1);

  for (auto _ : state) {
    const Reference ref = ffmpegReference(clip);
    const Reference startUp = ffmpegReference(clip, true);
    if (ref.cpu < 0 || startUp.cpu < 0) {
      state.SkipWithError("ffmpeg reference decodes failed");
      return;
    }

    Cameras sims(frames, sound);
    LoginWaiter waiter;
    std::vector<std::unique_ptr<ZoCamera>> cams;
    for (int i = 0; i < kCameras; ++i) {
      cams.push_back(std::make_unique<ZoCamera>(Cameras::uid(i), "admin", "123"));
      cams.back()->registerIOSessionDelegate(&waiter);
      cams.back()->connect();
    }
    if (!waiter.waitAll(kCameras, std::chrono::seconds(30))) {
      state.SkipWithError("not every camera logged in");
      for (auto& c : cams) c->unregisterIOSessionDelegate(&waiter), c->delete_camera();
      return;
    }
    const double baseMiB = statusMiB("VmRSS:");
    resetPeak();
    const double cpu0 = selfCpu();
    const auto t0 = std::chrono::steady_clock::now();
    for (auto& c : cams) c->startLiveShow(0);
    std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
    const double cpu = selfCpu() - cpu0;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    const double peakMiB = statusMiB("VmHWM:");
    uint64_t received = 0, decoded = 0, dropped = 0;
    for (auto& c : cams) {
      auto s = c->liveStatistics();
      received += s.received, decoded += s.decoded, dropped += s.dropped;
    }
    for (auto& c : cams) {
      c->stopLiveShow();
      c->unregisterIOSessionDelegate(&waiter);
      c->delete_camera();
    }
    state.SetIterationTime(wall);

    std::printf(
        "16 cameras, live 1280x720 %d fps, %d s:\n"
        "  ours:   cpu %.2f s (%.0f%% of one core)  peak RSS %.1f MiB (%.1f MiB before live)  "
        "frames received %llu decoded %llu dropped %llu\n"
        "  ffmpeg: cpu %.2f s (%.0f%% of one core)  peak RSS %.1f MiB (sum of 16 processes)  wall %.1f s  "
        "start-up %.2f s\n",
        kFps, kSeconds, cpu, 100 * cpu / wall, peakMiB, baseMiB, (unsigned long long)received,
        (unsigned long long)decoded, (unsigned long long)dropped, ref.cpu, 100 * ref.cpu / ref.wall,
        ref.peakMiB, ref.wall, startUp.cpu);
    std::fflush(stdout);
    state.counters["cpu_s"] = cpu;
    state.counters["peak_MiB"] = peakMiB;
    state.counters["ffmpeg_cpu_s"] = ref.cpu;
    state.counters["ffmpeg_peak_MiB"] = ref.peakMiB;
    state.counters["cpu_ratio_vs_ffmpeg"] = ref.cpu > 0 ? cpu / ref.cpu : 0;
    // The decoding alone: the reference less its processes' start-up (our side is measured from
    // the start of the live video, after the logins).
    const double steady = ref.cpu - startUp.cpu;
    state.counters["ffmpeg_startup_cpu_s"] = startUp.cpu;
    state.counters["cpu_ratio_vs_ffmpeg_decoding"] = steady > 0 ? cpu / steady : 0;
    state.counters["decoded"] = double(decoded);
    state.counters["dropped"] = double(dropped);
  }
}
BENCHMARK(BM_SixteenCamerasLive720p)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
