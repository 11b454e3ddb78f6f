// The stack API in-process against the simulated server and a p2pcat device: argument checks and
// result codes, a connect broken from another thread (-11) and a peer that falls silent (-13).
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/transport/zoppp/api_test_util.h"
#include "tests/wait_until.h"
#include "transport/zoppp/ZOPPP_API.h"
#include "transport/zoppp/ZO_CommonUtils.h"
#include "zo_test_paths.h"

namespace {

using zo::test::privateNetns;
using zo::test::serverReady;
using zo::test::spawn;
using zo::test::stop;

const char* kDid = "ABCD-001234-EFGH";

// True when a socket holds UDP 32108, the port a waiting device answers LAN searches on (read
// from /proc/net/udp: a probe that binds the port could take it from the device in the moment it
// binds).
bool lanPortTaken() {
  std::ifstream udp("/proc/net/udp");
  std::string line, slot, local;
  while (std::getline(udp, line)) {
    std::istringstream(line) >> slot >> local;  // "0100007F:7D6C": address and port in hex
    if (local.size() > 5 && local.compare(local.size() - 5, 5, ":7D6C") == 0) return true;
  }
  return false;
}

// Waits until a waiting device holds UDP 32108.
bool waitForLanPort() { return zo::test::waitUntil(lanPortTaken, std::chrono::seconds(30)); }

// Waits until the simulated server has taken a login of the device (the server notes each login
// in its --logins file); a device process may take seconds to start on a loaded machine.
bool deviceLoggedIn(const std::string& logins, const char* did) {
  const auto t0 = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - t0 < std::chrono::seconds(30)) {
    if (FILE* f = std::fopen(logins.c_str(), "r")) {
      char line[64];
      bool seen = false;
      while (!seen && std::fgets(line, sizeof line, f)) seen = std::strncmp(line, did, std::strlen(did)) == 0;
      std::fclose(f);
      if (seen) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

std::string initString() {
  const std::string host = "127.0.0.1";
  return zo::p2p::ZO_MakeInitString(&host, 1);
}

class Api : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!privateNetns()) GTEST_SKIP() << "needs a network namespace of its own (fixed UDP ports)";
  }
  void TearDown() override {
    NATP_DeInit();
    for (pid_t p : pids) stop(p);
  }
  // Starts the simulated server; unless it is to stay silent, returns once it answers.
  void startServer(std::vector<std::string> extra = {}) {
    const char* home = std::getenv("ZO_HOME");
    ASSERT_TRUE(home && *home) << "ZO_HOME is not set";
    std::error_code ec;
    std::filesystem::create_directories(home, ec);
    logins = std::string(home) + "/logins";
    std::remove(logins.c_str());
    std::vector<std::string> a{std::getenv("ZO_SIM_BIN"), "server", "--seconds", "60", "--logins", logins};
    a.insert(a.end(), extra.begin(), extra.end());
    const pid_t p = spawn(a);
    ASSERT_GT(p, 0) << "cannot start " << a[0];
    pids.push_back(p);
    if (std::find(extra.begin(), extra.end(), "--silent") == extra.end()) {
      ASSERT_TRUE(serverReady("127.0.0.1")) << "the simulated server does not answer";
    }
  }
  // Starts a listening p2pcat device and returns once the server (startServer) has its login.
  void startDevice(pid_t* out) {
    const std::string bin = std::string(ZO_BINARY_DIR) + "/tools/p2pcat/p2pcat";
    ASSERT_EQ(access(bin.c_str(), X_OK), 0) << bin << " is not built";
    const pid_t p = spawn({bin, "listen", kDid, "--init", initString(), "--seconds", "60"});
    ASSERT_GT(p, 0) << "cannot start " << bin;
    pids.push_back(p);
    ASSERT_TRUE(deviceLoggedIn(logins, kDid)) << "the device never logged in to the server";
    if (out) *out = p;
  }
  std::string logins;
  std::vector<pid_t> pids;
};

