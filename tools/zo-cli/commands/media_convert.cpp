// zo-cli convert IN.264|IN.avi|IN.mp4 OUT.mp4
// Copies a recording into an MP4 file with the local-file player's conversion (video as it is,
// G.711/G.726 sound encoded to AAC) and prints the states it reports ("state 10", "state 11",
// "state 12 <ms>" per frame, "state 13"). Exit code 0 when the whole input was converted.
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "sdk/tools/ZoPlayer.h"
#include "tools/common/registry.h"

namespace {

// An interrupt or a termination asks for the conversion to stop: the player then ends the output,
// which keeps the frames written so far as a playable file.
volatile std::sig_atomic_t g_interrupted = 0;
void onInterrupt(int) { g_interrupted = 1; }

class Printer : public CameraIOSessionProtocol {
 public:
  void CallBackPlayLocalVideo(ZoPlayer*, int, int, int, uint64_t cur, int, int state) override {
    std::lock_guard<std::mutex> g(m_);
    if (state == LocalConvertProgress)
      std::printf("state %d %llu\n", state, static_cast<unsigned long long>(cur));
    else
      std::printf("state %d\n", state);
    std::fflush(stdout);
    // The end, or an output that could not be opened (the threads then wait for the stop).
    if (state == LocalConvertEnded || state == LocalConvertStopped || state == LocalConvertFailed) {
      final_ = state;
      done_ = true;
      cv_.notify_all();
    }
  }
  bool wait(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock<std::mutex> g(m_);
    return cv_.wait_until(g, deadline, [&] { return done_; });
  }
  int final() {
    std::lock_guard<std::mutex> g(m_);
    return final_;
  }

 private:
  std::mutex m_;
  std::condition_variable cv_;
  bool done_ = false;
  int final_ = LocalConvertFailed;
};

int convert(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: zo-cli convert IN.264|IN.avi|IN.mp4 OUT.mp4\n");
    return 2;
  }
  setenv("ALSOFT_DRIVERS", "null", 0);  // no sound is played; keep OpenAL off the sound card
  Printer printer;
  ZoPlayer player;
  player.setDelegate(&printer);
  struct sigaction sa = {};
  sa.sa_handler = onInterrupt;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, nullptr);
  sigaction(SIGTERM, &sa, nullptr);
  player.start2MP4(argv[1], argv[2]);
  // An input that cannot be opened reports nothing in this mode: give up when the threads end.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(30);
  while (!printer.wait(std::chrono::steady_clock::now() + std::chrono::milliseconds(100))) {
    if (g_interrupted || !player.isRunning() || std::chrono::steady_clock::now() > deadline) break;
  }
  player.stop2MP4();
  player.setDelegate(nullptr);
  if (printer.final() != LocalConvertEnded) {
    std::fprintf(stderr, "conversion failed\n");
    return 1;
  }
  return 0;
}

}  // namespace

ZO_TOOL_ENTRY("convert", "IN.264|IN.avi|IN.mp4 OUT.mp4: convert a recording to MP4", convert);
