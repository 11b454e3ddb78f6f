// Local files started with the sound on while the computer has no sound output (the private
// PulseAudio daemon of pulse_daemon.h, ended before the files start): the files play without
// sound, the sound shows off and the page says why once, each press of the sound button is
// answered once, and once the sound server is back the button opens its output.
#include <gtest/gtest.h>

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

class LocalSoundMissing : public PlaybackOnPulse {
 protected:
  void SetUp() override {
    PlaybackOnPulse::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // OpenAL takes its sound server backend only when it finds the server at its first use: it
    // meets the server once, and then the server goes away.
    ASSERT_TRUE(zo::openal::outputAvailable()) << "the private sound server gives no output";
    stop();
    ASSERT_FALSE(zo::openal::outputAvailable()) << "an output is left with the sound server ended";
  }
};

TEST_F(LocalSoundMissing, TheSoundShowsOffToldOnceAndTheButtonFindsTheServerBack) {
  PlaybackPage page(dir_);
  LocalPlaybackController& controller = page.rig.controller();
  ControlBarModel& bar = page.bar;
  const std::vector<std::string>& notices = page.view.notices;
  ZoPlayer& player = page.rig.pane(0).player();
  auto item =
      std::make_shared<LocalVideoItem>("SIMR-000001-ABCDE", "20240315", "100000", "100100", 0, "mp4", false);
  auto soundShownOff = [&] {
    EXPECT_TRUE(bar.flag(BarButton::Sound)) << "the bar shows sound that is not heard";
    EXPECT_EQ(bar.image(BarButton::Sound), "barV_Voice_close");
    EXPECT_FALSE(controller.pane(0).isShowOpenVoce);
    EXPECT_FALSE(player.hasSoundOutput());
  };
  const std::vector<std::string> once{kNoSoundOutputNotice};

  // A file starts, its first picture turns the sound on: there is no output.
  controller.doubleClickFile(item, clip_, true);
  ASSERT_TRUE(zo::dispatch::runMainUntil([&] { return !notices.empty(); }, kNoticed))
      << "no notice: the file plays in silence with the sound shown on";
  EXPECT_EQ(notices, once);
  soundShownOff();
  // The pictures go on, without a notice for each.
  int before = page.pictures;
  ASSERT_TRUE(zo::dispatch::runMainUntil([&] { return page.pictures >= before + 25; }, kNoticed));
  EXPECT_TRUE(controller.pane(0).isPlaying);
  EXPECT_EQ(notices, once);

  // The next file: the sound shows off again, untold.
  const int firstRun = controller.pane(0).run;
  controller.doubleClickFile(item, clip_, true);
  before = page.pictures;
  ASSERT_TRUE(zo::dispatch::runMainUntil(
      [&] {
        return controller.pane(0).run != firstRun && controller.pane(0).isPlaying &&
               page.pictures >= before + 25;
      },
      kNoticed));
  soundShownOff();
  EXPECT_EQ(notices, once);

  // A press of the sound button is answered.
  bar.clickWithButton(BarButton::Sound);
  ASSERT_TRUE(zo::dispatch::runMainUntil([&] { return notices.size() == 2; }, kNoticed))
      << "the press turns on sound that cannot be heard, untold";
  EXPECT_EQ(notices.back(), kNoSoundOutputNotice);
  soundShownOff();

  // The sound server is back: the next press opens its output, and says nothing.
  start();
  bar.clickWithButton(BarButton::Sound);
  EXPECT_FALSE(bar.flag(BarButton::Sound));
  const uint64_t entries = player.soundEntriesPlayed();
  EXPECT_TRUE(zo::dispatch::runMainUntil(
      [&] {
        return player.hasSoundOutput() && zo::openal::users() == 1 &&
               player.soundEntriesPlayed() > entries + 20;
      },
      kNoticed))
      << "the sound button opens no output";
  EXPECT_EQ(notices.size(), 2u);
  EXPECT_TRUE(controller.pane(0).isShowOpenVoce);
  EXPECT_EQ(bar.image(BarButton::Sound), "barV_Voice_open");
}

}  // namespace
}  // namespace zo::playback
