// Many video panes in one GL window: each pane is a rectangle of the window drawn through its own
// viewport, with the shared objects of ZoMainMTKView and textures of its own. One context and one
// paint serve every pane. It is a native window (put in a widget with a window container) because
// it then draws straight into its own window: a GL widget draws into a framebuffer that Qt composes
// with the whole top-level window on every paint, which with software GL costs about twice the
// drawing itself. Widgets of the same window can only show where the window is not: the owner
// leaves them room with setMask. Clicks go through the window to the widgets under it.
#pragma once

#include <QColor>
#include <QElapsedTimer>
#include <QOpenGLExtraFunctions>
#include <QOpenGLWindow>
#include <QRect>
#include <QRegion>
#include <QTimer>
#include <vector>

#include "app/core/ZoPanePictureQueue.h"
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
  // Queues a new picture for pane `index` and schedules a repaint; false for no such pane or no
  // picture. Cameras' pictures arrive spread over time and every paint draws every pane, so a
  // paint comes at most once every 40 ms (20 ms while some pane has pictures waiting behind
  // another), and each paint draws the next picture of each pane (see ZoPanePictureQueue). While
  // the window is not exposed, each pane keeps only its newest picture.
  bool showPixelBuffer(int index, const ZoPixelBufferRef& picture);
  // Pane `index` lets its picture go and shows black (its camera left it); false for no such pane.
  bool dropPicture(int index);
  bool hasPicture(int index) const;
  // New pictures drawn so far, over all panes (a repaint of a picture already shown is not one),
  // and in pane `index` alone.
  long long drawCount() const { return drawCount_; }
  long long paneDrawCount(int index) const;
  // Pictures of pane `index` let go unpainted because later ones came behind them.
  long long paneDroppedCount(int index) const;
  // A translucent colour laid over what this window draws inside `region` (logical pixels of this
  // window), as a see-through film of the owner's window lays it over the widgets it covers; a
  // colour without alpha or an empty region lays nothing.
  void setVeil(const QColor& colour, const QRegion& region);

 protected:
  void initializeGL() override;
  void paintGL() override;
  void resizeGL(int w, int h) override;
  void exposeEvent(QExposeEvent* event) override;

 private:
  struct Pane {
    QRect rect;
    ZoPixelBufferRef picture;  // the one drawn last
    bool uploaded = false;     // `picture` is in the textures
    bool counted = false;      // `picture` has been drawn (in drawCount_ and drawn)
    long long drawn = 0;
    ZoNv12Textures textures;
  };
  void repaintSoon();
  // `picture` becomes the pane's, to be uploaded and counted at the next paint, unless it is the
  // pane's already (the camera offers its last picture again once the hidden window is shown).
  void setPicture(Pane& p, ZoPixelBufferRef picture);

  ZoRenderObjects shared_;
  std::vector<Pane> panes_;
  zo::core::ZoPanePictureQueue waiting_;
  QTimer paintTimer_;
  ZoPaneProgram gl_;
  long long drawCount_ = 0;
  QElapsedTimer sincePaint_;
  QColor veil_;
  QRegion veilRegion_;
};