TEST_F(Api, ArgumentsAndLifecycle) {
  EXPECT_EQ(NATP_SuperNode(0), ERROR_NATP_NOT_INITIALIZED);
  EXPECT_EQ(NATP_Init("zz-1", 0, 0, 0, 0, nullptr), ERROR_NATP_NO_SERVER);  // does not decode
  EXPECT_EQ(NATP_Connect(kDid, 1, 0), ERROR_NATP_NOT_INITIALIZED);
  const std::string init = initString();
  ASSERT_EQ(NATP_Init(init.c_str(), 0, 0, 0, 0, nullptr), 0);
  EXPECT_EQ(NATP_Init(init.c_str(), 0, 0, 0, 0, nullptr), ERROR_NATP_ALREADY_INITIALIZED);
  EXPECT_EQ(NATP_GetVersion(), 0x120B0E01);
  EXPECT_EQ(NATP_SuperNode(0), 0);
  EXPECT_EQ(NATP_SuperNode(1), 0);
  EXPECT_EQ(NATP_Connect("ABCDEFGHIJKLMNOPQRSTUVWXY", 1, 0), ERROR_NATP_INVALID_ID);  // 25 characters
  SessionInfo info{};
  EXPECT_EQ(NATP_Check(0, &info), ERROR_NATP_INVALID_SESSION);
  EXPECT_EQ(NATP_Check(999, &info), ERROR_NATP_INVALID_SESSION);
  EXPECT_EQ(NATP_Check(6, &info), ERROR_NATP_INVALID_SESSION);  // 6 sessions by default
  char buf[8];
  int len = 8;
  EXPECT_EQ(NATP_Read(0, 0, buf, &len, 0), ERROR_NATP_INVALID_SESSION);
  EXPECT_EQ(len, 0);
  EXPECT_EQ(NATP_Write(-1, 0, buf, 1), ERROR_NATP_INVALID_SESSION);
  LanSearchNode nodes[ZOPPP_LAN_SEARCH_MAX_NODES];
  EXPECT_EQ(NATP_NodesLanSearch(2500, nodes), ERROR_NATP_INVALID_PARAMETER);
  EXPECT_EQ(NATP_NodesLanSearch(300, nodes), 0);  // nobody answers
  EXPECT_EQ(NATP_DeInit(), 0);
  EXPECT_EQ(NATP_DeInit(), ERROR_NATP_NOT_INITIALIZED);
}

// The super-device role is taken only with an identity recorded by a listen and a NAT type of at
// most 1; switching it on alone opens nothing. Its session relays in the e2e "sdev" case.
TEST_F(Api, SuperDeviceNeedsIdentityAndConeNat) {
  EXPECT_EQ(P2P_SuperDevStart(), ERROR_NATP_NOT_INITIALIZED);
  const std::string init = initString();
  ASSERT_EQ(NATP_Init(init.c_str(), 4, 8, 64, 1024, "t"), 0);
  int handle = 7, on = 7;
  char did[21] = {};
  EXPECT_EQ(NATP_SuperNode(1), 0);
  P2P_SuperDevGet(did, &on, &handle);
  EXPECT_EQ(handle, -1);
  EXPECT_EQ(on, 1);
  EXPECT_EQ(P2P_SuperDevStart(), 0);  // no identity
  P2P_SuperDevGet(nullptr, nullptr, &handle);
  EXPECT_EQ(handle, -1);
  // A listen (nobody answers it) records the identity; without detection the NAT type is unknown.
  EXPECT_EQ(P2P_Listen(kDid, 0, 0, 0), ERROR_NATP_TIME_OUT);
  P2P_SuperDevGet(did, nullptr, nullptr);
  EXPECT_STREQ(did, kDid);
  EXPECT_EQ(P2P_SuperDevStart(), 0);
  P2P_SuperDevGet(nullptr, nullptr, &handle);
  EXPECT_EQ(handle, -1);
  EXPECT_EQ(NATP_SuperNode(0), 0);
  P2P_SuperDevGet(nullptr, &on, &handle);
  EXPECT_EQ(on, 0);
  EXPECT_EQ(handle, -1);
  P2P_SuperDevSet("ABCDEFGHIJKLMNOPQRSTUVWXYZ", 1, -1);
  P2P_SuperDevGet(did, &on, nullptr);
  EXPECT_STREQ(did, "ABCDEFGHIJKLMNOPQRST");  // cut to 20
}

