// The live picture path: decoding a 1080p H.264 clip, converting each picture to NV12 and handing
// it to a delegate through the render hand-off, in CPU time per frame, against FFmpeg decoding
// the same access units alone in the same run (goal: ratio <= 1.3). Also the YV12 -> NV12
// conversion by itself next to libyuv's I420ToNV12 and a plain copy of the same bytes.
#include <benchmark/benchmark.h>
#include <libyuv/convert_from.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include <time.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "bench/media_bench_util.h"
#include "sdk/data/DecodeSdk.h"
#include "sdk/data/ZoAnnexB.h"
#include "sdk/metalview/ZoPixelBufferPool.h"
#include "sdk/metalview/ZoPlayChange.h"

namespace {

constexpr int kFrames = 100;
constexpr int kW = 1920, kH = 1080;

double cpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

const std::vector<std::vector<uint8_t>>& units() {
  static std::vector<std::vector<uint8_t>> aus = [] {
    std::vector<std::vector<uint8_t>> v;
    const std::string clip = zo::bench::clip1080(kFrames);
    if (!clip.empty()) ZoReadAccessUnits(clip.c_str(), ZO_STREAM_H264, &v);
    return v;
  }();
  return aus;
}

// FFmpeg alone: the same units through libavcodec, one thread, pictures left in the decoder.
double ffmpegCpuPerFrame() {
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  avcodec_open2(ctx, codec, nullptr);
  AVPacket* pkt = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  int pictures = 0;
  const double t0 = cpuSeconds();
  for (const auto& au : units()) {
    pkt->data = const_cast<uint8_t*>(au.data());
    pkt->size = int(au.size());
    if (avcodec_send_packet(ctx, pkt) == 0)
      while (avcodec_receive_frame(ctx, frame) == 0) ++pictures;
  }
  const double t = cpuSeconds() - t0;
  av_frame_free(&frame);
  av_packet_free(&pkt);
  avcodec_free_context(&ctx);
  return pictures ? t / pictures : 0;
}

// Waits for each delivery, so every picture is converted and handed on (none overwritten).
class Receiver : public CameraIOSessionProtocol {
 public:
  void CallBackVideo(ZoCamera*, const ZoPixelBufferRef& b, int, int) override {
    benchmark::DoNotOptimize(b.get());
    std::lock_guard<std::mutex> g(m);
    ++delivered;
    cv.notify_all();
  }
  template <class Pred>
  void waitUntil(Pred pred) {
    std::unique_lock<std::mutex> g(m);
    cv.wait(g, pred);
  }
  std::mutex m;
  std::condition_variable cv;
  uint64_t delivered = 0;
};

void BM_DecodeNv12HandOff(benchmark::State& state) {
  if (units().empty()) {
    state.SkipWithError("ffmpeg could not make the clip");
    return;
  }
  const double reference = ffmpegCpuPerFrame();
  std::vector<uint8_t> pic(size_t(kW) * kH * 3 / 2);
  double cpu = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    Receiver r;
    auto* camera = reinterpret_cast<ZoCamera*>(&r);  // only passed through to the delegate
    ZoPlayChange handoff(camera);
    handoff.setAddDelegate({&r});
    DecoderHandle* d = nullptr;
    InitDecoder(&d, ZO_STREAM_H264);
    const double t0 = cpuSeconds();
    for (const auto& au : units()) {
      if (Decode(d, au.data(), int(au.size()), kW, kH, pic.data(), int(pic.size())) != 0) continue;
      const uint64_t before = handoff.convertedCount();
      handoff.setYuvFrame(pic.data(), kW, kH);
      // Wait for this picture's delivery (it follows its conversion and wakes us).
      r.waitUntil([&] { return handoff.convertedCount() > before; });
      ++frames;
    }
    cpu += cpuSeconds() - t0;
    UninitDecoder(d);
  }
  const double ours = frames ? cpu / double(frames) : 0;
  state.counters["ours_cpu_ms_per_frame"] = ours * 1e3;
  state.counters["ffmpeg_cpu_ms_per_frame"] = reference * 1e3;
  state.counters["ratio_vs_ffmpeg"] = reference > 0 ? ours / reference : 0;
}
BENCHMARK(BM_DecodeNv12HandOff)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Yv12ToNv12(benchmark::State& state) {
  std::vector<uint8_t> pic(size_t(kW) * kH * 3 / 2, 0x55);
  ZoPixelBuffer buf;
  ZoPixelBufferAllocate(buf, kW, kH);
  for (auto _ : state) {
    ZoYV12ToNV12(pic.data(), kW, kH, buf);
    benchmark::DoNotOptimize(buf.data.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pic.size()));
}
BENCHMARK(BM_Yv12ToNv12)->Unit(benchmark::kMicrosecond);

void BM_LibyuvI420ToNv12(benchmark::State& state) {
  std::vector<uint8_t> pic(size_t(kW) * kH * 3 / 2, 0x55), out(pic.size());
  const uint8_t* cr = pic.data() + kW * kH;
  const uint8_t* cb = cr + kW * kH / 4;
  for (auto _ : state) {
    libyuv::I420ToNV12(pic.data(), kW, cb, kW / 2, cr, kW / 2, out.data(), kW, out.data() + kW * kH, kW, kW,
                       kH);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pic.size()));
}
BENCHMARK(BM_LibyuvI420ToNv12)->Unit(benchmark::kMicrosecond);

void BM_CopySameBytes(benchmark::State& state) {
  std::vector<uint8_t> pic(size_t(kW) * kH * 3 / 2, 0x55), out(pic.size());
  for (auto _ : state) {
    std::memcpy(out.data(), pic.data(), pic.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pic.size()));
}
BENCHMARK(BM_CopySameBytes)->Unit(benchmark::kMicrosecond);

}  // namespace
