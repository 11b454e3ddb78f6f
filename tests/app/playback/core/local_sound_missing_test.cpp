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
#include "tests/app/playback/core/real_panes.h"
#include "tests/sdk/audio/sound/pulse_daemon.h"
#include "tests/sdk/camera/file_util.h"

namespace zo::playback {
namespace {

using namespace zo::testpulse;

struct NoticeView : LocalPlaybackView {
  void showTimedNotice(const std::string& text, double, bool) override { notices.push_back(text); }
  std::vector<std::string> notices;
};

class LocalSoundMissing : public PulseDaemon {
 protected:
  void SetUp() override {
    PulseDaemon::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    zo::dispatch::setMainThread();
    clip_ = dir_ + "/tone.mp4";
    const std::string cmd =
        "ffmpeg -v error -y -f lavfi -i color=c=gray:s=160x120:r=25 -f lavfi -i "
        "sine=frequency=440:sample_rate=8000 -t 60 -c:v libx264 -pix_fmt yuv420p -c:a aac "
        "-shortest " +
        testfiles::shellWord(clip_) + " 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "ffmpeg with libx264 is needed";
    // OpenAL takes its sound server backend only when it finds the server at its first use: it
    // meets the server once, and then the server goes away.
    ASSERT_TRUE(zo::openal::outputAvailable()) << "the private sound server gives no output";
    stop();
    ASSERT_FALSE(zo::openal::outputAvailable()) << "an output is left with the sound server ended";
  }

  std::string clip_;
};

TEST_F(LocalSoundMissing, TheSoundShowsOffToldOnceAndTheButtonFindsTheServerBack) {
  zo::UserDefaults prefs(dir_ + "/defaults.json");
  zo::MainQueueScheduler scheduler;
  ControlBarModel bar(scheduler, ControlBarKind::local());
  NoticeView view;
  int pictures = 0;
  RealPanes rig(scheduler, prefs, bar, view, [&](int k, const PlayerReport& r) {
    if (k == 0 && r.state == 2) ++pictures;
  });
  LocalPlaybackController& controller = rig.controller();
  ZoPlayer& player = rig.pane(0).player();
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
  ASSERT_TRUE(zo::dispatch::runMainUntil([&] { return !view.notices.empty(); }, kNoticed))
      << "no notice: the file plays in silence with the sound shown on";
  EXPECT_EQ(view.notices, once);
  soundShownOff();
  // The pictures go on, without a notice for each.
  int before = pictures;
  ASSERT_TRUE(zo::dispatch::runMainUntil([&] { return pictures >= before + 25; }, kNoticed));
  EXPECT_TRUE(controller.pane(0).isPlaying);
  EXPECT_EQ(view.notices, once);

  // The next file: the sound shows off again, untold.
  const int firstRun = controller.pane(0).run;
  controller.doubleClickFile(item, clip_, true);
  before = pictures;
  ASSERT_TRUE(zo::dispatch::runMainUntil(
      [&] {
        return controller.pane(0).run != firstRun && controller.pane(0).isPlaying && pictures >= before + 25;
      },
      kNoticed));
  soundShownOff();
  EXPECT_EQ(view.notices, once);

  // A press of the sound button is answered.
  bar.clickWithButton(BarButton::Sound);
  ASSERT_TRUE(zo::dispatch::runMainUntil([&] { return view.notices.size() == 2; }, kNoticed))
      << "the press turns on sound that cannot be heard, untold";
  EXPECT_EQ(view.notices.back(), kNoSoundOutputNotice);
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
  EXPECT_EQ(view.notices.size(), 2u);
  EXPECT_TRUE(controller.pane(0).isShowOpenVoce);
  EXPECT_EQ(bar.image(BarButton::Sound), "barV_Voice_open");
}

}  // namespace
}  // namespace zo::playback
