/*
 * Keeps the state a playback control bar shows and turns clicks and slider moves into calls on the
 * page's handlers. A click passes the availability and drag guards, goes to the page's handler,
 * and only then changes the button's image and flag. Slider moves are stored at once but reported
 * once, when a single timer shared by both sliders runs out. Setters called by the page change the
 * state and call `changed`, without calling the page's action handlers.
 */
#include "app/playback/core/ControlBarModel.h"

#include <utility>

namespace zo::playback {

ControlBarKind ControlBarKind::local() { return ControlBarKind{}; }

ControlBarKind ControlBarKind::remote() {
  ControlBarKind kind;
  kind.quietMs = 1000;
  kind.guardsClicks = true;
  kind.hasSpeed = false;
  // Position is the BarButton, value the index reported: NextFrame is absent, so Photo reports 2
  // and Sound 5.
  kind.indexes = {0, 1, -1, 2, 3, 4, 5};
  return kind;
}

ControlBarModel::ControlBarModel(zo::Scheduler& scheduler, ControlBarKind kind)
    : scheduler_(scheduler), kind_(kind) {
  images_[slot(BarButton::PauseOrPlay)] = "playPlay";
  images_[slot(BarButton::Stop)] = "stopPlay";
  images_[slot(BarButton::NextFrame)] = "nextFrame";
  images_[slot(BarButton::ZoomScale)] = "scale_nor";
  images_[slot(BarButton::FullScreen)] = "fullScreeen";
  images_[slot(BarButton::Sound)] = "barV_Voice_close";
  flags_[slot(BarButton::Sound)] = true;  // sound off
}

// The timer's callback holds `this`, so it must not outlive the model.
ControlBarModel::~ControlBarModel() { deleteJudgeTimer(); }

const std::array<const char*, 4>& ControlBarModel::speedTitles() {
  static const std::array<const char*, 4> titles{"常速", "X 2", "X 4", "X 8"};
  return titles;
}

void ControlBarModel::notify() {
  if (changed) changed();
}

bool ControlBarModel::clickWithIndex(int index) {
  for (int i = 0; i < kBarButtonCount; ++i) {
    // Without the check for a negative index, -1 would match a button the bar does not have.
    if (kind_.indexes[i] == index && index >= 0) {
      clickWithButton(static_cast<BarButton>(i));
      return true;
    }
  }
  return false;
}

void ControlBarModel::clickWithButton(BarButton button) {
  const int index = indexOf(button);
  if (index < 0 || !isAvailable(button)) return;
  if (kind_.guardsClicks &&
      (progressMoving_ || (button == BarButton::PauseOrPlay && canNotClickPauseOrPlayBtn))) {
    return;
  }
  if (clickButtonBlock) clickButtonBlock(index, flag(button));
  // The block may have set the flag: the image follows the flag as it stands now.
  const bool now = flag(button);
  switch (button) {
    case BarButton::PauseOrPlay:
      images_[slot(button)] = now ? "playPlay" : "pausePlay";
      break;
    case BarButton::ZoomScale:
      images_[slot(button)] = now ? "scale_sel" : "scale_nor";
      break;
    case BarButton::Sound:
      images_[slot(button)] = now ? "barV_Voice_open" : "barV_Voice_close";
      break;
    default:
      break;
  }
  // Flips the flag as the handler left it, so a handler that wants it to end false must set it
  // true. For pause/play, that also selects "playPlay".
  flags_[slot(button)] = !now;
  notify();
}

void ControlBarModel::setFlag(BarButton button, bool on) {
  flags_[slot(button)] = on;
  notify();
}

void ControlBarModel::setAvailable(BarButton button, bool on) {
  // An unchanged state returns early and causes no redraw.
  if (unavailable_[slot(button)] == !on) return;
  unavailable_[slot(button)] = !on;
  notify();
}

void ControlBarModel::setImage(BarButton button, std::string name) {
  images_[slot(button)] = std::move(name);
  notify();
}

void ControlBarModel::setSpeedIndex(int index) {
  if (index < 0 || index >= static_cast<int>(speedTitles().size())) return;
  speedIndex_ = index;
  notify();
}

void ControlBarModel::chooseSpeed(int index) {
  if (!kind_.hasSpeed) return;
  setSpeedIndex(index);
  if (selectMenuItemBlock) selectMenuItemBlock(index);
}

void ControlBarModel::setVolume(double value) {
  volume_ = value < 0 ? 0 : (value > 1 ? 1 : value);
  notify();
}

void ControlBarModel::setProgress(double value) {
  if (!(value >= progressMin_)) value = progressMin_;  // also NaN
  if (value > progressMax_) value = progressMax_;
  progress_ = value;
  notify();
}

void ControlBarModel::setProgressRange(double minimum, double maximum) {
  // Written as a negation so that NaN bounds are refused along with empty or reversed ranges.
  if (!(maximum > minimum)) return;
  progressMin_ = minimum;
  progressMax_ = maximum;
  // Clamps the old progress to the new range: 80 becomes 50 when 0 to 100 shrinks to 0 to 50.
  setProgress(progress_);
}

void ControlBarModel::setTimeText(std::string text) {
  timeText_ = std::move(text);
  notify();
}

void ControlBarModel::setSlidersResting() {
  voiceMoving_ = false;
  progressMoving_ = false;
}

// Does not call `changed`; listeners are told when the drag comes to rest.
void ControlBarModel::moveSlider(BarSlider slider, double value) {
  lastSlider_ = slider;
  lastValue_ = value;
  if (slider == BarSlider::Volume) {
    voiceMoving_ = true;
    volume_ = value;
  } else {
    progressMoving_ = true;
    progress_ = value;
  }
  // Every move starts the quiet time again.
  deleteJudgeTimer();
  setJudgeTimer();
}

void ControlBarModel::setJudgeTimer() {
  if (judgeTimer_ != 0) return;
  judgeTimer_ = scheduler_.every(kind_.quietMs, false, [this] { leaveHandIfTouchEnd(); });
}

void ControlBarModel::deleteJudgeTimer() {
  if (judgeTimer_ == 0) return;
  scheduler_.cancel(judgeTimer_);
  judgeTimer_ = 0;
}

void ControlBarModel::leaveHandIfTouchEnd() {
  // Cancelled before the handler runs, so a slider move made inside it can start a new wait.
  deleteJudgeTimer();
  if (sendSliderValueBlock) sendSliderValueBlock(static_cast<int>(lastSlider_), lastValue_);
  // Cleared after the report, so the handler still sees the slider as moving.
  setSlidersResting();
  notify();
}

}  // namespace zo::playback
