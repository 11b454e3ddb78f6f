/*
 * Draws a playback control bar and keeps it equal to a ControlBarModel. Operator input goes only
 * to the model; the model then calls its changed callback, and refresh copies icons, availability,
 * speed, sliders and read-out back into the widgets. Signals of the speed box and sliders are
 * blocked during that copy, so it is not taken for input. The model is held by reference and must
 * outlive the view, whose destructor clears the callback. Geometry is worked out from the bar's
 * height at each resize.
 */
#include "app/playback/qt/ControlBarView.h"

#include <QSignalBlocker>
#include <QStyle>
#include <cmath>

namespace zo::playback {

namespace {

// Indexed by the BarButton value, so the names must stay in that enum's order.
const char* const kButtonNames[kBarButtonCount] = {"PauseOrPlay", "Stop",       "NextFrame", "Photo",
                                                   "ZoomScale",   "FullScreen", "Sound"};

// The bar's images are drawn with the style's standard icons.
QIcon iconFor(QWidget* w, const std::string& image) {
  QStyle* s = w->style();
  if (image == "playPlay") return s->standardIcon(QStyle::SP_MediaPlay);
  if (image == "pausePlay") return s->standardIcon(QStyle::SP_MediaPause);
  if (image == "stopPlay") return s->standardIcon(QStyle::SP_MediaStop);
  if (image == "nextFrame") return s->standardIcon(QStyle::SP_MediaSeekForward);
  if (image == "barV_Voice_open") return s->standardIcon(QStyle::SP_MediaVolume);
  if (image == "barV_Voice_close") return s->standardIcon(QStyle::SP_MediaVolumeMuted);
  if (image == "fullScreeen") return s->standardIcon(QStyle::SP_TitleBarMaxButton);
  if (image == "scale_nor" || image == "scale_sel") return s->standardIcon(QStyle::SP_TitleBarNormalButton);
  // Also the fallback for a name not listed above, so a misspelt image shows the save icon instead
  // of none.
  return s->standardIcon(QStyle::SP_DialogSaveButton);  // the snapshot
}

// The buttons show only an icon (the snapshot's is the style's save picture): the pointer resting
// on one says what a click does, following the icon as it changes.
QString tipFor(const std::string& image) {
  static const std::pair<const char*, const char*> kTips[] = {
      {"playPlay", "播放"},
      {"pausePlay", "暂停"},
      {"stopPlay", "停止"},
      {"nextFrame", "下一帧"},
      {"takePhoto", "抓拍"},
      {"scale_nor", "放大"},
      {"scale_sel", "还原"},
      {"fullScreeen", "全屏"},
      {"barV_Voice_close", "打开声音"},
      {"barV_Voice_open", "关闭声音"},
  };
  for (const auto& [name, tip] : kTips)
    if (image == name) return QString::fromUtf8(tip);
  // An unlisted name gives an empty string, and Qt then shows no tool tip.
  return {};
}

}  // namespace

ControlBarView::ControlBarView(ControlBarModel& model, const QString& prefix, QWidget* parent)
    : QWidget(parent), model_(model) {
  setObjectName(prefix + "Bar");
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet("background-color: rgb(33, 50, 62);");
  for (int i = 0; i < kBarButtonCount; ++i) {
    const auto b = static_cast<BarButton>(i);
    auto* button = new QPushButton(this);
    button->setObjectName(prefix + kButtonNames[i]);
    button->setFlat(true);
    // A negative index means this kind of bar lacks the button. It is still created, only hidden,
    // so button() never returns null for layOut and refresh.
    button->setVisible(model_.indexOf(b) >= 0);
    connect(button, &QPushButton::clicked, this, [this, b] { model_.clickWithButton(b); });
    buttons_[static_cast<size_t>(i)] = button;
  }
  speed_ = new QComboBox(this);
  speed_->setObjectName(prefix + "Speed");
  for (const char* title : ControlBarModel::speedTitles()) speed_->addItem(QString::fromUtf8(title));
  speed_->setVisible(model_.kind().hasSpeed);
  speed_->setToolTip(QStringLiteral("播放速度"));
  // `activated` is the operator's choice, also of the item already selected.
  connect(speed_, &QComboBox::activated, this, [this](int index) { model_.chooseSpeed(index); });

  volume_ = new QSlider(Qt::Horizontal, this);
  volume_->setObjectName(prefix + "Volume");
  volume_->setRange(0, kVolumeSteps);
  progress_ = new QSlider(Qt::Horizontal, this);
  progress_->setObjectName(prefix + "Progress");
  volume_->setToolTip(QStringLiteral("音量"));
  progress_->setToolTip(QStringLiteral("播放进度"));
  for (QSlider* slider : {volume_, progress_}) {
    const BarSlider which = slider == volume_ ? BarSlider::Volume : BarSlider::Progress;
    const double scale = slider == volume_ ? kVolumeSteps : kProgressSteps;
    // Drags and clicks on the groove; never the values the page sets.
    connect(slider, &QSlider::sliderMoved, this,
            [this, which, scale](int value) { model_.moveSlider(which, value / scale); });
    // Qt emits actionTriggered after moving sliderPosition but before updating value, so the
    // position is read here; value() would still be the old one. A volume position of 510 becomes
    // 510 / 1000 = 0.51.
    connect(slider, &QSlider::actionTriggered, this, [this, slider, which, scale](int action) {
      // A drag raises SliderMove besides sliderMoved, so letting it through would report the same
      // move twice.
      if (action == QAbstractSlider::SliderMove || action == QAbstractSlider::SliderNoAction) return;
      model_.moveSlider(which, slider->sliderPosition() / scale);
    });
  }
  time_ = new QLabel(this);
  time_->setObjectName(prefix + "Time");
  time_->setAlignment(Qt::AlignCenter);
  time_->setStyleSheet("color: lightgray; background: transparent;");

  // The callback captures this view and is a single slot: a second view on the same model would
  // replace it and the first would stop following changes.
  model_.changed = [this] { refresh(); };
  refresh();
}

// Without this the model's next change would call refresh on a destroyed view.
ControlBarView::~ControlBarView() { model_.changed = nullptr; }

void ControlBarView::refresh() {
  for (int i = 0; i < kBarButtonCount; ++i) {
    QPushButton* button = buttons_[static_cast<size_t>(i)];
    const auto b = static_cast<BarButton>(i);
    const std::string& image = b == BarButton::Photo ? std::string("takePhoto") : model_.image(b);
    // A new icon only for a new picture: each icon keeps its drawn pictures in the pixmap cache.
    const QString name = QString::fromStdString(image);
    // The name of the icon now shown is kept in the button's "image" property. The null-icon test
    // covers the first pass, when no icon has been set yet.
    if (button->property("image").toString() != name || button->icon().isNull()) {
      button->setIcon(iconFor(this, image));
      button->setToolTip(tipFor(image));
      button->setProperty("image", name);
    }
    button->setProperty("flag", model_.flag(b));
    button->setEnabled(model_.isAvailable(b));
  }
  {
    const QSignalBlocker block(speed_);
    speed_->setCurrentIndex(model_.speedIndex());
  }
  const double lo = model_.progressMinimum(), hi = model_.progressMaximum();
  {
    const QSignalBlocker block(progress_);
    // The range goes first because QSlider clamps a value to its range. With 0 to 100 percent the
    // slider runs from 0 to 1000, and a progress of 37.46 lands on lround(374.6) = 375.
    progress_->setRange(int(std::lround(lo * kProgressSteps)), int(std::lround(hi * kProgressSteps)));
    // While the operator holds the handle the model's value is not applied, or playback progress
    // would pull the handle away during a drag.
    if (!progress_->isSliderDown()) progress_->setValue(int(std::lround(model_.progress() * kProgressSteps)));
  }
  {
    const QSignalBlocker block(volume_);
    if (!volume_->isSliderDown()) volume_->setValue(int(std::lround(model_.volume() * kVolumeSteps)));
  }
  time_->setText(QString::fromStdString(model_.timeText()));
}

void ControlBarView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layOut();
}

