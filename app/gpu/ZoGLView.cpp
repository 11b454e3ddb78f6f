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
  if (vao_) glDeleteVertexArrays(1, &vao_);
  if (program_) glDeleteProgram(program_);
  vao_ = program_ = 0;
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
  vao_ = 0;
  needsUpload_ = true;
  program_ = ZoGLBuildPipeline();
  glGenVertexArrays(1, &vao_);
  connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
    makeCurrent();
    releaseGL();
    doneCurrent();
  });
}

void ZoGLView::paintGL() {
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  if (!program_ || !buffer_ || !vertices_ || !convertMatrix_) return;
  if (needsUpload_) {
    if (!textures_.upload(*this, *buffer_)) return;
    needsUpload_ = false;
  }
  const QSize vp =
      drawViewport().isValid() && !drawViewport().isEmpty() ? drawViewport() : size() * devicePixelRatioF();
  glViewport(0, 0, vp.width(), vp.height());
  ZoRenderObjects shared;
  shared.vertices = vertices_;
  shared.convertMatrix = convertMatrix_;
  shared.numVertices = numVertices_;
  textures_.draw(*this, program_, vao_, shared);
  ++drawCount_;
}