TEST_F(Api, ConnectBrokenFromAnotherThreadEndsWithInvalidSession) {
  ASSERT_NO_FATAL_FAILURE(startServer({"--silent"}));
  const std::string init = initString();
  ASSERT_EQ(NATP_Init(init.c_str(), 4, 8, 64, 1024, "t"), 0);
  auto connect = std::async(std::launch::async, [&] {
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = NATP_ConnectByServer(kDid, 0, 0, init.c_str());
    return std::make_pair(rc, std::chrono::steady_clock::now() - t0);
  });
  // A break reaches only a connect that has taken its slot: break until the connect ends.
  do EXPECT_EQ(NATP_ConnectBreak(), 0);
  while (connect.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready);
  const auto [rc, took] = connect.get();
  EXPECT_EQ(rc, ERROR_NATP_INVALID_SESSION);
  // Left alone it would wait for the silent server for its 20 s.
  EXPECT_LT(took, std::chrono::seconds(10));
  // The slot is free again for the next connect.
  SessionInfo info{};
  EXPECT_EQ(NATP_Check(0, &info), ERROR_NATP_INVALID_SESSION);
}

TEST_F(Api, HeartbeatKeepsAnIdlePeerAndEndsASilentOneWhoseDataStaysReadable) {
  ASSERT_NO_FATAL_FAILURE(startServer());
  pid_t device = -1;
  ASSERT_NO_FATAL_FAILURE(startDevice(&device));
  const std::string init = initString();
  ASSERT_EQ(NATP_Init(init.c_str(), 4, 8, 256, 1024, "t"), 0);
  int h = P2P_ConnectByServer(kDid, 0, 0, init.c_str(), 10);
  ASSERT_GE(h, 0);
  SessionInfo info{};
  EXPECT_EQ(NATP_Check(h, &info), 0);
  EXPECT_EQ(info.bCorD, TYPE_CLIENT);
  EXPECT_EQ(info.bMode, MODE_P2P);
  EXPECT_STREQ(info.DID, kDid);
  unsigned written = 1, readable = 1;
  EXPECT_EQ(NATP_ChannelBufferCheck(h, 0, &written, &readable), 0);
  EXPECT_EQ(NATP_ChannelBufferCheck(h, 9, &written, &readable), ERROR_NATP_WRITE_FAILED);
  EXPECT_EQ(NATP_Write(h, 0, "\x05\0\0\0hello", 9), 9);
  // Idle but alive: the heartbeats of both ends (each would give up after some 3.4 s without a
  // word from the other) keep the session open with nothing to send.
  std::this_thread::sleep_for(std::chrono::seconds(4));
  EXPECT_EQ(NATP_Check(h, &info), 0) << "an idle session with a live peer ended";

  kill(device, SIGSTOP);  // the device falls silent
  // Nothing is acknowledged any more: the send queue fills and the write gives up after its budget.
  std::vector<char> big(4 * 1024 * 1024, 'x');  // more than the send and in-flight queues hold
  const auto w0 = std::chrono::steady_clock::now();
  EXPECT_EQ(NATP_Write(h, 0, big.data(), static_cast<int>(big.size())), ERROR_NATP_TIME_OUT);
  EXPECT_GE(std::chrono::steady_clock::now() - w0, std::chrono::milliseconds(1000));
  char buf[16];
  int rc = 0;
  const auto t0 = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - t0 < std::chrono::seconds(10)) {
    int len = 1;
    rc = NATP_Read(h, 0, buf, &len, 100);
    if (rc != ERROR_NATP_TIME_OUT) break;
  }
  EXPECT_EQ(rc, ERROR_NATP_CLOSED_TIMEOUT);
  EXPECT_EQ(NATP_Check(h, &info), ERROR_NATP_CLOSED_TIMEOUT);
  EXPECT_EQ(NATP_ForceClose(h), 0);
  EXPECT_EQ(NATP_Check(h, &info), ERROR_NATP_INVALID_SESSION);
}

