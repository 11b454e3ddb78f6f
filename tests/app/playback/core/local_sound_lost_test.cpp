// The computer's sound output going away while a local file plays (a private PulseAudio daemon
// that the test ends and starts again, pulse_daemon.h): the file plays on without sound, the pane
// and the bar show the sound off with a notice, the lost output is let go, and the sound button
// turns the sound on again on the output there is then.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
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

namespace fs = std::filesystem;
using namespace zo::testpulse;

struct NoticeView : LocalPlaybackView {
  void showTimedNotice(const std::string& text, double, bool) override { notices.push_back(text); }
  std::vector<std::string> notices;
};

class LocalSoundLost : public PulseDaemon {
 protected:
  void SetUp() override {
    PulseDaemon::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    zo::dispatch::setMainThread();
    clip_ = dir_ + "/tone.mp4";
    // Long enough to play on well after the output went away and came back.
    const std::string cmd =
        "ffmpeg -v error -y -f lavfi -i color=c=gray:s=160x120:r=25 -f lavfi -i "
        "sine=frequency=440:sample_rate=8000 -t 60 -c:v libx264 -pix_fmt yuv420p -c:a aac "
        "-shortest " +
        testfiles::shellWord(clip_) + " 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) GTEST_SKIP() << "ffmpeg with libx264 is needed";
  }

  std::string clip_;
};

TEST_F(LocalSoundLost, TheFilePlaysOnSoundOffAndTheSoundButtonOpensTheNewOutput) {
  zo::UserDefaults prefs(dir_ + "/defaults.json");
  zo::MainQueueScheduler scheduler;
  ControlBarModel bar(scheduler, ControlBarKind::local());
  NoticeView view;
  int pictures = 0;
  RealPanes rig(scheduler, prefs, bar, view, [&](int k, const PlayerReport& r) {
    if (k == 0 && r.state == 2) ++pictures;
  });
  LocalPlaybackController& controller = rig.controller();
  auto item =
      std::make_shared<LocalVideoItem>("SIMR-000001-ABCDE", "20240315", "100000", "100100", 0, "mp4", false);
  controller.doubleClickFile(item, clip_, true);
  ZoPlayer& player = rig.pane(0).player();
  ASSERT_TRUE(zo::dispatch::runMainUntil(
      [&] {
        return controller.pane(0).isPlaying && player.soundEntriesPlayed() > 20 && zo::openal::users() == 1;
      },
      kNoticed))
      << "the file never played with sound";
  ASSERT_FALSE(bar.flag(BarButton::Sound)) << "the bar shows the sound off while it plays";

  stop();
  ASSERT_TRUE(zo::dispatch::runMainUntil([&] { return !view.notices.empty(); }, kNoticed))
      << "the lost output is never told; the bar still shows the sound on";
  EXPECT_EQ(view.notices, std::vector<std::string>{kSoundOutputLostNotice});
  EXPECT_TRUE(bar.flag(BarButton::Sound)) << "the bar shows sound that is no longer heard";
  EXPECT_EQ(bar.image(BarButton::Sound), "barV_Voice_close");
  EXPECT_FALSE(controller.pane(0).isShowOpenVoce);
  EXPECT_TRUE(zo::dispatch::runMainUntil([] { return zo::openal::users() == 0; }, kNoticed))
      << "the lost output is still held";
  // The pictures go on: they never waited for the sound.
  const int before = pictures;
  EXPECT_TRUE(zo::dispatch::runMainUntil([&] { return pictures >= before + 25; }, kNoticed));
  EXPECT_TRUE(controller.pane(0).isPlaying);

  // The sound comes back; the sound button opens the output there is now.
  start();
  bar.clickWithButton(BarButton::Sound);
  EXPECT_FALSE(bar.flag(BarButton::Sound));
  EXPECT_TRUE(zo::dispatch::runMainUntil([&] { return zo::openal::users() == 1 && player.hasSoundOutput(); },
                                         kNoticed))
      << "the sound button opens no output";
  EXPECT_EQ(view.notices.size(), 1u);
}

}  // namespace
}  // namespace zo::playback
