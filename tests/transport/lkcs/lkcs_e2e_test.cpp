// End to end on loopback in the test's own network namespace: a device listens and a client
// connects through the simulated server, moves bytes both ways, and every refusal, time-out and
// break ends with its code.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <random>
#include <thread>
#include <vector>

#include "tests/transport/lkcs/lkcs_test_util.h"
#include "tests/wait_until.h"
#include "transport/lkcs/LKCS_API.h"
#include "transport/lkcs/lkcs_net.h"
#include "transport/lkcs/lkcs_session.h"

using namespace lkcs_test;
using namespace std::chrono;

namespace {

constexpr const char* kKey = "k3y";
constexpr const char* kDid = "TEST-000001-ABCDE";

class LkcsE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    init_ = serverString("127.0.0.1,127.0.0.1,127.0.0.1,", kKey);
    ASSERT_EQ(LKCS_Init(init_.c_str()), 0);
  }
  void TearDown() override { LKCS_DeInit(); }

  // Starts a listening device; returns its future handle.
  std::future<int> listen(uint32_t seconds = 60) {
    return std::async(std::launch::async, [seconds] { return LKCS_Listen(kDid, seconds, 0, 1); });
  }
  // Waits until the device's login was accepted.
  // A deadline in time, not a count of polls: on a loaded machine or in a sanitizer build each
  // poll and the device's first login (repeated after 3 s) can take much longer than asked for.
  void waitLogin() {
    const bool in = zo::test::waitUntil(
        [] {
          char ok = 0;
          LKCS_LoginStatusCheck(&ok);
          return ok != 0;
        },
        seconds(20), milliseconds(20));
    ASSERT_TRUE(in) << "device never logged in";
  }
  std::string init_;
  Child server_;
};

