/*
 * Turns clicks and slider moves into calls on a ControlBarPresenter and shows the button, enabled
 * and volume states it is told. The buttons sit in an array in BarButton order and kLooks follows
 * the same order, so one index serves both. With no presenter set, the controls still respond but
 * report nowhere.
 */
#include "app/liveview/qt/grid/LiveControlBarView.h"

#include <QSignalBlocker>
#include <cmath>

#include "app/liveview/core/geometry/ScreenLayout.h"
#include "app/liveview/qt/grid/Flip.h"
#include "app/liveview/qt/grid/LiveIcons.h"

namespace zo::liveview::qt {
namespace {

constexpr int kSliderSteps = 100;

struct ButtonLook {
  const char* objectName;
  const char* off;
  const char* on;
  const char* tip;  // the buttons show only an icon: the pointer resting on one says what it does
};
// By BarButton - 1.
constexpr ButtonLook kLooks[kBarButtonCount] = {
    {"liveBarTalk", "talkback_nor", "talkback_sel", "对讲"},
    {"liveBarListen", "barV_Voice_close", "barV_Voice_open", "监听"},
    {"liveBarRecord", "record_nor", "record_sel", "录像"},
    {"liveBarSnapshot", "takePhoto", "takePhoto", "抓拍"},
    {"liveBarGridSize", "showMode", "showMode_sel", "画面分割"},
};

}  // namespace

LiveControlBarView::LiveControlBarView(QWidget* parent) : QWidget(parent) {
  setObjectName("liveControlBar");
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(33, 50, 62));
  setPalette(pal);
  for (int i = 0; i < kBarButtonCount; ++i) {
    auto* b = new QToolButton(this);
    b->setObjectName(kLooks[i].objectName);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setToolTip(QString::fromUtf8(kLooks[i].tip));
    showLiveIcon(b, kLooks[i].off);
    // BarButton values start at 1, the array at 0. The click handler reads presenter_ when the
    // click comes, so setPresenter() needs no new connections.
    const auto which = static_cast<BarButton>(i + 1);
    connect(b, &QToolButton::clicked, this, [this, which] {
      if (presenter_) presenter_->click(which);
    });
    buttons_[i] = b;
  }
  slider_ = new QSlider(Qt::Horizontal, this);
  slider_->setObjectName("liveBarVolume");
  slider_->setRange(0, kSliderSteps);
  slider_->setValue(kSliderSteps);
  slider_->setFocusPolicy(Qt::NoFocus);
  slider_->setToolTip(QStringLiteral("音量"));
  // Reports a fraction of the full range: slider position 25 becomes 0.25.
  connect(slider_, &QSlider::valueChanged, this, [this](int v) {
    if (presenter_) presenter_->sliderMoved(float(v) / kSliderSteps);
  });
  resize(500, int(kControlBarHeight));
  place();
}

// The old presenter is detached before the new one is attached, so setting the same one again
// leaves it attached. The presenter is not owned here and must stay alive until it has been
// replaced or set to null.
void LiveControlBarView::setPresenter(ControlBarPresenter* presenter) {
  if (presenter_) presenter_->attach(nullptr);
  presenter_ = presenter;
  if (presenter_) presenter_->attach(this);
}

void LiveControlBarView::showButtonSelected(BarButton button, bool selected) {
  const int i = int(button) - 1;
  if (i < 0 || i >= kBarButtonCount) return;
  showLiveIcon(buttons_[i], selected ? kLooks[i].on : kLooks[i].off);
  // Keeps the state readable from outside; the snapshot button's icon cannot show it, being the
  // same for on and off.
  buttons_[i]->setProperty("selectedFlag", selected);
}

void LiveControlBarView::setButtonsEnabled(bool enabled) {
  for (QToolButton* b : buttons_) b->setEnabled(enabled);
}

void LiveControlBarView::setSliderValue(float value) {
  const QSignalBlocker quiet(slider_);  // a value set from outside is no movement
  // Rounds to the nearest step, so 0.756 shows as 76, not 75; QSlider holds a value outside its
  // range at the nearer end.
  slider_->setValue(int(std::lround(value * kSliderSteps)));
}

void LiveControlBarView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
}

void LiveControlBarView::place() {
  const ControlBarLayout l = controlBarLayout({double(width()), double(height())});
  const double h = height();
  button(BarButton::kTalk)->setGeometry(flipped(l.talk, h));
  button(BarButton::kListen)->setGeometry(flipped(l.listen, h));
  button(BarButton::kRecord)->setGeometry(flipped(l.record, h));
  button(BarButton::kSnapshot)->setGeometry(flipped(l.snapshot, h));
  button(BarButton::kGridSize)->setGeometry(flipped(l.gridSize, h));
  slider_->setGeometry(flipped(l.slider, h));
  for (QToolButton* b : buttons_) b->setIconSize(b->size() - QSize(2, 2));
}

}  // namespace zo::liveview::qt