TEST_F(Api, WaitingDeviceAnswersLanSearchesThreeTimes) {
  const std::string init = initString();
  ASSERT_EQ(NATP_Init(init.c_str(), 4, 8, 64, 1024, nullptr), 0);
  EXPECT_FALSE(lanPortTaken());  // no listening session yet
  auto listen = std::async(std::launch::async, [] { return NATP_Listen(kDid, 60, 0, 0); });
  ASSERT_TRUE(waitForLanPort()) << "the waiting device never took the LAN port";

  int s = socket(AF_INET, SOCK_DGRAM, 0);
  timeval tv{0, 300000};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(32108);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  auto ask = [&](uint8_t type) {
    const uint8_t q[4] = {0xF1, type, 0, 0};
    sendto(s, q, sizeof q, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    // The three answers as they come, then any more until none has come for 300 ms.
    std::vector<std::vector<uint8_t>> answers;
    uint8_t buf[1100];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (;;) {
      const ssize_t n = recv(s, buf, sizeof buf, 0);
      if (n > 0)
        answers.emplace_back(buf, buf + n);
      else if (answers.size() >= 3 || std::chrono::steady_clock::now() > deadline)
        break;
    }
    return answers;
  };
  auto punches = ask(0x30);
  ASSERT_EQ(punches.size(), 3u);
  EXPECT_EQ(punches[0][1], 0x41);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&punches[0][4]), 4), "ABCD");
  auto ext = ask(0x32);
  ASSERT_EQ(ext.size(), 3u);
  EXPECT_EQ(ext[0][1], 0x33);
  EXPECT_STREQ(reinterpret_cast<char*>(&ext[0][24]), "p2p_node");
  close(s);

  EXPECT_EQ(NATP_ListenBreak(), 0);
  ASSERT_EQ(listen.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_EQ(listen.get(), ERROR_NATP_INVALID_SESSION);
}

