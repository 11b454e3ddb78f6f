// Many video panes in one GL window: each pane is a rectangle of the window drawn through its own
// viewport, with the shared objects of ZoMainMTKView and textures of its own. One context and one
// paint serve every pane. It is a native window (put in a widget with a window container) because
// it then draws straight into its own window: a GL widget draws into a framebuffer that Qt composes
// with the whole top-level window on every paint, which with software GL costs about twice the
// drawing itself. Widgets of the same window can only show where the window is not: the owner
// leaves them room with setMask. Clicks go through the window to the widgets under it.
#pragma once

#include <QElapsedTimer>
#include <QOpenGLExtraFunctions>
#include <QOpenGLWindow>
#include <QRect>
#include <vector>

#include "app/gpu/ZoNv12Textures.h"
#include "app/gpu/ZoRenderObjects.h"
#include "sdk/control/ZoPixelBuffer.h"

class ZoPaneGridGLWindow : public QOpenGLWindow, protected QOpenGLExtraFunctions {
  Q_OBJECT
 public:
  ZoPaneGridGLWindow();
  ~ZoPaneGridGLWindow() override;

  void setRenderObjects(const ZoRenderObjects& shared);
  // The panes, as rectangles of this window (logical pixels); pictures of removed panes go.
  void setPaneRects(const std::vector<QRect>& rects);
  int paneCount() const { return int(panes_.size()); }
  // Takes the newest picture of pane `index` and schedules a repaint; false for no such pane or
  // no picture. New pictures repaint the grid at most once every kMinPaintIntervalMs: cameras'
  // pictures arrive spread over time, and a paint for each arrival drew the whole grid several
  // times as often as any camera sends (36 cameras at 25 pictures a second: 80 paints a second).
  static constexpr int kMinPaintIntervalMs = 20;
  bool showPixelBuffer(int index, const ZoPixelBufferRef& picture);
  // Pane `index` lets its picture go and shows black (its camera left it); false for no such pane.
  bool dropPicture(int index);
  bool hasPicture(int index) const;
  // New pictures drawn so far, over all panes (a repaint of a picture already shown is not one).
  long long drawCount() const { return drawCount_; }

 protected:
  void initializeGL() override;
  void paintGL() override;

 private:
  struct Pane {
    QRect rect;
    ZoPixelBufferRef picture;
    bool fresh = false;  // `picture` is not in the textures yet
    ZoNv12Textures textures;
  };
  void repaintSoon();

  ZoRenderObjects shared_;
  std::vector<Pane> panes_;
  ZoPaneProgram gl_;
  long long drawCount_ = 0;
  QElapsedTimer sincePaint_;
  bool repaintPending_ = false;
};
