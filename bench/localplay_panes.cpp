// Four 1080p recordings played at once by four local-playback panes (ZoPlayer behind
// ZoPlayerPane), as the CPU seconds the process spends per second of video, next to four
// `ffmpeg -benchmark` decodes of the same files in the same run (their user plus system seconds,
// per second of video). Two ways: decoding only (pictures handed to a counting sink as a pane slot
// would take them), and decoding and drawing in the page's four-pane area (GUI builds, on a
// display: run under xvfb-run), which also counts the pictures drawn.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "app/playback/core/ZoPlayerPane.h"
#include "bench/media_bench_util.h"
#include "platform/dispatch.h"
#include "platform/main_queue_scheduler.h"

#if ZO_BENCH_DRAWS_PANES
#include <QApplication>
#include <QElapsedTimer>

#include "app/gpu/ZoMainMTKView.h"
#include "app/playback/qt/LocalVideoPlayBackView.h"
#include "platform/qt/main_queue.h"
#endif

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

// ffmpeg -benchmark's "utime=…s stime=…s" of decoding `path`.
double ffmpegSeconds(const std::string& path) {
  const std::string out = zo::bench::commandOutput("ffmpeg -hide_banner -nostdin -benchmark -threads 1 -i '" +
                                                   path + "' -f null - 2>&1");
  std::smatch m;
  if (!std::regex_search(out, m, std::regex("utime=([0-9.]+)s stime=([0-9.]+)s"))) return -1;
  return std::stod(m[1]) + std::stod(m[2]);
}

// The four clips (testsrc2 at 1920 x 1080, with a tone), made once for the run, and the reference:
// four ffmpeg decodes of them. Empty when ffmpeg with libx264 is missing.
struct Clips {
  fs::path dir;
  std::vector<std::string> paths;
  double ffmpegSeconds = 0;
  ~Clips() {
    if (!dir.empty()) fs::remove_all(dir);
  }
};

const Clips& clips() {
  static Clips made;
  static const bool once = [] {
    made.dir = fs::temp_directory_path() / ("zo-bench-panes-" + std::to_string(getpid()));
    fs::create_directories(made.dir);
    for (int k = 0; k < kPanes; ++k) {
      const std::string path = (made.dir / ("clip" + std::to_string(k) + ".mp4")).string();
      const std::string cmd =
          "ffmpeg -v error -y -f lavfi -i testsrc2=s=1920x1080:r=25 -f lavfi -i "
          "sine=frequency=440:sample_rate=8000 -t " +
          std::to_string(kSeconds) + " -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest '" + path + "'";
      if (std::system(cmd.c_str()) != 0) {
        made.paths.clear();
        return false;
      }
      made.paths.push_back(path);
    }
    for (const std::string& path : made.paths) made.ffmpegSeconds += ffmpegSeconds(path);
    return true;
  }();
  (void)once;
  return made;
}

// Plays the four clips to their end, each pane's pictures going to `sink(k)`; `wait(done)` runs
// the main queue until done() holds. Returns the process CPU seconds it took.
// With `drawnSize`, each player asks its pane how large it draws.
double playFour(zo::Scheduler& scheduler,
                const std::function<std::function<void(const ZoPixelBufferRef&)>(int)>& sink,
                const std::function<void(const std::function<bool()>&)>& wait,
                const std::function<ZoDrawnSize(int)>& drawnSize = nullptr) {
  std::atomic<int> ended{0};
  std::unique_ptr<zo::playback::ZoPlayerPane> panes[kPanes];
  for (int k = 0; k < kPanes; ++k)
    panes[k] = std::make_unique<zo::playback::ZoPlayerPane>(
        scheduler, [&](const zo::playback::PlayerReport& r) { ended += r.state == 3 || r.state == -1; },
        sink(k),
        drawnSize ? zo::playback::ZoPlayerPane::DrawnSize([&drawnSize, k] { return drawnSize(k); })
                  : zo::playback::ZoPlayerPane::DrawnSize());
  const double t0 = cpuSeconds();
  for (int k = 0; k < kPanes; ++k)
    panes[k]->worker().async([&, k] { panes[k]->start(clips().paths[size_t(k)], 1); });
  wait([&] { return ended.load() == kPanes; });
  for (auto& p : panes) p.reset();
  return cpuSeconds() - t0;
}

