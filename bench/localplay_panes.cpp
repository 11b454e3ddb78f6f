// Four 1080p recordings decoded at once by four local-playback panes (ZoPlayer behind
// ZoPlayerPane, pictures handed to a counting sink as a pane slot would take them), as the CPU
// seconds the process spends per second of video, next to four `ffmpeg -benchmark` decodes of
// the same files in the same run (their user plus system seconds, per second of video).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>

#include "app/playback/core/ZoPlayerPane.h"
#include "platform/dispatch.h"
#include "platform/main_queue_scheduler.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSeconds = 5;
constexpr int kPanes = 4;

double cpuSeconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

std::string capture(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// ffmpeg -benchmark's "utime=…s stime=…s" of decoding `path`.
double ffmpegSeconds(const std::string& path) {
  const std::string out =
      capture("ffmpeg -hide_banner -nostdin -benchmark -threads 1 -i '" + path + "' -f null - 2>&1");
  std::smatch m;
  if (!std::regex_search(out, m, std::regex("utime=([0-9.]+)s stime=([0-9.]+)s"))) return -1;
  return std::stod(m[1]) + std::stod(m[2]);
}

void BM_FourPanes1080p(benchmark::State& state) {
  setenv("ALSOFT_DRIVERS", "null", 1);
  zo::dispatch::setMainThread();
  const fs::path dir = fs::temp_directory_path() / ("zo-bench-panes-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::string clips[kPanes];
  const char* colours[kPanes] = {"red", "green", "blue", "yellow"};
  for (int k = 0; k < kPanes; ++k) {
    clips[k] = (dir / (std::string(colours[k]) + ".mp4")).string();
    const std::string cmd =
        "ffmpeg -v error -y -f lavfi -i testsrc2=s=1920x1080:r=25 -f lavfi -i "
        "sine=frequency=440:sample_rate=8000 -t " +
        std::to_string(kSeconds) + " -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest '" + clips[k] + "'";
    if (std::system(cmd.c_str()) != 0) {
      state.SkipWithError("ffmpeg with libx264 is needed");
      return;
    }
  }
  double reference = 0;
  for (const std::string& clip : clips) reference += ffmpegSeconds(clip);

  zo::MainQueueScheduler scheduler;
  double ours = 0;
  long pictures = 0;
  for (auto _ : state) {
    std::atomic<long> seen{0};
    std::atomic<int> ended{0};
    std::unique_ptr<zo::playback::ZoPlayerPane> panes[kPanes];
    for (int k = 0; k < kPanes; ++k)
      panes[k] = std::make_unique<zo::playback::ZoPlayerPane>(
          scheduler, [&](const zo::playback::PlayerReport& r) { ended += r.state == 3 || r.state == -1; },
          [&](const ZoPixelBufferRef&) { ++seen; });
    const double t0 = cpuSeconds();
    for (int k = 0; k < kPanes; ++k) panes[k]->worker().async([&, k] { panes[k]->start(clips[k], 1); });
    zo::dispatch::runMainUntil([&] { return ended.load() == kPanes; }, std::chrono::seconds(kSeconds * 6));
    for (auto& p : panes) p.reset();
    ours += cpuSeconds() - t0;
    pictures += seen.load();
  }
  const double video = double(kSeconds * kPanes) * double(state.iterations());
  state.counters["cpu_per_video_s"] = ours / video;
  state.counters["ffmpeg_cpu_per_video_s"] = reference / double(kSeconds * kPanes);
  state.counters["pictures"] = double(pictures) / double(state.iterations());
  fs::remove_all(dir);
}
BENCHMARK(BM_FourPanes1080p)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
