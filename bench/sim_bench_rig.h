// The simulated rig the camera benchmarks run against on loopback: zo-sim's server and one zo-sim
// camera on the native transport, found next to the benchmark's build folder, with the SDK's UID
// table pointed at them. The tools print nothing; both stop with the rig.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "sdk/p2p/ZoGetUid.h"

namespace zo::bench {

inline pid_t spawn(std::vector<std::string> args) {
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
  // Empty when zo-sim or zo-cli is not built next to the benchmark, else the reason it failed.
  std::string start(const std::string& uid, const std::vector<std::string>& cameraOptions = {}) {
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    std::string sim = (self.parent_path().parent_path() / "tools" / "zo-sim").string();
    std::string cli = (self.parent_path().parent_path() / "tools" / "zo-cli").string();
    if (access(sim.c_str(), X_OK) != 0 || access(cli.c_str(), X_OK) != 0) return "zo-sim / zo-cli not built";
    std::string init;
    if (FILE* p = popen((cli + " initstr 127.0.0.1").c_str(), "r")) {
      char buf[256] = {};
      if (fgets(buf, sizeof buf, p)) init = buf;
      pclose(p);
    }
    while (!init.empty() && init.back() == '\n') init.pop_back();
    if (init.empty()) return "no init string";
    server_ = spawn({sim, "server", "--seconds", "120"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<std::string> camera = {sim,      "camera", "--transport", "1",      "--uid",
                                       uid,      "--user", "admin",       "--pass", "123",
                                       "--init", init,     "--seconds",   "120"};
    camera.insert(camera.end(), cameraOptions.begin(), cameraOptions.end());
    camera_ = spawn(camera);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    ZoGetUid().SetRow(uid.substr(0, 4), init, "127.0.0.1", 1, "127.0.0.1", 1);
    return {};
  }
  ~SimRig() {
    for (pid_t p : {camera_, server_})
      if (p > 0) kill(p, SIGTERM);
    for (pid_t p : {camera_, server_})
      if (p > 0) waitpid(p, nullptr, 0);
  }

 private:
  pid_t server_ = -1, camera_ = -1;
};

}  // namespace zo::bench
