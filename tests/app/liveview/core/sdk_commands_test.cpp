// The live view's SDK commands: talk and listening, started and stopped from the bar in quick
// turns, end in the state of the user's last action.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "app/liveview/core/SdkCameraCommands.h"
#include "app/model/MyDefCamera.h"
#include "sdk/audio/AudioRecorder.h"
#include "sdk/audio/OpenALPlayer.h"

namespace zo::liveview {
namespace {

using namespace std::chrono_literals;

// Runs after everything the camera's own queue holds now.
bool drainOwnQueue(MyDefCamera& camera) {
  auto done = std::make_shared<std::promise<void>>();
  auto f = done->get_future();
  camera.onOwnQueue([done](MyDefCamera&) { done->set_value(); });
  return f.wait_for(10s) == std::future_status::ready;
}

struct Sound {
  const char* name;
  bool (CameraCommands::*start)(MyDefCamera&);
  void (CameraCommands::*stop)(const std::shared_ptr<MyDefCamera>&);
  bool (ZoCamera::*isOn)() const;
};

const Sound kSounds[] = {
    {"talk", &CameraCommands::startTalk, &CameraCommands::stopTalk, &ZoCamera::isTalkOn},
    {"listen", &CameraCommands::startListening, &CameraCommands::stopListening, &ZoCamera::isListeningOn},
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
    ASSERT_TRUE((c.*s.start)(*camera));
    (c.*s.stop)(camera);
    ASSERT_TRUE((c.*s.start)(*camera));
    ASSERT_TRUE(drainOwnQueue(*camera));
    EXPECT_TRUE(((*camera).*s.isOn)());
    (c.*s.stop)(camera);
    ASSERT_TRUE((c.*s.start)(*camera));
    (c.*s.stop)(camera);
    ASSERT_TRUE(drainOwnQueue(*camera));
    EXPECT_FALSE(((*camera).*s.isOn)());
  }
}

TEST_F(SdkCommandsTest, NothingStartsWithoutAMicrophoneOrASoundOutput) {
  ZoSetCaptureSourceFactory([] { return std::unique_ptr<ZoCaptureSource>(); });
  ASSERT_TRUE(zo::openal::useOutput(zo::openal::Output::None));
  for (const Sound& s : kSounds) {
    SCOPED_TRACE(s.name);
    auto camera = MyDefCamera::create("ZOAA-000001-ABCDE", "admin", "pw");
    CameraCommands& c = commands_;
    EXPECT_FALSE((c.*s.start)(*camera));
    ASSERT_TRUE(drainOwnQueue(*camera));
    EXPECT_FALSE(((*camera).*s.isOn)());
  }
}

}  // namespace
}  // namespace zo::liveview
