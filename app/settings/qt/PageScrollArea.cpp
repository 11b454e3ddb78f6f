#include "app/settings/qt/PageScrollArea.h"

#include <QEvent>
#include <QScrollBar>
#include <algorithm>

#include "app/shell/qt/Theme.h"

namespace zo::settings {

namespace {
// Room left under the lowest control of a page taller than the area.
constexpr int kBottomMargin = 14;
}  // namespace

PageScrollArea::PageScrollArea(QWidget* parent) : QScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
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
  verticalScrollBar()->setStyleSheet(QString("QScrollBar { background: rgb(%1, %2, %3); }")
                                         .arg(track.red())
                                         .arg(track.green())
                                         .arg(track.blue()));
}

void PageScrollArea::showPage(QWidget* page) {
  if (!page) return;
  if (stack_->indexOf(page) < 0) {
    stack_->addWidget(page);
    page->installEventFilter(this);
  }
  stack_->setCurrentWidget(page);
  verticalScrollBar()->setValue(0);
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
  int need = view.height();
  if (QWidget* page = stack_->currentWidget()) {
    // Laid out at the area's size first: a page that follows its height reaches just to its bottom,
    // and only content placed lower than that makes the page taller.
    stack_->resize(view);
    const QRect content = page->childrenRect();
    if (!content.isEmpty() && content.bottom() + 1 > view.height())
      need = content.bottom() + 1 + kBottomMargin;
  }
  const int width =
      need > view.height() ? view.width() - verticalScrollBar()->sizeHint().width() : view.width();
  stack_->resize(std::max(0, width), std::max(0, need));
}

}  // namespace zo::settings
