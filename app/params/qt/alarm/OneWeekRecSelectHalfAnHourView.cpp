/*
 * Paints the weekly half-hour grid and turns the left mouse button into edits of it. Mouse
 * positions go to gesture_, whose results pass through apply(), which stores the highlight,
 * schedules a click's inversion and asks for a repaint. paintEvent() then draws from grid_,
 * geometry_ and highlight_ without changing them. The grid and the scheduler are held by
 * reference, so both must outlive the widget.
 */
#include "app/params/qt/alarm/OneWeekRecSelectHalfAnHourView.h"

#include <QMouseEvent>
#include <QPainter>

namespace zo::params {

namespace {
const QColor kBorder(46, 74, 93);
const QColor kHourLine(34, 74, 183);
const QColor kDayLine(81, 117, 141);
const QColor kCellBorder(211, 211, 211);
const QColor kLabel(153, 102, 51);  // brown
// Indexed by grid row, so the order must match WeekCell's day: row 0 is Sunday.
const char* const kDayNames[7] = {"日", "一", "二", "三", "四", "五", "六"};

QRectF toQt(const WeekRect& r) { return QRectF(r.x, r.y, r.width, r.height); }
}  // namespace

// geometry_ has to be declared before gesture_ in the class, since members are built in
// declaration order and gesture_ takes geometry_.
OneWeekRecSelectHalfAnHourView::OneWeekRecSelectHalfAnHourView(WeekGrid& grid, zo::Scheduler& scheduler,
                                                               QWidget* parent)
    : QWidget(parent),
      grid_(grid),
      scheduler_(scheduler),
      geometry_(kWidth, kHeight),
      gesture_(grid_, geometry_) {
  setObjectName("oneWeekSelctView");
  resize(static_cast<int>(kWidth), static_cast<int>(kHeight));
}

OneWeekRecSelectHalfAnHourView::~OneWeekRecSelectHalfAnHourView() {
  // The pending callback captures this, so it must not fire once the widget is gone. An id of 0
  // means no click is waiting.
  if (clickTimer_) scheduler_.cancel(clickTimer_);
}

QPointF OneWeekRecSelectHalfAnHourView::cellCentre(WeekCell cell) const {
  return toQt(geometry_.cellRect(cell)).center();
}

void OneWeekRecSelectHalfAnHourView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  geometry_ = WeekGeometry(width(), height());
}

void OneWeekRecSelectHalfAnHourView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const double W = geometry_.width(), H = geometry_.height();
  const double h = geometry_.headerHeight(), w = geometry_.dayWidth();
  const double C = geometry_.cellWidth(), R = geometry_.rowHeight();
  p.fillRect(rect(), Qt::white);

  // Header with the hours, and the corner box.
  p.setPen(QPen(kBorder, 1));
  p.drawRect(QRectF(0, 0, W - 1, h));
  p.drawRect(QRectF(0, 0, w, h));
  QFont bold = font();
  bold.setBold(true);
  const double P = (W - w - h) / 24;
  for (int k = 0; k < 24; ++k) {
    // Two-digit hours get the smaller size to fit the same column width.
    bold.setPointSizeF(k < 10 ? 10 : 8.2);
    p.setFont(bold);
    p.setPen(kLabel);
    p.drawText(QRectF(w + k * P + 1, 0.15 * h, P - 2, 0.7 * h), Qt::AlignCenter, QString::number(k));
    p.setPen(QPen(kHourLine, 1));
    p.drawLine(QPointF(w + (k + 1) * P - 1, 0), QPointF(w + (k + 1) * P - 1, h));
  }

  // Day names.
  p.setPen(QPen(kBorder, 1));
  p.drawRect(QRectF(0, h, w, H - h - 1));
  bold.setPointSizeF(13);
  p.setFont(bold);
  for (int d = 0; d < 7; ++d) {
    const double y = h + d * R;
    p.setPen(QPen(kDayLine, 2));
    if (d > 0) p.drawLine(QPointF(0, y), QPointF(w, y));
    p.setPen(kLabel);
    p.drawText(QRectF(0, y + 1, w, R - 2), Qt::AlignCenter, QString::fromUtf8(kDayNames[d]));
  }

  // Cells, then the hour lines over them.
  p.setPen(QPen(kCellBorder, 1));
  const QColor selected = QColor::fromRgba(kSelected);
  for (int d = 0; d < 7; ++d)
    for (int s = 0; s < 48; ++s) {
      const QRectF r = toQt(geometry_.cellRect({d, s}));
      p.fillRect(r, grid_.selected({d, s}) ? selected : QColor(Qt::white));
      p.drawRect(r);
    }
  p.setPen(QPen(kHourLine, 1));
  for (int k = 0; k < 24; ++k) {
    // An hour line follows every second cell; k = 0 puts it one pixel left of the end of cell 1.
    const double x = w + (k + 1) * 2 * C - 1;
    p.drawLine(QPointF(x, h), QPointF(x, H));
  }

  // Alpha 128 lets the cells show through, so the selection stays readable under the highlight.
  if (!highlight_.isEmpty()) p.fillRect(highlight_, QColor(34, 74, 183, 128));
  p.setPen(QPen(Qt::black, 0.5));
  p.drawRect(QRectF(0, 0, W - 0.5, H - 0.5));
}

void OneWeekRecSelectHalfAnHourView::apply(const WeekGesture::Result& result) {
  if (result.highlight) highlight_ = toQt(*result.highlight);
  if (result.clickCell) {
    const WeekCell cell = *result.clickCell;
    // A new click replaces one still waiting, so at most one callback is pending.
    if (clickTimer_) scheduler_.cancel(clickTimer_);
    clickTimer_ = scheduler_.after(WeekGesture::kClickDelayMs, [this, cell] {
      // The id is cleared first, because this timer has fired and must not be cancelled later by
      // apply() or the destructor.
      clickTimer_ = 0;
      highlight_ = QRectF();
      gesture_.finishClick(cell);
      update();
    });
  }
  update();
}

void OneWeekRecSelectHalfAnHourView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  gesture_.press(event->position().x(), event->position().y());
}

void OneWeekRecSelectHalfAnHourView::mouseMoveEvent(QMouseEvent* event) {
  // For move events Qt reports no single button in button(), so the held buttons are tested.
  if (!(event->buttons() & Qt::LeftButton)) return;
  apply(gesture_.drag(event->position().x(), event->position().y()));
}

// Qt sends the second press of a double click here instead of to mousePressEvent(). The flag makes
// the release that follows report two clicks, and that release clears it.
void OneWeekRecSelectHalfAnHourView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) doubleClicked_ = true;
}

void OneWeekRecSelectHalfAnHourView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  const int clicks = doubleClicked_ ? 2 : 1;
  doubleClicked_ = false;
  apply(gesture_.release(event->position().x(), event->position().y(), clicks));
}

}  // namespace zo::params
