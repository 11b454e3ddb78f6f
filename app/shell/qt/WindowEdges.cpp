/*
 * Turns left-button presses on the window's border or title strip into drags of the window. The
 * filter passes a press inside the window to press(), which offers the drag to the window system
 * first and, if that declines, records the press point and the frame. Later moves are worked out
 * from that record until a release clears edges_ and moving_. While both are unset, moves and
 * releases go on to the widgets untouched.
 */
#include "app/shell/qt/WindowEdges.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include "app/shell/core/WindowGeometry.h"

namespace zo::shell {

namespace {

Qt::Edges qtEdges(int edges) {
  Qt::Edges e;
  if (edges & kEdgeLeft) e |= Qt::LeftEdge;
  if (edges & kEdgeTop) e |= Qt::TopEdge;
  if (edges & kEdgeRight) e |= Qt::RightEdge;
  if (edges & kEdgeBottom) e |= Qt::BottomEdge;
  return e;
}

}  // namespace

WindowEdges::WindowEdges(QWidget* window, QWidget* titleStrip, std::function<bool()> allowed)
    : QObject(window), window_(window), titleStrip_(titleStrip), allowed_(std::move(allowed)) {
  // Every widget of the window covers some of its border, so the presses are seen application-wide.
  qApp->installEventFilter(this);
}

WindowEdges::~WindowEdges() { qApp->removeEventFilter(this); }

bool WindowEdges::press(QWidget* target, QMouseEvent* e) {
  if (e->button() != Qt::LeftButton || !allowed_()) return false;
  QPoint global = e->globalPosition().toPoint();
  QPoint local = window_->mapFromGlobal(global);
  int edges = edgesAt(local.x(), local.y(), SizeF{double(window_->width()), double(window_->height())});
  bool onTitle = titleStrip_ && (target == titleStrip_ || titleStrip_->isAncestorOf(target));
  if (!edges && !onTitle) return false;
  QWindow* handle = window_->windowHandle();
  // Edges win over the title strip, so a press on the strip's own border resizes. A null handle or
  // a false return falls through to the drag by hand.
  if (handle && (edges ? handle->startSystemResize(qtEdges(edges)) : handle->startSystemMove())) {
    lastDrive_ = Drive::System;
    return true;
  }
  lastDrive_ = Drive::Self;
  edges_ = edges;
  // Past the check above, no edges means the title strip was hit, so exactly one of edges_ and
  // moving_ is set.
  moving_ = !edges;
  pressGlobal_ = global;
  startFrame_ = window_->geometry();
  return true;
}

bool WindowEdges::eventFilter(QObject* watched, QEvent* event) {
  auto type = event->type();
  if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
    return false;
  auto* target = qobject_cast<QWidget*>(watched);
  // The filter also sees events sent to QWindow objects, which the cast drops, and those of other
  // top-level windows.
  if (!target || target->window() != window_) return false;
  auto* e = static_cast<QMouseEvent*>(event);
  if (type == QEvent::MouseButtonPress) return press(target, e);
  if (!edges_ && !moving_) return false;
  if (type == QEvent::MouseButtonRelease) {
    edges_ = 0;
    moving_ = false;
    return true;
  }
  // Measured from the press, not from the last move, so nothing accumulates: pressed at (100, 100)
  // and now at (130, 90), a frame that began at (200, 200) goes to (230, 190).
  QPoint d = e->globalPosition().toPoint() - pressGlobal_;
  if (moving_) {
    window_->move(startFrame_.topLeft() + d);
    return true;
  }
  QSize lo = window_->minimumSize(), hi = window_->maximumSize();
  RectF r = resizedFrame(RectF{double(startFrame_.x()), double(startFrame_.y()), double(startFrame_.width()),
                               double(startFrame_.height())},
                         edges_, d.x(), d.y(), SizeF{double(lo.width()), double(lo.height())},
                         SizeF{double(hi.width()), double(hi.height())});
  window_->setGeometry(int(r.x), int(r.y), int(r.width), int(r.height));
  return true;
}

}  // namespace zo::shell
