// The live view's SDK commands: talk and listening, started and stopped from the bar in quick
// turns, end in the state of the user's last action, and their loss reports name the start they
// came from.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>

#include "app/liveview/core/SdkCameraCommands.h"
#include "app/model/MyDefCamera.h"
#include "sdk/audio/AudioRecorder.h"
#include "sdk/audio/OpenALPlayer.h"
#include "tests/app/liveview/core/own_queue_util.h"
#include "tests/sdk/camera/camera_test_util.h"

namespace zo::liveview {
namespace {

using namespace std::chrono_literals;

struct Sound {
  const char* name;
  void (CameraCommands::*start)(MyDefCamera&, uint64_t, CameraCommands::Started);
  bool talk;
  void (CameraCommands::*stop)(const std::shared_ptr<MyDefCamera>&);
  bool (ZoCamera::*isOn)() const;
};

const Sound kSounds[] = {
    {"talk", &CameraCommands::startTalk, true, &CameraCommands::stopTalk, &ZoCamera::isTalkOn},
    {"listen", &CameraCommands::startListening, false, &CameraCommands::stopListening,
     &ZoCamera::isListeningOn},
};

class SdkCommandsTest : public testing::Test {
 protected:
  void SetUp() override {
    ZoSetCaptureSourceFactory(
        [] { return std::make_unique<ZoFileCaptureSource>(std::vector<uint8_t>(1600), false); });
    ASSERT_TRUE(zo::openal::useOutput(zo::openal::Output::Loopback));
  }
  void TearDown() override {
    ZoSetCaptureSourceFactory(nullptr);
    zo::openal::useOutput(zo::openal::Output::Default);
  }
  SdkCameraCommands commands_{nullptr, nullptr};
};

TEST_F(SdkCommandsTest, QuickTurnsEndInTheLastActionsState) {
  for (const Sound& s : kSounds) {
    SCOPED_TRACE(s.name);
    auto camera = MyDefCamera::create("ZOAA-000001-ABCDE", "admin", "pw");
    CameraCommands& c = commands_;
    // On, off and on again before the camera's queue has run the stop.
    (c.*s.start)(*camera, 1, nullptr);
    (c.*s.stop)(camera);
    (c.*s.start)(*camera, 2, nullptr);
    ASSERT_TRUE(drainOwnQueue(*camera));
    EXPECT_TRUE(((*camera).*s.isOn)());
    // A loss reported now names the second start.
    uint64_t reported = 0;
    camera->camerarecSoundLostBlock.set([&](MyDefCamera*, bool, uint64_t g) { reported = g; });
    camera->callbackSoundDeviceLost(s.talk);
    EXPECT_EQ(reported, 2u);
    (c.*s.stop)(camera);
    (c.*s.start)(*camera, 3, nullptr);
    (c.*s.stop)(camera);
    ASSERT_TRUE(drainOwnQueue(*camera));
    EXPECT_FALSE(((*camera).*s.isOn)());
  }
}

// Each start answers whether it started: not without a microphone or a sound output.
TEST_F(SdkCommandsTest, EachStartAnswersWhetherItStarted) {
  for (const bool devices : {true, false}) {
    if (!devices) {
      ZoSetCaptureSourceFactory([] { return std::unique_ptr<ZoCaptureSource>(); });
      ASSERT_TRUE(zo::openal::useOutput(zo::openal::Output::None));
    }
    for (const Sound& s : kSounds) {
      SCOPED_TRACE(std::string(s.name) + (devices ? " with its device" : " without"));
      auto camera = MyDefCamera::create("ZOAA-000001-ABCDE", "admin", "pw");
      CameraCommands& c = commands_;
      auto answer = std::make_shared<std::promise<bool>>();
      (c.*s.start)(*camera, 1, [answer](bool started) { answer->set_value(started); });
      auto started = answer->get_future();
      ASSERT_EQ(started.wait_for(10s), std::future_status::ready);
      EXPECT_EQ(started.get(), devices);
      ASSERT_TRUE(drainOwnQueue(*camera));
      EXPECT_EQ(((*camera).*s.isOn)(), devices);
      (c.*s.stop)(camera);
      ASSERT_TRUE(drainOwnQueue(*camera));
    }
  }
}

// Opening the microphone can take long (a sound server that hangs answers only at its time-out):
// the start returns at once, and answers once the camera's queue has opened it. Before, the
// caller (the window) waited for the microphone to open.
TEST_F(SdkCommandsTest, AMicrophoneSlowToOpenNeverHoldsTheCaller) {
  std::promise<void> open;
  std::shared_future<void> opened = open.get_future().share();
  ZoSetCaptureSourceFactory([opened] {
    opened.wait();
    return std::make_unique<ZoFileCaptureSource>(std::vector<uint8_t>(1600), false);
  });
  auto camera = MyDefCamera::create("ZOAA-000001-ABCDE", "admin", "pw");
  auto answer = std::make_shared<std::promise<bool>>();
  commands_.startTalk(*camera, 1, [answer](bool started) { answer->set_value(started); });
  auto started = answer->get_future();
  EXPECT_EQ(started.wait_for(0s), std::future_status::timeout);  // still opening
  open.set_value();
  ASSERT_EQ(started.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(started.get());
  ASSERT_TRUE(drainOwnQueue(*camera));
  EXPECT_TRUE(camera->isTalkOn());
  commands_.stopTalk(camera);
  ASSERT_TRUE(drainOwnQueue(*camera));
}

// The reconnect of a quality switch comes a second after its stop and disconnect, which wait on
// the camera's own queue behind whatever runs there. Given at once, the connect reached a camera
// still logged in and did nothing, and the disconnect then ended the session for good.
TEST_F(SdkCommandsTest, AConnectComesAfterTheStopsAndTheDisconnectGivenBeforeIt) {
  const std::string uid = "TEST-000001-ABCDE";
  seedPrefix("TEST", 1, 1);
  ZoCameraPeerConfig config;
  config.uid = uid;
  config.user = "admin";
  config.pass = "123";
  SimulatedCameras sim(1, config);
  auto camera = MyDefCamera::create(uid, "admin", "123");
  StateRecorder first;
  camera->registerIOSessionDelegate(&first);
  CameraCommands& c = commands_;
  c.connect(*camera);
  ASSERT_TRUE(first.waitFor(ZO_CONNECT_LOGGED_IN, 10s));

  // A stop that takes its time holds the queue, as a recording's file being ended does.
  HeldQueue held(*camera);
  StateRecorder after;
  camera->registerIOSessionDelegate(&after);
  c.stopLiveShow(camera);
  c.disconnectSession(camera);
  c.connect(*camera);
  held.release();
  ASSERT_TRUE(drainOwnQueue(*camera));
  EXPECT_TRUE(after.waitFor(ZO_CONNECT_LOGGED_IN, 10s));
  const std::vector<int> states = after.states();
  ASSERT_FALSE(states.empty());
  EXPECT_EQ(states.front(), ZO_CONNECT_DISCONNECTED);
  EXPECT_EQ(states.back(), ZO_CONNECT_LOGGED_IN);
  camera->unregisterIOSessionDelegate(&after);
  camera->unregisterIOSessionDelegate(&first);
  camera->disconnect();
}

}  // namespace
}  // namespace zo::liveview
