// The live screen left running: the real client (under zo-drive, on the X display) with 16
// simulated cameras at 1280x720 25 fps in the 4 x 4 grid, then 36 at 640x360 in the 6 x 6 grid, each
// phase for a bounded time. Every 10 s it samples the client's CPU time and resident set and, from
// zo-drive's shot, each pane's drawn pictures. After each phase (never at the same time) as many
// `ffmpeg -threads 1 -re` decodes of the same clip run side by side for as long, as the reference.
// Printed per phase: the client's CPU seconds next to the decodes', peak RSS, RSS at 2 minutes and
// at the end with the slope between, the slowest pane's drawn rate, and the smallest share of a
// camera's decoded pictures that its pane drew (what the hand-off to the screen lost). The cameras play the 2
// Mbit/s `testsrc2` clip of bench/cam_streaming.cpp. Not run by `make test`; run it under xvfb-run from a
// Release build:
//   ZO_SOAK_MINUTES=10 ZO_SOAK_CAMERAS=16 ZO_SOAK_BIG_CAMERAS=36 xvfb-run -a
//   build/bench/bench_shell_live_soak
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr int kSampleSeconds = 10;

int envInt(const char* name, int fallback) {
  const char* v = std::getenv(name);
  return v && std::atoi(v) > 0 ? std::atoi(v) : fallback;
}

std::string buildDir() {
  char self[PATH_MAX] = {};
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  std::string dir = n > 0 ? std::string(self, size_t(n)) : std::string();
  dir = dir.substr(0, dir.find_last_of('/'));
  return dir.substr(0, dir.find_last_of('/'));  // bench/ is one level below the build folder
}

std::string sourceDir(const std::string& build) {
  std::ifstream cache(build + "/CMakeCache.txt");
  for (std::string line; std::getline(cache, line);)
    if (line.rfind("CMAKE_HOME_DIRECTORY:INTERNAL=", 0) == 0) return line.substr(line.find('=') + 1);
  return {};
}

pid_t spawnShell(const std::string& cmd) {
  std::string c = cmd;
  char sh[] = "/bin/sh", dashC[] = "-c";
  char* argv[] = {sh, dashC, c.data(), nullptr};
  pid_t pid = 0;
  return posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv, environ) == 0 ? pid : -1;
}

// The process whose command line holds `needle` (the client: zo-drive running its script); -1.
pid_t findProcess(const std::string& needle) {
  DIR* proc = opendir("/proc");
  if (!proc) return -1;
  pid_t found = -1;
  while (dirent* e = readdir(proc)) {
    const pid_t pid = std::atoi(e->d_name);
    if (pid <= 0) continue;
    std::ifstream f("/proc/" + std::string(e->d_name) + "/cmdline");
    std::string cmdline((std::istreambuf_iterator<char>(f)), {});
    // The client itself: its program is zo-drive (the shells that started it name it too).
    const std::string program = cmdline.substr(0, cmdline.find('\0'));
    const bool client = program.size() >= 9 && program.compare(program.size() - 9, 9, "/zo-drive") == 0;
    if (client && cmdline.find(needle) != std::string::npos) found = pid;
  }
  closedir(proc);
  return found;
}

// CPU seconds (user + system) and resident set in MiB of `pid`; false once it is gone.
bool sampleProcess(pid_t pid, double& cpu, double& rssMb) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), {});
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream rest(text.substr(close + 2));
  std::vector<std::string> fields;
  for (std::string s; rest >> s;) fields.push_back(s);
  if (fields.size() < 22 || fields[0] == "Z") return false;  // gone, or ended and not yet reaped
  const double tick = double(sysconf(_SC_CLK_TCK));
  cpu = (std::stod(fields[11]) + std::stod(fields[12])) / tick;  // utime, stime
  rssMb = std::stod(fields[21]) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
  return true;
}

// Each pane's count `key` ("drawnFrames", "decodedFrames") in shot `file` (empty when it cannot be
// read).
std::vector<double> perPane(const std::string& file, const QString& key) {
  std::ifstream f(file);
  std::string text((std::istreambuf_iterator<char>(f)), {});
  const QJsonObject live = QJsonDocument::fromJson(QByteArray::fromStdString(text))
                               .object()["pages"]
                               .toObject()["live"]
                               .toObject();
  std::vector<double> out;
  for (const auto& pane : live["panes"].toArray()) out.push_back(pane.toObject()[key].toDouble());
  return out;
}

std::string clip(const std::string& size, const std::string& path) {
  if (access(path.c_str(), R_OK) == 0) return path;
  const std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=" + size +
                          ":rate=25 -t 8 -pix_fmt yuv420p -c:v libx264 -preset veryfast -bf 0 -g 50 -b:v 2M "
                          "-bsf:v h264_mp4toannexb -f h264 '" +
                          path + "'";
  return std::system(cmd.c_str()) == 0 ? path : "";
}

// CPU seconds of `n` side-by-side real-time decodes of `file` for `seconds`.
double referenceDecodes(const std::string& file, int n, int seconds) {
  // A raw stream cannot be looped; the same pictures in a seekable container can.
  const std::string looped = file + ".mp4";
  if (std::system(("ffmpeg -nostdin -v error -y -i '" + file + "' -c copy '" + looped + "'").c_str()) != 0)
    return 0;
  std::vector<pid_t> pids;
  for (int i = 0; i < n; ++i)
    pids.push_back(spawnShell("exec ffmpeg -nostdin -v error -threads 1 -re -stream_loop -1 -i '" + looped +
                              "' -t " + std::to_string(seconds) + " -f null -"));
  double cpu = 0;
  for (pid_t pid : pids) {
    int status = 0;
    rusage use{};
    if (pid > 0 && wait4(pid, &status, 0, &use) == pid)
      cpu += double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
             double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
  }
  return cpu;
}

