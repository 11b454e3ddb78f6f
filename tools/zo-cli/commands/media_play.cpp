// zo-cli play FILE [--speed LEVEL[:INTERVAL]] [--seek MS] [--seconds S] [--wave OUT.wav]
// Plays a recording (.264, AVI or MP4) headless with the local-file player and prints every state
// it reports: "state 0", "state 1", "state 2 <ms>" per frame, then "state 3" at the end (or
// "state 4" when the time limit stopped it). Sound goes to OpenAL Soft's null backend, or into a
// WAV file with --wave. Exit code 0 when the file played to its end.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

#include "sdk/tools/ZoPlayer.h"
#include "tools/common/camera_args.h"
#include "tools/common/registry.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: zo-cli play FILE [--speed LEVEL[:INTERVAL]] [--seek MS] [--seconds S] "
               "[--wave OUT.wav]\n");
  return 2;
}

class Printer : public CameraIOSessionProtocol {
 public:
  void CallBackPlayLocalVideo(ZoPlayer*, int, int, int, uint64_t cur, int, int state) override {
    std::lock_guard<std::mutex> g(m_);
    if (state == LocalPlayProgress)
      std::printf("state %d %llu\n", state, static_cast<unsigned long long>(cur));
    else
      std::printf("state %d\n", state);
    std::fflush(stdout);
    if (state == LocalPlayOpened) opened_ = true;
    if (state == LocalPlayEnded || state == LocalPlayStopped || state == LocalPlayError) {
      final_ = state;
      done_ = true;
    }
    cv_.notify_all();
  }
  void CallBackLocalVideo(ZoPlayer*, const ZoPixelBufferRef& b, int, int) override {
    if (b) ++pictures;
  }
  // Waits for the final state; false at the deadline.
  bool wait(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> g(m_);
    return cv_.wait_until(g, deadline, [&] { return done_; });
  }
  bool opened() {
    std::lock_guard<std::mutex> g(m_);
    return opened_;
  }
  int final() {
    std::lock_guard<std::mutex> g(m_);
    return final_;
  }
  std::atomic<int> pictures{0};

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool done_ = false, opened_ = false;
  int final_ = LocalPlayError;
};

// Sound to the null backend, or to a WAV file through the wave backend (OpenAL Soft reads this
// configuration once, before its first use).
void setUpSound(const std::string& wave) {
  if (wave.empty()) {
    setenv("ALSOFT_DRIVERS", "null", 0);
    return;
  }
  const std::string conf =
      (std::filesystem::temp_directory_path() / ("zo-cli-alsoft-" + std::to_string(getpid()) + ".conf"))
          .string();
  if (FILE* f = std::fopen(conf.c_str(), "w")) {
    std::fprintf(f, "[general]\nchannels = mono\n[wave]\nfile = %s\n", wave.c_str());
    std::fclose(f);
  }
  setenv("ALSOFT_CONF", conf.c_str(), 1);
  setenv("ALSOFT_DRIVERS", "wave", 1);
}

int play(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string file = argv[1], wave;
  int level = 0, interval = 15;
  long seekMs = -1;
  double seconds = -1;
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    if (i + 1 >= argc) return usage();
    const char* v = argv[++i];
    if (a == "--speed") {
      const std::string text = v;
      const size_t colon = text.find(':');
      if (!zo::tools::parseWhole(text.substr(0, colon).c_str(), 0, 100, &level)) return usage();
      // The playback page's pairs: (3, 30), (4, 15), (12, 15); levels 1 and 2 twice as fast.
      interval = level == 3 ? 30 : (level == 1 || level == 2) ? 20 : 15;
      if (colon != std::string::npos && !zo::tools::parseWhole(text.c_str() + colon + 1, 0, 10000, &interval))
        return usage();
    } else if (a == "--seek") {
      int ms = 0;
      if (!zo::tools::parseWhole(v, 0, INT_MAX, &ms)) return usage();
      seekMs = ms;
    } else if (a == "--seconds") {
      if (!zo::tools::parseSeconds(v, &seconds)) return usage();
    } else if (a == "--wave") {
      wave = v;
    } else {
      return usage();
    }
  }
  setUpSound(wave);
  if (seconds <= 0) seconds = double(ZoPlayer::GetFileTime(file)) + 10.0;

  Printer printer;
  ZoPlayer player;
  player.SetEnable2CVPBR();
  player.setDelegate(&printer);
  const auto deadline = std::chrono::steady_clock::now() + zo::tools::toMs(seconds);
  player.startPlayLocalFile(file);
  if (level != 0 || seekMs >= 0) {
    // Speed and seek apply to an open file: wait for the open report first.
    while (!printer.opened() && std::chrono::steady_clock::now() < deadline &&
           !printer.wait(std::chrono::steady_clock::now() + std::chrono::milliseconds(10))) {
    }
    if (level != 0) player.PlayLocal_Speed(level, interval);
    if (seekMs >= 0) player.PlayLocal_Seek(float(seekMs) / 1000.0f, false);
  }
  const bool ended = printer.wait(deadline);
  player.stopPlayLocalFile();
  player.setDelegate(nullptr);
  player.SetDisable2CVPBR();
  std::fprintf(stderr, "pictures %d\n", printer.pictures.load());
  return ended && printer.final() == LocalPlayEnded ? 0 : 1;
}

}  // namespace

ZO_TOOL_ENTRY("play",
              "FILE [--speed L[:I]] [--seek MS] [--seconds S] [--wave OUT.wav]: play a recording headless, "
              "print its states",
              play);
