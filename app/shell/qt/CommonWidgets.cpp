/*
 * Shows a control's full text in a floating label while the mouse is over it, and builds a titled
 * section box, a date field and recoloured button titles. Enter events pass a tracking flag to
 * reach HoverNotice::show(), which lets hoverLabelFrame() decide whether and where a label
 * appears; leave events take it away. The box and the date field get their children's frames from
 * geometry helpers that measure upwards from the bottom, so a resize flips them into Qt's downward
 * coordinates. The box keeps its fill and border width as state, and restyle() rebuilds the style
 * sheets from them.
 */
#include "app/shell/qt/CommonWidgets.h"

#include <QEnterEvent>
#include <QResizeEvent>

#include "app/shell/core/WidgetGeometry.h"
#include "app/shell/qt/Theme.h"

namespace zo::shell {

// ------------------------------------------------------------------------------------------------
// Hover label

void HoverNotice::show(QWidget* view, const QString& text, bool isButton, bool always) {
  // Dropping the earlier label first keeps at most one shown per notice, even if two enter events
  // come without a leave between them.
  remove();
  QWidget* parent = view->parentWidget();
  const QFont font = view->font();
  const double superWidth = parent ? parent->width() : 0;
  // At a width of 10000 ordinary text does not wrap, so this is the height of a single line,
  // passed on beside the wrapped size.
  const double oneLine = theme::sizeForLblContent(text, 10000, font).height();
  QSizeF size = theme::sizeForLblContent(text, superWidth, font);
  // Layout coordinates grow upwards from the superview's bottom; Qt's grow downwards from its top.
  const double superHeight = parent ? parent->height() : 0;
  QRect g = view->geometry();
  // With a parent 400 high, a view at y 100 and 30 high has its lower edge 400 - 100 - 30 = 270
  // above the parent's bottom.
  HoverLabelInput in{
      RectF{double(g.x()), superHeight - g.y() - g.height(), double(g.width()), double(g.height())},
      superWidth,
      SizeF{size.width(), size.height()},
      oneLine,
      isButton,
      always,
      text.isEmpty()};
  std::optional<RectF> frame = hoverLabelFrame(in);
  if (!frame || !parent) return;
  auto* label = new QLabel(text, parent);
  label->setObjectName("showInfos_TF");
  label->setFont(font);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(true);
  label->setEnabled(false);
  label->setStyleSheet("QLabel { color: black; background: white; border: 1px solid black; }");
  label->setGeometry(
      QRectF(frame->x, superHeight - frame->y - frame->height, frame->width, frame->height).toRect());
  label->show();
  label->raise();
  // The parent owns the label; the QPointer turns null if the parent deletes it first, so remove()
  // cannot touch a dead label.
  label_ = label;
}

void HoverNotice::remove() {
  if (label_) {
    label_->hide();
    label_->deleteLater();
  }
  label_ = nullptr;
}

TbxButton::TbxButton(const QString& title, QWidget* parent) : QPushButton(title, parent) {}

void TbxButton::enterEvent(QEnterEvent* event) {
  QPushButton::enterEvent(event);
  if (tracking_) notice_.show(this, noticeText_.isEmpty() ? text() : noticeText_, true, alwaysShowNotice_);
}

void TbxButton::leaveEvent(QEvent* event) {
  QPushButton::leaveEvent(event);
  // Runs whatever tracking_ says, so a label shown before tracking was closed still goes away.
  notice_.remove();
}

TbxTextField::TbxTextField(QWidget* parent) : QLineEdit(parent) {}

void TbxTextField::enterEvent(QEnterEvent* event) {
  QLineEdit::enterEvent(event);
  if (tracking_) notice_.show(this, text(), false, false);
}

void TbxTextField::leaveEvent(QEvent* event) {
  QLineEdit::leaveEvent(event);
  notice_.remove();
}

TbxColorTextField::TbxColorTextField(QWidget* parent) : QLineEdit(parent) {
  // The cursor takes the text colour: light grey on the dark field.
  setStyleSheet("QLineEdit { color: rgb(192, 192, 192); background: rgb(33, 50, 62); }");
}

// ------------------------------------------------------------------------------------------------
// Section box

CircleBorderView::CircleBorderView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_StyledBackground, true);
  borderV_ = new QWidget(this);
  borderV_->setObjectName("borderV");
  borderV_->setAttribute(Qt::WA_StyledBackground, true);
  titleLabel_ = new QLabel(this);
  titleLabel_->setObjectName("titleLabel");
  titleLabel_->setAlignment(Qt::AlignCenter);
  titleLabel_->setFont(theme::font(15));
  // Has to come after both children exist, because restyle() sets their style sheets too.
  restyle();
}

