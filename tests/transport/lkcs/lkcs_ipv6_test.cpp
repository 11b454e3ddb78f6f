// LKCS on an IPv6-only network. The test takes a network namespace of its own (it must run as
// root) holding only IPv6 addresses and an IPv6 default route: the server named 192.0.2.1 answers
// at its NAT64 form 64:ff9b::c000:201, as a network's NAT64 translator would. The library, told
// nothing, finds that it has no IPv4 route and reaches the server over IPv6.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "tests/transport/lkcs/lkcs_test_util.h"
#include "transport/lkcs/LKCS_API.h"
#include "transport/lkcs/lkcs_codec.h"
#include "transport/lkcs/lkcs_net.h"
#include "transport/lkcs/lkcs_wire.h"

namespace {

constexpr const char* kKey = "k3y";

// Answers Hello with HelloAck (carrying 1.2.3.4 and the sender's port) until stopped.
class Ipv6Server {
 public:
  bool start() {
    s_ = socket(AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(LKCS_SERVER_PORT);
    inet_pton(AF_INET6, "64:ff9b::c000:201", &a.sin6_addr);
    if (s_ < 0 || bind(s_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return false;
    thread_ = std::thread([this] { serve(); });
    return true;
  }
  ~Ipv6Server() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (s_ >= 0) close(s_);
  }
  std::atomic<int> hellos{0};

 private:
  void serve() {
    while (!stop_) {
      pollfd p{s_, POLLIN, 0};
      if (poll(&p, 1, 20) != 1) continue;
      uint8_t in[lkcs::kMaxDatagram], plain[lkcs::kMaxDatagram], payload[lkcs::kMaxDatagram];
      sockaddr_in6 from{};
      socklen_t len = sizeof from;
      ssize_t n = recvfrom(s_, in, sizeof in, 0, reinterpret_cast<sockaddr*>(&from), &len);
      if (n <= 0) continue;
      lkcs::datagramUnscramble(kKey, in, plain, size_t(n));
      uint8_t type = 0;
      uint16_t plen = 0;
      if (lkcs::parse(plain, size_t(n), &type, &plen, payload, sizeof payload) != lkcs::kParsed ||
          type != lkcs::PKT_Hello)
        continue;
      ++hellos;
      sockaddr_in wan{};
      wan.sin_family = AF_INET;
      wan.sin_port = from.sin6_port;
      inet_pton(AF_INET, "1.2.3.4", &wan.sin_addr);
      lkcs::Dgram ack;
      lkcs::buildAddr(ack, lkcs::PKT_HelloAck, wan);
      uint8_t out[lkcs::kMaxDatagram];
      lkcs::datagramScramble(kKey, ack.b, out, ack.n);
      sendto(s_, out, ack.n, 0, reinterpret_cast<sockaddr*>(&from), len);
    }
  }
  int s_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Runs first (the next test moves the process into its own namespace). With an IPv4 route to the server the
// library stays on IPv4, even where IPv6 is routed too.
TEST(LkcsIpv6Only, StaysOnIpv4WhereTheServerIsRoutedOverIpv4) {
  LKCS_SetProbeTargets(nullptr, nullptr);
  std::string init = lkcs_test::serverString("127.0.0.1,", kKey);
  ASSERT_EQ(LKCS_Init(init.c_str()), 0);
  EXPECT_FALSE(lkcs::g_ipv6Mode.load());
  LKCS_DeInit();
}

TEST(LkcsIpv6Only, FindsTheNetworkAndReachesTheServerAtItsNat64Form) {
  // A namespace of the test's own: the addresses below are never added to the host's.
  if (geteuid() != 0 || unshare(CLONE_NEWNET) != 0) GTEST_SKIP() << "needs root for a network namespace";
  ASSERT_EQ(std::system("ip link set lo up && ip addr del 127.0.0.1/8 dev lo && "
                        "ip -6 addr add 64:ff9b::c000:201/128 dev lo nodad && "
                        "ip -6 addr add fd00::2/64 dev lo nodad && ip -6 route add default dev lo"),
            0);
  Ipv6Server server;
  ASSERT_TRUE(server.start());
  LKCS_SetProbeTargets(nullptr, nullptr);  // nothing tells the library to use IPv6
  std::string init = lkcs_test::serverString("192.0.2.1,", kKey);
  testing::internal::CaptureStdout();
  ASSERT_EQ(LKCS_Init(init.c_str()), 0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("IPv6-only network"), std::string::npos);
  EXPECT_TRUE(lkcs::g_ipv6Mode.load());
  LKCS_NetInfo info{};
  ASSERT_EQ(LKCS_NetworkDetect(&info, 0), 0);
  EXPECT_EQ(info.ServerHelloAck, 1);
  EXPECT_EQ(info.InternetReachable, 1);
  EXPECT_STREQ(info.MyWanIP, "1.2.3.4");
  EXPECT_GE(server.hellos.load(), 1);
  LKCS_DeInit();
}

}  // namespace
