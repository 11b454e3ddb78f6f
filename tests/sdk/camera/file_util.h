// Files and outside tools for the camera tests: a whole file's bytes, a word quoted for the shell,
// the output of a shell command (ffprobe, ffmpeg) without its trailing newlines, test clips made
// with ffmpeg, and a disk that fills up.
#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace testfiles {

inline std::vector<uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), {});
}

// `word` as one word of a sh command line, whatever it holds: in single quotes, each single quote
// in it written as '\''. The checkout's and the build's folders may have blanks, letters of any
// script or quotes in their names, so a path that goes into a command line is quoted with this.
inline std::string shellWord(const std::string& word) {
  std::string out = "'";
  for (char c : word) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

inline std::string shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// Makes `seconds` of H.264 test picture (size "WxH") at 25 fps, one key frame a second and no
// B-frames, as an Annex-B file at `path`; false when ffmpeg or its H.264 encoder is missing.
inline bool makeH264Clip(const std::string& path, int seconds, const std::string& size = "640x360") {
  return std::system(("ffmpeg -v error -y -f lavfi -i testsrc2=size=" + size + ":rate=25 -t " +
                      std::to_string(seconds) +
                      " -c:v libx264 -g 25 -bf 0 -pix_fmt yuv420p -bsf:v h264_mp4toannexb -f h264 " +
                      shellWord(path))
                         .c_str()) == 0;
}

// Files may not grow past `bytes` in this process while it lives, as on a disk that is full: writes
// past it fail with EFBIG instead of raising SIGXFSZ. The limit before is put back at its end.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &before_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = before_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit before_{};
  void (*oldHandler_)(int) = nullptr;
};

}  // namespace testfiles
