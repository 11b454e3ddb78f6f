// The control bar under the video of both playback pages, without widgets: the flag and image of
// each button, the speed choice, the two sliders, the time read-out, and the quiet-time wait that
// turns a slider drag into one report. The bar knows nothing of players or cameras; the page sets
// the three handlers and writes the read-out, the progress and the buttons' states. The widget
// binds to this model and tells it of clicks and slider moves. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/scheduler.h"

namespace zo::playback {

// What a bar's button does, whatever index it reports.
enum class BarButton { PauseOrPlay, Stop, NextFrame, Photo, ZoomScale, FullScreen, Sound };
inline constexpr int kBarButtonCount = 7;

enum class BarSlider { Volume = 0, Progress = 1 };

struct ControlBarKind {
  // The wait after the last slider move before its value is reported.
  int64_t quietMs = 100;
  // Clicks are ignored while a progress drag waits for its quiet time, and a pause/play click
  // while canNotClickPauseOrPlayBtn is set.
  bool guardsClicks = false;
  // The bar offers the speed choice.
  bool hasSpeed = true;
  // The index each button reports (its tag less 100); -1 for a button the bar does not have.
  std::array<int, kBarButtonCount> indexes{0, 1, 2, 3, 4, 5, 6};

  static ControlBarKind local();
  static ControlBarKind remote();
};

inline constexpr const char* kZeroReadout = "00:00:00/00:00:00";
// What either page says when the bar's snapshot could not be saved.
inline constexpr const char* kSnapshotFailed = "抓拍失败";

class ControlBarModel {
 public:
  ControlBarModel(zo::Scheduler& scheduler, ControlBarKind kind);
  ~ControlBarModel();
  ControlBarModel(const ControlBarModel&) = delete;
  ControlBarModel& operator=(const ControlBarModel&) = delete;

  const ControlBarKind& kind() const { return kind_; }

  // --- what the page sets (each called on the main thread) ---
  // (index, the button's flag before the click).
  std::function<void(int index, bool flag)> clickButtonBlock;
  // (index of the speed item chosen).
  std::function<void(int index)> selectMenuItemBlock;
  // (slider number: 0 volume, 1 progress; its value) once a drag has come to rest.
  std::function<void(int slider, double value)> sendSliderValueBlock;
  // Told after every change of what the bar shows, so the widget can redraw.
  std::function<void()> changed;

  // --- user actions (from the widget) ---
  void clickWithButton(BarButton button);
  // The button whose reported index is `index`; false when the bar has none.
  bool clickWithIndex(int index);
  void moveSlider(BarSlider slider, double value);
  void chooseSpeed(int index);

  // --- state the page and the widget read and write ---
  bool flag(BarButton button) const { return flags_[slot(button)]; }
  void setFlag(BarButton button, bool on);
  // The image a button shows (empty for the snapshot button, which has its own two images).
  const std::string& image(BarButton button) const { return images_[slot(button)]; }
  void setImage(BarButton button, std::string name);
  // The index the button reports, -1 when the bar has none.
  int indexOf(BarButton button) const { return kind_.indexes[slot(button)]; }
  // A button shown unavailable takes no clicks (pause and snapshot while a file is opening).
  bool isAvailable(BarButton button) const { return !unavailable_[slot(button)]; }
  void setAvailable(BarButton button, bool on);

  int speedIndex() const { return speedIndex_; }
  void setSpeedIndex(int index);
  static const std::array<const char*, 4>& speedTitles();

  double volume() const { return volume_; }
  void setVolume(double value);
  double progress() const { return progress_; }
  void setProgress(double value);
  double progressMinimum() const { return progressMin_; }
  double progressMaximum() const { return progressMax_; }
  void setProgressRange(double minimum, double maximum);

  const std::string& timeText() const { return timeText_; }
  void setTimeText(std::string text);

  bool isVoiceSliderMoving() const { return voiceMoving_; }
  bool isProgressSliderMoving() const { return progressMoving_; }
  void setSlidersResting();
  bool canNotClickPauseOrPlayBtn = false;

 private:
  static int slot(BarButton button) { return static_cast<int>(button); }
  void notify();
  void setJudgeTimer();
  void deleteJudgeTimer();
  void leaveHandIfTouchEnd();

  zo::Scheduler& scheduler_;
  ControlBarKind kind_;
  std::array<bool, kBarButtonCount> flags_{};
  std::array<bool, kBarButtonCount> unavailable_{};
  std::array<std::string, kBarButtonCount> images_;
  int speedIndex_ = 0;
  double volume_ = 0;
  double progress_ = 0;
  double progressMin_ = 0;
  double progressMax_ = 100;
  std::string timeText_ = kZeroReadout;
  BarSlider lastSlider_ = BarSlider::Volume;
  double lastValue_ = 0;
  bool voiceMoving_ = false;
  bool progressMoving_ = false;
  zo::TimerId judgeTimer_ = 0;
};

}  // namespace zo::playback
