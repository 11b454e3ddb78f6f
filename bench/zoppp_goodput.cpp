// Goodput of one channel of the native stack on loopback, without loss and with 5 % loss, next to
// TCP on loopback moving the same bytes in the same run. Both ends of the session live in this
// process: a device (P2P_Listen) and a client (P2P_ConnectByServer) meet through a small server
// built in here; the lossy case puts a proxy between them that drops 5 % of the datagrams each way.
// The benchmark enters a network namespace of its own when it can (the server port is fixed).
//
// Counters: MB/s; mean_cwnd (the send thread's mean congestion window); ceiling_ratio (goodput /
// (mean window x 1032 bytes per 20 ms cycle)); cpu_s_per_MiB, with tcp_cpu_s_per_MiB and the
// ratio of the two (for information). Goals: ceiling_ratio >= 0.9 without loss and >= 0.85 at 5 %
// loss where the send rules allow it; ratio_to_floor <= 2 with and without loss. The stack's CPU is
// the process's less what the benchmark's own server and lossy proxy threads used meanwhile
// (shown apart as helper_cpu_s_per_MiB): the proxy alone costs about what one end of the stack does.
// TCP's figure is the median of five runs: the first run after the stack's is often several
// times dearer than the rest, and one run alone would flatter the stack.
// idle_cpu_s_per_s is what the connected pair costs per second with nothing to move.
// udp_floor_cpu_s_per_MiB is the floor under any stack of this design (paced 1 KiB datagrams, see
// runUdpFloor), floor_ratio_to_tcp how far that floor alone stands above TCP, and
// ratio_to_floor how far the stack stands above the floor. segmented is 1 when the runs of equal
// datagrams went out as segmented sends (UDP GSO), 0 when the kernel refused them and every
// datagram went as a message of its own. The *_share and *_per_cycle counters say what the
// window and resend rules let the send thread do while it had data queued or in flight
// (busy_cycles); resend_cap_ratio is the highest ceiling_ratio those rules allow on the drops
// this run's proxy made (see the end of BM_ZopppGoodput). wakes_per_cycle and
// floor_wakes_per_cycle count how often a thread went to sleep and was woken, and cpu_us_per_wake
// the CPU that came with each: wake-ups, not bytes, are most of what both cost here. The floor
// wakes twice a cycle (its sender's pause, its reader); the stack about 2.7 times: the sender's
// send thread and the receiver's receive thread once each, the reader and the writer (which
// retries every 100 ms while the queue is full) about 0.2 each, the stack's own threads the rest.
// The sender's receive thread sleeps while its send thread takes the acknowledgements (it woke for
// each DrwAck before, about 3.8 wake-ups a cycle in all). Both lossy sizes run: the longer transfer
// weighs less of the end of the transfer, whose last segments wait out their timed resends.
//
// At 5 % loss the send rules, not the stack's cost, hold ceiling_ratio down. The scan resends at
// most one segment a cycle, and every dropped data datagram costs its segment a resend. The CPU
// per MiB follows the cycles per MiB (each cycle costs about the same wake-ups and system calls
// with and without loss), so whatever lets fewer cycles carry the data lowers it. A dropped
// acknowledgement datagram used to cost a resend of each of its up to 24 sequences (data the
// receiver already had): about half the drops, path_drops_per_new about 0.1 against a mean window
// of about 12 (resend_cap_ratio about 0.7). The receiver now repeats each acknowledgement in the
// next DrwAck (a second one of the same flush when the new and the repeated do not fit in one),
// so a lost one costs nothing when the next comes through (counted so here): path_drops_per_new
// falls to the data drops, about 0.05, and the window reaches its cap of 24 more often; there
// about 1.2 drops a cycle meet one resend a cycle (resend_cap_ratio about 0.8). On top of that a
// window blocked by what is in flight falls to 2 and stays blocked until the drops are resent one
// a cycle (blocked_cycle_share up to 0.5), and the last segments of a transfer wait out their
// timed resends (idle_cycle_share about 0.1).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <net/if.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "transport/zoppp/ZOPPP_API.h"
#include "transport/zoppp/ZOPPP_Protocol.h"
#include "transport/zoppp/ZO_CommonUtils.h"
#include "transport/zoppp/ZO_Socket.h"