TEST_F(Api, ConnectByIpReachesAListeningDeviceWhichThenStopsAnsweringSearches) {
  const std::string init = initString();
  ASSERT_EQ(NATP_Init(init.c_str(), 4, 8, 64, 1024, nullptr), 0);
  auto listen = std::async(std::launch::async, [] { return NATP_Listen(kDid, 60, 0, 0); });
  ASSERT_TRUE(waitForLanPort()) << "the waiting device never took the LAN port";
  const int c = P2P_ConnectByIP("127.0.0.1", kDid, 5);
  ASSERT_GE(c, 0);
  ASSERT_EQ(listen.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  const int d = listen.get();
  ASSERT_GE(d, 0);
  EXPECT_EQ(NATP_Write(c, 1, "hello", 5), 5);
  char buf[8] = {};
  int len = 5;
  EXPECT_EQ(NATP_Read(d, 1, buf, &len, 30000), 0);
  EXPECT_EQ(std::string(buf, 5), "hello");

  // Connected now: a LanSearch gets no answer.
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  timeval tv{0, 300000};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(32108);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const uint8_t q[4] = {0xF1, 0x30, 0, 0};
  sendto(s, q, sizeof q, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  uint8_t answer[64];
  EXPECT_LT(recv(s, answer, sizeof answer, 0), 0);
  close(s);
  EXPECT_EQ(NATP_ForceClose(c), 0);
  // The device hears the Close.
  len = 1;
  int rc = ERROR_NATP_TIME_OUT;
  for (int i = 0; i < 300 && rc == ERROR_NATP_TIME_OUT; ++i) rc = NATP_Read(d, 1, buf, &len, 100);  // 30 s
  EXPECT_EQ(rc, ERROR_NATP_CLOSED_BY_PEER);
}

// A program that ends (exit, or a return from main) with the stack running and never calls
// NATP_DeInit must still exit normally: stack threads, the broadcast listener and a connected pair
// of sessions are all alive when static destruction starts.
TEST_F(Api, ExitWithoutDeInitEndsNormally) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string init = initString();
        if (NATP_Init(init.c_str(), 4, 8, 64, 1024, nullptr) != 0) std::_Exit(3);
        int d = -1;
        std::thread listen([&] { d = NATP_Listen(kDid, 30, 0, 0); });
        if (!waitForLanPort()) std::_Exit(6);
        const int c = P2P_ConnectByIP("127.0.0.1", kDid, 5);
        listen.join();
        if (c < 0 || d < 0) std::_Exit(4);
        if (NATP_Write(c, 1, "bye", 3) != 3) std::_Exit(5);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(Api, NetworkDetectionClassifiesByReportedAddresses) {
  // Detection needs a LAN address: give the namespace an interface.
  ASSERT_EQ(std::system("ip link add zd0 type veth peer name zd1 && ip addr add 10.9.9.9/24 dev zd0 && ip "
                        "link set zd1 up &&"
                        "ip link set zd0 up"),
            0);
  struct Case {
    const char *first, *second;
    int nat;
  } cases[] = {
      {"1.2.3.4:5000", "1.2.3.4:5000", RESTRICTED_PORT_CONE_NAT},
      {"1.2.3.4:5000", "1.2.3.4:6000", SYMMETRIC_NAT},
      {"1.2.3.4:5000", "5.6.7.8:5000", NAT_UNKNOWN},
  };
  const std::string hosts[2] = {"127.0.0.1", "127.0.0.2"};
  const std::string init = zo::p2p::ZO_MakeInitString(hosts, 2);
  for (auto& c : cases) {
    pid_t a = spawn(
        {std::getenv("ZO_SIM_BIN"), "server", "--bind", "127.0.0.1", "--report", c.first, "--seconds", "60"});
    pid_t b = spawn({std::getenv("ZO_SIM_BIN"), "server", "--bind", "127.0.0.2", "--report", c.second,
                     "--seconds", "60"});
    ASSERT_GT(a, 0);
    pids.push_back(a);
    ASSERT_GT(b, 0);
    pids.push_back(b);
    ASSERT_TRUE(serverReady("127.0.0.1"));
    ASSERT_TRUE(serverReady("127.0.0.2"));
    ASSERT_EQ(NATP_Init(init.c_str(), 0, 0, 0, 0, nullptr), 0);
    NetInfo info{};
    EXPECT_EQ(NATP_NetworkDetect(&info), 0);
    EXPECT_EQ(info.NAT_Type, c.nat) << c.first << " " << c.second;
    EXPECT_STREQ(info.MyLanIP, "10.9.9.9");
    // The first answer names the WAN address; either server may answer first.
    const std::string wan = info.MyWanIP;
    EXPECT_TRUE(std::string(c.first).rfind(wan + ":", 0) == 0 ||
                std::string(c.second).rfind(wan + ":", 0) == 0)
        << wan;
    EXPECT_EQ(info.ServerHelloAck, 1);
    EXPECT_EQ(info.InternetReachable, 1);
    NATP_DeInit();
    stop(a);
    stop(b);
    pids.clear();
  }
  std::system("ip link del zd0 2>/dev/null");
}

// On an IPv6-only network (no IPv4 route to the server, a route to the NAT64 prefix, here all
// local) detection
// asks the server at its NAT64 form over IPv6 and classifies the answers as over IPv4.
TEST_F(Api, NetworkDetectionOverIpv6OnAnIpv6OnlyNetwork) {
  ASSERT_EQ(std::system("ip link add zd0 type veth peer name zd1 && ip addr add 10.9.9.9/24 dev zd0 && "
                        "ip link set zd1 up && ip link set zd0 up && "
                        "ip -6 route add local 64:ff9b::/96 dev lo"),
            0);
  startServer({"--bind", "0.0.0.0", "--report", "1.2.3.4:5000", "--hello-from", "32101"});
  const std::string host = "192.0.2.1";
  const std::string init = zo::p2p::ZO_MakeInitString(&host, 1);
  ASSERT_EQ(NATP_Init(init.c_str(), 0, 0, 0, 0, nullptr), 0);
  NetInfo info{};
  EXPECT_EQ(NATP_NetworkDetect(&info), 0);
  EXPECT_EQ(info.ServerHelloAck, 1);
  EXPECT_EQ(info.InternetReachable, 1);
  EXPECT_STREQ(info.MyWanIP, "1.2.3.4");
  // The second answer comes from the server's other port: the NAT keeps the address only.
  EXPECT_EQ(info.NAT_Type, RESTRICTED_CONE_NAT);
  std::system("ip link del zd0 2>/dev/null; ip -6 route del local 64:ff9b::/96 dev lo 2>/dev/null");
}

TEST_F(Api, WakeupServerWakesAnAsleepDeviceBeforeTheConnect) {
  ASSERT_NO_FATAL_FAILURE(startServer());
  ASSERT_NO_FATAL_FAILURE(startDevice(nullptr));
  // A wake-up server that reports the device asleep and then takes the wake request.
  sockaddr_in wa{};
  int ls = zo::test::listenLoopback(&wa);
  ASSERT_GE(ls, 0);
  std::vector<uint8_t> first(72), second(72);
  std::thread wake([&] {
    int s = accept(ls, nullptr, nullptr);
    if (s < 0) return;
    auto readAll = [&](std::vector<uint8_t>& v) {
      size_t got = 0;
      while (got < v.size()) {
        ssize_t n = recv(s, v.data() + got, v.size() - got, 0);
        if (n <= 0) return;
        got += size_t(n);
      }
    };
    readAll(first);
    uint8_t reply[12] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};  // asleep
    send(s, reply, sizeof reply, 0);
    readAll(second);
    close(s);
  });
  const std::string init = initString();
  ASSERT_EQ(NATP_Init(init.c_str(), 4, 8, 64, 1024, "t"), 0);
  int h = P2P_ConnectLP(kDid, 1, 0, init.c_str(), 15, 1, &wa);
  wake.join();
  close(ls);
  EXPECT_GE(h, 0);
  EXPECT_EQ(first[0], 0x20);
  EXPECT_EQ(first[1], 0x0A);
  EXPECT_EQ(second[1], 0x0B);
  EXPECT_TRUE(std::equal(first.begin() + 2, first.end(), second.begin() + 2));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(&first[8]), 4), "ABCD");
  EXPECT_EQ(P2P_ConnectLP(kDid, 1, 0, init.c_str(), 1, 0, &wa), ERROR_NATP_NO_WAKEUP_SERVER);
}

