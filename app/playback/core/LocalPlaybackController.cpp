#include "app/playback/core/LocalPlaybackController.h"

#include <cmath>
#include <utility>

namespace zo::playback {

namespace {

// The saved local playback volume: 0 ... 1, 1.0 when missing or unreadable.
double savedVolume(const zo::UserDefaults& preferences) {
  const std::optional<DefaultsValue> v = preferences.object(kVoiceKey);
  double volume = 1.0;
  if (v) {
    if (const double* d = std::get_if<double>(&v->value)) {
      volume = *d;
    } else if (std::optional<int64_t> i = v->asInteger()) {
      volume = static_cast<double>(*i);
    }
  }
  if (!std::isfinite(volume)) return 1.0;
  return volume < 0 ? 0 : (volume > 1 ? 1 : volume);
}

}  // namespace

const std::array<SpeedSetting, 4>& speedSettings() {
  static const std::array<SpeedSetting, 4> settings{{{0, 15}, {3, 30}, {4, 15}, {12, 15}}};
  return settings;
}

LocalPlaybackController::LocalPlaybackController(zo::Scheduler& scheduler, zo::UserDefaults& preferences,
                                                 ControlBarModel& bar,
                                                 std::array<LocalPlayer*, kPaneCount> players, Worker worker,
                                                 LocalPlaybackView& view)
    : scheduler_(scheduler),
      preferences_(preferences),
      bar_(bar),
      players_(players),
      worker_(std::move(worker)),
      view_(view) {
  const double volume = savedVolume(preferences_);
  for (PaneState& p : panes_) p.voicePerc = volume;
  bar_.setVolume(volume);
  bar_.clickButtonBlock = [this](int index, bool flag) { onBarButton(index, flag); };
  bar_.sendSliderValueBlock = [this](int slider, double value) { onSlider(slider, value); };
  bar_.selectMenuItemBlock = [this](int index) { onSpeed(index); };
}

LocalPlaybackController::~LocalPlaybackController() {
  *alive_ = false;
  if (gateTimer_) scheduler_.cancel(gateTimer_);
  bar_.clickButtonBlock = nullptr;
  bar_.sendSliderValueBlock = nullptr;
  bar_.selectMenuItemBlock = nullptr;
}

// --- life of the page ---

void LocalPlaybackController::aboutToShow() {
  // A gate left closed by a start that never reported (the page left meanwhile) opens again.
  gate_ = false;
  if (gateTimer_) scheduler_.cancel(gateTimer_);
  gateTimer_ = 0;
  noOutputTold_ = false;
  bar_.setSpeedIndex(0);
  syncBar();
}

void LocalPlaybackController::aboutToHide() {
  stopAll(true);
  bar_.setImage(BarButton::PauseOrPlay, "playPlay");
  bar_.setTimeText(kZeroReadout);
  bar_.setFlag(BarButton::Sound, true);
  bar_.setImage(BarButton::Sound, "barV_Voice_close");
  for (PaneState& p : panes_) p.isAutoAdjust = true;
  openGate();
  view_.panesChanged();
}

void LocalPlaybackController::pauseForBackground() {
  // A pane the operator paused is left alone, so it stays paused when the page comes back.
  for (int k = 0; k < kPaneCount; ++k)
    if (pane(k).isPlaying && !pane(k).isPaused) player(k).pause();
}

void LocalPlaybackController::resumeFromBackground() {
  for (int k = 0; k < kPaneCount; ++k)
    if (pane(k).isPlaying && !pane(k).isPaused) player(k).resume();
}

// --- starting and stopping ---

void LocalPlaybackController::openGate() {
  gate_ = false;
  if (gateTimer_) scheduler_.cancel(gateTimer_);
  gateTimer_ = 0;
}

void LocalPlaybackController::closeGateFor(int64_t ms) {
  if (gateTimer_) scheduler_.cancel(gateTimer_);
  gate_ = true;
  std::weak_ptr<bool> alive = alive_;
  gateTimer_ = scheduler_.after(ms, [this, alive] {
    if (alive.expired() || !*alive.lock()) return;
    gateTimer_ = 0;
    gate_ = false;
  });
}

void LocalPlaybackController::doubleClickFile(std::shared_ptr<LocalVideoItem> item, const std::string& path,
                                              bool canRender) {
  if (!canRender) {
    view_.showLongNotice(kNoRenderNotice);
    return;
  }
  if (gate_ || !item) return;
  closeGateFor(kGateTimeoutMs);

  const int k = selected_;
  PaneState& p = paneAt(k);
  if (p.isPlaying || p.starting) view_.showPicture(k, false);
  const int run = ++nextRun_;
  const int speed = bar_.speedIndex();
  // The pane keeps its volume and fit choice from file to file.
  const double volume = p.voicePerc;
  const bool autoAdjust = p.isAutoAdjust;
  p = PaneState{};
  p.voicePerc = volume;
  p.isAutoAdjust = autoAdjust;
  p.item = std::move(item);
  p.path = path;
  p.lastUid = p.item->uidStr;
  p.run = run;
  p.starting = true;
  p.speedSelectItem = speed;
  LocalPlayer* pl = players_[static_cast<size_t>(k)];
  // The file's first sound already plays at the pane's volume, not at full until its first picture.
  pl->setGain(volume);
  worker_(k, [pl, path, run, speed] {
    // Ends the pane's previous file first; its final report comes before this file's.
    pl->start(path, run);
    const SpeedSetting s = speedSettings()[static_cast<size_t>(speed)];
    pl->setSpeed(s.code, s.intervalMs);
  });
  setTitleFor(k);
  syncBar();
  view_.panesChanged();
}

void LocalPlaybackController::teardown(int k) {
  PaneState& p = paneAt(k);
  const bool wasStarting = p.starting;
  p.isPlaying = false;
  p.starting = false;
  p.isOpenVoce = false;
  p.isShowOpenVoce = false;
  p.item.reset();
  p.run = 0;  // whatever that run still reports is ignored
  if (k == selected_) {
    view_.setTitle(k + 1, "", "");
    p.isPaused = false;
  }
  if (wasStarting && gate_) openGate();
  view_.showPicture(k, false);
  LocalPlayer* pl = players_[static_cast<size_t>(k)];
  worker_(k, [pl] { pl->stop(); });
}

void LocalPlaybackController::stopPane(int k) {
  PaneState& p = paneAt(k);
  const bool had = p.run != 0;
  p.timeLabelStr.clear();
  if (had || p.isPlaying) {
    teardown(k);
  } else {
    p.isOpenVoce = p.isShowOpenVoce = false;
    if (k == selected_) view_.setTitle(k + 1, "", "");
  }
}

void LocalPlaybackController::stopSelected() {
  stopPane(selected_);
  syncBar();
  view_.panesChanged();
}

void LocalPlaybackController::stopAll(bool closeSound) {
  for (int k = 0; k < kPaneCount; ++k) {
    stopPane(k);
    if (closeSound) setSound(k, false);
  }
  syncBar();
  view_.panesChanged();
}

// --- panes, sound and the bar ---

// The player opens or closes its sound output, which can wait as long as the sound server takes to
// answer: on the pane's worker, in order with its starts and stops. The pane's flags and the bar
// change on the main thread at once.
void LocalPlaybackController::setSound(int k, bool on) {
  LocalPlayer* pl = players_[static_cast<size_t>(k)];
  worker_(k, [pl, on] { pl->setSound(on); });
}

int LocalPlaybackController::audiblePane() const {
  for (int k = 0; k < kPaneCount; ++k)
    if (pane(k).isOpenVoce && pane(k).isPlaying) return k;
  return -1;
}

void LocalPlaybackController::setTitleFor(int k) {
  const PaneState& p = pane(k);
  if (p.item)
    view_.setTitle(k + 1, p.item->uidStr, p.item->showStr);
  else
    view_.setTitle(k + 1, "", "");
}

void LocalPlaybackController::clickPane(int k) {
  if (k >= 0 && k < kPaneCount) {
    selected_ = k;
    setTitleFor(k);
  } else {
    view_.setTitle(1, "", "");
  }
  syncBar();
  view_.panesChanged();
}

void LocalPlaybackController::toggleAutoAdjust() {
  paneAt(selected_).isAutoAdjust = !pane(selected_).isAutoAdjust;
  view_.fitPicture(selected_);
  view_.panesChanged();
}

void LocalPlaybackController::syncBar() {
  const int k = selected_;
  PaneState& p = paneAt(k);
  if (p.isPlaying) {
    bar_.setFlag(BarButton::PauseOrPlay, !p.isPaused);
    bar_.setImage(BarButton::PauseOrPlay, p.isPaused ? "playPlay" : "pausePlay");
  } else {
    bar_.setProgress(bar_.progressMinimum());
    p.timeLabelStr = kZeroReadout;
    p.progressPerc = bar_.progressMinimum();
    bar_.setFlag(BarButton::PauseOrPlay, false);
    bar_.setImage(BarButton::PauseOrPlay, "playPlay");
  }
  bar_.setTimeText(p.timeLabelStr.empty() ? kZeroReadout : p.timeLabelStr);
  // A file still opening can be neither paused nor taken a picture of: both wait for its first.
  bar_.setAvailable(BarButton::PauseOrPlay, !p.starting);
  bar_.setAvailable(BarButton::Photo, !p.starting);
  bar_.setSpeedIndex(p.speedSelectItem);
  // After this no player but the selected pane's can be heard.
  for (int other = 0; other < kPaneCount; ++other)
    if (other != k) setSound(other, false);
  if (p.isShowOpenVoce) {
    bar_.setFlag(BarButton::Sound, false);
    bar_.setImage(BarButton::Sound, "barV_Voice_open");
    setSound(k, true);
    p.isOpenVoce = true;
    for (int other = 0; other < kPaneCount; ++other)
      if (other != k) paneAt(other).isOpenVoce = false;
  } else {
    bar_.setFlag(BarButton::Sound, true);
    bar_.setImage(BarButton::Sound, "barV_Voice_close");
  }
  bar_.setVolume(p.voicePerc);
  if (p.isPlaying && !p.isPaused) player(k).setGain(p.voicePerc);
  bar_.setProgress(p.progressPerc);
}

void LocalPlaybackController::onBarButton(int index, bool flag) {
  const int k = selected_;
  PaneState& p = paneAt(k);
  switch (index) {
    case 0:  // pause / play
      if (!p.isPlaying) {
        bar_.setFlag(BarButton::PauseOrPlay, true);  // ends the click showing "playPlay"
      } else if (flag) {
        player(k).pause();
        p.isPaused = true;
      } else {
        // A volume chosen while paused was only kept by the pane: it is heard from now on.
        player(k).setGain(p.voicePerc);
        preferences_.set(kVoiceKey, p.voicePerc);
        player(k).resume();
        p.isPaused = false;
      }
      break;
    case 1:  // stop
      if (p.isPlaying) stopSelected();
      break;
    case 6:  // sound; the flag is YES while the sound is off
      if (!p.isPlaying) {
        bar_.setFlag(BarButton::Sound, false);  // stays off
      } else if (flag) {
        for (int other = 0; other < kPaneCount; ++other) {
          if (other == k) continue;
          setSound(other, false);
          paneAt(other).isOpenVoce = false;
        }
        // A press is answered: without an output, this press is told so.
        noOutputTold_ = false;
        setSound(k, true);
        player(k).setGain(p.voicePerc);
        p.isOpenVoce = p.isShowOpenVoce = true;
      } else {
        setSound(k, false);
        p.isOpenVoce = p.isShowOpenVoce = false;
      }
      break;
    default:
      break;  // snapshot and full screen belong to the page; next frame and zoom do nothing
  }
  view_.panesChanged();
}

void LocalPlaybackController::onSlider(int slider, double value) {
  const int k = selected_;
  PaneState& p = paneAt(k);
  if (slider == static_cast<int>(BarSlider::Progress)) {
    if (p.isPlaying) {
      const double span = bar_.progressMaximum() - bar_.progressMinimum();
      const double target =
          span > 0 ? (value - bar_.progressMinimum()) / span * double(p.devTransTotalTime) : 0;
      const int whole = static_cast<int>(target);
      if (target == 0 || whole != dragTime_ || k != dragPane_) {
        dragTime_ = whole;
        dragPane_ = k;
        player(k).seek(whole);
        if (p.isPaused) showSeekTarget(k, whole);
      }
    } else {
      bar_.setProgress(bar_.progressMinimum());
      p.progressPerc = bar_.progressMinimum();
    }
  } else {
    p.voicePerc = value < 0 ? 0 : (value > 1 ? 1 : value);
    if (p.isPlaying && !p.isPaused) {
      player(k).setGain(p.voicePerc);
      preferences_.set(kVoiceKey, p.voicePerc);
    }
  }
  bar_.setSlidersResting();
  view_.panesChanged();
}

// A paused file shows no picture until it plays again: the read-out and the slider go to the
// second sought at once, where the pictures take them on from once it plays.
void LocalPlaybackController::showSeekTarget(int k, int seconds) {
  PaneState& p = paneAt(k);
  const int64_t firstMs = p.firstPlayTime;
  const uint64_t targetMs = static_cast<uint64_t>(firstMs + int64_t(seconds) * 1000);
  const Elapsed e = elapsedSince(targetMs, firstMs);
  p.playTime = e.totalSeconds();
  p.timeLabelStr = readoutText(e, p.endShowStr);
  bar_.setTimeText(p.timeLabelStr);
  bar_.setProgress(progressPercent(targetMs, firstMs, p.totalTime));
  p.progressPerc = bar_.progress();
}

void LocalPlaybackController::onSpeed(int index) {
  const int k = selected_;
  PaneState& p = paneAt(k);
  if (p.isPlaying && p.speedSelectItem != index) {
    applySpeed(k, index);
    if (!p.isPaused) {
      bar_.setFlag(BarButton::PauseOrPlay, true);
      bar_.setImage(BarButton::PauseOrPlay, "pausePlay");
    }
  } else if (p.starting && p.speedSelectItem != index && index >= 0 &&
             index < static_cast<int>(speedSettings().size())) {
    // The file is still opening with the speed the bar showed at the double click: it plays at the
    // one the bar shows now. On the worker, after the start that set the first one.
    LocalPlayer* pl = players_[static_cast<size_t>(k)];
    const SpeedSetting s = speedSettings()[static_cast<size_t>(index)];
    worker_(k, [pl, s] { pl->setSpeed(s.code, s.intervalMs); });
  }
  p.speedSelectItem = index;
}

void LocalPlaybackController::applySpeed(int k, int index) {
  player(k).pause();
  if (index >= 0 && index < static_cast<int>(speedSettings().size())) {
    const SpeedSetting s = speedSettings()[static_cast<size_t>(index)];
    player(k).setSpeed(s.code, s.intervalMs);
    if (index == 0) player(k).seek(pane(k).playTime);
  }
  const int run = pane(k).run;
  std::weak_ptr<bool> alive = alive_;
  scheduler_.after(kSpeedResumeMs, [this, alive, k, run] {
    if (alive.expired() || !*alive.lock()) return;
    // Not when the operator paused the pane meanwhile, or the file is no longer the same.
    const PaneState& p = pane(k);
    if (p.run != run || !p.isPlaying || p.isPaused) return;
    player(k).resume();
  });
}

}  // namespace zo::playback
