// A ZoCamera against simulated cameras over the in-memory stack: every login form on both
// transports, wrong password, the UID check and the reply routing to delegates.
#include <gtest/gtest.h>

#include <optional>

#include "platform/user_defaults.h"
#include "tests/sdk/camera/camera_test_util.h"
#include "tests/wait_until.h"

namespace {

using namespace std::chrono_literals;
const std::string kUid = "TEST-000001-ABCDE";

// The wake-ups over `span` of the one thread named `name` (a span to count its looks in, not a
// wait for an event); none when there is not exactly one such thread.
std::optional<long> wakeupsOfTheThreadOver(const std::string& name, std::chrono::milliseconds span) {
  const auto before = wakeupsOfThreads(name);
  if (before.size() != 1) return std::nullopt;
  std::this_thread::sleep_for(span);
  return wakeupsOfThreads(name)[before.begin()->first] - before.begin()->second;
}

struct LoginCase {
  const char* name;
  int transport;
  ZoPeerLogin deviceLogin;
  int tableLoginKind;
  int expectForm;  // 0 basic, 1 older extended, 2 newer extended
};

class CameraLogin : public ::testing::TestWithParam<LoginCase> {};

TEST_P(CameraLogin, ReachesStateFourWithTheExpectedForm) {
  const LoginCase& c = GetParam();
  seedPrefix("TEST", c.transport, c.tableLoginKind);
  ZoCameraPeerConfig config;
  config.uid = kUid;
  config.user = "admin";
  config.pass = "123";
  config.login = c.deviceLogin;
  SimulatedCameras sim(c.transport, config);
  StateRecorder rec;
  {
    ZoCamera cam(kUid, "admin", "123");
    ASSERT_TRUE(connectAndWait(cam, rec));
    EXPECT_EQ(sim.stats().lastLoginForm.load(), c.expectForm);
    EXPECT_EQ(cam.p2pSDKVersion(), c.transport);
    EXPECT_TRUE(cam.getDeviceInfo());
    EXPECT_EQ(cam.getChipVersion(), 1) << "model C9Sn: second character 9";
    EXPECT_EQ(cam.getDevtype35m(), 3);
    EXPECT_TRUE(cam.getCommandFunction(0x1001));
    EXPECT_FALSE(cam.getCommandFunction(0x4180));
    EXPECT_EQ(cam.videoParamCommand(), 0xF002);
    // A later command and its reply go through the session and reach the delegate.
    ASSERT_EQ(cam.sendIOCtrl(0x4101, nullptr, 0), 0);
    auto deadline = std::chrono::steady_clock::now() + 30s;
    bool seen = false;
    while (!seen && std::chrono::steady_clock::now() < deadline) {
      for (auto& r : rec.replies()) seen = seen || (r.type == 0x4101 && r.status == 0);
      std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(seen);
    cam.disconnect();
  }
  auto states = rec.states();
  ASSERT_GE(states.size(), 3u);
  EXPECT_EQ(states.front(), ZO_CONNECT_CONNECTING);
  EXPECT_EQ(states.back(), 0) << "disconnect reports state 0";
  for (int s : states) EXPECT_NE(s, ZO_CONNECT_NO_SERVER);
}

INSTANTIATE_TEST_SUITE_P(Forms, CameraLogin,
                         ::testing::Values(LoginCase{"native_basic", 1, ZoPeerLogin::Basic, 0, 0},
                                           LoginCase{"native_ext", 1, ZoPeerLogin::Ext, 1, 1},
                                           LoginCase{"native_newext", 1, ZoPeerLogin::NewExt, 1, 2},
                                           LoginCase{"lkcs_basic", 0, ZoPeerLogin::Basic, 0, 0},
                                           LoginCase{"lkcs_ext", 0, ZoPeerLogin::Ext, 1, 1},
                                           // LKCS requests carry no timestamp, so the newer form falls back
                                           // to the older one there.
                                           LoginCase{"lkcs_newext", 0, ZoPeerLogin::NewExt, 1, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CameraLogin, WrongPasswordGivesStateThreeAfterOneRetry) {
  for (ZoPeerLogin form : {ZoPeerLogin::Basic, ZoPeerLogin::NewExt}) {
    SCOPED_TRACE(form == ZoPeerLogin::Basic ? "basic" : "newext");
    seedPrefix("TEST", 1, form == ZoPeerLogin::Basic ? 0 : 1);
    ZoCameraPeerConfig config;
    config.uid = kUid;
    config.pass = "right";
    config.login = form;
    SimulatedCameras sim(1, config);
    StateRecorder rec;
    ZoCamera cam(kUid, "admin", "wrong");
    ASSERT_TRUE(connectAndWait(cam, rec, ZO_CONNECT_WRONG_PASSWORD));
    std::this_thread::sleep_for(300ms);
    auto states = rec.states();
    int opens = 0;
    for (int s : states) opens += s == ZO_CONNECT_CONNECTING;
    EXPECT_EQ(opens, 2) << "one reconnect after the first refusal, then state 3";
    EXPECT_EQ(states.back(), ZO_CONNECT_WRONG_PASSWORD);
    EXPECT_EQ(sim.stats().loginsAccepted.load(), 0);
    EXPECT_EQ(cam.sessionHandle(), -1);
    cam.delete_camera();
  }
}

TEST(CameraLogin, AnotherDevicesUidMakesItReconnect) {
  seedPrefix("TEST", 1, 1);
  ZoCameraPeerConfig config;
  config.uid = kUid;
  config.pass = "123";
  config.wrongUidSessions = 1;
  SimulatedCameras sim(1, config);
  StateRecorder rec;
  ZoCamera cam(kUid, "admin", "123");
  cam.setReconnectTimes(0);
  ASSERT_TRUE(connectAndWait(cam, rec));
  auto states = rec.states();
  // 1, 0 (UID check failed), 1, 4.
  std::vector<int> tail(states.end() - 4, states.end());
  EXPECT_EQ(tail, (std::vector<int>{1, 0, 1, 4}));
  EXPECT_EQ(sim.stats().sessions.load(), 2);
  cam.disconnect();
}

TEST(CameraLogin, UnknownPrefixWithoutListServiceReportsMinusEight) {
  ZoCameraPeerConfig config;
  config.uid = "QZQZ-000001-ABCDE";
  config.pass = "123";
  SimulatedCameras sim(1, config);            // the fallback is the native stack with the extended login
  setenv("ZO_UIDLIST_HOST", "127.0.0.1", 1);  // nothing listens there in this test
  StateRecorder rec;
  ZoCamera cam("QZQZ-000001-ABCDE", "admin", "123");
  ASSERT_TRUE(connectAndWait(cam, rec, ZO_CONNECT_LOGGED_IN, 15s));
  auto states = rec.states();
  ASSERT_GE(states.size(), 3u);
  EXPECT_EQ(states[0], ZO_CONNECT_NO_SERVER);
  EXPECT_EQ(states[1], ZO_CONNECT_CONNECTING);
  cam.disconnect();
}

// The basic login carries the password only Base64-encoded: a UID with a fallback code takes it
// when the device does not know the extended login (status -2), or refuses it (-1) without ever
// having accepted it from this client; a device that has accepted it before and now refuses it
// is told a wrong password instead.
TEST(CameraLogin, ExtendedLoginFallsBackToBasicOnlyWhenTheDeviceNeverTookIt) {
  struct Case {
    const char* name;
    int serial;
    bool acceptedBefore;
    int32_t status;  // of every 0x1000 reply
    bool expectBasic;
  } cases[] = {
      {"refused, accepted before", 21, true, -1, false},
      {"refused, never accepted", 22, false, -1, true},
      {"not supported, accepted before", 23, true, -2, true},
  };
  zo::UserDefaults::standard().remove("extlogin");
  for (int transport : {1, 0}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (transport == 1 ? " native" : " lkcs"));
      const std::string uid = "AAAA-0000" + std::to_string(c.serial + 10 * transport) + "-ABCDE";
      seedPrefix("AAAA", transport, 1);
      ZoCameraPeerConfig config;
      config.uid = uid;
      config.pass = "123";
      config.login = ZoPeerLogin::Ext;
      if (c.acceptedBefore) {
        SimulatedCameras sim(transport, config);
        StateRecorder rec;
        ZoCamera cam(uid, "admin", "123");
        ASSERT_TRUE(connectAndWait(cam, rec));
        cam.delete_camera();
      }
      config.faultStatus[0x1000] = c.status;
      SimulatedCameras sim(transport, config);
      StateRecorder rec;
      ZoCamera cam(uid, "admin", "123");
      cam.setReconnectTimes(0);
      ASSERT_TRUE(connectAndWait(cam, rec, ZO_CONNECT_WRONG_PASSWORD));
      EXPECT_EQ(sim.stats().basicLoginsSeen.load() > 0, c.expectBasic);
      EXPECT_EQ(sim.stats().loginsAccepted.load(), 0);
      cam.delete_camera();
    }
  }
}

TEST(CameraLogin, RefusedOpenStopsTheConnectThread) {
  seedPrefix("TEST", 1, 0);
  ZoCameraPeerConfig config;
  config.uid = kUid;
  SimulatedCameras sim(1, config);
  sim.stack().setOpenHandler([](const std::string&, const std::string&) { return -4; });
  StateRecorder rec;
  ZoCamera cam(kUid, "admin", "123");
  ASSERT_TRUE(connectAndWait(cam, rec, ZO_CONNECT_OPEN_FAILED));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(rec.states().back(), ZO_CONNECT_OPEN_FAILED);
  EXPECT_FALSE(cam.getThreadState());
  // The stopped connect thread waits for the next connect() without looking in between.
  const std::optional<long> looks = wakeupsOfTheThreadOver("zo-connect", 500ms);
  ASSERT_TRUE(looks.has_value());
  EXPECT_LE(*looks, 1);
  // The next connect() wakes it: it opens (and is refused) again.
  cam.connect();
  EXPECT_TRUE(rec.waitForCount(ZO_CONNECT_OPEN_FAILED, 2, 30s));
  cam.disconnect();
}

}  // namespace

namespace {

// One camera and its simulated device ("123" its password) over `transport`; the test connects it,
// so that a failed login stops the test there.
struct OneCamera {
  explicit OneCamera(int transport) : sim(seeded(transport), device()) {}
  static int seeded(int transport) {
    seedPrefix("TEST", transport, 1);
    return transport;
  }
  static ZoCameraPeerConfig device() {
    ZoCameraPeerConfig config;
    config.uid = kUid;
    config.pass = "123";
    return config;
  }
  // How many times the device has taken `command`.
  int commandsSeen(int command) {
    auto counts = sim.peer().commandCounts();
    return counts.count(command) ? counts[command] : 0;
  }
  // Waits until the device has taken `command` `n` times (false after 30 s).
  bool waitForCommands(int command, int n) {
    return zo::test::waitUntil([&] { return commandsSeen(command) >= n; }, 30s, 10ms);
  }

