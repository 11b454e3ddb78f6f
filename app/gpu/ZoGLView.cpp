/*
 * Shows one NV12 picture in a widget of its own. showPixelBuffer() only stores the buffer and the
 * shared object names and asks for a repaint; paintGL() uploads and draws, because the context is
 * current there. needsUpload_ connects the two, so repainting an unchanged picture skips the
 * upload.
 */
#include "app/gpu/ZoGLView.h"

ZoGLView::ZoGLView(QWidget* parent) : QOpenGLWidget(parent) {}

ZoGLView::~ZoGLView() {
  if (context()) {
    makeCurrent();
    releaseGL();
    doneCurrent();
  }
}

void ZoGLView::releaseGL() {
  textures_.release(*this);
  gl_.release(*this);
  // The kept buffer has lost its textures and must be uploaded again before the next draw.
  needsUpload_ = true;
}

bool ZoGLView::showPixelBuffer(const ZoPixelBufferRef& buffer, GLuint vertices, GLuint convertMatrix,
                               uint64_t numVertices) {
  if (!buffer || buffer->width <= 0 || buffer->height <= 0 || !vertices || !convertMatrix || !numVertices)
    return false;
  // The same buffer again has the same content: we held it all along, so nobody rewrote it.
  if (buffer != buffer_) needsUpload_ = true;
  buffer_ = buffer;
  vertices_ = vertices;
  convertMatrix_ = convertMatrix;
  numVertices_ = numVertices;
  update();
  return true;
}

void ZoGLView::initializeGL() {
  initializeOpenGLFunctions();
  // A new context (first show, or the widget moved to another window): everything again.
  textures_ = ZoNv12Textures();
  gl_ = ZoPaneProgram();
  needsUpload_ = true;
  gl_.make(this, *this, [this] { releaseGL(); });
}

void ZoGLView::paintGL() {
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  // Comes after the clear, so a view with nothing to draw is black.
  if (!gl_.program || !buffer_ || !vertices_ || !convertMatrix_) return;
  if (needsUpload_) {
    // On failure needsUpload_ stays set and the next paint tries again.
    if (!textures_.upload(*this, *buffer_)) return;
    needsUpload_ = false;
  }
  // Without a viewport set, the widget's size in device pixels serves: 320 x 180 at a ratio of 1.5
  // gives 480 x 270.
  const QSize vp =
      drawViewport().isValid() && !drawViewport().isEmpty() ? drawViewport() : size() * devicePixelRatioF();
  glViewport(0, 0, vp.width(), vp.height());
  ZoRenderObjects shared;
  shared.vertices = vertices_;
  shared.convertMatrix = convertMatrix_;
  shared.numVertices = numVertices_;
  textures_.draw(*this, gl_.program, gl_.vao, shared,
                 ZoSampleNearest(textures_.lumaSize(), vp, gl_.softwareRenderer, buffer_->madeSmaller()));
  ++drawCount_;
}