std::vector<uint8_t> randomBytes(size_t n, unsigned seed) {
  std::mt19937 g(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = static_cast<uint8_t>(g());
  return v;
}

// Reads exactly n bytes (or fails).
std::vector<uint8_t> readAll(int h, int ch, size_t n) {
  std::vector<uint8_t> out(n);
  size_t got = 0;
  auto end = steady_clock::now() + seconds(30);
  while (got < n && steady_clock::now() < end) {
    int32_t want = static_cast<int32_t>(std::min<size_t>(n - got, 64 * 1024));
    int rc = LKCS_Read(h, ch, out.data() + got, &want, 200);
    if (rc != 0 && rc != LKCS_ERROR_NATP_TIME_OUT) break;
    got += static_cast<size_t>(want);
  }
  out.resize(got);
  return out;
}

TEST_F(LkcsE2E, ClientReachesListeningDeviceThroughServerAndCarriesOrderedBytes) {
  startServer(server_, kKey);
  auto device = listen();
  waitLogin();
  int client = LKCS_Connect("test1abcde", 1, 0);
  ASSERT_GE(client, 0);
  int dev = device.get();
  ASSERT_GE(dev, 0);

  LKCS_SessionInfo ci{}, di{};
  ASSERT_EQ(LKCS_Check(client, &ci), 0);
  ASSERT_EQ(LKCS_Check(dev, &di), 0);
  EXPECT_STREQ(ci.DID, kDid);
  EXPECT_EQ(ci.bCorD, 0);
  EXPECT_EQ(di.bCorD, 1);
  EXPECT_EQ(ci.bMode, 0);

  auto up = randomBytes(3 * 1024 * 1024 + 17, 1);
  auto down = randomBytes(100 * 1000, 2);
  std::thread writer([&] {
    for (size_t off = 0; off < up.size(); off += 100000)
      ASSERT_GT(LKCS_Write(client, 2, up.data() + off,
                           static_cast<int32_t>(std::min<size_t>(100000, up.size() - off))),
                0);
  });
  ASSERT_EQ(LKCS_Write(dev, 0, down.data(), static_cast<int32_t>(down.size())),
            static_cast<int>(down.size()));
  EXPECT_EQ(readAll(dev, 2, up.size()), up);
  EXPECT_EQ(readAll(client, 0, down.size()), down);
  writer.join();

  // Datagrams arrive unacknowledged but whole.
  const char msg[] = "datagram";
  ASSERT_EQ(LKCS_WriteDatagram(client, 5, msg, sizeof msg), static_cast<int>(sizeof msg));
  char buf[64];
  int32_t n = sizeof buf;
  ASSERT_EQ(LKCS_ReadDatagram(dev, 5, buf, &n, 2000), 0);
  EXPECT_EQ(n, static_cast<int32_t>(sizeof msg));
  EXPECT_STREQ(buf, msg);

  // Closing one end is seen by the other as closed by peer.
  EXPECT_EQ(LKCS_Close(client), 0);
  n = sizeof buf;
  auto t0 = steady_clock::now();
  EXPECT_EQ(LKCS_Read(dev, 0, buf, &n, 5000), LKCS_ERROR_NATP_CLOSED_BY_PEER);
  EXPECT_LT(steady_clock::now() - t0, seconds(3));
  EXPECT_EQ(LKCS_ForceClose(dev), 0);
  EXPECT_EQ(LKCS_Check(dev, &di), LKCS_ERROR_NATP_INVALID_SESSION);
}

TEST_F(LkcsE2E, NetworkDetectionAgainstTheServer) {
  startServer(server_, kKey);
  LKCS_NetInfo info;
  auto t0 = steady_clock::now();
  ASSERT_EQ(LKCS_NetworkDetect(&info, 0), 0);
  EXPECT_LT(steady_clock::now() - t0, seconds(2));  // three answers end the wait
  EXPECT_EQ(info.InternetReachable, 1);
  EXPECT_EQ(info.ServerIPResolved, 1);
  EXPECT_EQ(info.ServerHelloAck, 1);
  EXPECT_EQ(info.NAT_Type, 2);  // same port from every server, all from port 32100
  EXPECT_STREQ(info.MyWanIP, "127.0.0.1");
  EXPECT_STREQ(info.MyLanIP, "127.0.0.1");
}

TEST_F(LkcsE2E, ConnectByLanAddressAndInCombinedMode) {
  startServer(server_, kKey);
  for (const char* target : {"127.0.0.1", kDid}) {
    auto device = listen();
    waitLogin();
    // The address form asks the device on the LAN port for its DID; 126 is the combined mode.
    int client = LKCS_Connect(target, target == kDid ? LKCS_FLAGS_COMBINED : 1, 0);
    ASSERT_GE(client, 0) << target;
    int dev = device.get();
    ASSERT_GE(dev, 0);
    LKCS_SessionInfo info;
    ASSERT_EQ(LKCS_Check(client, &info), 0);
    EXPECT_STREQ(info.DID, kDid);
    LKCS_ForceClose(client);
    LKCS_ForceClose(dev);
  }
  EXPECT_EQ(LKCS_Connect("127.0.0.9", 1, 0), LKCS_ERROR_NATP_INVALID_ID);  // nobody answers there
}

TEST_F(LkcsE2E, QueryOnlyConnectLeavesNoSession) {
  startServer(server_, kKey);
  auto device = listen();
  waitLogin();
  EXPECT_EQ(LKCS_Connect(kDid, LKCS_FLAGS_QUERY, 0), 0);
  EXPECT_EQ(LKCS_Connect("NONE-000002-XYZ", LKCS_FLAGS_QUERY, 0), LKCS_ERROR_NATP_INVALID_ID);
  LKCS_ListenBreak();
  EXPECT_EQ(device.get(), LKCS_ERROR_NATP_LISTEN_BREAK);
}

TEST_F(LkcsE2E, CloseIsBoundedWhenThePeerStopsAcknowledging) {
  startServer(server_, kKey);
  auto device = listen();
  waitLogin();
  int client = LKCS_Connect(kDid, 1, 0);
  ASSERT_GE(client, 0);
  int dev = device.get();
  ASSERT_GE(dev, 0);
  // The device's threads stop: nothing acknowledges or answers from now on.
  lkcs::lib().sessions[dev].flags.stop = 1;
  std::this_thread::sleep_for(milliseconds(100));
  auto data = randomBytes(1 << 20, 3);
  ASSERT_EQ(LKCS_Write(client, 1, data.data(), static_cast<int32_t>(data.size())),
            static_cast<int>(data.size()));
  auto t0 = steady_clock::now();
  EXPECT_EQ(lkcs::closeSession(client, lkcs::monoMs() + 300), 0);
  // The 300 ms and the joins of the session's threads; well below the drain of a plain close.
  EXPECT_LT(steady_clock::now() - t0, milliseconds(lkcs::kCloseDrainMs - 1000));
  LKCS_SessionInfo info;
  EXPECT_EQ(LKCS_Check(client, &info), LKCS_ERROR_NATP_INVALID_SESSION);
  EXPECT_EQ(LKCS_ForceClose(dev), 0);
}

struct Refusal {
  const char* byte;
  int code;
};

class LkcsRefusal : public LkcsE2E, public ::testing::WithParamInterface<Refusal> {};

TEST_P(LkcsRefusal, ServerAnswerEndsConnectWithItsCode) {
  startServer(server_, kKey, {"--p2p-result", GetParam().byte});
  auto t0 = steady_clock::now();
  // LAN search with 10 request steps: a refusal that does not end the phase still ends it soon.
  EXPECT_EQ(LKCS_Connect(kDid, LKCS_FLAG_LAN_SEARCH | LKCS_FlagsRequestSteps(1), 0), GetParam().code);
  EXPECT_LT(steady_clock::now() - t0, seconds(4));
}

INSTANTIATE_TEST_SUITE_P(Codes, LkcsRefusal,
                         ::testing::Values(Refusal{"FF", LKCS_ERROR_NATP_INVALID_ID},
                                           Refusal{"FE", LKCS_ERROR_NATP_SVR_FE},
                                           Refusal{"FD", LKCS_ERROR_NATP_SVR_FD}));

TEST_F(LkcsE2E, SilentServerTimesOut) {
  startServer(server_, kKey, {"--silent"});
  auto t0 = steady_clock::now();
  EXPECT_EQ(LKCS_Connect(kDid, LKCS_FLAG_NO_RELAY | LKCS_FlagsRequestSteps(1), 0), LKCS_ERROR_NATP_TIME_OUT);
  auto took = steady_clock::now() - t0;
  EXPECT_GT(took, milliseconds(900));
  EXPECT_LT(took, seconds(3));
}

// A connect clears the break when it begins, so the test breaks again and again until the connect
// ends; left alone against a silent server it runs its LAN search and server steps (about 6 s).
TEST_F(LkcsE2E, ConnectBreakEndsConnect) {
  startServer(server_, kKey, {"--silent"});
  auto c = std::async(std::launch::async, [] {
    const auto t0 = steady_clock::now();
    const int rc = LKCS_Connect(kDid, 1, 0);
    return std::make_pair(rc, steady_clock::now() - t0);
  });
  do LKCS_ConnectBreak();
  while (c.wait_for(milliseconds(10)) != std::future_status::ready);
  const auto [rc, took] = c.get();
  EXPECT_EQ(rc, LKCS_ERROR_NATP_CONNECT_BREAK);
  // Broken at its next step (100 ms), not at the end of its run.
  EXPECT_LT(took, seconds(3)) << duration_cast<milliseconds>(took).count() << " ms";
}

TEST_F(LkcsE2E, ListenBreakAndLoginRefusal) {
  EXPECT_EQ(LKCS_Listen(kDid, 59, 0, 1), LKCS_ERROR_NATP_INVALID_PARAMETER);
  {
    startServer(server_, kKey);
    auto device = listen();
    // A listen clears the break when it begins: break until it ends (else it listens for 60 s).
    do LKCS_ListenBreak();
    while (device.wait_for(milliseconds(10)) != std::future_status::ready);
    EXPECT_EQ(device.get(), LKCS_ERROR_NATP_LISTEN_BREAK);
    server_.stop();
  }
  startServer(server_, kKey, {"--login-result", "FD"});
  EXPECT_EQ(LKCS_Listen(kDid, 60, 0, 1), LKCS_ERROR_NATP_SVR_FD);
}

}  // namespace
