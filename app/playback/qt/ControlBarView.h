// The control bar under the video of a playback page: thin widgets over ControlBarModel. Clicks
// and slider moves go to the model; what the model holds (flags' images, speed, sliders, read-out)
// is shown again after every change. Sliders report only the operator's moves (a value the page
// sets never starts the quiet-time wait). Every control has an objectName: `prefix` followed by
// "PauseOrPlay", "Stop", "NextFrame", "Photo", "ZoomScale", "FullScreen", "Sound", "Speed",
// "Volume", "Progress" or "Time".
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QWidget>
#include <array>

#include "app/playback/core/ControlBarModel.h"

namespace zo::playback {

class ControlBarView : public QWidget {
  Q_OBJECT
 public:
  ControlBarView(ControlBarModel& model, const QString& prefix, QWidget* parent = nullptr);
  ~ControlBarView() override;

  QPushButton* button(BarButton b) const { return buttons_[static_cast<size_t>(b)]; }
  QSlider* volumeSlider() const { return volume_; }
  QSlider* progressSlider() const { return progress_; }
  QComboBox* speedPopUp() const { return speed_; }
  QLabel* timeLabel() const { return time_; }

  // Shows the model's state again (the model calls it after each change).
  void refresh();

  // The sliders' steps per unit of the model's value (volume 0..1, progress 0..100).
  static constexpr int kVolumeSteps = 1000;
  static constexpr int kProgressSteps = 10;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void layOut();

  ControlBarModel& model_;
  std::array<QPushButton*, kBarButtonCount> buttons_{};
  QComboBox* speed_ = nullptr;
  QSlider* volume_ = nullptr;
  QSlider* progress_ = nullptr;
  QLabel* time_ = nullptr;
};

}  // namespace zo::playback
