// The stack's entry points that the other tests reach only through their NATP_ forms, or not at
// all: their answers on a stack that is not initialised, their argument checks, and the session
// checks, channel checks and closing on a connected pair.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "tests/transport/zoppp/api_test_util.h"
#include "transport/zoppp/ZOPPP_API.h"
#include "transport/zoppp/ZO_CommonUtils.h"

namespace {

using namespace zo::p2p;

const char* kDid = "ABCD-001234-EFGH";

std::string loopbackInit() {
  const std::string host = "127.0.0.1";
  return ZO_MakeInitString(&host, 1);
}

TEST(Entry, EveryCallOnAStackNotInitialisedSaysSo) {
  NATP_DeInit();
  const std::string init = loopbackInit();
  NetInfo info{};
  SessionInfo si{};
  P2PCheckRecord rec{};
  ChannelStatus cs{};
  unsigned w = 0, r = 0;
  int len = 4;
  char buf[4] = {};
  LanSearchNode nodes[ZOPPP_LAN_SEARCH_MAX_NODES];
  LanSearchExtNode ext[2];
  sockaddr_in wake{};
  struct Case {
    const char* name;
    std::function<int()> call;
  } cases[] = {
      {"DeInit", [] { return NATP_DeInit(); }},
      {"NetworkDetect", [&] { return NATP_NetworkDetect(&info); }},
      {"NetDetectByServer", [&] { return P2P_NetDetectByServer(&info, 0, init.c_str()); }},
      {"Connect", [] { return P2P_Connect(kDid, 0, 0, 1); }},
      {"ConnectByServer", [&] { return NATP_ConnectByServer(kDid, 0, 0, init.c_str()); }},
      {"ConnectLP", [&] { return NATP_ConnectLP(kDid, init.c_str(), 1, &wake); }},
      {"ConnectLan", [] { return NATP_ConnectLan(kDid, 1); }},
      {"ConnectByIP", [] { return NATP_ConnectByIP("127.0.0.1", kDid); }},
      {"ListenByServer", [&] { return P2P_ListenByServer(kDid, 1, 0, 1, init.c_str()); }},
      {"ConnectBreak", [] { return NATP_ConnectBreak(); }},
      {"ConnectBreakByDID", [] { return NATP_ConnectBreakByDID(kDid); }},
      {"ListenBreak", [] { return NATP_ListenBreak(); }},
      {"SessionBreakAll", [] { return P2P_SessionBreakAll(1, nullptr); }},
      {"Check", [&] { return NATP_Check(0, &si); }},
      {"P2P_Check", [&] { return P2P_Check(0, &rec); }},
      {"Close", [] { return P2P_Close(0, 0); }},
      {"Write", [] { return NATP_Write(0, 0, "x", 1); }},
      {"Read", [&] { return NATP_Read(0, 0, buf, &len, 0); }},
      {"ChannelBufferCheck", [&] { return P2P_ChannelBufferCheck(0, 0, &w, &r); }},
      {"ChannelStatusCheck", [&] { return P2P_ChannelStatusCheck(0, 0, &cs, &cs); }},
      {"NodesLanSearch", [&] { return NATP_NodesLanSearch(100, nodes); }},
      {"NodesLanSearchExt", [&] { return NATP_NodesLanSearchExt(ext, 2, 100); }},
      {"SuperNode", [] { return NATP_SuperNode(1); }},
  };
  for (const Case& c : cases) EXPECT_EQ(c.call(), ERROR_NATP_NOT_INITIALIZED) << c.name;
}

TEST(Entry, VersionAndTheShortInitialisation) {
  EXPECT_EQ(P2P_GetVersion(), NATP_GetVersion());
  EXPECT_EQ(P2P_GetVersion(), 0x120B0E01);
  const std::string init = loopbackInit();
  ASSERT_NE(init.find('-'), std::string::npos);
  EXPECT_EQ(NATP_InitNewAPI("no dash in it"), ERROR_NATP_INVALID_PARAMETER);
  EXPECT_EQ(NATP_InitNewAPI(nullptr), ERROR_NATP_INVALID_PARAMETER);
  ASSERT_EQ(NATP_InitNewAPI(init.c_str()), 0);
  EXPECT_EQ(P2P_Init(init.c_str(), 4, 8, 64, 1024, "again"), ERROR_NATP_ALREADY_INITIALIZED);
  // The short form keeps 32 sessions: the every-slot check fills 32 records.
  std::vector<P2PCheckRecord> all(64);
  EXPECT_EQ(P2P_Check(ZOPPP_CHECK_ALL, all.data()), 32);
  NetInfo info{};
  EXPECT_EQ(P2P_NetDetectByServer(&info, 0, "not a server string"), ERROR_NATP_NO_SERVER);
  EXPECT_EQ(NATP_ConnectByIP("300.1.2.3", kDid), ERROR_NATP_NO_SERVER);
  EXPECT_EQ(NATP_ConnectByIP("127.0.0.1", "ABCD-001234-EFGH-TOO-LONG-X"), ERROR_NATP_INVALID_ID);
  EXPECT_EQ(P2P_Connect("ABCD-001234-EFGH-TOO-LONG-X", 0, 0, 1), ERROR_NATP_INVALID_ID);
  EXPECT_EQ(NATP_ConnectBreakByDID(kDid), 0);  // nothing connecting: nothing to break
  EXPECT_EQ(P2P_SessionBreakAll(1, nullptr), 0);
  EXPECT_EQ(NATP_DeInit(), 0);
}

class Pair : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!zo::test::privateNetns()) GTEST_SKIP() << "needs a network namespace of its own (fixed UDP ports)";
    server_ = zo::test::spawn({std::getenv("ZO_SIM_BIN"), "server", "--seconds", "60"});
    ASSERT_GT(server_, 0);
    ASSERT_TRUE(zo::test::serverReady("127.0.0.1"));
    init_ = loopbackInit();
    ASSERT_EQ(NATP_Init(init_.c_str(), 4, 8, 64, 1024, "t"), 0);
  }
  void TearDown() override {
    NATP_DeInit();
    zo::test::stop(server_);
  }
  pid_t server_ = -1;
  std::string init_;
};