void soak(benchmark::State& state, int cameras, const std::string& size, int mode) {
  const int minutes = envInt("ZO_SOAK_MINUTES", 10);
  const std::string build = buildDir(), source = sourceDir(build);
  const std::string home = build + "/live-soak-" + std::to_string(cameras);
  const int samples = minutes * 60 / kSampleSeconds;
  for (auto _ : state) {
    std::system(("rm -rf '" + home + "' && mkdir -p '" + home + "/Config' '" + home + "/rig'").c_str());
    std::ofstream(home + "/Config/defaults.json")
        << R"({"Total_Picture_Number_Mode": 7, "Saved_Local_Picture_Number_Mode": )" << mode << "}";
    // The rig plays the clip it finds under its own name for the colour.
    const std::string file = clip(size, build + "/live-soak-" + size + ".h264");
    if (file.empty()) return state.SkipWithError("ffmpeg could not make the clip");
    std::system(("cp '" + file + "' '" + home + "/rig/red-" + size + ".h264'").c_str());
    std::string script = "wait-for liveShowVC visible 30\n";
    for (int k = 0; k <= samples; ++k)
      script += "shot " + home + "/s" + std::to_string(k) + "\nwait " +
                std::to_string(kSampleSeconds * 1000) + "\n";
    script += "quit\n";
    std::ofstream(home + "/script.txt") << script;
    const pid_t rig =
        spawnShell("QT_QPA_PLATFORM=xcb exec '" + source + "/scripts/netns-run' '" + source +
                   "/scripts/sim-rig' --build '" + build + "' --home '" + home + "' -n " +
                   std::to_string(cameras) + " --size " + size + " --colors red -- '" + build +
                   "/tools/zo-drive/zo-drive' '" + home + "/script.txt' > '" + home + "/rig.log' 2>&1");
    pid_t client = -1;
    for (int i = 0; i < 600 && client < 0; ++i) {
      client = findProcess(home + "/script.txt");
      if (client < 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::vector<double> cpu, rss;
    double c = 0, r = 0;
    int status = 0;
    while (client > 0 && waitpid(rig, &status, WNOHANG) == 0 && sampleProcess(client, c, r)) {
      cpu.push_back(c);
      rss.push_back(r);
      std::this_thread::sleep_for(std::chrono::seconds(kSampleSeconds));
    }
    if (rig > 0) waitpid(rig, &status, 0);
    if (cpu.size() < 3)
      return state.SkipWithError("the client did not run (see live-soak-N/rig.log in the build folder)");
    // The first sample is the start-up; the phase is measured from it.
    const double seconds = double(cpu.size() - 1) * kSampleSeconds;
    const double clientCpu = cpu.back() - cpu.front();
    const size_t at2 = std::min(rss.size() - 1, size_t(120 / kSampleSeconds));
    const double slope = (rss.back() - rss[at2]) / std::max(1.0, double(rss.size() - 1 - at2)) *
                         (60.0 / kSampleSeconds);  // MiB per minute
    // Each pane's drawn and decoded pictures from the first sample after the start-up to the last
    // one that can be read.
    auto shot = [&](int k) { return home + "/s" + std::to_string(k) + ".json"; };
    int last = samples;
    while (last > 1 && perPane(shot(last), "drawnFrames").empty()) --last;
    const std::string firstShot = shot(1), lastShot = shot(last);
    const int intervals = last - 1;
    const std::vector<double> drawn0 = perPane(firstShot, "drawnFrames"),
                              drawn1 = perPane(lastShot, "drawnFrames");
    const std::vector<double> decoded0 = perPane(firstShot, "decodedFrames"),
                              decoded1 = perPane(lastShot, "decodedFrames");
    double slowest = 0, leastShare = 0;
    if (intervals > 0 && drawn0.size() >= size_t(cameras) && drawn1.size() >= size_t(cameras) &&
        decoded0.size() >= size_t(cameras) && decoded1.size() >= size_t(cameras)) {
      slowest = 1e9;
      leastShare = 100;
      const double span = double(intervals) * kSampleSeconds;
      for (size_t p = 0; p < size_t(cameras); ++p) {
        const double drawn = drawn1[p] - drawn0[p], decoded = decoded1[p] - decoded0[p];
        slowest = std::min(slowest, drawn / span);
        if (decoded > 0) leastShare = std::min(leastShare, 100 * drawn / decoded);
      }
    }
    const double decodes = referenceDecodes(file, cameras, int(seconds));
    state.SetIterationTime(seconds);
    state.counters["client_cpu_s"] = clientCpu;
    state.counters["decodes_cpu_s"] = decodes;
    state.counters["cpu_vs_decodes"] = decodes > 0 ? clientCpu / decodes : 0;
    state.counters["peak_rss_mb"] = *std::max_element(rss.begin(), rss.end());
    state.counters["rss_2min_mb"] = rss[at2];
    state.counters["rss_end_mb"] = rss.back();
    state.counters["rss_slope_mb_per_min"] = slope;
    state.counters["end_vs_2min"] = rss[at2] > 0 ? rss.back() / rss[at2] : 0;
    state.counters["slowest_pane_fps"] = slowest;
    state.counters["least_drawn_of_decoded_pct"] = leastShare;
  }
}

void BM_LiveSoak16(benchmark::State& state) { soak(state, envInt("ZO_SOAK_CAMERAS", 16), "1280x720", 5); }
void BM_LiveSoak36(benchmark::State& state) { soak(state, envInt("ZO_SOAK_BIG_CAMERAS", 36), "640x360", 7); }

BENCHMARK(BM_LiveSoak16)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_LiveSoak36)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
