// A widget holding one GL surface (ZoGLView) sized to a frame, with the frame's size kept as the
// surface's viewport: what the start-up view of the shared objects and the video panes share.
#pragma once

#include <QPoint>
#include <QRectF>
#include <QSize>
#include <QWidget>
#include <string>

class ZoGLView;

class ZoGLHost : public QWidget {
 public:
  // initWithFramePl:AndUid:
  ZoGLHost(const QRectF& frame, const std::string& uid, QWidget* parent);

  QSize viewportSize() const { return viewportSize_; }
  ZoGLView* mtkView() const { return mtkView_; }
  double win_width() const { return winWidth_; }
  double win_height() const { return winHeight_; }

  std::string uid;

 protected:
  // Keeps the frame's size (the viewport takes its truncated value) and puts the surface at `at`.
  void placeSurface(const QRectF& frame, QPoint at);

  ZoGLView* mtkView_ = nullptr;  // child, owned by Qt
  QSize viewportSize_;
  double winWidth_ = 0;
  double winHeight_ = 0;
};
