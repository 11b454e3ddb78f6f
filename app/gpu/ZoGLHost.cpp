/*
 * Keeps one ZoGLView as a child widget and gives it the geometry and viewport of a frame.
 */
#include "app/gpu/ZoGLHost.h"

#include "app/gpu/ZoGLView.h"
#include "sdk/tools/Zo_Log.h"

ZoGLHost::ZoGLHost(const QRectF& frame, const std::string& uid_, QWidget* parent)
    : QWidget(parent), uid(uid_) {
  // Must exist before placeSurface(), which dereferences it.
  mtkView_ = new ZoGLView(this);
  placeSurface(frame, frame.topLeft().toPoint());
  ZoNSLog::Zo_NSLogE2(__FILE__, __func__, __LINE__, uid, int(winWidth_), int(winHeight_), 0, 1, 0);
}

void ZoGLHost::placeSurface(const QRectF& frame, QPoint at) {
  winWidth_ = frame.width();
  winHeight_ = frame.height();
  // Truncates, so a frame 640.7 wide gets a surface of 640 while winWidth_ keeps 640.7.
  viewportSize_ = QSize(int(frame.width()), int(frame.height()));
  mtkView_->setViewportSize(viewportSize_);
  mtkView_->setGeometry(at.x(), at.y(), viewportSize_.width(), viewportSize_.height());
}
