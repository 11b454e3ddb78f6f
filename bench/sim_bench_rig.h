// The simulated rig the camera benchmarks run against on loopback: zo-sim's server and one zo-sim
// camera on the native transport, found next to the benchmark's build folder, with the SDK's UID
// table pointed at them. The tools write into a folder of the rig's own; the rig is ready once the
// server says it listens and the camera has logged in to it. Both stop with the rig.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "bench/media_bench_util.h"
#include "sdk/p2p/ZoGetUid.h"

namespace zo::bench {

// Starts the program `args[0]` with its output (standard output and error) into `log`.
inline pid_t spawn(std::vector<std::string> args, const std::string& log) {
  pid_t p = fork();
  if (p == 0) {
    freopen(log.c_str(), "w", stdout);
    dup2(fileno(stdout), fileno(stderr));
    std::vector<char*> a;
    for (auto& s : args) a.push_back(s.data());
    a.push_back(nullptr);
    execv(a[0], a.data());
    _exit(127);
  }
  return p;
}

// Waits (at most `limit`) until the file at `path` holds `needle`.
inline bool waitForText(const std::string& path, const std::string& needle, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    std::ifstream in(path);
    if (std::string((std::istreambuf_iterator<char>(in)), {}).find(needle) != std::string::npos) return true;
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

// A fresh ZO_HOME for this process, so the benchmarks touch no user's files.
inline void homeForBench() {
  static std::string home = [] {
    std::string h = std::filesystem::temp_directory_path() / ("zo-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(h);
    setenv("ZO_HOME", h.c_str(), 1);
    return h;
  }();
}

class SimRig {
 public:
  // Empty once the camera has logged in to the server; else why the rig did not start ("zo-sim /
  // zo-cli not built" when the tools are not next to the benchmark).
  std::string start(const std::string& uid, const std::vector<std::string>& cameraOptions = {}) {
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    std::string sim = (self.parent_path().parent_path() / "tools" / "zo-sim").string();
    std::string cli = (self.parent_path().parent_path() / "tools" / "zo-cli").string();
    if (access(sim.c_str(), X_OK) != 0 || access(cli.c_str(), X_OK) != 0) return "zo-sim / zo-cli not built";
    std::string init = commandOutput(cli + " initstr 127.0.0.1");
    while (!init.empty() && init.back() == '\n') init.pop_back();
    if (init.empty()) return "no init string";
    dir_ = std::filesystem::temp_directory_path() / ("zo-bench-rig-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    const std::string logins = dir_ + "/logins.txt";
    server_ = spawn({sim, "server", "--seconds", "120", "--logins", logins}, dir_ + "/server.log");
    if (!waitForText(dir_ + "/server.log", "listening on", std::chrono::seconds(15)))
      return "the server did not start";
    std::vector<std::string> camera = {sim,      "camera", "--transport", "1",      "--uid",
                                       uid,      "--user", "admin",       "--pass", "123",
                                       "--init", init,     "--seconds",   "120"};
    camera.insert(camera.end(), cameraOptions.begin(), cameraOptions.end());
    camera_ = spawn(camera, dir_ + "/camera.log");
    if (!waitForText(logins, uid, std::chrono::seconds(30)))
      return "the camera never logged in to the server";
    ZoGetUid().SetRow(uid.substr(0, 4), init, "127.0.0.1", 1, "127.0.0.1", 1);
    return {};
  }
  ~SimRig() {
    for (pid_t p : {camera_, server_})
      if (p > 0) kill(p, SIGTERM);
    for (pid_t p : {camera_, server_})
      if (p > 0) waitpid(p, nullptr, 0);
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

 private:
  pid_t server_ = -1, camera_ = -1;
  std::string dir_;
};

}  // namespace zo::bench
