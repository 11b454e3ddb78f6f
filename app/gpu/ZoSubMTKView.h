// One video pane: a widget holding the GL surface that draws the NV12 pixel buffers of the render
// hand-off with the shared objects of ZoMainMTKView and a program of its own. The pages make one
// per pane and call ZorenderWithPixelBuffer on the main thread for every picture that arrives.
#pragma once

#include <QRectF>
#include <QWidget>
#include <string>

#include "app/gpu/ZoGLHost.h"
#include "app/gpu/ZoRenderObjects.h"
#include "sdk/metalview/ZoPixelBufferPool.h"

class ZoSubMTKView : public ZoGLHost {
  Q_OBJECT
 public:
  // initWithFramePl:AndUid:
  ZoSubMTKView(const QRectF& frame, const std::string& uid, QWidget* parent = nullptr);
  ~ZoSubMTKView() override;

  // Both store the size, set viewportSize to its truncated value and the surface's frame to the
  // rectangle, origin included.
  void SetImgviewFrame(const QRectF& frame);
  void SetmtkviewFrame(const QRectF& frame);
  // Draws with a viewport twice viewportSize in each direction.
  void setISRetina(bool on);
  bool iSRetina() const { return iSRetina_; }

  // Draws one picture (main thread). The pane's own program is used; the passed queue and
  // pipeline are not. Without a buffer nothing changes on screen.
  void ZorenderWithPixelBuffer(const ZoPixelBufferRef& buffer, QOpenGLContext* commandQueue,
                               GLuint pipelineState, GLuint vertices, GLuint convertMatrix,
                               uint64_t numVertices);
  void ZorenderWithPixelBuffer(const ZoPixelBufferRef& buffer, const ZoRenderObjects& shared) {
    ZorenderWithPixelBuffer(buffer, shared.commandQueue, shared.pipelineState, shared.vertices,
                            shared.convertMatrix, shared.numVertices);
  }

 private:
  bool iSRetina_ = false;
};
