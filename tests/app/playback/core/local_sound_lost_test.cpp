// The computer's sound output going away while a local file plays (a private PulseAudio daemon
// that the test ends and starts again, pulse_daemon.h): the file plays on without sound, the pane
// and the bar show the sound off with a notice, the lost output is let go, and the sound button
// turns the sound on again on the output there is then.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dispatch.h"
#include "platform/main_queue_scheduler.h"
#include "sdk/audio/OpenALPlayer.h"
#include "tests/app/playback/core/pulse_playback.h"

namespace zo::playback {
namespace {

using namespace zo::testpulse;

using LocalSoundLost = PlaybackOnPulse;

TEST_F(LocalSoundLost, TheFilePlaysOnSoundOffAndTheSoundButtonOpensTheNewOutput) {
  PlaybackPage page(dir_);
  LocalPlaybackController& controller = page.rig.controller();
  ControlBarModel& bar = page.bar;
  const std::vector<std::string>& notices = page.view.notices;
  auto item =
      std::make_shared<LocalVideoItem>("SIMR-000001-ABCDE", "20240315", "100000", "100100", 0, "mp4", false);
  controller.doubleClickFile(item, clip_, true);
  ZoPlayer& player = page.rig.pane(0).player();
  ASSERT_TRUE(zo::dispatch::runMainUntil(
      [&] {
        return controller.pane(0).isPlaying && player.soundEntriesPlayed() > 20 && zo::openal::users() == 1;
      },
      kNoticed))
      << "the file never played with sound";
  ASSERT_FALSE(bar.flag(BarButton::Sound)) << "the bar shows the sound off while it plays";

  stop();
  ASSERT_TRUE(zo::dispatch::runMainUntil([&] { return !notices.empty(); }, kNoticed))
      << "the lost output is never told; the bar still shows the sound on";
  EXPECT_EQ(notices, std::vector<std::string>{kSoundOutputLostNotice});
  EXPECT_TRUE(bar.flag(BarButton::Sound)) << "the bar shows sound that is no longer heard";
  EXPECT_EQ(bar.image(BarButton::Sound), "barV_Voice_close");
  EXPECT_FALSE(controller.pane(0).isShowOpenVoce);
  EXPECT_TRUE(zo::dispatch::runMainUntil([] { return zo::openal::users() == 0; }, kNoticed))
      << "the lost output is still held";
  // The pictures go on: they never waited for the sound.
  const int before = page.pictures;
  EXPECT_TRUE(zo::dispatch::runMainUntil([&] { return page.pictures >= before + 25; }, kNoticed));
  EXPECT_TRUE(controller.pane(0).isPlaying);

  // The sound comes back; the sound button opens the output there is now.
  start();
  bar.clickWithButton(BarButton::Sound);
  EXPECT_FALSE(bar.flag(BarButton::Sound));
  EXPECT_TRUE(zo::dispatch::runMainUntil([&] { return zo::openal::users() == 1 && player.hasSoundOutput(); },
                                         kNoticed))
      << "the sound button opens no output";
  EXPECT_EQ(notices.size(), 1u);
}

}  // namespace
}  // namespace zo::playback
