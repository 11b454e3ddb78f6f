// A render hand-off and a pane in one view: it takes decoded pictures with setYuvFrame (from any
// thread, the main thread included: nothing waits for the drawing), converts the newest one into
// an NV12 pixel buffer on a render thread of its own and draws it itself on the main queue, with
// no delegate. The pictures go through a pane slot: at most one drawing is queued at a time and a
// newer picture replaces the one waiting.
#pragma once

#include <QRectF>
#include <QWidget>
#include <memory>
#include <string>

#include "app/core/ZoPaneSlot.h"
#include "app/gpu/ZoRenderObjects.h"
#include "sdk/metalview/ZoPlayChange.h"

class ZoGLView;

class ZoPlayMTKview : public QWidget {
  Q_OBJECT
 public:
  // initWithFramePl:AndUid: the render thread starts at once.
  ZoPlayMTKview(const QRectF& frame, const std::string& uid, QWidget* parent = nullptr);
  // Stops the render thread first; queued drawings are dropped with the view.
  ~ZoPlayMTKview() override;

  // The shared objects of ZoMainMTKView; without them the view converts but draws nothing.
  void SetRenderData(GLuint vertices, GLuint convertMatrix, uint64_t numVertices);
  // Stores the size, sets viewportSize and the surface's frame to origin (0, 0) with that size.
  void SetmtkviewFrame(const QRectF& frame);
  void SetmtkviewRender(bool pause);
  // A decoded picture (YV12 layout); copied before the call returns.
  void setYuvFrame(const uint8_t* picture, int width, int height);
  // Stops the render thread; nothing more is drawn after pictures already queued.
  void clearFrame();
  void setISRetina(bool on);

  QSize viewportSize() const { return viewportSize_; }
  ZoGLView* mtkView() const { return mtkView_; }
  // A drawing is queued on the main thread and not yet done.
  bool isDisplaying() const { return slot_->drawPending(); }

  std::string uid;

 private:
  class Receiver;

  ZoGLView* mtkView_ = nullptr;  // child, owned by Qt
  QSize viewportSize_;
  GLuint vertices_ = 0;
  GLuint convertMatrix_ = 0;
  uint64_t numVertices_ = 0;
  std::shared_ptr<zo::core::ZoPaneSlot> slot_;
  std::unique_ptr<Receiver> receiver_;
  std::unique_ptr<ZoPlayChange> handoff_;
};
