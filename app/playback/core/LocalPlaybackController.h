// The local playback page's decisions: four panes, each with its player; starting a listed file
// in the selected pane behind a start gate; the players' reports; stopping one or every pane;
// sound from one pane only; the control bar kept in line with the selected pane; pause, seek,
// speed and volume; the background pause. Main thread only: the players' reports reach it as
// values posted to the main queue, and the players' start, stop and sound, which wait for threads
// or the sound server, run on each pane's worker.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "app/playback/core/ControlBarModel.h"
#include "app/playback/core/LocalPlayback.h"
#include "app/playback/core/PaneMath.h"
#include "platform/scheduler.h"
#include "platform/user_defaults.h"

namespace zo::playback {

class LocalPlaybackController {
 public:
  // Runs `job` on pane `pane`'s worker, after the jobs given for that pane before it.
  using Worker = std::function<void(int pane, std::function<void()> job)>;

  LocalPlaybackController(zo::Scheduler& scheduler, zo::UserDefaults& preferences, ControlBarModel& bar,
                          std::array<LocalPlayer*, kPaneCount> players, Worker worker,
                          LocalPlaybackView& view);
  ~LocalPlaybackController();
  LocalPlaybackController(const LocalPlaybackController&) = delete;
  LocalPlaybackController& operator=(const LocalPlaybackController&) = delete;

  // A start with no first picture reopens the gate after this long.
  static constexpr int64_t kGateTimeoutMs = 5000;
  static constexpr int64_t kFailureNoticeMs = 1500;
  static constexpr int64_t kSpeedResumeMs = 100;
  // How long the notice of a lost or missing sound output stays.
  static constexpr int64_t kSoundLostNoticeMs = 3000;

  // --- life of the page ---
  void aboutToShow();
  // Stops every pane with its sound off and leaves the bar at rest.
  void aboutToHide();
  void pauseForBackground();
  void resumeFromBackground();

  // --- starting and stopping ---
  // A double click on a listed file; `canRender` is whether video can be drawn at all.
  void doubleClickFile(std::shared_ptr<LocalVideoItem> item, const std::string& path, bool canRender);
  void stopSelected();
  void stopAll(bool closeSound);

  // --- the players' reports (posted to the main thread) ---
  void report(int pane, const PlayerReport& r);

  // --- the panes ---
  // A click or right click: the pane hit, or -1.
  void clickPane(int pane);
  void toggleAutoAdjust();
  int selected() const { return selected_; }
  const PaneState& pane(int k) const { return panes_[static_cast<size_t>(k)]; }
  bool isGateClosed() const { return gate_; }
  // The pane whose player may be heard now, or -1.
  int audiblePane() const;

  // Brings the bar in line with the selected pane.
  void syncBar();

 private:
  PaneState& paneAt(int k) { return panes_[static_cast<size_t>(k)]; }
  LocalPlayer& player(int k) { return *players_[static_cast<size_t>(k)]; }
  void setSound(int k, bool on);
  void setTitleFor(int k);
  void openGate();
  // Closes the gate to double clicks until `ms` have passed (or openGate comes first).
  void closeGateFor(int64_t ms);
  void teardown(int k);
  void stopPane(int k);
  void onOpened(int k, const PlayerReport& r);
  void onFirstPicture(int k, const PlayerReport& r);
  void onPicture(int k, const PlayerReport& r);
  void onFinal(int k, const PlayerReport& r);
  void onSoundLost(int k);
  void onNoSoundOutput(int k);
  bool turnSoundOff(int k);
  void onBarButton(int index, bool flag);
  void onSlider(int slider, double value);
  void showSeekTarget(int k, int seconds);
  void onSpeed(int index);
  void applySpeed(int k, int index);

  zo::Scheduler& scheduler_;
  zo::UserDefaults& preferences_;
  ControlBarModel& bar_;
  std::array<LocalPlayer*, kPaneCount> players_;
  Worker worker_;
  LocalPlaybackView& view_;
  std::array<PaneState, kPaneCount> panes_;
  int selected_ = 0;
  int nextRun_ = 0;
  bool gate_ = false;  // a start is under way: further double clicks are ignored
  zo::TimerId gateTimer_ = 0;
  // The last second the progress slider seeked to, and the pane, so that a second quiet period
  // on the same second does not seek again; forgotten once that pane shows another second.
  int dragTime_ = 0;
  int dragPane_ = -1;
  // A missing sound output was told since the page was shown, the sound button last pressed or an
  // output last went away: file starts without an output say no more.
  bool noOutputTold_ = false;
  // Cleared when the controller goes, so that timers still pending do nothing.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The player's speed code and interval for each item of the speed pop-up.
struct SpeedSetting {
  int code;
  int intervalMs;
};
const std::array<SpeedSetting, 4>& speedSettings();

}  // namespace zo::playback
