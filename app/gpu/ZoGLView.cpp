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
  if (textureY_) glDeleteTextures(1, &textureY_);
  if (textureUV_) glDeleteTextures(1, &textureUV_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
  if (program_) glDeleteProgram(program_);
  textureY_ = textureUV_ = vao_ = program_ = 0;
  lumaSize_ = chromaSize_ = QSize();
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
  textureY_ = textureUV_ = vao_ = 0;
  lumaSize_ = chromaSize_ = QSize();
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
  const ZoPixelBuffer& b = *buffer_;
  const uint8_t* y = ZoPixelBufferBaseAddress(b, 0);
  const uint8_t* uv = ZoPixelBufferBaseAddress(b, 1);
  if (!y || !uv) return;

  const QSize luma(ZoPixelBufferPlaneWidth(b, 0), ZoPixelBufferPlaneHeight(b, 0));
  const QSize chroma(ZoPixelBufferPlaneWidth(b, 1), ZoPixelBufferPlaneHeight(b, 1));
  if (needsUpload_) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    auto upload = [&](GLuint& tex, QSize& have, QSize want, GLint internal, GLenum format,
                      const uint8_t* data) {
      if (!tex) {
        glGenTextures(1, &tex);
        glBindTexture(GL_TEXTURE_2D, tex);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
      } else {
        glBindTexture(GL_TEXTURE_2D, tex);
      }
      if (have != want) {
        glTexImage2D(GL_TEXTURE_2D, 0, internal, want.width(), want.height(), 0, format, GL_UNSIGNED_BYTE,
                     data);
        have = want;
      } else {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, want.width(), want.height(), format, GL_UNSIGNED_BYTE, data);
      }
    };
    upload(textureY_, lumaSize_, luma, GL_R8, GL_RED, y);
    upload(textureUV_, chromaSize_, chroma, GL_RG8, GL_RG, uv);
    needsUpload_ = false;
  }

  const QSize vp =
      drawViewport().isValid() && !drawViewport().isEmpty() ? drawViewport() : size() * devicePixelRatioF();
  glViewport(0, 0, vp.width(), vp.height());
  glUseProgram(program_);
  glBindVertexArray(vao_);
  glBindBuffer(GL_ARRAY_BUFFER, vertices_);
  glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 8 * sizeof(float), nullptr);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 8 * sizeof(float),
                        reinterpret_cast<const void*>(4 * sizeof(float)));
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, textureY_);
  glActiveTexture(GL_TEXTURE1);
  glBindTexture(GL_TEXTURE_2D, textureUV_);
  glBindBufferBase(GL_UNIFORM_BUFFER, 0, convertMatrix_);
  glDrawArrays(GL_TRIANGLES, 0, GLsizei(numVertices_));
  glBindVertexArray(0);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  glActiveTexture(GL_TEXTURE0);
  glUseProgram(0);
  ++drawCount_;
}
