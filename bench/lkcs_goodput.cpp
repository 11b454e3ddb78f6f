// Goodput of one LKCS channel on loopback, next to TCP on loopback moving the same bytes in the
// same run. Both ends of the LKCS session live in this process (two sessions joined without a
// server), so the CPU time counts the sender and the receiver, as it does for the TCP pair.
// Counters: MB/s, CPU seconds per MiB, and the ratio to the send thread's ceiling: a channel's
// credit allows up to 110 segments of 1024 bytes per 10 ms pass, 11.26 MB/s.
// Run under the impairment shim (LD_PRELOAD=libzo-impair.so ZO_IMPAIR=drop=0.05) to see the
// same figures with loss.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "transport/lkcs/LKCS_API.h"
#include "transport/lkcs/lkcs_session.h"

namespace {

constexpr size_t kBytes = 32u << 20;
constexpr double kCeilingBytesPerSec = 110.0 * 1024 / 0.010;

double cpuSeconds() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return r.ru_utime.tv_sec + r.ru_stime.tv_sec + (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

void report(benchmark::State& state, double seconds, double cpu) {
  double mib = static_cast<double>(kBytes) / (1 << 20);
  state.counters["MB/s"] = kBytes / seconds / 1e6;
  state.counters["cpu_s_per_MiB"] = cpu / mib;
  state.counters["of_ceiling"] = kBytes / seconds / kCeilingBytesPerSec;
  state.SetIterationTime(seconds);
  state.SetBytesProcessed(static_cast<int64_t>(kBytes) * static_cast<int64_t>(state.iterations()));
}

void BM_LkcsChannelGoodput(benchmark::State& state) {
  static bool initialised = LKCS_Init(":") == 0;
  if (!initialised) {
    state.SkipWithError("LKCS_Init failed");
    return;
  }
  std::vector<uint8_t> data(kBytes, 0x5A), sink(256 * 1024);
  for (auto _ : state) {
    int client = -1, device = -1;
    if (lkcs::connectLoopbackPair(&client, &device) != 0) {
      state.SkipWithError("no loopback pair");
      return;
    }
    auto t0 = std::chrono::steady_clock::now();
    double c0 = cpuSeconds();
    std::thread writer([&] {
      for (size_t off = 0; off < kBytes; off += 1 << 20) {
        uint32_t pending = 0;
        while (LKCS_ChannelBufferCheck(client, 0, &pending, nullptr) == 0 && pending > (4u << 20))
          usleep(2000);
        LKCS_Write(client, 0, data.data() + off, 1 << 20);
      }
    });
    size_t got = 0;
    while (got < kBytes) {
      int32_t n = static_cast<int32_t>(sink.size());
      int rc = LKCS_Read(device, 0, sink.data(), &n, 100);
      got += static_cast<size_t>(n);
      if (rc != 0 && rc != LKCS_ERROR_NATP_TIME_OUT) break;
    }
    writer.join();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    report(state, seconds, cpuSeconds() - c0);
    LKCS_ForceClose(client);
    LKCS_ForceClose(device);
    if (got != kBytes) state.SkipWithError("transfer incomplete");
  }
}
BENCHMARK(BM_LkcsChannelGoodput)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_TcpLoopbackGoodput(benchmark::State& state) {
  std::vector<uint8_t> data(kBytes, 0x5A), sink(256 * 1024);
  for (auto _ : state) {
    int ls = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(ls, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(ls, reinterpret_cast<sockaddr*>(&a), &len);
    listen(ls, 1);
    int cs = socket(AF_INET, SOCK_STREAM, 0);
    connect(cs, reinterpret_cast<sockaddr*>(&a), sizeof a);
    int ss = accept(ls, nullptr, nullptr);
    auto t0 = std::chrono::steady_clock::now();
    double c0 = cpuSeconds();
    std::thread writer([&] {
      for (size_t off = 0; off < kBytes;) {
        ssize_t n = write(cs, data.data() + off, std::min<size_t>(1 << 20, kBytes - off));
        if (n <= 0) break;
        off += static_cast<size_t>(n);
      }
    });
    size_t got = 0;
    while (got < kBytes) {
      ssize_t n = read(ss, sink.data(), sink.size());
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    writer.join();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    report(state, seconds, cpuSeconds() - c0);
    close(cs);
    close(ss);
    close(ls);
  }
}
BENCHMARK(BM_TcpLoopbackGoodput)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
