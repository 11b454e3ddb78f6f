// A camera's sound output going away while its sound plays (a private PulseAudio daemon that the
// test ends and starts again, pulse_daemon.h): the camera lets go of the output and says so once;
// the sound turned off and on again (the playback page's sound button) plays on the output there
// is then, without a new start. With no output at all the camera says so once for each sound on.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

#include "platform/dispatch.h"
#include "sdk/audio/OpenALPlayer.h"
#include "sdk/control/ZoCameraImpl.h"
#include "sdk/data/ZoAnnexB.h"
#include "tests/sdk/audio/sound/pulse_daemon.h"
#include "tests/sdk/camera/camera_test_util.h"
#include "tests/sdk/camera/file_util.h"

namespace {

using namespace zo::testpulse;
const std::string kUid = "TALK-000001-ABCDE";

struct SoundLostCounter : CameraIOSessionProtocol {
  void receiveSoundDeviceLost(ZoCamera*, bool talk) override { ++(talk ? talkLost : listenLost); }
  std::atomic<int> talkLost{0}, listenLost{0};
};

// A camera listened to on the private server, which is then ended: the camera has told the loss
// once and let go of the output.
class LostWhileListening : public PulseDaemon {
 protected:
  void SetUp() override {
    PulseDaemon::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    const std::string clip = dir_ + "/clip.h264";
    if (!testfiles::makeH264Clip(clip, 1, "320x240"))
      GTEST_SKIP() << "ffmpeg with an H.264 encoder is needed";
    std::vector<std::vector<uint8_t>> frames;
    ASSERT_TRUE(ZoReadAccessUnits(clip.c_str(), 4, &frames));
    zo::dispatch::setMainThread();
    seedPrefix("TALK", 0, 1);
    ZoCameraPeerConfig config = liveCameraConfig(kUid, frames, 320, 240);
    config.liveAudio.assign(160 * 50, 0x55);  // one second of A-law, sent round and round
    sim_ = std::make_unique<SimulatedCameras>(0, config);
    cam_ = std::make_unique<ZoCamera>(kUid, "admin", "123");
    cam_->registerIOSessionDelegate(&lost_);
    ASSERT_TRUE(connectAndWait(*cam_, rec_));
    cam_->startLiveShow(0);
    ASSERT_TRUE(cam_->startListening());
    ASSERT_TRUE(
        waitUntil([&] { return cam_->soundBlocksPlayed() >= 10 && zo::openal::users() == 1; }, kNoticed))
        << "the camera's sound never played";
    stop();
    ASSERT_TRUE(waitUntil([&] { return lost_.listenLost == 1; }, kNoticed)) << "the lost output is not told";
  }
  void TearDown() override {
    if (cam_) {
      cam_->stopListening();
      cam_->stopLiveShow();
      cam_->unregisterIOSessionDelegate(&lost_);
      cam_->disconnect();
    }
    cam_.reset();
    sim_.reset();
    PulseDaemon::TearDown();
  }
  // Sound off and on again, as the playback page's sound button does.
  void soundOffAndOn() {
    cam_->PausePlayAudio();
    cam_->ResumePlayAudio();
  }

  std::unique_ptr<SimulatedCameras> sim_;
  StateRecorder rec_;
  SoundLostCounter lost_;
  std::unique_ptr<ZoCamera> cam_;
};

TEST_F(LostWhileListening, TheSoundTurnedOnAgainPlaysOnTheOutputThereIsThen) {
  EXPECT_TRUE(waitUntil([] { return zo::openal::users() == 0; }, kNoticed))
      << "the lost output is still held";
  start();
  soundOffAndOn();
  const uint64_t before = cam_->soundBlocksPlayed();
  EXPECT_TRUE(waitUntil([&] { return zo::openal::users() == 1 && cam_->soundBlocksPlayed() >= before + 10; },
                        kNoticed))
      << "the sound turned on again opens no output";
  EXPECT_EQ(lost_.listenLost, 1);
  EXPECT_EQ(lost_.talkLost, 0);
}

// The sound turned on while there is no output to open (the server still gone after a loss): the
// sound cannot be heard, and the camera says so once for each sound on, not for every block; the
// sound on after the server is back plays on it.
TEST_F(LostWhileListening, TheSoundTurnedOnWithNoOutputIsToldOnceForEachSoundOn) {
  for (int on = 2; on <= 3; ++on) {
    soundOffAndOn();
    ASSERT_TRUE(waitUntil([&] { return lost_.listenLost == on; }, kNoticed))
        << "sound on " << on << " finds no output, untold";
    const uint64_t before = cam_->soundBlocksPlayed();
    ASSERT_TRUE(waitUntil([&] { return cam_->soundBlocksPlayed() >= before + 20; }, kNoticed));
    EXPECT_EQ(lost_.listenLost, on) << "told again for the blocks that followed";
  }
  start();
  soundOffAndOn();
  const uint64_t before = cam_->soundBlocksPlayed();
  EXPECT_TRUE(waitUntil([&] { return zo::openal::users() == 1 && cam_->soundBlocksPlayed() >= before + 10; },
                        kNoticed))
      << "the sound turned on with the server back opens no output";
  EXPECT_EQ(lost_.listenLost, 3);
  EXPECT_EQ(lost_.talkLost, 0);
}

}  // namespace