// A device listening through P2P_ListenByServer and a client through P2P_Connect: the checks see
// both sessions, the channel checks see what was written and what waits to be read, and a closed
// handle is free again.
TEST_F(Pair, ChecksAndCloseOnAConnectedPair) {
  auto listen =
      std::async(std::launch::async, [&] { return P2P_ListenByServer(kDid, 20, 0, 1, init_.c_str()); });
  // The device logs in on its first step; the client's request may reach the server first, and it
  // then asks again a second later.
  const int c = P2P_Connect(kDid, 0, 0, 20);
  const int d = listen.get();
  ASSERT_GE(c, 0);
  ASSERT_GE(d, 0);
  ASSERT_NE(c, d);

  P2PCheckRecord rec{};
  EXPECT_EQ(P2P_Check(c, &rec), 0);
  EXPECT_STREQ(rec.info.DID, kDid);
  EXPECT_EQ(rec.channelCount, 8);
  std::vector<P2PCheckRecord> all(4);
  EXPECT_EQ(P2P_Check(ZOPPP_CHECK_ALL, all.data()), 4);
  EXPECT_STREQ(all[size_t(c)].info.DID, kDid);
  EXPECT_STREQ(all[size_t(d)].info.DID, kDid);

  ChannelStatus recv[ZOPPP_MAX_CHANNELS], send[ZOPPP_MAX_CHANNELS];
  EXPECT_EQ(P2P_ChannelStatusCheck(c, 0, &recv[0], &send[0]), 0);
  EXPECT_EQ(P2P_ChannelStatusCheck(c, 99, recv, send), 8);
  EXPECT_EQ(P2P_ChannelStatusCheck(c, 99, nullptr, nullptr), ERROR_NATP_INVALID_PARAMETER);

  // What the client writes becomes readable at the device.
  const std::string text(3000, 'z');
  ASSERT_EQ(P2P_Write(c, 2, text.data(), int(text.size()), 1000), int(text.size()));
  unsigned written = 0, readable = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (readable < text.size() && std::chrono::steady_clock::now() < until) {
    ASSERT_EQ(P2P_ChannelBufferCheck(d, 2, &written, &readable), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(readable, text.size());
  std::string got(text.size(), 0);
  int len = int(got.size());
  EXPECT_EQ(P2P_Read(d, 2, got.data(), &len, 1000), 0);
  EXPECT_EQ(got, text);

  // The session queue finds the client's session by its peer's address.
  SessionInfo si{};
  ASSERT_EQ(NATP_Check(c, &si), 0);
  int found = -1;
  EXPECT_EQ(NATP_FindSessionByAddr(&si.RemoteAddr, c, &found), 1);
  EXPECT_GE(found, 0);

  EXPECT_EQ(P2P_Close(c, 0), 0);
  EXPECT_EQ(P2P_Check(c, &rec), ERROR_NATP_INVALID_SESSION);
  EXPECT_EQ(P2P_ChannelStatusCheck(c, 0, &recv[0], &send[0]), ERROR_NATP_INVALID_SESSION);
  EXPECT_EQ(P2P_Close(ZOPPP_CHECK_ALL, 0), ERROR_NATP_INVALID_SESSION);
  EXPECT_EQ(P2P_Close(d, 0), 0);
}

}  // namespace
