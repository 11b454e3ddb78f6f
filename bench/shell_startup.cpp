// Start-up of the desktop client: from process start to its main window's first paint (the client
// quits right after it), next to a bare Qt window doing the same in the same run. Without a display
// both run on the offscreen platform.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace {

std::string clientPath() {
  char self[PATH_MAX] = {};
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  std::string dir = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
  dir = dir.substr(0, dir.find_last_of('/'));
  return dir + "/../app/shell/mirvane";  // bench/ and app/shell/ are siblings in the build folder
}

// Runs the client with `args`; true when it exits with 0.
bool runOnce(const std::vector<std::string>& args) {
  static std::string path = clientPath();
  std::vector<char*> argv;
  std::vector<std::string> all{path};
  all.insert(all.end(), args.begin(), args.end());
  for (std::string& a : all) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void prepareEnvironment() {
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::string home = "/tmp/zo-bench-shell-" + std::to_string(::getuid());
  setenv("ZO_HOME", home.c_str(), 1);
}

void BM_MinimalQtWindowFirstPaint(benchmark::State& state) {
  prepareEnvironment();
  for (auto _ : state)
    if (!runOnce({"--minimal-window"})) state.SkipWithError("the reference window did not run");
}
BENCHMARK(BM_MinimalQtWindowFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_ClientStartupToFirstPaint(benchmark::State& state) {
  prepareEnvironment();
  for (auto _ : state)
    if (!runOnce({"--splash-ms", "0", "--exit-after-first-paint", "--no-sdk"}))
      state.SkipWithError("the client did not run");
}
BENCHMARK(BM_ClientStartupToFirstPaint)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