void report(benchmark::State& state, double cpu, const char* counted, double pictures) {
  const double video = double(kSeconds * kPanes) * double(state.iterations());
  state.counters["cpu_per_video_s"] = cpu / video;
  state.counters["ffmpeg_cpu_per_video_s"] = clips().ffmpegSeconds / double(kSeconds * kPanes);
  state.counters[counted] = pictures / double(state.iterations());
}

void BM_FourPanes1080p(benchmark::State& state) {
  setenv("ALSOFT_DRIVERS", "null", 1);
  zo::dispatch::setMainThread();
  if (clips().paths.empty()) return state.SkipWithError("ffmpeg with libx264 is needed");
  zo::MainQueueScheduler scheduler;
  double cpu = 0;
  long pictures = 0;
  for (auto _ : state) {
    std::atomic<long> seen{0};
    cpu += playFour(
        scheduler, [&](int) { return [&](const ZoPixelBufferRef&) { ++seen; }; },
        [](const std::function<bool()>& done) {
          zo::dispatch::runMainUntil(done, std::chrono::seconds(kSeconds * 6));
        });
    pictures += seen.load();
  }
  report(state, cpu, "pictures", double(pictures));
}
BENCHMARK(BM_FourPanes1080p)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

#if ZO_BENCH_DRAWS_PANES
// The same four clips drawn in the page's area, 1600 x 900 (four panes of 800 x 436 under the
// title), through each pane's slot as the page hands them on; `drawn` counts the pictures drawn.
// Argument 1: the players ask the panes how large they draw, as the page's do, and give pictures
// half as large each way; 0: whole pictures, for comparison.
void BM_FourPanes1080pDrawn(benchmark::State& state) {
  setenv("ALSOFT_DRIVERS", "null", 1);
  if (!std::getenv("DISPLAY")) return state.SkipWithError("needs a display (run under xvfb-run)");
  if (clips().paths.empty()) return state.SkipWithError("ffmpeg with libx264 is needed");
  static int argc = 1;
  static char name[] = "bench_localplay_panes";
  static char* argv[] = {name, nullptr};
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
  static QApplication* app = new QApplication(argc, argv);
  zo::qt::bindMainQueue(app);
  static ZoMainMTKView* main = new ZoMainMTKView(QRectF(0, 0, 0, 0), "bench");  // kept for the run
  main->customInit();
  const ZoRenderObjects objects = main->renderObjects();
  if (!objects.valid()) return state.SkipWithError("no OpenGL 3.3");
  zo::MainQueueScheduler scheduler;
  double cpu = 0;
  long long drawn = 0;
  for (auto _ : state) {
    zo::playback::LocalVideoPlayBackView area(&objects, false);
    area.resize(1600, 900);
    area.show();
    for (int k = 0; k < kPanes; ++k) {
      area.showPicture(k, true);
      area.fitPicture(k, 1920, 1080, true);
    }
    cpu += playFour(
        scheduler, [&](int k) { return [&area, k](const ZoPixelBufferRef& p) { area.offer(k, p); }; },
        [](const std::function<bool()>& done) {
          QElapsedTimer t;
          t.start();
          while (!done() && t.elapsed() < kSeconds * 6000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        },
        state.range(0) ? std::function<ZoDrawnSize(int)>([&area](int k) { return area.drawnSize(k); })
                       : std::function<ZoDrawnSize(int)>());
    QCoreApplication::processEvents();  // the last pictures' draws
    for (int k = 0; k < kPanes; ++k) drawn += area.drawnFrames(k);
  }
  report(state, cpu, "drawn", double(drawn));
}
BENCHMARK(BM_FourPanes1080pDrawn)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#endif

}  // namespace