  SimulatedCameras sim;
  StateRecorder rec;
  ZoCamera cam{kUid, "admin", "123"};
};

// Commands queued just before a disconnect still reach the device: the quit sends the PTZ stops
// of the moves still running and ends the sessions right after, and a dropped stop leaves the head
// moving. Both ways of ending a session, on both transports.
TEST(CameraDisconnect, CommandsQueuedBeforeItStillReachTheDevice) {
  for (auto [transport, whole] : {std::pair{1, true}, {0, true}, {1, false}, {0, false}}) {
    SCOPED_TRACE(std::to_string(transport) + (whole ? " disconnect" : " disconnect_session"));
    OneCamera one(transport);
    ASSERT_TRUE(connectAndWait(one.cam, one.rec));
    constexpr int kPtz = 0x8101;  // a command the client sends only when asked
    constexpr int kQueued = 4;
    const uint8_t stop[16] = {};
    for (int i = 0; i < kQueued; ++i) ASSERT_EQ(one.cam.sendIOCtrl(kPtz, stop, sizeof stop), 0);
    if (whole)
      one.cam.disconnect();
    else
      one.cam.disconnect_session();
    one.waitForCommands(kPtz, kQueued);
    EXPECT_EQ(one.commandsSeen(kPtz), kQueued);
  }
}

// A logged-in session with nothing to send: the send thread waits for a command without looking
// in between, and a command still goes out at once.
TEST(CameraDisconnect, TheSendThreadOfAnIdleSessionWaitsForACommand) {
  OneCamera one(1);
  ASSERT_TRUE(connectAndWait(one.cam, one.rec));
  const std::optional<long> looks = wakeupsOfTheThreadOver("zo-io-send", 500ms);
  ASSERT_TRUE(looks.has_value());
  EXPECT_LE(*looks, 1);
  constexpr int kPtz = 0x8101;
  const uint8_t stop[16] = {};
  ASSERT_EQ(one.cam.sendIOCtrl(kPtz, stop, sizeof stop), 0);
  one.waitForCommands(kPtz, 1);
  EXPECT_EQ(one.commandsSeen(kPtz), 1);
  one.cam.disconnect();
}

// A peer that acknowledges nothing holds the disconnect for the wait's bound only: it waits for
// the acknowledgement, then gives up and closes.
TEST(CameraDisconnect, APeerThatAcknowledgesNothingHoldsItOnlyForTheBound) {
  OneCamera one(1);
  ASSERT_TRUE(connectAndWait(one.cam, one.rec));
  one.sim.stack().setAcknowledging(false);
  const uint8_t stop[16] = {};
  ASSERT_EQ(one.cam.sendIOCtrl(0x8101, stop, sizeof stop), 0);
  const auto start = std::chrono::steady_clock::now();
  one.cam.disconnect();
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_GE(took, 300ms) << "the disconnect did not wait for the acknowledgement";
  // Far above the bound, for a loaded machine; without a bound the disconnect never returns.
  EXPECT_LT(took, 5s);
  EXPECT_EQ(one.rec.states().back(), 0);
}

}  // namespace
