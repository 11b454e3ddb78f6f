// Many video panes in one GL surface: each pane is a rectangle of the widget drawn through its own
// viewport, with the shared objects of ZoMainMTKView and textures of its own. One context and one
// paint serve every pane, where a widget per pane costs a context, a framebuffer and a paint each.
// The framebuffer is kept between paints, and a paint draws only the panes whose picture is new
// (every pane after a change of layout, size or context, or a pane that went black).
#pragma once

#include <QElapsedTimer>
#include <QOpenGLExtraFunctions>
#include <QOpenGLWidget>
#include <QRect>
#include <vector>

#include "app/gpu/ZoNv12Textures.h"
#include "app/gpu/ZoRenderObjects.h"
#include "sdk/control/ZoPixelBuffer.h"

class ZoPaneGridGLView : public QOpenGLWidget, protected QOpenGLExtraFunctions {
  Q_OBJECT
 public:
  explicit ZoPaneGridGLView(QWidget* parent = nullptr);
  ~ZoPaneGridGLView() override;

  void setRenderObjects(const ZoRenderObjects& shared) { shared_ = shared; }
  // The panes, as rectangles of this widget (logical pixels); pictures of removed panes go.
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
  void resizeGL(int w, int h) override;

 private:
  struct Pane {
    QRect rect;
    ZoPixelBufferRef picture;
    bool fresh = false;  // `picture` is not in the textures yet
    ZoNv12Textures textures;
  };
  void releaseGL();
  void repaintSoon();

  ZoRenderObjects shared_;
  std::vector<Pane> panes_;
  ZoPaneProgram gl_;
  long long drawCount_ = 0;
  QElapsedTimer sincePaint_;
  bool repaintPending_ = false;
  bool wholePaint_ = true;  // the next paint draws every pane (the framebuffer's content is stale)
};