void CircleBorderView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  CircleBorderGeometry g = circleBorderGeometry(width(), height());
  auto flip = [this](const RectF& r) {
    return QRectF(r.x, height() - r.y - r.height, r.width, r.height).toRect();
  };
  borderV_->setGeometry(flip(g.border));
  QRect title = flip(g.title);
  // Once a title is set, the width setTitle() measured for it survives the resize; otherwise the
  // width from the geometry helper applies.
  title.setWidth(titleLabel_->width() > 0 && !title_.isEmpty() ? titleLabel_->width() : title.width());
  titleLabel_->setGeometry(title);
  titleLabel_->raise();
}

void CircleBorderView::setTitle(const QString& title) {
  title_ = title;
  QSizeF size = theme::sizeForLblContent(title, width(), titleLabel_->font());
  QRect g = titleLabel_->geometry();
  // Ten pixels of slack are added and the sum rounded: a text 60.6 wide gives int(71.1) = 71. The
  // height can grow here but not shrink.
  titleLabel_->setGeometry(g.x(), g.y(), static_cast<int>(size.width() + 10 + 0.5),
                           std::max(g.height(), int(size.height() + 0.5)));
  titleLabel_->setText(title);
}

void CircleBorderView::setTotalBgColor(const QColor& colour) {
  background_ = colour;
  titleLabel_->show();
  restyle();
}

void CircleBorderView::setJustBgColor(const QColor& colour) {
  background_ = colour;
  titleLabel_->hide();
  restyle();
}

void CircleBorderView::setBorderWidth(double width) {
  borderWidth_ = width;
  restyle();
}

void CircleBorderView::restyle() {
  // name() gives #rrggbb, so the alpha of a translucent colour is dropped.
  QString bg = background_.name();
  setStyleSheet(QString("CircleBorderView { background: %1; border-radius: 10px; }").arg(bg));
  borderV_->setStyleSheet(
      QString("#borderV { background: %1; border: %2px solid rgb(58, 130, 205); border-radius: 10px; }")
          .arg(bg)
          .arg(borderWidth_));
  // The title reads on the fill: white on the dark boxes, black on the light ones.
  const char* text = background_.lightness() > 128 ? "black" : "white";
  titleLabel_->setStyleSheet(QString("color: %1; background: %2;").arg(text, bg));
}

// ------------------------------------------------------------------------------------------------
// Date chooser

ChoseDateButton::ChoseDateButton(QWidget* parent) : QWidget(parent), currentDate_(QDate::currentDate()) {
  datePicker_ = new QDateEdit(currentDate_, this);
  datePicker_->setObjectName("datePicker");
  datePicker_->setDisplayFormat("yyyy-MM-dd");
  connect(datePicker_, &QDateEdit::dateChanged, this, [this](const QDate& date) { currentDate_ = date; });
  openCalenderBtn_ = new QToolButton(this);
  openCalenderBtn_->setObjectName("openCalenderBtn");
  openCalenderBtn_->setArrowType(Qt::DownArrow);
  openCalenderBtn_->setStyleSheet("QToolButton { background: transparent; border: none; }");
  connect(openCalenderBtn_, &QToolButton::clicked, this, [this] {
    // Calling an empty std::function would throw, so a click without a handler does nothing.
    if (clickToShowDateChoseViewBlock) clickToShowDateChoseViewBlock();
  });
}

void ChoseDateButton::setCurrentDate(const QDate& date) {
  currentDate_ = date;
  // With signals blocked, dateChanged does not fire, which is why currentDate_ is assigned by hand
  // above.
  QSignalBlocker block(datePicker_);
  datePicker_->setDate(date);
}

void ChoseDateButton::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  ChoseDateGeometry g = choseDateGeometry(width(), height());
  auto flip = [this](const RectF& r) {
    return QRectF(r.x, height() - r.y - r.height, r.width, r.height).toRect();
  };
  datePicker_->setGeometry(flip(g.picker));
  openCalenderBtn_->setGeometry(flip(g.button));
}

void setTitleColorToColor(QAbstractButton* button, const QColor& colour, double pixelSize, bool bold) {
  QString old = button->styleSheet();
  // Bare declarations cannot stand beside a rule, so "border: none;" is first wrapped as
  // "QAbstractButton { border: none; }".
  if (!old.isEmpty() && !old.contains('{')) old = QString("QAbstractButton { %1 }").arg(old);
  // Appended last, this rule wins over earlier ones of equal specificity, including those from
  // previous calls.
  button->setStyleSheet(old + QString(" QAbstractButton { color: %1; }").arg(colour.name()));
  if (pixelSize > 0) button->setFont(theme::font(pixelSize, bold));
}

}  // namespace zo::shell