using namespace zo::p2p;

namespace {

const char* kDid = "BNCH-000001-GOOD";

double cpuSeconds() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return double(r.ru_utime.tv_sec + r.ru_stime.tv_sec) +
         double(r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1e6;
}

// Voluntary context switches of the whole process: each is a thread going to sleep to be woken
// again, what a wake-up costs here.
int64_t processWakes() {
  rusage r{};
  getrusage(RUSAGE_SELF, &r);
  return int64_t(r.ru_nvcsw);
}

// The same for one thread of this process, by its kernel id.
int64_t threadWakes(pid_t tid) {
  if (tid <= 0) return 0;
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%d/status", int(tid));
  FILE* f = std::fopen(path, "r");
  if (!f) return 0;
  char line[256];
  long long n = 0;
  while (std::fgets(line, sizeof line, f))
    if (std::sscanf(line, "voluntary_ctxt_switches: %lld", &n) == 1) break;
  std::fclose(f);
  return n;
}

double threadCpuSeconds(std::thread& t) {
  clockid_t id;
  timespec ts{};
  if (!t.joinable() || pthread_getcpuclockid(t.native_handle(), &id) != 0 || clock_gettime(id, &ts) != 0)
    return 0;
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

void enterOwnNetns() {
  static bool done = false;
  if (done) return;
  done = true;
  if (unshare(CLONE_NEWNET) != 0) return;  // not root: stay in the host namespace
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  ifreq ifr{};
  std::strcpy(ifr.ifr_name, "lo");
  ioctl(fd, SIOCGIFFLAGS, &ifr);
  ifr.ifr_flags |= IFF_UP;
  ioctl(fd, SIOCSIFFLAGS, &ifr);
  close(fd);
}

sockaddr_in loop(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

int bindUdp(uint16_t port, uint16_t* bound = nullptr) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a = loop(port);
  int big = 1 << 21;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  if (bound) {
    socklen_t l = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &l);
    *bound = ntohs(a.sin_port);
  }
  return fd;
}

// A minimal P2P server (logins and punch requests) and, optionally, a lossy proxy: the server
// tells each peer the proxy's address instead of the other peer's.
class Rendezvous {
 public:
  explicit Rendezvous(double loss) : loss_(loss) {
    srv_ = bindUdp(kServerPort);
    if (loss_ > 0) {
      pc_ = bindUdp(0, &pcPort_);  // the client talks to this one
      pd_ = bindUdp(0, &pdPort_);  // the device talks to this one
      proxy_ = std::thread([this] {
        proxyTid_ = pid_t(syscall(SYS_gettid));
        proxy();
      });
    }
    server_ = std::thread([this] {
      serverTid_ = pid_t(syscall(SYS_gettid));
      serve();
    });
  }
  ~Rendezvous() {
    run_ = false;
    server_.join();
    if (proxy_.joinable()) proxy_.join();
    close(srv_);
    if (pc_ >= 0) close(pc_), close(pd_);
  }
  // CPU seconds the server and proxy threads have used so far.
  double helperCpu() { return threadCpuSeconds(server_) + threadCpuSeconds(proxy_); }
  // Their wake-ups so far.
  int64_t helperWakes() const { return threadWakes(serverTid_) + threadWakes(proxyTid_); }
  // Sends the proxy's drops made necessary: one per dropped data datagram and one per
  // acknowledgement whose datagram was dropped and that the next acknowledgement datagram the
  // same way does not bring through (the receiver repeats each acknowledgement once, in the next
  // datagram).
  uint64_t lossEvents() const { return lossEvents_.load() + ackDropsWaiting_.load(); }
  // Waits until the device has logged in here, so that a connect finds it; false after `limit`.
  bool waitForDevice(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> g(loginMutex_);
    return loginCv_.wait_for(g, limit, [this] { return deviceLoggedIn_; });
  }

