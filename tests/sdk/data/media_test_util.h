// Helpers for the media tests: a private scratch folder, running FFmpeg's command-line tools and
// reading their output, and making fixtures with them at test time.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/sdk/camera/file_util.h"

namespace zo::test {

using testfiles::shellWord;

inline std::string scratchDir() {
  const char* home = std::getenv("ZO_HOME");
  std::filesystem::path p = home ? home : std::filesystem::temp_directory_path() / "zo-media-test";
  p /= "media";
  std::filesystem::create_directories(p);
  return p.string();
}

inline std::string scratch(const std::string& name) { return scratchDir() + "/" + name; }

// Runs a shell command; returns its exit status and (optionally) its standard output.
inline int run(const std::string& cmd, std::string* out = nullptr) {
  FILE* f = popen(cmd.c_str(), "r");
  if (!f) return -1;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  int st = pclose(f);
  if (out) *out = text;
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

inline std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline bool writeFile(const std::string& path, const std::vector<uint8_t>& data) {
  std::ofstream os(path, std::ios::binary);
  os.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(os);
}

inline std::vector<int16_t> toSamples(const std::vector<uint8_t>& bytes) {
  std::vector<int16_t> s(bytes.size() / 2);
  for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  return s;
}

// Signal-to-noise ratio of `test` against `ref` in dB, over the common length after `skip` samples.
inline double snrDb(const std::vector<int16_t>& ref, const std::vector<int16_t>& test, size_t skip = 0) {
  double sig = 0, noise = 0;
  const size_t n = std::min(ref.size(), test.size());
  for (size_t i = skip; i < n; ++i) {
    sig += double(ref[i]) * ref[i];
    const double d = double(ref[i]) - test[i];
    noise += d * d;
  }
  if (noise == 0) return 200;
  return 10 * std::log10(sig / noise);
}

// The MD5 column of `ffmpeg -f framemd5` for the first video stream of a file, one entry a picture.
// A failing ffmpeg fails the calling test, so two empty lists never compare equal by accident.
inline std::vector<std::string> ffmpegFrameMd5(const std::string& path) {
  std::string out;
  EXPECT_EQ(run("ffmpeg -nostdin -v error -i " + shellWord(path) + " -map 0:v -pix_fmt yuv420p -f framemd5 -",
                &out),
            0);
  std::vector<std::string> sums;
  std::istringstream is(out);
  std::string l;
  while (std::getline(is, l)) {
    if (l.empty() || l[0] == '#') continue;
    sums.push_back(l.substr(l.rfind(',') + 1));
    sums.back().erase(0, sums.back().find_first_not_of(' '));
  }
  return sums;
}

// zo-cli (ZO_CLI_BIN) as the first word of a command line, quoted.
inline std::string cliBin() {
  const char* p = std::getenv("ZO_CLI_BIN");
  return shellWord(p ? p : "zo-cli");
}

// An Annex-B test-pattern stream made by libx264 or libx265 (codec 4 or 5).
// extra: further encoder options, e.g. "-x264-params slices=4".
inline std::string makeVideo(const std::string& name, int codec, int w, int h, int frames, int fps,
                             const std::string& extra = "") {
  const std::string path = scratch(name);
  std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=" + std::to_string(w) + "x" +
                    std::to_string(h) + ":rate=" + std::to_string(fps) + " -frames:v " +
                    std::to_string(frames) + " -pix_fmt yuv420p ";
  if (codec == 4)
    cmd += "-c:v libx264 -bf 0 -g " + std::to_string(fps) + " " + extra + " -f h264 ";
  else
    cmd += "-c:v libx265 -x265-params bframes=0:open-gop=0:keyint=" + std::to_string(fps) +
           ":log-level=error " + extra + " -f hevc ";
  cmd += shellWord(path);
  if (run(cmd) != 0) return "";
  return path;
}

// 16-bit LE mono PCM at 8000 Hz: a sine of `hz` for `seconds`.
inline std::string makeTone(const std::string& name, int hz, double seconds) {
  const std::string path = scratch(name);
  std::string cmd = "ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=" + std::to_string(hz) +
                    ":sample_rate=8000:duration=" + std::to_string(seconds) + " -ac 1 -f s16le " +
                    shellWord(path);
  if (run(cmd) != 0) return "";
  return path;
}

}  // namespace zo::test
