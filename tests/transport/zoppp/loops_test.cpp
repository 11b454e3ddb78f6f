// The stack's own waiting loops: network detection and the LAN search go on waiting through
// failed reads (and a lasting failure costs no CPU), and P2P_DeInit ends the wake-up queries that
// are still waiting.
#include <gtest/gtest.h>
#include <poll.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "tests/transport/zoppp/api_test_util.h"
#include "transport/zoppp/ZOPPP_API.h"
#include "transport/zoppp/ZO_CommonUtils.h"
#include "transport/zoppp/ZO_Socket.h"

namespace {

using namespace zo::p2p;

// Reads of the stack made on the test's own thread fail as armed here; other threads read as usual.
thread_local int t_failures = 0;
thread_local int t_errno = 0;
thread_local long t_reads = 0;

ssize_t armedRecvFrom(int fd, void* buf, size_t size, int flags, sockaddr* from, socklen_t* fromLen) {
  ++t_reads;
  if (t_failures > 0) {
    if (t_failures != INT_MAX) --t_failures;
    errno = t_errno;
    return -1;
  }
  return recvfrom(fd, buf, size, flags, from, fromLen);
}

void armReads(int failures, int error) {
  t_failures = failures;
  t_errno = error;
  t_reads = 0;
}

class Loops : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!zo::test::privateNetns()) GTEST_SKIP() << "needs a network namespace of its own (fixed UDP ports)";
    Udp_SetRecvFromForTest(armedRecvFrom);
  }
  void TearDown() override {
    Udp_SetRecvFromForTest(nullptr);
    armReads(0, 0);
    NATP_DeInit();
    for (pid_t p : pids) zo::test::stop(p);
  }
  std::vector<pid_t> pids;
};

std::string loopbackInit() {
  const std::string host = "127.0.0.1";
  return ZO_MakeInitString(&host, 1);
}

// A failed read is no answer: detection goes on waiting and takes the server's answer, whether the
// reads fail passingly (interrupted, refused) or for a while with another error.
TEST_F(Loops, NetworkDetectionWaitsThroughFailedReads) {
  ASSERT_EQ(std::system("ip link add zd0 type veth peer name zd1 && ip addr add 10.9.9.9/24 dev zd0 && "
                        "ip link set zd1 up && ip link set zd0 up"),
            0);
  const pid_t server = zo::test::spawn({std::getenv("ZO_SIM_BIN"), "server", "--bind", "127.0.0.1",
                                        "--report", "1.2.3.4:5000", "--seconds", "60"});
  ASSERT_GT(server, 0);
  pids.push_back(server);
  ASSERT_TRUE(zo::test::serverReady("127.0.0.1"));
  struct Case {
    const char* name;
    int error, failures;
  } cases[] = {
      {"interrupted", EINTR, 5}, {"refused", ECONNREFUSED, 5}, {"no buffers for a while", ENOBUFS, 6}};
  for (const Case& c : cases) {
    ASSERT_EQ(NATP_Init(loopbackInit().c_str(), 0, 0, 0, 0, nullptr), 0);
    armReads(c.failures, c.error);
    NetInfo info{};
    EXPECT_EQ(NATP_NetworkDetect(&info), 0) << c.name;
    EXPECT_EQ(info.ServerHelloAck, 1) << c.name;
    EXPECT_STREQ(info.MyWanIP, "1.2.3.4") << c.name;
    EXPECT_EQ(t_failures, 0) << c.name << ": not every armed failure was met";
    armReads(0, 0);
    NATP_DeInit();
  }
  std::system("ip link del zd0 2>/dev/null");
}

// A read that keeps failing does not make the LAN search spin: it looks again a while later.
TEST_F(Loops, LanSearchDoesNotSpinOnALastingReadError) {
  ASSERT_EQ(NATP_Init(loopbackInit().c_str(), 0, 0, 0, 0, nullptr), 0);
  LanSearchNode nodes[ZOPPP_LAN_SEARCH_MAX_NODES];
  armReads(INT_MAX, ENOBUFS);
  EXPECT_EQ(NATP_NodesLanSearch(500, nodes), 0);
  // About one read a wait and one per 100 ms pause; a spinning search makes many thousands.
  EXPECT_LT(t_reads, 60);
  LanSearchExtNode ext[4];
  armReads(INT_MAX, ENOBUFS);
  EXPECT_EQ(NATP_NodesLanSearchExt(ext, 4, 500), 0);
  EXPECT_LT(t_reads, 60);
}

// A wake-up server that takes the query and never answers: the query thread waits for its reply,
// and P2P_DeInit ends that wait and the thread (the server sees the connection closed by then).
TEST_F(Loops, DeInitEndsTheWakeupQueries) {
  sockaddr_in wa{};
  const int ls = zo::test::listenLoopback(&wa);
  ASSERT_GE(ls, 0);
  const std::string init = loopbackInit();
  ASSERT_EQ(NATP_Init(init.c_str(), 4, 8, 64, 1024, "t"), 0);
  auto connect = std::async(
      std::launch::async, [&] { return P2P_ConnectLP("ABCD-001234-EFGH", 1, 0, init.c_str(), 20, 1, &wa); });
  const int s = accept(ls, nullptr, nullptr);
  ASSERT_GE(s, 0);
  std::vector<uint8_t> query(72);
  size_t got = 0;
  while (got < query.size()) {
    const ssize_t n = recv(s, query.data() + got, query.size() - got, 0);
    ASSERT_GT(n, 0);
    got += size_t(n);
  }
  EXPECT_EQ(query[1], 0x0A);
  // The connect ends first (as the client would end it); its query is still waiting.
  EXPECT_EQ(NATP_ConnectBreak(), 0);
  EXPECT_LT(connect.get(), 0);
  EXPECT_EQ(NATP_DeInit(), 0);
  // The query thread closed its connection before P2P_DeInit returned (its own reply wait is 5 s).
  pollfd p{s, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1) << "the query is still waiting after P2P_DeInit";
  char byte;
  EXPECT_EQ(recv(s, &byte, 1, MSG_DONTWAIT), 0);
  close(s);
  close(ls);
}

}  // namespace