 private:
  void serve() {
    std::map<std::string, sockaddr_in> devices;
    while (run_) {
      PktMsg m;
      sockaddr_in from{};
      socklen_t l = sizeof from;
      int n = Udp_PktRecv(m.data, kMaxDatagram, srv_, reinterpret_cast<sockaddr*>(&from), &l, 100);
      if (n <= 0 || !Pkt_IsWellFormed(m.data, size_t(n))) continue;
      PktMsg r;
      const std::string key(reinterpret_cast<char*>(m.data + 4), kDidSize);
      if (m.type() == PKT_Hello) {
        Pkt_HelloAck(r, from);
        Udp_PktSend(r.data, r.length, srv_, &from);
      } else if (m.type() == PKT_DevLgn) {
        devices[key] = from;
        Pkt_ResultAck(r, PKT_DevLgnAck, 0);
        Udp_PktSend(r.data, r.length, srv_, &from);
        {
          std::lock_guard<std::mutex> g(loginMutex_);
          deviceLoggedIn_ = true;
        }
        loginCv_.notify_all();
      } else if (m.type() == PKT_P2PReq && devices.count(key)) {
        const sockaddr_in dev = devices[key];
        Pkt_ResultAck(r, PKT_P2PReqAck, 0);
        Udp_PktSend(r.data, r.length, srv_, &from);
        client_ = from;
        device_ = dev;
        PktMsg toC, toD;
        Pkt_AddrOnly(toC, PKT_PunchTo, loss_ > 0 ? loop(pcPort_) : dev);
        Pkt_AddrOnly(toD, PKT_PunchTo, loss_ > 0 ? loop(pdPort_) : from);
        Udp_PktSend(toC.data, toC.length, srv_, &from);
        Udp_PktSend(toD.data, toD.length, srv_, &dev);
      }
    }
  }
  // Forwards what waits on a side in one batch each way (as a router passes a burst on), dropping
  // each datagram with the loss probability; one datagram per wake-up would make the receiving
  // end pay a wake-up per datagram that no real path asks of it.
  void proxy() {
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(0, 1);
    // Coalesced receives where the kernel offers them, as at either end of the session: the
    // burst a segmented send puts on loopback then reaches the proxy as one buffer, and the
    // proxy passes what survives on as one segmented send again, so the ends pay for a lossy
    // path what they pay for a direct one, less the drops.
    const bool gro = Udp_EnableGro(pc_) && Udp_EnableGro(pd_);
    const size_t bufSize = gro ? kGroBufferSize : kMaxDatagram;
    constexpr int kBatch = 16;
    std::vector<uint8_t> bufs(kBatch * bufSize);
    std::vector<uint8_t> ctrl(kBatch * kGroControlSize + alignof(cmsghdr));
    mmsghdr in[kBatch];
    iovec iov[kBatch];
    std::vector<const uint8_t*> keep;
    std::vector<size_t> lens;
    // Per direction: (channel, sequence) of the acknowledgements of the last acknowledgement
    // datagram, and those whose only datagram so far was dropped (the next one may carry them
    // again: the receiver repeats each acknowledgement once, in the next datagram).
    std::vector<uint32_t> ackLast[2], ackWaiting[2], carried;
    const auto ackKeys = [](const uint8_t* d, size_t l, std::vector<uint32_t>& out) {
      const size_t n = std::min<size_t>(size_t((d[6] << 8) | d[7]), (l - 8) / 2);
      out.clear();
      for (size_t i = 0; i < n; ++i)
        out.push_back((uint32_t(d[5]) << 16) | uint32_t((d[8 + 2 * i] << 8) | d[9 + 2 * i]));
    };
    const auto has = [](const std::vector<uint32_t>& v, uint32_t key) {
      return std::find(v.begin(), v.end(), key) != v.end();
    };
    // One acknowledgement datagram in direction k, forwarded or dropped: a waiting
    // acknowledgement that it does not bring through is lost for good.
    const auto ackSeen = [&](int k, const uint8_t* d, size_t l, bool dropped) {
      ackKeys(d, l, carried);
      for (uint32_t key : ackWaiting[k])
        if (dropped || !has(carried, key)) lossEvents_ += 1;
      ackWaiting[k].clear();
      if (dropped)
        for (uint32_t key : carried)
          if (!has(ackLast[k], key)) ackWaiting[k].push_back(key);
      ackLast[k].swap(carried);
      ackDropsWaiting_ = ackWaiting[0].size() + ackWaiting[1].size();
    };
    while (run_) {
      pollfd p[2] = {{pc_, POLLIN, 0}, {pd_, POLLIN, 0}};
      if (poll(p, 2, 100) <= 0) continue;
      for (int k = 0; k < 2; ++k) {
        if (!(p[k].revents & POLLIN)) continue;
        for (int i = 0; i < kBatch; ++i) {
          iov[i] = {bufs.data() + size_t(i) * bufSize, bufSize};
          in[i] = {};
          in[i].msg_hdr.msg_iov = &iov[i];
          in[i].msg_hdr.msg_iovlen = 1;
          if (gro) {
            in[i].msg_hdr.msg_control = ctrl.data() + size_t(i) * kGroControlSize;
            in[i].msg_hdr.msg_controllen = kGroControlSize;
          }
        }
        const int n = recvmmsg(p[k].fd, in, kBatch, MSG_DONTWAIT, nullptr);
        keep.clear();
        lens.clear();
        for (int i = 0; i < n; ++i) {
          Udp_GroSplit(static_cast<const uint8_t*>(iov[i].iov_base), std::min<size_t>(in[i].msg_len, bufSize),
                       gro ? Udp_GroSegSize(in[i].msg_hdr) : -1, kMaxDatagram,
                       [&](const uint8_t* d, size_t l) {
                         const bool dropped = u(rng) < loss_;
                         if (l >= 8 && d[1] == PKT_DrwAck) ackSeen(k, d, l, dropped);
                         if (dropped) {
                           if (l >= 8 && d[1] == PKT_Drw) lossEvents_ += 1;
                           return;
                         }
                         keep.push_back(d);
                         lens.push_back(l);
                       });
        }
        // From the client side out to the device (from pd), and the other way round.
        const sockaddr_in to = k == 0 ? device_ : client_;
        if (!keep.empty())
          Udp_PktSendMany(keep.data(), lens.data(), keep.size(), k == 0 ? pd_ : pc_,
                          reinterpret_cast<const sockaddr*>(&to), sizeof to);
      }
    }
  }