// Sizes in units of the bar's height h: buttons 1.4 h by 0.8 h, 0.2 h apart from 0.4 h; the
// speed pop-up, the square sound button, the volume slider; the read-out at the right edge and
// the progress slider filling the space before it.
void ControlBarView::layOut() {
  const double h = height();
  auto place = [&](QWidget* w, double x, double y, double width, double height) {
    w->setGeometry(int(std::lround(x)), int(std::lround(y)), int(std::lround(width)),
                   int(std::lround(height)));
  };
  // At a height of 25 a button is 35 by 20 with a gap of 5, so the first starts at x = 10 and the
  // second at 50.
  const double bw = 1.4 * h, bh = 0.8 * h, by = 0.1 * h, gap = 0.2 * h;
  double x = 0.4 * h;
  // The bar without a speed box is laid out as the remote one; no other flag tells the two apart
  // here.
  const bool remote = !model_.kind().hasSpeed;
  const BarButton localOrder[] = {BarButton::PauseOrPlay, BarButton::Stop, BarButton::Photo,
                                  BarButton::FullScreen};
  const BarButton remoteOrder[] = {BarButton::PauseOrPlay, BarButton::Stop, BarButton::Photo};
  double right = x;
  for (BarButton b : remote ? std::vector<BarButton>(std::begin(remoteOrder), std::end(remoteOrder))
                            : std::vector<BarButton>(std::begin(localOrder), std::end(localOrder))) {
    // Buttons left out of the row get zero size at the place of the next one, so they take no room
    // and do not advance x.
    if (!remote && b == BarButton::Photo) place(button(BarButton::NextFrame), x, by, 0, 0);
    if (!remote && b == BarButton::FullScreen) place(button(BarButton::ZoomScale), x, by, 0, 0);
    place(button(b), x, by, bw, bh);
    right = x + bw;
    x = right + gap;
  }
  double soundX;
  if (remote) {
    place(button(BarButton::ZoomScale), right + gap, by, 0, 0);
    place(button(BarButton::FullScreen), right + 2 * gap, by, 0, 0);
    soundX = right + 2 * gap + 2.6 * h;
  } else {
    place(speed_, x, (h - 30) / 2, 100, 30);
    soundX = x + 100 + 0.1 * h;
  }
  const double sound = 0.7 * h;
  place(button(BarButton::Sound), soundX, (h - sound) / 2, sound, sound);
  const double volumeX = soundX + sound;
  place(volume_, volumeX, 0.25 * h, 3 * h, 0.5 * h);
  const double timeW = 55.0 / 12 * h, timeX = width() - 0.2 * h - timeW;
  place(time_, timeX, (h - 7.0 / 12 * h) / 2, timeW, 7.0 / 12 * h);
  // Local bar, height 25, width 1000: the sound button starts at 272.5, the volume slider at 290
  // and this one at about 406.7. The read-out starts at about 880.4, which leaves the slider about
  // 468.75 wide.
  const double progressX = volumeX + 3 * h + 5.0 / 3 * h;
  // On a narrow bar the read-out's left edge can fall before progressX; the lower bound of 0
  // avoids a negative width.
  place(progress_, progressX, 0.25 * h, std::max(0.0, timeX - 0.2 * h - progressX), 0.5 * h);
}

}  // namespace zo::playback
