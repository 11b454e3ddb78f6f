// When a connecting client sends its requests: the plain schedule (P2PReq once a second, ListReq
// every second cycle) and the wake-up schedule, which holds P2PReq back for its first 400 steps
// unless a wake-up server reported the device online or woke it. Each query outcome is checked by
// the step at which the first P2PReq went out, read from the stack's own log lines (steps, not
// wall time, so a loaded machine does not change the answer). No P2P server answers here.
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/platform/thread_wakeups.h"
#include "tests/transport/zoppp/api_test_util.h"
#include "transport/zoppp/ZOPPP_API.h"
#include "transport/zoppp/ZO_CommonUtils.h"

namespace {

using namespace zo::p2p;

const char* kDid = "ABCD-001234-EFGH";

// The hbCounter values of the P2PReq and ListReq lines of a captured log, in order.
std::vector<int> stepsOf(const std::string& log, const char* what) {
  std::vector<int> steps;
  const std::regex line(std::string("S_Pkt_") + what + " hbCounter=([0-9]+)");
  for (auto it = std::sregex_iterator(log.begin(), log.end(), line); it != std::sregex_iterator(); ++it)
    steps.push_back(std::stoi((*it)[1]));
  return steps;
}

using zo::test::ownThreads;
using zo::test::ownWakeups;
using zo::test::wakeupsOf;

// A wake-up server on loopback: answers each query with `reply` (nothing when empty), `delayMs`
// after it came, and keeps the connection until the client closes it. Counts the queries it took.
class WakeServer {
 public:
  explicit WakeServer(std::vector<uint8_t> reply, int delayMs = 0)
      : reply_(std::move(reply)), delayMs_(delayMs) {
    ls_ = zo::test::listenLoopback(&addr_);
    thread_ = std::thread([this] { serve(); });
  }
  ~WakeServer() {
    shutdown(ls_, SHUT_RDWR);
    thread_.join();
    close(ls_);
  }
  sockaddr_in addr() const { return addr_; }
  int queries() const { return queries_; }

 private:
  void serve() {
    for (;;) {
      const int s = accept(ls_, nullptr, nullptr);
      if (s < 0) return;
      uint8_t req[72];
      size_t got = 0;
      ssize_t n = 1;
      while (got < sizeof req && (n = recv(s, req + got, sizeof req - got, 0)) > 0) got += size_t(n);
      if (got == sizeof req) ++queries_;
      std::this_thread::sleep_for(std::chrono::milliseconds(delayMs_));  // a slow server
      if (!reply_.empty()) send(s, reply_.data(), reply_.size(), MSG_NOSIGNAL);
      char sink[72];
      while (recv(s, sink, sizeof sink, 0) > 0) {  // a wake request, then the client's close
      }
      close(s);
    }
  }
  std::vector<uint8_t> reply_;
  int delayMs_ = 0;
  int ls_ = -1;
  sockaddr_in addr_{};
  std::thread thread_;
  std::atomic<int> queries_{0};
};

std::vector<uint8_t> statusReply(uint32_t status) {
  std::vector<uint8_t> r(12, 0);
  for (int i = 0; i < 4; ++i) r[size_t(8 + i)] = uint8_t(status >> (8 * i));
  return r;
}

class Schedule : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!zo::test::privateNetns()) GTEST_SKIP() << "needs a network namespace of its own (fixed UDP ports)";
    const std::string host = "127.0.0.1";
    init_ = ZO_MakeInitString(&host, 1);
    ASSERT_EQ(NATP_Init(init_.c_str(), 8, 8, 64, 1024, "t"), 0);
    P2P_SetLogging(1);
  }
  void TearDown() override {
    P2P_SetLogging(0);
    NATP_DeInit();
  }
  std::string init_;
};

// Nothing answers: P2PReq at the first step and then at most once every 100 steps (a cycle works
// once the socket was silent a second), ListReq in every second of those cycles from the second on.
TEST_F(Schedule, PlainClientRepeatsItsRequestsEverySecond) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(P2P_ConnectByServer(kDid, 0, 0, init_.c_str(), 5), ERROR_NATP_TIME_OUT);
  const std::string log = testing::internal::GetCapturedStdout();
  const std::vector<int> req = stepsOf(log, "P2PReq");
  ASSERT_GE(req.size(), 3u) << log;
  EXPECT_EQ(req.front(), 0);
  for (size_t i = 1; i < req.size(); ++i) {
    EXPECT_EQ(req[i] % 100, 0) << req[i];
    EXPECT_GT(req[i], req[i - 1]);
  }
  const std::vector<int> list = stepsOf(log, "ListReq");
  std::vector<int> everySecond;
  for (size_t i = 1; i < req.size(); i += 2) everySecond.push_back(req[i]);
  EXPECT_EQ(list, everySecond);
}

// The connect call sleeps between its cycles: it wakes a few times a cycle (the cycle's work, what
// the session reports), not at each of the cycle's 100 steps, and still sends once a cycle. Judged
// per cycle the log shows, so a slow machine's fewer cycles do not change the answer.
TEST_F(Schedule, ConnectCallSleepsBetweenItsCycles) {
  testing::internal::CaptureStdout();
  const long before = ownWakeups();
  EXPECT_EQ(P2P_ConnectByServer(kDid, 0, 0, init_.c_str(), 3), ERROR_NATP_TIME_OUT);
  const long woke = ownWakeups() - before;
  const std::string log = testing::internal::GetCapturedStdout();
  const std::vector<int> req = stepsOf(log, "P2PReq");
  ASSERT_GE(req.size(), 2u) << log;
  const long cycles = req.back() / 100 + 1;
  EXPECT_LE(woke, 10 * cycles) << woke << " wake-ups in " << cycles << " cycles";
}

