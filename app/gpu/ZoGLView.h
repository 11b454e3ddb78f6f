// The GL surface of a video pane (the part that draws): a QOpenGLWidget that shows one NV12
// pixel buffer with the shared vertex and conversion buffers and a program of its own. Drawing
// is asked for with show(); the picture is uploaded and drawn in paintGL on the main thread, and
// drawn again from the kept buffer whenever Qt repaints.
#pragma once

#include <QOpenGLExtraFunctions>
#include <QOpenGLWidget>
#include <QSize>

#include "app/gpu/ZoNv12Textures.h"
#include "app/gpu/ZoRenderObjects.h"
#include "sdk/metalview/ZoPixelBufferPool.h"

class ZoGLView : public QOpenGLWidget, protected QOpenGLExtraFunctions {
  Q_OBJECT
 public:
  explicit ZoGLView(QWidget* parent = nullptr);
  ~ZoGLView() override;

  // Takes the buffer (kept until the next one) and the shared buffers, and schedules a repaint.
  // Returns false (and changes nothing) without a buffer or shared objects.
  bool showPixelBuffer(const ZoPixelBufferRef& buffer, GLuint vertices, GLuint convertMatrix,
                       uint64_t numVertices);
  // The drawing viewport in framebuffer pixels (viewportSize, doubled when retina is set).
  void setViewportSize(QSize size) { viewportSize_ = size; }
  QSize viewportSize() const { return viewportSize_; }
  void setRetina(bool on) { retina_ = on; }
  QSize drawViewport() const { return retina_ ? viewportSize_ * 2 : viewportSize_; }
  // The program this view made (0 before its context exists or when building failed).
  GLuint pipelineState() const { return gl_.program; }
  // Sizes of the textures of the last drawn picture (0 x 0 before).
  QSize lumaTextureSize() const { return textures_.lumaSize(); }
  QSize chromaTextureSize() const { return textures_.chromaSize(); }
  // Pictures drawn so far.
  int drawCount() const { return drawCount_; }

 protected:
  void initializeGL() override;
  void paintGL() override;

 private:
  void releaseGL();

  ZoPaneProgram gl_;
  ZoNv12Textures textures_;
  ZoPixelBufferRef buffer_;
  bool needsUpload_ = false;  // buffer_ is not yet in the textures
  GLuint vertices_ = 0;
  GLuint convertMatrix_ = 0;
  uint64_t numVertices_ = 0;
  QSize viewportSize_;
  bool retina_ = false;
  int drawCount_ = 0;
};
