// Moving and resizing the frameless main window by the mouse: a press on an edge or corner
// resizes it, a press on the title strip moves it. The window system does it where it can
// (QWindow::startSystemResize/startSystemMove); where it cannot (an X server without a window
// manager, for one) the window follows the mouse itself, within its size limits.
#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <functional>

class QWidget;
class QMouseEvent;

namespace zo::shell {

class WindowEdges : public QObject {
 public:
  // `window` is the top-level widget; `allowed` says whether it may be moved or resized now.
  WindowEdges(QWidget* window, QWidget* titleStrip, std::function<bool()> allowed);
  ~WindowEdges() override;

  // What the last press did: the window system took it, or the window follows the mouse itself.
  enum class Drive { None, System, Self };
  Drive lastDrive() const { return lastDrive_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool press(QWidget* target, QMouseEvent* e);

  QWidget* window_;
  QWidget* titleStrip_;
  std::function<bool()> allowed_;
  Drive lastDrive_ = Drive::None;
  int edges_ = 0;  // edges being dragged by hand; 0 with `moving_` for a move
  bool moving_ = false;
  QPoint pressGlobal_;
  QRect startFrame_;
};

}  // namespace zo::shell
