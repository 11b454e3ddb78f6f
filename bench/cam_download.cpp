// An SD-card download converted to MP4 by the download writer: 10 s of 1080p H.264 as the
// simulated camera sends it (one NAL unit per frame, A-law sound, 128 KiB packets), against
// `ffmpeg -c copy` of the same stream into MP4 in the same run. Reports the stream's MB/s through
// the writer and the time ratio to ffmpeg; the raw form (the packets only written out) is the
// lower bound.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/media_bench_util.h"
#include "sdk/control/ZoCameraDownload.h"
#include "sdk/control/ZoFraming.h"
#include "tools/sim/ZoCameraPeer.h"
#include "tools/sim/ZoMemoryStack.h"

namespace {

constexpr int kFrames = 250;  // 10 s at 25 frames/s, 4 Mbit/s
constexpr int kPayload = 131072 - int(kZoDownloadHeaderSize);

// The channel-5 packets of a download of the clip: description with the stream information,
// data packets, the last part.
std::vector<std::vector<uint8_t>> packets(const std::string& clip, size_t* streamBytes) {
  std::vector<std::vector<uint8_t>> out;
  const std::string dir = zo::bench::tempPath("sd");
  if (!zo::bench::shell("rm -rf '" + dir + "' && mkdir -p '" + dir + "' && cp '" + clip + "' '" + dir +
                        "/20240101000000.h264'"))
    return out;
  ZoCameraPeerConfig config;
  config.liveAudio.assign(8000, 0xD5);
  ZoMemoryStack stack;
  ZoCameraPeer peer(stack, config, nullptr);
  ZoSimSdCard card;
  if (!card.load(dir) || card.all().empty()) return out;
  std::vector<uint8_t> stream = peer.downloadStream(card.all()[0]);
  *streamBytes = stream.size();
  uint8_t info[16] = {};
  zoStore32(info, 4);
  zoStore32(info + 4, 1920);
  zoStore32(info + 8, 1080);
  zoStore32(info + 12, 25);
  size_t at = 0;
  for (size_t index = 0; at < stream.size() || index == 0; ++index) {
    ZoDownloadHeader h;
    size_t head = kZoDownloadHeaderSize + (index == 0 ? sizeof info : 0);
    size_t n = std::min(size_t(kPayload) - (head - kZoDownloadHeaderSize), stream.size() - at);
    std::vector<uint8_t> p(head + n);
    if (index == 0) {
      h.partType = kZoDownloadPartDescription;
      std::memcpy(p.data() + kZoDownloadHeaderSize, info, sizeof info);
    } else {
      h.partType = at + n == stream.size() ? kZoDownloadPartLast : kZoDownloadPartData;
    }
    if (n) std::memcpy(p.data() + head, stream.data() + at, n);
    h.length = uint32_t(p.size() - kZoDownloadHeaderSize);
    h.encode(p.data());
    out.push_back(std::move(p));
    at += n;
  }
  return out;
}

void run(benchmark::State& state, bool raw) {
  const std::string clip = zo::bench::clip1080(kFrames);
  size_t streamBytes = 0;
  std::vector<std::vector<uint8_t>> list = clip.empty() ? decltype(list){} : packets(clip, &streamBytes);
  if (list.empty()) {
    state.SkipWithError("ffmpeg could not make the clip");
    return;
  }
  const std::string ref = zo::bench::tempPath("download-ref.mp4");
  const double ffmpeg =
      zo::bench::timeCommand("ffmpeg -nostdin -v error -y -r 25 -i '" + clip + "' -c copy '" + ref + "'");
  uint8_t r[16] = {};
  zoStore32(r, 1);
  const ZoDownloadResp resp = ZoDownloadResp::decode(r);
  const std::string out =
      ZoDownloadWriter::outputPath("/tmp", zo::bench::tempPath("download").substr(5), resp, raw);
  double total = 0;
  for (auto _ : state) {
    std::remove(out.c_str());
    const auto t0 = std::chrono::steady_clock::now();
    ZoDownloadWriter w(resp, raw, 1);
    if (!w.open(out)) {
      state.SkipWithError("cannot create the output");
      return;
    }
    for (auto& p : list) w.packet(p.data(), int(p.size()));
    w.finish();
    total += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  std::remove(out.c_str());
  std::remove(ref.c_str());
  const double ours = total / double(state.iterations());
  state.counters["stream_MB"] = double(streamBytes) / 1e6;
  state.counters["MB_per_s"] = ours > 0 ? double(streamBytes) / 1e6 / ours : 0;
  state.counters["ours_s"] = ours;
  state.counters["ffmpeg_copy_s"] = ffmpeg;
  state.counters["ratio_vs_ffmpeg"] = ffmpeg > 0 ? ours / ffmpeg : 0;
}

void BM_DownloadToMp4(benchmark::State& state) { run(state, false); }
void BM_DownloadRaw(benchmark::State& state) { run(state, true); }
BENCHMARK(BM_DownloadToMp4)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DownloadRaw)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
