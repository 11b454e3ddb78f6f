// Frame-queue throughput (16-byte header + payload, one add and one take per frame) against plain
// memcpy of the same bytes (the same two copies: into a buffer and out of it), in the same run.
// Prints MB/s of both and their ratio per frame size. Sizes: 1, 4, 16, 64 KiB, and a mix of
// 1..64 KiB ("mixed", argument 0).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "sdk/control/ZoFrameQueue.h"

namespace {

constexpr int kHeader = ZoFrameQueue::kHeaderSize;
constexpr int32_t kQueueBytes = 2097152;  // the size of a camera's video queue
constexpr int kMaxPayload = 65536;

// Payload sizes for one run: fixed, or 256 sizes spread over 1..64 KiB.
std::vector<int> payloadSizes(int64_t arg) {
  if (arg > 0) return {int(arg)};
  std::mt19937 rng(1);
  std::vector<int> sizes(256);
  for (auto& s : sizes) s = 1024 + int(rng() % (kMaxPayload - 1024 + 1));
  return sizes;
}

std::vector<uint8_t> makeFrame(int payload) {
  std::vector<uint8_t> f(size_t(kHeader + payload), 0x5A);
  uint32_t words[4] = {0x46565848, uint32_t(payload), 40, 1};
  std::memcpy(f.data(), words, sizeof words);
  return f;
}

void FrameQueue(benchmark::State& state) {
  auto sizes = payloadSizes(state.range(0));
  std::vector<std::vector<uint8_t>> frames;
  for (int s : sizes) frames.push_back(makeFrame(s));
  ZoFrameQueue queue(kQueueBytes);
  uint8_t header[kHeader];
  std::vector<uint8_t> out(kMaxPayload);
  int64_t bytes = 0;
  size_t i = 0;
  for (auto _ : state) {
    const auto& f = frames[i++ % frames.size()];
    queue.addCtrl(f.data(), int32_t(f.size()));
    int32_t len;
    queue.getLast(header, out.data(), &len, int32_t(out.size()));
    benchmark::DoNotOptimize(out.data());
    bytes += int64_t(f.size());
  }
  state.SetBytesProcessed(bytes);
}

void Memcpy(benchmark::State& state) {
  auto sizes = payloadSizes(state.range(0));
  std::vector<std::vector<uint8_t>> frames;
  for (int s : sizes) frames.push_back(makeFrame(s));
  // The same two copies the queue makes, through a buffer of the queue's size so caches see a
  // similar footprint.
  std::vector<uint8_t> store(static_cast<size_t>(kQueueBytes));
  std::vector<uint8_t> out(kHeader + kMaxPayload);
  int64_t bytes = 0;
  size_t i = 0, at = 0;
  for (auto _ : state) {
    const auto& f = frames[i++ % frames.size()];
    if (at + f.size() > store.size()) at = 0;
    std::memcpy(store.data() + at, f.data(), f.size());
    benchmark::ClobberMemory();
    std::memcpy(out.data(), store.data() + at, f.size());
    benchmark::DoNotOptimize(out.data());
    at += f.size();
    bytes += int64_t(f.size());
  }
  state.SetBytesProcessed(bytes);
}

BENCHMARK(FrameQueue)->Arg(1024)->Arg(4096)->Arg(16384)->Arg(65536)->Arg(0);
BENCHMARK(Memcpy)->Arg(1024)->Arg(4096)->Arg(16384)->Arg(65536)->Arg(0);

// Prints the usual table, then the ratio of queue to memcpy throughput per size.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& r : runs) {
      if (r.run_type != Run::RT_Iteration || r.error_occurred) continue;
      std::string name = r.benchmark_name();
      auto slash = name.find('/');
      if (slash == std::string::npos) continue;
      auto it = r.counters.find("bytes_per_second");
      if (it == r.counters.end()) continue;
      results_[std::stoi(name.substr(slash + 1))][name.substr(0, slash)] = double(it->second);
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-10s %14s %14s %8s\n", "payload", "queue MB/s", "memcpy MB/s", "ratio");
    // By size, the mix (argument 0) last.
    std::vector<int> order;
    for (const auto& entry : results_)
      if (entry.first > 0) order.push_back(entry.first);
    if (results_.count(0)) order.push_back(0);
    for (int size : order) {
      const auto& byName = results_[size];
      auto q = byName.find("FrameQueue"), m = byName.find("Memcpy");
      if (q == byName.end() || m == byName.end() || m->second <= 0) continue;
      std::string label = size == 0 ? "mixed" : std::to_string(size / 1024) + " KiB";
      std::printf("%-10s %14.0f %14.0f %8.2f\n", label.c_str(), q->second / 1e6, m->second / 1e6,
                  q->second / m->second);
    }
  }

 private:
  std::map<int, std::map<std::string, double>> results_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
