// Shared by the media benchmarks: running a command (its output), making a clip with FFmpeg, and
// timing FFmpeg itself on it as the reference each benchmark reports its ratio against.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace zo::bench {

inline std::string tempPath(const std::string& name) {
  return "/tmp/zo-bench-" + std::to_string(getuid()) + "-" + name;
}

inline bool shell(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

// A shell command's standard output, whole (empty when it could not be run).
inline std::string commandOutput(const std::string& cmd) {
  std::string out;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

// A 1920x1080 H.264 test-pattern clip (made once, kept between runs).
inline std::string clip1080(int frames) {
  const std::string path = tempPath("1080p-" + std::to_string(frames) + ".h264");
  if (access(path.c_str(), R_OK) == 0) return path;
  const std::string cmd =
      "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -frames:v " +
      std::to_string(frames) +
      " -pix_fmt yuv420p -c:v libx264 -preset veryfast -bf 0 -g 25 -b:v 4M -f h264 '" + path + "'";
  return shell(cmd) ? path : "";
}

// Wall time of a command, best of `runs`, in seconds.
inline double timeCommand(const std::string& cmd, int runs = 3) {
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!shell(cmd)) return -1;
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (s < best) best = s;
  }
  return best;
}

}  // namespace zo::bench