  double loss_;
  int srv_ = -1, pc_ = -1, pd_ = -1;
  uint16_t pcPort_ = 0, pdPort_ = 0;
  sockaddr_in client_{}, device_{};
  std::atomic<bool> run_{true};
  std::atomic<uint64_t> lossEvents_{0}, ackDropsWaiting_{0};
  std::mutex loginMutex_;
  std::condition_variable loginCv_;
  bool deviceLoggedIn_ = false;
  std::thread server_, proxy_;
  std::atomic<pid_t> serverTid_{0}, proxyTid_{0};
};

struct Result {
  double seconds = 0, cpu = 0, helperCpu = 0, meanCwnd = 0, idleCpuPerSec = 0;
  int64_t wakes = 0;   // voluntary context switches of the threads measured
  int64_t cycles = 0;  // 20 ms send cycles the transfer took
  ZopppSendStats send{};
  uint64_t lossEvents = 0;
};

Result runStack(size_t bytes, double loss) {
  enterOwnNetns();
  Result res;
  const std::string host = "127.0.0.1";
  if (NATP_Init(ZO_MakeInitString(&host, 1).c_str(), 4, 8, 256, 1024, "bench") != 0) return res;
  {
    Rendezvous rv(loss);
    auto listen = std::async(std::launch::async, [] { return P2P_Listen(kDid, 20, 0, 1); });
    rv.waitForDevice(std::chrono::seconds(10));  // the connect finds the device through this server
    const std::string init = ZO_MakeInitString(&host, 1);
    int c = P2P_ConnectByServer(kDid, 0, 0, init.c_str(), 20);
    int d = listen.get();
    if (c >= 0 && d >= 0) {
      // What the connected pair costs with nothing to move (its threads' timed wake-ups): the
      // part of the CPU per MiB that only a higher goodput spreads thinner.
      {
        const double c0 = cpuSeconds(), h0 = rv.helperCpu();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        res.idleCpuPerSec = cpuSeconds() - c0 - (rv.helperCpu() - h0);
      }
      std::vector<uint8_t> data(bytes), got(bytes);
      for (size_t i = 0; i < bytes; ++i) data[i] = uint8_t(i * 7);
      const double cpu0 = cpuSeconds(), helper0 = rv.helperCpu();
      const int64_t wakes0 = processWakes() - rv.helperWakes();
      const uint64_t loss0 = rv.lossEvents();
      const auto t0 = std::chrono::steady_clock::now();
      std::thread reader([&] {
        size_t have = 0;
        while (have < bytes) {
          int len = int(std::min<size_t>(bytes - have, 64 * 1024));
          int r = P2P_Read(d, 0, got.data() + have, &len, 200);
          have += size_t(len);
          if (r != 0 && r != ERROR_NATP_TIME_OUT) break;
        }
      });
      P2P_Write(c, 0, data.data(), int(bytes), 3600 * 1000);
      reader.join();
      res.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      res.helperCpu = rv.helperCpu() - helper0;
      res.cpu = cpuSeconds() - cpu0 - res.helperCpu;
      res.wakes = processWakes() - rv.helperWakes() - wakes0;
      res.lossEvents = rv.lossEvents() - loss0;
      P2P_SendStats(c, &res.send);
      res.meanCwnd = res.send.cycles ? double(res.send.cwndSum) / double(res.send.cycles) : 0;
      res.cycles = int64_t(res.send.cycles);
      if (got != data) res.seconds = 0;
    }
    NATP_ConnectBreak();
    NATP_DeInit();
  }
  return res;
}

Result runTcp(size_t bytes) {
  Result res;
  int ls = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = loop(0);
  bind(ls, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t l = sizeof a;
  getsockname(ls, reinterpret_cast<sockaddr*>(&a), &l);
  listen(ls, 1);
  std::vector<uint8_t> data(bytes, 0x5A);
  const double cpu0 = cpuSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  std::thread reader([&] {
    int s = accept(ls, nullptr, nullptr);
    std::vector<uint8_t> buf(64 * 1024);
    size_t have = 0;
    while (have < bytes) {
      ssize_t n = recv(s, buf.data(), buf.size(), 0);
      if (n <= 0) break;
      have += size_t(n);
    }
    close(s);
  });
  int c = socket(AF_INET, SOCK_STREAM, 0);
  connect(c, reinterpret_cast<sockaddr*>(&a), sizeof a);
  for (size_t off = 0; off < bytes;) {
    // The same 32 KiB pieces a camera session writes.
    ssize_t n = send(c, data.data() + off, std::min<size_t>(bytes - off, 32 * 1024), 0);
    if (n <= 0) break;
    off += size_t(n);
  }
  close(c);
  reader.join();
  close(ls);
  res.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  res.cpu = cpuSeconds() - cpu0;
  return res;
}

// The floor under any stack of this design: the same bytes as 1032-byte datagrams over loopback,
// sent in bursts of the stack's mean window every 20 ms the way the stack sends them (one
// segmented send each where the kernel offers it), received with recvmmsg as they come (in
// coalesced buffers where the kernel offers that, as the stack takes them), and nothing else (no
// acknowledgements, queues or timers).
Result runUdpFloor(size_t bytes, int burst) {
  Result res;
  burst = std::clamp(burst, 1, 64);
  uint16_t port = 0;
  int rx = bindUdp(0, &port);
  const bool gro = Udp_EnableGro(rx);
  const size_t bufSize = gro ? kGroBufferSize : kMaxDatagram;
  int tx = socket(AF_INET, SOCK_DGRAM, 0);
  const sockaddr_in to = loop(port);
  const size_t count = (bytes + kSegmentSize - 1) / kSegmentSize;
  const double cpu0 = cpuSeconds();
  const int64_t wakes0 = processWakes();
  const auto t0 = std::chrono::steady_clock::now();
  std::thread reader([&] {
    constexpr int kBatch = 32;
    std::vector<uint8_t> bufs(kBatch * bufSize);
    std::vector<uint8_t> ctrl(kBatch * kGroControlSize + alignof(cmsghdr));
    mmsghdr msgs[kBatch];
    iovec iov[kBatch];
    size_t got = 0;
    while (got < count) {
      for (int i = 0; i < kBatch; ++i) {
        iov[i] = {bufs.data() + size_t(i) * bufSize, bufSize};
        msgs[i] = {};
        msgs[i].msg_hdr.msg_iov = &iov[i];
        msgs[i].msg_hdr.msg_iovlen = 1;
        if (gro) {
          msgs[i].msg_hdr.msg_control = ctrl.data() + size_t(i) * kGroControlSize;
          msgs[i].msg_hdr.msg_controllen = kGroControlSize;
        }
      }
      int n = Udp_PktRecvMany(rx, msgs, kBatch, 1000);
      if (n < 0) break;
      if (n == 0 && got > 0) break;  // the rest was lost: the floor is measured all the same
      for (int i = 0; i < n; ++i)
        got += Udp_GroSplit(
            static_cast<const uint8_t*>(iov[i].iov_base), std::min<size_t>(msgs[i].msg_len, bufSize),
            gro ? Udp_GroSegSize(msgs[i].msg_hdr) : -1, kMaxDatagram, [](const uint8_t*, size_t) {});
    }
  });
  std::vector<uint8_t> dgram(kMaxDatagram, 0x5A);
  std::vector<const uint8_t*> ptrs(size_t(burst), dgram.data());
  std::vector<size_t> lens(size_t(burst), kMaxDatagram);
  for (size_t sent = 0; sent < count;) {
    const size_t k = std::min<size_t>(size_t(burst), count - sent);
    Udp_PktSendMany(ptrs.data(), lens.data(), k, tx, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    sent += k;
    ++res.cycles;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  reader.join();
  res.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  res.cpu = cpuSeconds() - cpu0;
  res.wakes = processWakes() - wakes0;
  close(rx);
  close(tx);
  return res;
}

void BM_ZopppGoodput(benchmark::State& state) {
  const double loss = double(state.range(0)) / 100.0;
  const size_t bytes = size_t(state.range(1)) << 20;
  for (auto _ : state) {
    Result z = runStack(bytes, loss);
    std::vector<Result> tcp;
    for (int k = 0; k < 5; ++k) tcp.push_back(runTcp(bytes));
    std::sort(tcp.begin(), tcp.end(), [](const Result& a, const Result& b) { return a.cpu < b.cpu; });
    const Result t = tcp[tcp.size() / 2];
    Result f = runUdpFloor(bytes, int(z.meanCwnd + 0.5));
    if (z.seconds <= 0) {
      state.SkipWithError("transfer failed");
      return;
    }
    state.SetIterationTime(z.seconds);
    const double mib = double(bytes) / (1 << 20);
    const double goodput = double(bytes) / z.seconds;
    const double ceiling = z.meanCwnd * 1032.0 / 0.020;
    state.counters["MB_per_s"] = goodput / 1e6;
    state.counters["mean_cwnd"] = z.meanCwnd;
    state.counters["ceiling_ratio"] = ceiling > 0 ? goodput / ceiling : 0;
    state.counters["cpu_s_per_MiB"] = z.cpu / mib;
    state.counters["helper_cpu_s_per_MiB"] = z.helperCpu / mib;
    state.counters["idle_cpu_s_per_s"] = z.idleCpuPerSec;
    state.counters["tcp_cpu_s_per_MiB"] = t.cpu / mib;
    state.counters["cpu_ratio_to_tcp"] = t.cpu > 0 ? z.cpu / t.cpu : 0;
    state.counters["udp_floor_cpu_s_per_MiB"] = f.cpu / mib;
    state.counters["floor_ratio_to_tcp"] = t.cpu > 0 ? f.cpu / t.cpu : 0;
    state.counters["ratio_to_floor"] = f.cpu > 0 ? z.cpu / f.cpu : 0;
    state.counters["segmented"] = Udp_GsoEnabled() ? 1 : 0;
    // Wake-ups: how often a thread of the stack (the writer and reader included) or of the floor
    // went to sleep and was woken, per 20 ms cycle, and the CPU each such wake-up carried. Where
    // the CPU per wake-up of the two is alike, ratio_to_floor is the ratio of their wake-ups per MiB.
    const auto perCycle = [](const Result& r) { return r.cycles ? double(r.wakes) / double(r.cycles) : 0; };
    const auto perWake = [](const Result& r) { return r.wakes ? r.cpu / double(r.wakes) * 1e6 : 0; };
    state.counters["wakes_per_cycle"] = perCycle(z);
    state.counters["floor_wakes_per_cycle"] = perCycle(f);
    state.counters["cpu_us_per_wake"] = perWake(z);
    state.counters["floor_cpu_us_per_wake"] = perWake(f);
    state.counters["wake_ratio_to_floor"] = f.wakes > 0 ? double(z.wakes) / double(f.wakes) : 0;
    // What the window and resend rules left for new data, over the cycles with data queued or in
    // flight: the share of cycles blocked by the amount in flight or cut short by a full
    // in-flight queue, the resends per cycle (the scan resends at most one), and the share of
    // window slots that carried new data.
    const ZopppSendStats& st = z.send;
    const double cycles = st.cycles ? double(st.cycles) : 1;
    const double newSent = st.newSent ? double(st.newSent) : 1;
    state.counters["busy_cycles"] = double(st.cycles);
    state.counters["blocked_cycle_share"] = double(st.blockedCycles) / cycles;
    state.counters["full_queue_cycle_share"] = double(st.fullCycles) / cycles;
    state.counters["idle_cycle_share"] = double(st.idleCycles) / cycles;
    state.counters["scan_resends_per_cycle"] = double(st.scanResends) / cycles;
    state.counters["resends_per_cycle"] = double(st.scanResends + st.blindResends) / cycles;
    state.counters["resends_per_new"] = double(st.scanResends + st.blindResends) / newSent;
    state.counters["new_slot_share"] = st.cwndSum ? double(st.newSent) / double(st.cwndSum) : 0;
    // The cap the resend rule puts on ceiling_ratio. Every datagram or acknowledgement the path
    // drops costs that segment one more send, and the scan sends at most one a cycle (the blind
    // resends of a full queue aside), so the transfer needs at least (drops - blind resends)
    // cycles of at least 20 ms each, whatever the window.
    const double needed = std::max(1.0, double(z.lossEvents) - double(st.blindResends));
    state.counters["path_drops_per_new"] = double(z.lossEvents) / newSent;
    state.counters["resend_cap_ratio"] =
        z.meanCwnd > 0 && z.lossEvents > 0
            ? std::min(1.0, double(st.newSent) * kSegmentSize / (needed * z.meanCwnd * 1032.0))
            : 1.0;
  }
}

// Arguments: loss in percent, MiB moved.
BENCHMARK(BM_ZopppGoodput)
    ->Args({0, 8})
    ->Args({0, 1})
    ->Args({5, 4})
    ->Args({5, 16})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
