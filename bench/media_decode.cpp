// Decoding a 1080p H.264 clip to YV12 pictures with the SDK's decoder, against
// `ffmpeg -threads 1 -f null` on the same clip (goal: ratio <= 1.15). Both include reading the
// file; ffmpeg also pays its process start, which a 100-frame clip makes small.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "bench/media_bench_util.h"
#include "sdk/data/DecodeSdk.h"
#include "sdk/data/ZoAnnexB.h"

namespace {

constexpr int kFrames = 100;

void BM_DecodeClipToYv12(benchmark::State& state) {
  const std::string clip = zo::bench::clip1080(kFrames);
  if (clip.empty()) {
    state.SkipWithError("ffmpeg could not make the clip");
    return;
  }
  const double ffmpeg =
      zo::bench::timeCommand("ffmpeg -nostdin -v error -threads 1 -i '" + clip + "' -f null -");
  std::vector<uint8_t> pic(1920 * 1080 * 3 / 2);
  double total = 0;
  int64_t pictures = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::vector<uint8_t>> aus;
    ZoReadAccessUnits(clip.c_str(), ZO_STREAM_H264, &aus);
    DecoderHandle* d = nullptr;
    InitDecoder(&d, ZO_STREAM_H264);
    for (const auto& au : aus)
      if (Decode(d, au.data(), int(au.size()), 1920, 1080, pic.data(), int(pic.size())) == 0) ++pictures;
    UninitDecoder(d);
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    benchmark::DoNotOptimize(pic.data());
  }
  const double ours = total / double(state.iterations());
  state.counters["ours_s"] = ours;
  state.counters["ffmpeg_s"] = ffmpeg;
  state.counters["ratio_vs_ffmpeg"] = ffmpeg > 0 ? ours / ffmpeg : 0;
  state.counters["fps"] = benchmark::Counter(double(pictures), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeClipToYv12)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
