// Makes, once for the whole application, the OpenGL objects every video pane shares (see
// ZoRenderObjects.h) and hands them to its delegate. The view is never shown; the live view makes
// one when it loads, becomes its delegate, calls customInit() and keeps the objects.
#pragma once

#include <QOffscreenSurface>
#include <QRectF>
#include <QWidget>
#include <memory>
#include <string>

#include "app/gpu/ZoGLHost.h"
#include "app/gpu/ZoRenderObjects.h"
#include "sdk/metalview/ZoPixelBufferPool.h"

class OnZoMainMTKViewResult {
 public:
  virtual ~OnZoMainMTKViewResult() = default;
  // The shared objects: command queue (context), pipeline (program), vertex buffer, conversion
  // buffer and vertex count. Called once, on the thread that calls customInit (the main thread).
  virtual void CallBack(QOpenGLContext* commandQueue, GLuint pipelineState, GLuint vertices,
                        GLuint convertMatrix, uint64_t numVertices) {
    (void)commandQueue, (void)pipelineState, (void)vertices, (void)convertMatrix, (void)numVertices;
  }
};

class ZoMainMTKView : public ZoGLHost {
  Q_OBJECT
 public:
  // initWithFramePl:AndUid:
  ZoMainMTKView(const QRectF& frame, const std::string& uid, QWidget* parent = nullptr);
  ~ZoMainMTKView() override;

  // Makes the shared objects (setupPipeline, setupVertex, setupMatrix) in a context of the
  // application's shared group, then calls the delegate once. Without OpenGL nothing is made and
  // the delegate is not called.
  void customInit();
  // Stores the size and sets the GL surface's frame to origin (0, 0) with that size.
  void SetmtkviewFrame(const QRectF& frame);
  // Draws with the view's own objects on its own (hidden) surface.
  void renderWithPixelBuffer(const ZoPixelBufferRef& buffer);

  const ZoRenderObjects& renderObjects() const { return objects_; }

  bool iSRetina = false;
  OnZoMainMTKViewResult* delegate = nullptr;  // not owned

 private:
  bool setupContext();
  void setupPipeline();
  void setupVertex();
  void setupMatrix();

  std::unique_ptr<QOffscreenSurface> surface_;
  std::unique_ptr<QOpenGLContext> context_;
  ZoRenderObjects objects_;
};
