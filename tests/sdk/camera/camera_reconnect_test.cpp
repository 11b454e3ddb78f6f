// A camera on the real LKCS stack whose device never answers (nothing listens in the test's own
// network namespace), so that every open runs its whole schedule: a disconnect during the open
// breaks it at once, a connect right after is honoured, and nothing is reported after the user's
// own "disconnected".
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "sdk/control/ZoThread.h"
#include "sdk/p2p/ZoP2P.h"
#include "tests/sdk/camera/camera_test_util.h"
#include "transport/lkcs/LKCS_API.h"

namespace {

using namespace std::chrono_literals;
const std::string kUid = "TEST-000001-ABCDE";

class LkcsReconnect : public ::testing::Test {
 protected:
  void SetUp() override {
    char init[256];
    ASSERT_GT(LKCS_EncodeServerString("127.0.0.1,127.0.0.1,127.0.0.1,", "k3y", init, sizeof init), 0);
    ASSERT_EQ(ZO_P2P_Init(kZoTransportLkcs, init), 0);
    ZoGetUid().SetRow("TEST", init, "127.0.0.1", kZoTransportLkcs, "127.0.0.1", 0);
  }
  void TearDown() override { ZO_P2P_DeInit(kZoTransportLkcs); }

  static int count(const std::vector<int>& states, int state) {
    return int(std::count(states.begin(), states.end(), state));
  }
};

TEST_F(LkcsReconnect, DisconnectBreaksTheOpenAndAConnectRightAfterIsHonoured) {
  StateRecorder rec;
  ZoCamera cam(kUid, "admin", "123");
  cam.registerIOSessionDelegate(&rec);
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    cam.connect();
    auto end = std::chrono::steady_clock::now() + 30s;
    while (count(rec.states(), ZO_CONNECT_CONNECTING) < round && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(5ms);
    ASSERT_EQ(count(rec.states(), ZO_CONNECT_CONNECTING), round) << "the connect was lost";
    auto t0 = std::chrono::steady_clock::now();
    cam.disconnect();
    // The open of about 25 s is broken, not waited out: the disconnect ends before the wait a
    // stuck thread is given, which it spends breaking the open over and over.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, ZoThread::kStopWait);
    EXPECT_EQ(rec.states().back(), ZO_CONNECT_DISCONNECTED);
    EXPECT_FALSE(cam.getThreadState());
  }
  // Nothing after the last "disconnected": the stopped runs report nothing of their own.
  auto states = rec.states();
  EXPECT_EQ(count(states, ZO_CONNECT_DISCONNECTED), 3);
  EXPECT_EQ(states.back(), ZO_CONNECT_DISCONNECTED);
  cam.delete_camera();
}

TEST_F(LkcsReconnect, BreakByDidLeavesOtherDevicesConnectsAlone) {
  const std::string other = "TEST-000002-ABCDE";
  StateRecorder a, b;
  ZoCamera camA(kUid, "admin", "123"), camB(other, "admin", "123");
  camA.registerIOSessionDelegate(&a);
  camB.registerIOSessionDelegate(&b);
  camA.connect();
  camB.connect();
  ASSERT_TRUE(a.waitFor(ZO_CONNECT_CONNECTING, 30s));
  ASSERT_TRUE(b.waitFor(ZO_CONNECT_CONNECTING, 30s));
  camA.disconnect();
  EXPECT_EQ(a.states().back(), ZO_CONNECT_DISCONNECTED);
  // B's open goes on: the only state it has reported is "connecting".
  EXPECT_EQ(b.states(), std::vector<int>{ZO_CONNECT_CONNECTING});
  EXPECT_TRUE(camB.getThreadState());
  camB.disconnect();
  camA.delete_camera();
  camB.delete_camera();
}

}  // namespace
