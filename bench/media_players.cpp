// Memory of local playback: the peak resident memory of four players playing a 1080p MP4
// recording (H.264 and AAC sound) at once, each with its render hand-off, as the local playback
// page runs them; next to one player alone, and to the process before any player, in the same run.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/media_bench_util.h"
#include "sdk/audio/OpenALPlayer.h"
#include "sdk/data/DecodeSdk.h"
#include "sdk/data/ZoAnnexB.h"
#include "sdk/data/zo_rec_mp4old.h"
#include "sdk/tools/ZoPlayer.h"

namespace {

constexpr int kFrames = 100;  // 4 s at 25 frames a second

// Resident memory now and its peak, in MiB (the peak can be reset: /proc/self/clear_refs).
double statusMiB(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return std::atof(line.c_str() + std::strlen(key)) / 1024.0;
  return 0;
}
void resetPeak() {
  if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", f);
    std::fclose(f);
  }
}

// The clip as a camera recording: MP4 with the video as received and a tone as AAC.
std::string recording() {
  const std::string path = zo::bench::tempPath("1080p-" + std::to_string(kFrames) + ".mp4");
  const std::string clip = zo::bench::clip1080(kFrames);
  if (clip.empty()) return "";
  std::vector<std::vector<uint8_t>> aus;
  ZoReadAccessUnits(clip.c_str(), ZO_STREAM_H264, &aus);
  Mp4Writer* w = nullptr;
  if (MP4_CreateWriter(&w, path.c_str(), 0) != 0) return "";
  Mp4AudioStream a;
  a.codec = 2;
  a.sampleRate = 8000;
  Mp4VideoStream v;
  v.width = 1920;
  v.height = 1080;
  MP4_SetAudioStream(w, a);
  MP4_SetVideoStream(w, v);
  MP4_BeginWriting(w);
  std::vector<int16_t> pcm(160);
  uint32_t block = 0;
  for (size_t i = 0; i < aus.size(); ++i) {
    const uint32_t ts = uint32_t(i * 40);
    for (; block * 20 <= ts; ++block) {
      for (int s = 0; s < 160; ++s)
        pcm[size_t(s)] = int16_t(8000 * ((block * 160 + uint32_t(s)) / 9 % 2 ? 1 : -1));
      MP4_WriteFrame(w, reinterpret_cast<uint8_t*>(pcm.data()), 320, MP4_FRAME_PCM, block * 20);
    }
    const bool key = ZoIsKeyAccessUnit(aus[i].data(), aus[i].size(), ZO_STREAM_H264);
    MP4_WriteFrame(w, aus[i].data(), int(aus[i].size()), key ? MP4_FRAME_KEY : MP4_FRAME_VIDEO, ts);
  }
  MP4_EndWriting(w);
  MP4_DestroyWriter(w);
  return path;
}

// Keeps the last picture like a pane does, and notes the end.
class Pane : public CameraIOSessionProtocol {
 public:
  void CallBackLocalVideo(ZoPlayer*, const ZoPixelBufferRef& b, int, int) override {
    std::lock_guard<std::mutex> g(m);
    shown = b;
  }
  void CallBackPlayLocalVideo(ZoPlayer*, int, int, int, uint64_t, int, int state) override {
    if (state == LocalPlayEnded || state == LocalPlayError || state == LocalPlayStopped) {
      std::lock_guard<std::mutex> g(m);
      done = true;
      cv.notify_all();
    }
  }
  void wait() {
    std::unique_lock<std::mutex> g(m);
    cv.wait_for(g, std::chrono::seconds(30), [&] { return done; });
  }
  std::mutex m;
  std::condition_variable cv;
  ZoPixelBufferRef shown;
  bool done = false;
};

// Peak resident memory above `base` while `n` players play the recording at once, in MiB.
double playAtOnce(const std::string& path, int n, double base) {
  resetPeak();
  std::vector<std::unique_ptr<Pane>> panes;
  std::vector<std::unique_ptr<ZoPlayer>> players;
  for (int i = 0; i < n; ++i) {
    panes.push_back(std::make_unique<Pane>());
    players.push_back(std::make_unique<ZoPlayer>());
    players.back()->SetEnable2CVPBR();
    players.back()->setDelegate(panes.back().get());
  }
  for (auto& p : players) p->startPlayLocalFile(path);
  for (auto& pane : panes) pane->wait();
  const double peak = statusMiB("VmHWM:");
  for (auto& p : players) p->stopPlayLocalFile();
  return peak - base;
}

void BM_FourPlayersPeakMemory(benchmark::State& state) {
  setenv("ALSOFT_DRIVERS", "null", 0);
  const std::string path = recording();
  if (path.empty()) {
    state.SkipWithError("ffmpeg could not make the clip");
    return;
  }
  resetPeak();
  const double base = statusMiB("VmRSS:");
  double one = 0, four = 0;
  for (auto _ : state) {
    one = playAtOnce(path, 1, base);
    four = playAtOnce(path, 4, base);
  }
  state.counters["base_rss_mib"] = base;
  state.counters["one_player_peak_mib"] = one;
  state.counters["four_players_peak_mib"] = four;
  state.counters["per_player_mib"] = four / 4;
}
BENCHMARK(BM_FourPlayersPeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
