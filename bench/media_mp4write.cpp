// Writing an MP4 from an Annex-B H.264 stream with the SDK's writer (parsing the stream into
// frames included), against `ffmpeg -c copy` of the same stream into MP4 (goal: ratio <= 1.0).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/media_bench_util.h"
#include "sdk/data/ZoAnnexB.h"
#include "sdk/data/zo_rec_mp4old.h"

namespace {

constexpr int kFrames = 250;  // 10 s at 25 frames/s, 4 Mbit/s

// The reference is timed once before the loop; each iteration then rereads the clip and rewrites
// the same output path, adding its own wall time to `total`.
void BM_WriteMp4FromAnnexB(benchmark::State& state) {
  const std::string clip = zo::bench::clip1080(kFrames);
  if (clip.empty()) {
    state.SkipWithError("ffmpeg could not make the clip");
    return;
  }
  const std::string ref = zo::bench::tempPath("ref.mp4");
  // Raw H.264 carries no container timestamps, so `-r 25` ahead of `-i` sets the input rate,
  // matching the 40 ms step below.
  const double ffmpeg =
      zo::bench::timeCommand("ffmpeg -nostdin -v error -y -r 25 -i '" + clip + "' -c copy '" + ref + "'");
  const std::string out = zo::bench::tempPath("ours.mp4");
  double total = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::vector<uint8_t>> aus;
    ZoReadAccessUnits(clip.c_str(), 4, &aus);
    Mp4Writer* w = nullptr;
    MP4_CreateWriter(&w, out.c_str(), 1);
    MP4_SetVideoStream(w, Mp4VideoStream{0, 25, 1920, 1080});
    MP4_BeginWriting(w);
    uint32_t ts = 0;
    for (auto& au : aus) {
      const bool key = ZoIsKeyAccessUnit(au.data(), au.size(), 4);
      MP4_WriteFrame(w, au.data(), int(au.size()), key ? MP4_FRAME_KEY : MP4_FRAME_VIDEO, ts);
      // 1000 ms / 25 frames = 40, so the last of 250 frames is stamped 249 * 40 = 9960.
      ts += 40;
    }
    // Finishing the file stays inside the timed span, since ffmpeg's time covers its whole run
    // too.
    MP4_EndWriting(w);
    MP4_DestroyWriter(w);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  std::remove(out.c_str());
  std::remove(ref.c_str());
  // A mean over the iterations, while ffmpeg's figure is its best of three.
  const double ours = total / double(state.iterations());
  state.counters["ours_s"] = ours;
  state.counters["ffmpeg_s"] = ffmpeg;
  // timeCommand returns -1 on failure, so a ratio of 0 means no reference.
  state.counters["ratio_vs_ffmpeg"] = ffmpeg > 0 ? ours / ffmpeg : 0;
}
BENCHMARK(BM_WriteMp4FromAnnexB)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
