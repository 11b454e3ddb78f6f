#include "app/settings/qt/PageScrollArea.h"

#include <QEvent>
#include <QScrollBar>
#include <algorithm>

#include "app/shell/qt/Theme.h"

namespace zo::settings {

namespace {
// Room left under the lowest control of a page taller than the area, and right of the rightmost
// control of a page wider than it.
constexpr int kBottomMargin = 14;
constexpr int kSideMargin = 14;
}  // namespace

PageScrollArea::PageScrollArea(QWidget* parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  setWidgetResizable(false);
  stack_ = new QStackedWidget;
  setWidget(stack_);
  // The pages draw on the settings page's own background, as they did without the area.
  stack_->setAutoFillBackground(false);
  viewport()->setAutoFillBackground(false);
  setAutoFillBackground(false);
  // The scroller in the lists' colours.
  const QColor track = zo::shell::theme::scrollerTrack();
  const QString look = QString("QScrollBar { background: rgb(%1, %2, %3); }")
                           .arg(track.red())
                           .arg(track.green())
                           .arg(track.blue());
  verticalScrollBar()->setStyleSheet(look);
  horizontalScrollBar()->setStyleSheet(look);
}

void PageScrollArea::showPage(QWidget* page) {
  if (!page) return;
  if (stack_->indexOf(page) < 0) {
    stack_->addWidget(page);
    page->installEventFilter(this);
  }
  stack_->setCurrentWidget(page);
  verticalScrollBar()->setValue(0);
  horizontalScrollBar()->setValue(0);
  fit();
}

void PageScrollArea::resizeEvent(QResizeEvent* event) {
  QScrollArea::resizeEvent(event);
  fit();
}

bool PageScrollArea::eventFilter(QObject* watched, QEvent* event) {
  // A page makes its controls when it appears, and may add or drop some later.
  const QEvent::Type type = event->type();
  if (watched == stack_->currentWidget() &&
      (type == QEvent::Show || type == QEvent::ChildAdded || type == QEvent::ChildRemoved))
    fitLater();
  return QScrollArea::eventFilter(watched, event);
}

void PageScrollArea::fitLater() {
  if (fitQueued_) return;
  fitQueued_ = true;
  QMetaObject::invokeMethod(
      this,
      [this] {
        fitQueued_ = false;
        fit();
      },
      Qt::QueuedConnection);
}

void PageScrollArea::fit() {
  const QSize view = maximumViewportSize();
  QRect content;
  if (QWidget* page = stack_->currentWidget()) {
    // Laid out at the area's size first: a page that follows its size reaches just to its edges,
    // and only content placed further than that makes the page taller or wider.
    stack_->resize(view);
    content = page->childrenRect();
  }
  const int barWidth = verticalScrollBar()->sizeHint().width();
  const int barHeight = horizontalScrollBar()->sizeHint().height();
  // Each scroll bar takes room from the other direction, so one can bring the other.
  bool down = !content.isEmpty() && content.bottom() + 1 > view.height();
  const bool sideways = !content.isEmpty() && content.right() + 1 > view.width() - (down ? barWidth : 0);
  down = down || (sideways && content.bottom() + 1 > view.height() - barHeight);
  const int width = sideways ? content.right() + 1 + kSideMargin : view.width() - (down ? barWidth : 0);
  const int height = down ? content.bottom() + 1 + kBottomMargin : view.height() - (sideways ? barHeight : 0);
  stack_->resize(std::max(0, width), std::max(0, height));
}

}  // namespace zo::settings
