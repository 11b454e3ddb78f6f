// Wake-ups of this process's threads, read from /proc: the voluntary context switches a thread
// made, each a sleep or a wait that something ended. Tests bound them to show a thread sleeps
// while it has nothing to do.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace zo::test {

namespace detail {
// The voluntary context switches in one task's status file, -1 when it cannot be read.
inline long wakeupsIn(const std::filesystem::path& status) {
  std::ifstream in(status);
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
  return -1;
}
}  // namespace detail

// The calling thread's wake-ups so far.
inline long ownWakeups() { return detail::wakeupsIn("/proc/thread-self/status"); }

// The wake-ups of the thread with kernel id `tid`.
inline long wakeupsOf(const std::string& tid) {
  return detail::wakeupsIn(std::filesystem::path("/proc/self/task") / tid / "status");
}

// The kernel ids of this process's threads, sorted.
inline std::vector<std::string> ownThreads() {
  std::vector<std::string> tids;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/task"))
    tids.push_back(e.path().filename().string());
  std::sort(tids.begin(), tids.end());
  return tids;
}

// The wake-ups of each of this process's threads named `name`, by kernel id.
inline std::map<std::string, long> wakeupsOfThreads(const std::string& name) {
  std::map<std::string, long> out;
  for (const std::string& tid : ownThreads()) {
    std::ifstream comm(std::filesystem::path("/proc/self/task") / tid / "comm");
    std::string named;
    if (std::getline(comm, named) && named == name) out[tid] = wakeupsOf(tid);
  }
  return out;
}

}  // namespace zo::test
