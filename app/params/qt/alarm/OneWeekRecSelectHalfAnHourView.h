// The week editor: seven rows of days (Sunday on top) by 48 half-hour cells, painted in one widget
// over a grid it does not own. A press and drag shows a highlight and inverts the rectangle on
// release; a click inverts its cell after a short flash; the release of a double click does
// nothing. Mouse positions are taken in the widget's own coordinates. Main thread only.
#pragma once

#include <QWidget>

#include "app/params/core/alarm/WeekGrid.h"
#include "platform/scheduler.h"

namespace zo::params {

class OneWeekRecSelectHalfAnHourView : public QWidget {
  Q_OBJECT
 public:
  static constexpr QRgb kSelected = 0xFF4BC832;  // RGB 75/200/50
  // The editor's size on the SD card page.
  static constexpr double kWidth = 512.000047047934, kHeight = 240.00000953674316;

  OneWeekRecSelectHalfAnHourView(WeekGrid& grid, zo::Scheduler& scheduler, QWidget* parent = nullptr);
  ~OneWeekRecSelectHalfAnHourView() override;

  // The grid changed as a whole: one repaint.
  void gridChanged() { update(); }
  const WeekGeometry& geometry() const { return geometry_; }
  // The centre of a cell, in the widget's coordinates.
  QPointF cellCentre(WeekCell cell) const;
  QRectF highlight() const { return highlight_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void apply(const WeekGesture::Result& result);

  WeekGrid& grid_;
  zo::Scheduler& scheduler_;
  WeekGeometry geometry_;
  WeekGesture gesture_;
  QRectF highlight_;
  bool doubleClicked_ = false;
  zo::TimerId clickTimer_ = 0;
};

}  // namespace zo::params
