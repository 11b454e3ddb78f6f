// Live video started again right after its stop, over the simulated camera's stream: the start
// waits on the camera's own queue behind the stop. Apart from the other command tests because
// FFmpeg's H.264 parser, which makes the camera's stream here, does not run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app/liveview/core/SdkCameraCommands.h"
#include "sdk/data/ZoAnnexB.h"
#include "tests/app/liveview/core/own_queue_util.h"
#include "tests/sdk/camera/camera_test_util.h"
#include "tests/sdk/camera/file_util.h"
#include "tests/wait_until.h"

namespace zo::liveview {
namespace {

using namespace std::chrono_literals;

// Live video started again right after its stop, as the grid does when the single pane's view
// ends: the start waits on the camera's queue behind the stop. Run at once, it found the stream
// still running and did nothing, and the stop then ended it; and it held the caller for the half
// second its drain of the stopped stream takes.
TEST(SdkCommandsLive, AStartRightAfterAStopComesAfterIt) {
  const std::string uid = "TEST-000001-ABCDE";
  const std::string clip = ::testing::TempDir() + "/sdk_commands_live.h264";
  if (!testfiles::makeH264Clip(clip, 2)) GTEST_SKIP() << "ffmpeg with an H.264 encoder is needed";
  std::vector<std::vector<uint8_t>> frames;
  ASSERT_TRUE(ZoReadAccessUnits(clip.c_str(), 4, &frames));
  seedPrefix("TEST", 1, 1);
  ZoCameraPeerConfig config;
  config.uid = uid;
  config.user = "admin";
  config.pass = "123";
  config.liveFrames = frames;
  SimulatedCameras sim(1, config);
  // True once the camera has sent `more` live frames after this call, within 10 s.
  auto streams = [&sim](int more) {
    const int from = sim.stats().liveFramesSent.load();
    return zo::test::waitUntil([&] { return sim.stats().liveFramesSent.load() >= from + more; }, 10s, 20ms);
  };
  auto camera = MyDefCamera::create(uid, "admin", "123");
  StateRecorder rec;
  camera->registerIOSessionDelegate(&rec);
  SdkCameraCommands commands{nullptr, nullptr};
  CameraCommands& c = commands;
  c.connect(*camera);
  ASSERT_TRUE(rec.waitFor(ZO_CONNECT_LOGGED_IN, 10s));
  c.startLiveShow(*camera, 0);
  ASSERT_TRUE(streams(25));

  // The stop waits behind a slow one (a recording's file being ended); the start is given at once.
  HeldQueue held(*camera);
  c.stopLiveShow(camera);
  c.startLiveShow(*camera, 0);
  held.release();
  ASSERT_TRUE(drainOwnQueue(*camera));
  EXPECT_TRUE(streams(25)) << "live video did not come back";
  c.stopLiveShow(camera);
  c.disconnectSession(camera);
  ASSERT_TRUE(drainOwnQueue(*camera));
  camera->unregisterIOSessionDelegate(&rec);
}

}  // namespace
}  // namespace zo::liveview
