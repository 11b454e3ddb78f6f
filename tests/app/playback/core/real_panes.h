// Pieces of the local playback tests with real players: four of them behind the page's controller,
// wired as the page wires them; a view that keeps its notices; a clip with a tone.
#pragma once

#include <array>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/playback/core/LocalPlaybackController.h"
#include "app/playback/core/ZoPlayerPane.h"
#include "platform/dispatch.h"
#include "tests/sdk/camera/file_util.h"

namespace zo::playback {

// Each player's reports go to the controller and then to `seen` (when given), its pictures to
// `drawn`. The page is shown from the start; end() (or the destructor) hides it, ends the players
// before the controller and runs what they left on the main queue.
class RealPanes {
 public:
  using Seen = std::function<void(int pane, const PlayerReport&)>;
  using Drawn = std::function<void(const ZoPixelBufferRef&)>;

  RealPanes(zo::Scheduler& scheduler, zo::UserDefaults& prefs, ControlBarModel& bar, LocalPlaybackView& view,
            Seen seen = {}, Drawn drawn = {}) {
    if (!drawn) drawn = [](const ZoPixelBufferRef&) {};
    for (int k = 0; k < kPaneCount; ++k)
      panes_[size_t(k)] = std::make_unique<ZoPlayerPane>(
          scheduler,
          [this, k, seen](const PlayerReport& r) {
            controller_->report(k, r);
            if (seen) seen(k, r);
          },
          drawn);
    controller_ = std::make_unique<LocalPlaybackController>(
        scheduler, prefs, bar,
        std::array<LocalPlayer*, kPaneCount>{panes_[0].get(), panes_[1].get(), panes_[2].get(),
                                             panes_[3].get()},
        [this](int k, std::function<void()> job) { panes_[size_t(k)]->worker().async(std::move(job)); },
        view);
    controller_->aboutToShow();
  }
  ~RealPanes() { end(); }
  RealPanes(const RealPanes&) = delete;
  RealPanes& operator=(const RealPanes&) = delete;

  void end() {
    if (!controller_) return;
    controller_->aboutToHide();
    for (auto& p : panes_) p.reset();
    controller_.reset();
    zo::dispatch::drainMain();
  }

  LocalPlaybackController& controller() { return *controller_; }
  ZoPlayerPane& pane(int k) { return *panes_[size_t(k)]; }

 private:
  std::array<std::unique_ptr<ZoPlayerPane>, kPaneCount> panes_;
  std::unique_ptr<LocalPlaybackController> controller_;
};

// A page view that keeps the timed notices it was asked to show.
struct NoticeView : LocalPlaybackView {
  void showTimedNotice(const std::string& text, double, bool) override { notices.push_back(text); }
  std::vector<std::string> notices;
};

// A grey 160 x 120 clip with a 440 Hz tone in AAC, `seconds` long, at `path`; false without
// ffmpeg and its H.264 encoder.
inline bool makeToneClip(const std::string& path, int seconds) {
  const std::string cmd =
      "ffmpeg -v error -y -f lavfi -i color=c=gray:s=160x120:r=25 -f lavfi -i "
      "sine=frequency=440:sample_rate=8000 -t " +
      std::to_string(seconds) + " -c:v libx264 -pix_fmt yuv420p -c:a aac -shortest " +
      testfiles::shellWord(path) + " 2>/dev/null";
  return std::system(cmd.c_str()) == 0;
}

}  // namespace zo::playback
