// The impairment shim of the transfer tests drops datagrams sent one at a time (sendto) and in
// batches (sendmsg, sendmmsg) alike; the stack sends its data in batches, so a shim that only saw
// sendto would leave the impaired transfer unimpaired, and one that passed segmented sends (UDP
// GSO) whole would leave its runs of datagrams unimpaired. Loaded here with dlopen, its functions
// called directly, so no preloading is needed.
#include <arpa/inet.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netinet/udp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "zo_test_paths.h"

namespace {

using SendtoFn = ssize_t (*)(int, const void*, size_t, int, const sockaddr*, socklen_t);
using SendmmsgFn = int (*)(int, mmsghdr*, unsigned, int);

// The datagrams `rx` takes before an end mark that `tx` sends past the shim after them (the
// loopback keeps their order), each one's length in `lengths`; -1 when the mark never comes.
int receivedBeforeTheEnd(int rx, int tx, const sockaddr_in& to, std::vector<ssize_t>* lengths = nullptr) {
  static const char kEnd[] = "end";
  ::sendto(tx, kEnd, sizeof kEnd, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  timeval limit{30, 0};
  setsockopt(rx, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  int n = 0;
  for (;;) {
    char b[2048];
    const ssize_t r = recv(rx, b, sizeof b, 0);
    if (r < 0) return -1;
    if (r == ssize_t(sizeof kEnd) && std::memcmp(b, kEnd, sizeof kEnd) == 0) return n;
    if (lengths) lengths->push_back(r);
    ++n;
  }
}

TEST(ImpairShim, DropsDatagramsOfEverySendCall) {
  const std::string so = std::string(ZO_BINARY_DIR) + "/tools/libzo-impair.so";
  if (access(so.c_str(), R_OK) != 0) GTEST_SKIP() << so << " is not built";
  setenv("ZO_IMPAIR", "drop=0.5,seed=3", 1);
  void* h = dlopen(so.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(h, nullptr) << dlerror();
  auto shimSendto = reinterpret_cast<SendtoFn>(dlsym(h, "sendto"));
  auto shimSendmmsg = reinterpret_cast<SendmmsgFn>(dlsym(h, "sendmmsg"));
  ASSERT_TRUE(shimSendto && shimSendmmsg);

  int rx = socket(AF_INET, SOCK_DGRAM, 0), tx = socket(AF_INET, SOCK_DGRAM, 0);
  int big = 1 << 20;
  setsockopt(rx, SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(rx, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  socklen_t l = sizeof to;
  getsockname(rx, reinterpret_cast<sockaddr*>(&to), &l);

  constexpr int kN = 400;
  const char payload[16] = "datagram";
  for (int i = 0; i < kN; ++i)
    shimSendto(tx, payload, sizeof payload, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  const int viaSendto = receivedBeforeTheEnd(rx, tx, to);

  std::vector<mmsghdr> msgs(40);
  iovec iov{const_cast<char*>(payload), sizeof payload};
  for (auto& m : msgs) {
    m = {};
    m.msg_hdr.msg_name = &to;
    m.msg_hdr.msg_namelen = sizeof to;
    m.msg_hdr.msg_iov = &iov;
    m.msg_hdr.msg_iovlen = 1;
  }
  for (int i = 0; i < kN / 40; ++i) EXPECT_EQ(shimSendmmsg(tx, msgs.data(), 40, 0), 40);  // all "sent"
  const int viaSendmmsg = receivedBeforeTheEnd(rx, tx, to);

  // A segmented send (UDP GSO) of kN datagrams in messages of 40: each datagram is dropped or
  // kept on its own, and what arrives are whole datagrams of the segment length.
  std::vector<char> run(40 * sizeof payload);
  for (size_t i = 0; i < run.size(); ++i) run[i] = char(i);
  iovec runIov{run.data(), run.size()};
  alignas(cmsghdr) uint8_t ctrl[CMSG_SPACE(sizeof(uint16_t))] = {};
  mmsghdr seg{};
  seg.msg_hdr.msg_name = &to;
  seg.msg_hdr.msg_namelen = sizeof to;
  seg.msg_hdr.msg_iov = &runIov;
  seg.msg_hdr.msg_iovlen = 1;
  seg.msg_hdr.msg_control = ctrl;
  seg.msg_hdr.msg_controllen = sizeof ctrl;
  cmsghdr* c = CMSG_FIRSTHDR(&seg.msg_hdr);
  c->cmsg_level = SOL_UDP;
  c->cmsg_type = UDP_SEGMENT;
  c->cmsg_len = CMSG_LEN(sizeof(uint16_t));
  const uint16_t segLen = sizeof payload;
  std::memcpy(CMSG_DATA(c), &segLen, sizeof segLen);
  for (int i = 0; i < kN / 40; ++i) {
    EXPECT_EQ(shimSendmmsg(tx, &seg, 1, 0), 1);
    EXPECT_EQ(seg.msg_len, run.size());
  }
  std::vector<ssize_t> lengths;
  const int viaSegmented = receivedBeforeTheEnd(rx, tx, to, &lengths);
  for (ssize_t r : lengths) EXPECT_EQ(r, ssize_t(sizeof payload));
  // Segmenting a whole socket would pass the shim by: it is refused while impairing.
  auto shimSetsockopt =
      reinterpret_cast<int (*)(int, int, int, const void*, socklen_t)>(dlsym(h, "setsockopt"));
  ASSERT_NE(shimSetsockopt, nullptr);
  const int v = 1000;
  EXPECT_EQ(shimSetsockopt(tx, SOL_UDP, UDP_SEGMENT, &v, sizeof v), -1);
  EXPECT_EQ(errno, ENOPROTOOPT);
  EXPECT_EQ(shimSetsockopt(tx, SOL_SOCKET, SO_SNDBUF, &big, sizeof big), 0);
  // Half of each is lost, give or take what a seeded sequence does.
  EXPECT_GT(viaSendto, kN * 3 / 10);
  EXPECT_LT(viaSendto, kN * 7 / 10);
  EXPECT_GT(viaSendmmsg, kN * 3 / 10);
  EXPECT_LT(viaSendmmsg, kN * 7 / 10);
  EXPECT_GT(viaSegmented, kN * 3 / 10);
  EXPECT_LT(viaSegmented, kN * 7 / 10);
  close(rx);
  close(tx);
  unsetenv("ZO_IMPAIR");
}

}  // namespace
