// The strip under the live grid: talk, listen, the volume slider, record, snapshot and the grid-size
// button. It decides nothing: clicks and slider moves go to the ControlBarPresenter, which tells it
// what to show. Children are placed by hand from the core's bar layout, flipped once here.
#pragma once

#include <QSlider>
#include <QToolButton>
#include <QWidget>
#include <array>

#include "app/liveview/core/bar/ControlBarPresenter.h"

namespace zo::liveview::qt {

class LiveControlBarView : public QWidget, public ControlBarView {
  Q_OBJECT
 public:
  explicit LiveControlBarView(QWidget* parent = nullptr);

  // Clicks and slider moves go to `presenter` (null: nowhere). Attaches this view to it.
  void setPresenter(ControlBarPresenter* presenter);

  void showButtonSelected(BarButton button, bool selected) override;
  void setButtonsEnabled(bool enabled) override;
  void setSliderValue(float value) override;

  QToolButton* button(BarButton button) const { return buttons_[int(button) - 1]; }
  QSlider* slider() const { return slider_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  ControlBarPresenter* presenter_ = nullptr;
  std::array<QToolButton*, kBarButtonCount> buttons_{};
  QSlider* slider_ = nullptr;
};

}  // namespace zo::liveview::qt
