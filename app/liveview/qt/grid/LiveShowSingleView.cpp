#include "app/liveview/qt/grid/LiveShowSingleView.h"

#include <QPainter>
#include <QStyle>
#include <algorithm>

#include "app/liveview/core/geometry/GridLayout.h"
#include "app/liveview/core/geometry/ScreenLayout.h"
#include "app/liveview/qt/grid/Flip.h"
#include "app/liveview/qt/grid/LiveIcons.h"

namespace zo::liveview::qt {
namespace {

const QColor kSelectedBorder(255, 0, 255);
const QColor kBorder(81, 117, 141);
constexpr const char* kIconNames[4] = {"talk_nor", "voiceClose_nor", "alarm_nor", "videoRec_nor"};
// By Icon: the status-bar icons are small drawn letters, so the pointer resting on one names it.
constexpr const char* kIconTips[4] = {"对讲", "监听", "报警", "录像"};
// The gap left between the label's last character and the icons.
constexpr int kLabelGap = 4;

// The device label: its text stays whole (scripts and the tip read it), but it is drawn only up to
// the icons, with an ellipsis where a long name is cut, so a cut name never runs on under them.
class PaneLabel : public QLabel {
 public:
  using QLabel::QLabel;
  void setShownWidth(int width) {
    if (width == shownWidth_) return;
    shownWidth_ = width;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QRect r = contentsRect();
    r.setWidth(std::min(r.width(), std::max(shownWidth_, 0)));
    if (r.isEmpty()) return;
    QPainter p(this);
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, r.width());
    style()->drawItemText(&p, r, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
  }

 private:
  int shownWidth_ = QWIDGETSIZE_MAX;
};

}  // namespace

LiveShowSingleView::LiveShowSingleView(int position, QWidget* parent) : QWidget(parent), position_(position) {
  setObjectName(QString("livePane%1").arg(position));
  // The grid takes every click; the pane only shows.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  bar_ = new QWidget(this);
  bar_->setObjectName("liveShowTopBar");
  bar_->setAutoFillBackground(true);
  QPalette pal = bar_->palette();
  pal.setColor(QPalette::Window, QColor(20, 30, 38, 210));
  bar_->setPalette(pal);
  label_ = new PaneLabel(QStringLiteral("无视频"), bar_);
  label_->setObjectName(QString("livePaneLabel%1").arg(position));
  label_->setStyleSheet("color: rgb(0, 255, 0); background: transparent;");
  QFont f = label_->font();
  f.setPixelSize(12);
  label_->setFont(f);
  // Behind the icons; it carries their names as its (unshown) text, so a script can wait for one.
  backdrop_ = new QLabel(bar_);
  backdrop_->setObjectName(QString("livePaneIcons%1").arg(position));
  backdrop_->setStyleSheet("background: rgba(0, 0, 0, 90); color: transparent;");
  for (int i = 0; i < 4; ++i) {
    icons_[i] = new QLabel(bar_);
    icons_[i]->setScaledContents(true);
  }
  notice_ = new QLabel(this);
  notice_->setObjectName("livePaneNotice");
  notice_->setAlignment(Qt::AlignCenter);
  notice_->setStyleSheet("color: white; background: rgba(0, 0, 0, 140); padding: 4px;");
  notice_->hide();
  place();
  for (int i = 0; i < 4; ++i) setIcon(Icon(i), kIconNames[i]);
}

void LiveShowSingleView::setIsSelected(bool selected) {
  if (selected_ == selected) return;
  selected_ = selected;
  update();
}

void LiveShowSingleView::setShowStatusBar(bool show) {
  if (showStatusBar_ == show) return;
  showStatusBar_ = show;
  place();
}

void LiveShowSingleView::setLabelText(const QString& text) { label_->setText(text); }

QLabel* LiveShowSingleView::iconLabel(Icon icon) const { return icons_[int(icon)]; }

void LiveShowSingleView::setIcon(Icon icon, const QString& name) {
  showLiveIcon(iconLabel(icon), name);
  QStringList names;
  for (QLabel* label : icons_) names << label->property("iconName").toString();
  backdrop_->setText(names.join(' '));
}

QString LiveShowSingleView::iconName(Icon icon) const {
  return iconLabel(icon)->property("iconName").toString();
}

void LiveShowSingleView::setNotice(const QString& text) {
  notice_->setText(text);
  notice_->setVisible(!text.isEmpty());
  place();
}

QRect LiveShowSingleView::pictureRect() const {
  return flipped(pictureArea(Rect{0, 0, width(), height()}, showStatusBar_), height());
}

void LiveShowSingleView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place();
  // Each icon is drawn again at its new size, in the screen's own pixels (a notice or the status
  // bar shown or hidden moves nothing that needs it).
  for (QLabel* icon : icons_) {
    const QString name = icon->property("iconName").toString();
    if (!name.isEmpty()) showLiveIcon(icon, name);
  }
}

void LiveShowSingleView::place() {
  const StatusBarLayout s = statusBarLayout({double(width()), double(height())});
  bar_->setVisible(showStatusBar_);
  bar_->setGeometry(flipped(s.bar, height()));
  const double h = s.bar.height;
  label_->setGeometry(flipped(s.label, h));
  backdrop_->setGeometry(flipped(s.backdrop, h));
  icons_[int(Icon::kTalk)]->setGeometry(flipped(s.talk, h));
  icons_[int(Icon::kListen)]->setGeometry(flipped(s.listen, h));
  icons_[int(Icon::kAlarm)]->setGeometry(flipped(s.alarm, h));
  icons_[int(Icon::kRecord)]->setGeometry(flipped(s.record, h));
  static_cast<PaneLabel*>(label_)->setShownWidth(backdrop_->geometry().left() - kLabelGap -
                                                 label_->geometry().left());
  if (!notice_->isHidden()) notice_->setGeometry(noticeRect());
}

QString LiveShowSingleView::tipAt(const QPoint& point) const {
  if (bar_->isHidden() || !bar_->geometry().contains(point)) return {};
  const QPoint inBar = point - bar_->geometry().topLeft();
  for (int i = 0; i < 4; ++i)
    if (icons_[i]->geometry().contains(inBar)) return QString::fromUtf8(kIconTips[i]);
  // The label may be cut short at the icons in a small pane.
  return label_->geometry().contains(inBar) ? label_->text() : QString();
}

QRect LiveShowSingleView::noticeRect() const {
  if (notice_->isHidden()) return {};
  const QRect picture = pictureRect();
  QRect n(QPoint(0, 0), notice_->sizeHint());
  n.moveCenter(picture.center());
  return n.intersected(picture);
}

void LiveShowSingleView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(selected_ ? kSelectedBorder : kBorder, 1));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3.5, 3.5);
}

}  // namespace zo::liveview::qt