// The stack's two threads of its own, the broadcast listener and the response thread: while a
// connect call runs (no peer answers), the response thread wakes for its heartbeats, the
// broadcast thread only for a datagram or the stack's end, with or without its socket open.
TEST_F(Schedule, BroadcastThreadSleepsUntilADatagramComes) {
  NATP_DeInit();
  const std::vector<std::string> before = ownThreads();
  ASSERT_EQ(NATP_Init(init_.c_str(), 8, 8, 64, 1024, "t"), 0);
  std::vector<std::string> stack;
  for (const std::string& t : ownThreads())
    if (!std::binary_search(before.begin(), before.end(), t)) stack.push_back(t);
  ASSERT_EQ(stack.size(), 2u);
  for (bool socketOpen : {false, true}) {
    if (socketOpen) {
      EXPECT_EQ(P2P_Listen(kDid, 0, 0, 0), ERROR_NATP_TIME_OUT);  // opens the socket
    }
    const long start[2] = {wakeupsOf(stack[0]), wakeupsOf(stack[1])};
    EXPECT_EQ(P2P_ConnectByServer(kDid, 0, 0, init_.c_str(), 2), ERROR_NATP_TIME_OUT);
    const long woke[2] = {wakeupsOf(stack[0]) - start[0], wakeupsOf(stack[1]) - start[1]};
    // The quieter of the two is the broadcast thread: a count left on its wake-up fd by the last
    // stack's end, the socket opening and a switch forced on it under a sanitizer's load cost one
    // look each (3 seen under ASan); one that polled at its socket's 100 ms would wake 20 times.
    EXPECT_LE(std::min(woke[0], woke[1]), 4)
        << (socketOpen ? "socket open: " : "no socket: ") << woke[0] << " and " << woke[1] << " wake-ups";
  }
}

// Each outcome of the wake-up queries and the step of the first P2PReq: an online or woken device
// is asked for at once (the next cycle after the answer: before step 400 where the exchange takes
// its usual time); off-line, a short reply or an unreachable server leave the client searching the
// LAN alone for its first 400 steps.
TEST_F(Schedule, WakeupOutcomesDecideWhenTheFirstRequestGoesOut) {
  struct Case {
    const char* name;
    std::vector<uint8_t> reply;
    bool listening, woken;
    int delayMs = 0;
  } cases[] = {
      {"online", statusReply(0), true, true},
      {"asleep, then woken", statusReply(1), true, true},
      {"asleep, answered 1.2 s late", statusReply(1), true, true, 1200},
      {"off-line", statusReply(7), true, false},
      {"short reply", std::vector<uint8_t>(8, 0), true, false},
      {"unreachable", {}, false, false},
  };
  for (const Case& c : cases) {
    std::unique_ptr<WakeServer> server;
    sockaddr_in addr{};
    if (c.listening) {
      server = std::make_unique<WakeServer>(c.reply, c.delayMs);
      addr = server->addr();
    } else {
      WakeServer closed({});  // a port nobody listens on once it is gone
      addr = closed.addr();
    }
    testing::internal::CaptureStdout();
    // Long enough for 400 steps even where a step takes twice its 10 ms; a woken device's request
    // comes within two cycles (2 s) of its flag, set at most 3.2 s in here.
    const unsigned seconds = c.woken ? 7 : 9;
    EXPECT_EQ(P2P_ConnectLP(kDid, 1, 0, init_.c_str(), seconds, 1, &addr), ERROR_NATP_TIME_OUT) << c.name;
    NATP_DeInit();  // ends the queries, so their log lines are in
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_EQ(NATP_Init(init_.c_str(), 8, 8, 64, 1024, "t"), 0);
    const std::vector<int> req = stepsOf(log, "P2PReq");
    ASSERT_FALSE(req.empty()) << c.name;
    if (c.woken) {
      // The query's log line says when it set the flag, from its start about the connect's. The
      // request goes out at a cycle (100 steps of 10 ms) where the flag is set and the session's
      // receive-idle flag is up; that one rises once a second on a clock of its own, so the request
      // comes at the first or the second cycle after the flag: at step 200 for an online device,
      // where an unwoken client's first one waits for step 400. An asleep device is woken 2 s
      // after its wake-up request.
      std::smatch used;
      ASSERT_TRUE(std::regex_search(log, used, std::regex("use time ([0-9]+) ms"))) << c.name;
      const int flagMs = std::stoi(used[1]);
      EXPECT_LE(req.front(), 100 * (flagMs / 1000 + 2)) << c.name << ", flag after " << flagMs << " ms";
      if (c.reply == statusReply(1)) {
        EXPECT_GE(flagMs, 2000) << c.name;
      }
    } else {
      EXPECT_EQ(req.front(), 400) << c.name;
    }
    if (server) {
      EXPECT_EQ(server->queries(), 1) << c.name;
    }
  }
}

// Five wake-up servers: only the first three are asked.
TEST_F(Schedule, AtMostThreeWakeupServersAreAsked) {
  std::vector<std::unique_ptr<WakeServer>> servers;
  std::vector<sockaddr_in> addrs;
  for (int i = 0; i < 5; ++i) {
    servers.push_back(std::make_unique<WakeServer>(statusReply(7)));
    addrs.push_back(servers.back()->addr());
  }
  EXPECT_EQ(P2P_ConnectLP(kDid, 1, 0, init_.c_str(), 1, 5, addrs.data()), ERROR_NATP_TIME_OUT);
  NATP_DeInit();  // every query has ended
  for (int i = 0; i < 5; ++i) EXPECT_EQ(servers[size_t(i)]->queries(), i < 3 ? 1 : 0) << i;
  ASSERT_EQ(NATP_Init(init_.c_str(), 8, 8, 64, 1024, "t"), 0);
}

}  // namespace