// The server drops the device's first login unanswered: the device logs in again a few seconds
// later (not only at its 30 s repeat), and a client then reaches it.
TEST_F(Api, UnansweredLoginIsRepeatedWithinSeconds) {
  startServer({"--drop-logins", "1"});
  const std::string init = initString();
  ASSERT_EQ(NATP_Init(init.c_str(), 4, 8, 64, 1024, "t"), 0);
  const auto t0 = std::chrono::steady_clock::now();
  auto listen = std::async(std::launch::async, [] { return P2P_Listen(kDid, 30, 0, 1); });
  ASSERT_TRUE(deviceLoggedIn(logins, kDid));
  const auto took = std::chrono::steady_clock::now() - t0;
  EXPECT_GE(took, std::chrono::milliseconds(2500)) << "the first login was not dropped";
  // The repeat comes about 3 s after the first login; its regular turn would be after 30 s.
  EXPECT_LT(took, std::chrono::seconds(20)) << "the lost login was not repeated before its 30 s turn";
  const int c = P2P_ConnectByServer(kDid, 0, 0, init.c_str(), 20);
  EXPECT_GE(c, 0);
  EXPECT_GE(listen.get(), 0);
}

// A read waits for the bytes it asked for: it returns as soon as they are in, after its time when
// they are not, and at once with the end code when the peer closes meanwhile.
TEST_F(Api, ReadWaitsForItsBytesItsTimeOrTheEnd) {
  startServer();
  const std::string init = initString();
  ASSERT_EQ(NATP_Init(init.c_str(), 4, 8, 64, 1024, "t"), 0);
  auto listen = std::async(std::launch::async, [] { return P2P_Listen(kDid, 20, 0, 1); });
  ASSERT_TRUE(deviceLoggedIn(logins, kDid));
  const int c = P2P_ConnectByServer(kDid, 0, 0, init.c_str(), 20);
  const int d = listen.get();
  ASSERT_GE(c, 0);
  ASSERT_GE(d, 0);
  using Clock = std::chrono::steady_clock;
  std::vector<uint8_t> buf(3000);
  int len = 100;
  auto t0 = Clock::now();
  EXPECT_EQ(P2P_Read(d, 0, buf.data(), &len, 300), ERROR_NATP_TIME_OUT);
  EXPECT_EQ(len, 0);
  EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(300));
  EXPECT_LT(Clock::now() - t0, std::chrono::seconds(5)) << "the read outlived its 300 ms";

  std::vector<uint8_t> data(3000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 13);
  auto reader = std::async(std::launch::async, [&] {
    int n = 3000;
    const int r = P2P_Read(d, 0, buf.data(), &n, 10000);
    return std::make_pair(r, n);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  t0 = Clock::now();
  ASSERT_EQ(P2P_Write(c, 0, data.data(), 1000, 1000), 1000);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(P2P_Write(c, 0, data.data() + 1000, 2000, 1000), 2000);
  const auto [r, n] = reader.get();
  EXPECT_EQ(r, 0);
  EXPECT_EQ(n, 3000);
  EXPECT_LT(Clock::now() - t0, std::chrono::seconds(5)) << "the read did not wake when its bytes came";
  EXPECT_EQ(buf, data);

  auto waiting = std::async(std::launch::async, [&] {
    int m = 10;
    return P2P_Read(d, 0, buf.data(), &m, 10000);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  t0 = Clock::now();
  EXPECT_EQ(NATP_Close(c), 0);
  EXPECT_EQ(waiting.get(), ERROR_NATP_CLOSED_BY_PEER);
  EXPECT_LT(Clock::now() - t0, std::chrono::seconds(5)) << "the read waited for its own 10 s, not the close";
}

// A client in IPv6 mode reaches its wake-up server at the server's NAT64 form (the /96 is local
// here, so a dual-stack listener takes it); no P2P server answers, so the connect then times out.
TEST_F(Api, WakeupQueryGoesOverIpv6FromAnIpv6OnlyNetwork) {
  ASSERT_EQ(std::system("ip -6 route add local 64:ff9b::/96 dev lo"), 0);
  int ls = socket(AF_INET6, SOCK_STREAM, 0);
  sockaddr_in6 any{};
  any.sin6_family = AF_INET6;
  ASSERT_EQ(bind(ls, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
  socklen_t al = sizeof any;
  getsockname(ls, reinterpret_cast<sockaddr*>(&any), &al);
  listen(ls, 4);
  timeval limit{10, 0};  // no query at all ends the wait instead of the test
  setsockopt(ls, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::vector<uint8_t> first(72);
  sockaddr_in6 peer{};
  std::thread wake([&] {
    socklen_t pl = sizeof peer;
    int s = accept(ls, reinterpret_cast<sockaddr*>(&peer), &pl);
    if (s < 0) return;
    size_t got = 0;
    while (got < first.size()) {
      ssize_t n = recv(s, first.data() + got, first.size() - got, 0);
      if (n <= 0) break;
      got += size_t(n);
    }
    uint8_t reply[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};  // online
    send(s, reply, sizeof reply, 0);
    close(s);
  });
  sockaddr_in wa{};
  wa.sin_family = AF_INET;
  wa.sin_port = any.sin6_port;
  inet_pton(AF_INET, "192.0.2.1", &wa.sin_addr);
  const std::string host = "192.0.2.1";
  const std::string init = zo::p2p::ZO_MakeInitString(&host, 1);
  ASSERT_EQ(NATP_Init(init.c_str(), 4, 8, 64, 1024, "t"), 0);
  EXPECT_EQ(P2P_ConnectLP(kDid, 1, 0, init.c_str(), 2, 1, &wa), ERROR_NATP_TIME_OUT);
  wake.join();
  close(ls);
  EXPECT_EQ(first[0], 0x20);
  EXPECT_EQ(first[1], 0x0A);
  EXPECT_FALSE(IN6_IS_ADDR_V4MAPPED(&peer.sin6_addr)) << "the query came over IPv4";
  std::system("ip -6 route del local 64:ff9b::/96 dev lo 2>/dev/null");
}

}  // namespace
