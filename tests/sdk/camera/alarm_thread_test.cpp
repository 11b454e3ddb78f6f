// The alarm-channel thread over the in-memory stack: it hands channel-4 messages to the delegates
// as they come, waits without a session, starts only while the alarm flag is on, and turning the
// flag off stops it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "sdk/control/ZoCameraImpl.h"
#include "sdk/control/ZoFraming.h"
#include "sdk/p2p/ZoP2P.h"
#include "tests/sdk/camera/camera_test_util.h"
#include "tests/wait_until.h"
#include "tools/sim/ZoMemoryStack.h"

namespace {

using namespace std::chrono_literals;

std::vector<uint8_t> message(uint32_t command, const std::vector<uint8_t>& payload) {
  ZoIOCtrlHeader h;
  h.length = uint32_t(payload.size());
  h.command = command;
  std::vector<uint8_t> out(kZoIOCtrlHeaderSize + payload.size());
  h.encode(out.data());
  std::copy(payload.begin(), payload.end(), out.begin() + kZoIOCtrlHeaderSize);
  return out;
}

bool waitForReplies(StateRecorder& recorder, size_t n) {
  return zo::test::waitUntil([&] { return recorder.replies().size() >= n; }, 30s, 10ms);
}

class AlarmThread : public ::testing::Test {
 protected:
  void SetUp() override {
    ZoP2P_SetStack(kZoTransportNative, &stack_);
    camera_.registerIOSessionDelegate(&recorder_);
  }
  void TearDown() override {
    camera_.setP2PAlarm(false);
    camera_.unregisterIOSessionDelegate(&recorder_);
    impl().sessionHandle = -1;
    ZoP2P_SetStack(kZoTransportNative, nullptr);
  }
  ZoCamera::Impl& impl() { return ZoCameraTestAccess::impl(camera_); }
  // A session of the camera's without its connect and IO threads: only the alarm thread reads
  // it. Returns the camera's end, where injected bytes are read.
  int attachSession() {
    int h = stack_.createSession();
    impl().p2pSDKVersion = kZoTransportNative;
    impl().sessionHandle = h;
    return h;
  }

  ZoMemoryStack stack_{true};
  ZoCamera camera_{"ALRM-000001-ABCDE", "admin", "123"};
  StateRecorder recorder_;
};

TEST_F(AlarmThread, HandsChannelFourMessagesToTheDelegates) {
  int session = attachSession();
  impl().startP2PAlarmThread();
  auto m = message(0x7001, {1, 2, 3, 4, 5});
  stack_.inject(session, kZoChannelEvent, m.data(), m.size());
  ASSERT_TRUE(waitForReplies(recorder_, 1));
  auto r = recorder_.replies().front();
  EXPECT_EQ(r.type, 0x7001);
  EXPECT_EQ(r.size, 5);
  EXPECT_EQ(r.status, 0);
  camera_.setP2PAlarm(false);
  EXPECT_FALSE(impl().threadP2PAlarm->isAlive()) << "turning the alarm flag off stops the thread";
}

TEST_F(AlarmThread, WaitsForASessionThenReads) {
  impl().startP2PAlarmThread();
  std::this_thread::sleep_for(150ms);  // a few passes without a session
  EXPECT_TRUE(recorder_.replies().empty());
  int session = attachSession();
  auto m = message(0x7002, std::vector<uint8_t>(600, 9));
  stack_.inject(session, kZoChannelEvent, m.data(), m.size());
  ASSERT_TRUE(waitForReplies(recorder_, 1));
  EXPECT_EQ(recorder_.replies().front().size, 600);
}

TEST_F(AlarmThread, StartsOnlyWhileTheFlagIsOn) {
  camera_.setP2PAlarm(false);
  impl().startP2PAlarmThread();
  EXPECT_TRUE(impl().threadP2PAlarm == nullptr || !impl().threadP2PAlarm->isAlive());
  camera_.setP2PAlarm(true);
  impl().startP2PAlarmThread();
  ASSERT_NE(impl().threadP2PAlarm, nullptr);
  EXPECT_TRUE(impl().threadP2PAlarm->isAlive());
}

}  // namespace
