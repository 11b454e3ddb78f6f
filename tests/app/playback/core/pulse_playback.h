// Local playback on a private sound server (pulse_daemon.h) that a test ends and starts again, with
// a clip long enough to play on well after the output went away and came back.
#pragma once

#include <string>

#include "platform/dispatch.h"
#include "platform/main_queue_scheduler.h"
#include "tests/app/playback/core/real_panes.h"
#include "tests/sdk/audio/sound/pulse_daemon.h"

namespace zo::playback {

class PlaybackOnPulse : public zo::testpulse::PulseDaemon {
 protected:
  void SetUp() override {
    PulseDaemon::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    zo::dispatch::setMainThread();
    clip_ = dir_ + "/tone.mp4";
    if (!makeToneClip(clip_, 60)) GTEST_SKIP() << "ffmpeg with libx264 is needed";
  }

  std::string clip_;
};

// The page's pieces over four real players, its settings in `dir`; `pictures` counts pane 0's.
struct PlaybackPage {
  explicit PlaybackPage(const std::string& dir)
      : prefs(dir + "/defaults.json"),
        bar(scheduler, ControlBarKind::local()),
        rig(scheduler, prefs, bar, view, [this](int k, const PlayerReport& r) {
          if (k == 0 && r.state == 2) ++pictures;
        }) {}

  zo::UserDefaults prefs;
  zo::MainQueueScheduler scheduler;
  ControlBarModel bar;
  NoticeView view;
  int pictures = 0;
  RealPanes rig;
};

}  // namespace zo::playback
