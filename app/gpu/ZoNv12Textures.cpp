/*
 * Moves NV12 pictures into two textures and draws them on the shared quad, with a program and
 * vertex array built for the widget's context. A caller makes the ZoPaneProgram first, then
 * uploads a picture and draws it, with that context current throughout. The renderer found while
 * building also decides, through ZoSampleNearest(), whether the cheaper filter may be used.
 */
#include "app/gpu/ZoNv12Textures.h"

#include <QByteArray>
#include <utility>

#include "sdk/metalview/ZoPixelBufferPool.h"

namespace {

void fill(QOpenGLExtraFunctions& f, GLuint& tex, QSize& have, QSize want, GLint internal, GLenum format,
          const uint8_t* data) {
  if (!tex) {
    f.glGenTextures(1, &tex);
    f.glBindTexture(GL_TEXTURE_2D, tex);
    f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  } else {
    f.glBindTexture(GL_TEXTURE_2D, tex);
  }
  // Storage is allocated only when the size changes; otherwise the pixels are replaced in place. A
  // fresh texture comes with an invalid QSize, which differs from a real one, so its first fill
  // allocates.
  if (have != want) {
    f.glTexImage2D(GL_TEXTURE_2D, 0, internal, want.width(), want.height(), 0, format, GL_UNSIGNED_BYTE,
                   data);
    have = want;
  } else {
    f.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, want.width(), want.height(), format, GL_UNSIGNED_BYTE, data);
  }
}

}  // namespace

bool ZoNv12Textures::upload(QOpenGLExtraFunctions& f, const ZoPixelBuffer& b) {
  const uint8_t* y = ZoPixelBufferBaseAddress(b, 0);
  const uint8_t* uv = ZoPixelBufferBaseAddress(b, 1);
  if (!y || !uv) return false;
  // Rows are read as tightly packed. With GL's default alignment of 4, a luma row of 642 bytes
  // would be read as 644 and the picture would slant.
  f.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  f.glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  fill(f, luma_, lumaSize_, QSize(ZoPixelBufferPlaneWidth(b, 0), ZoPixelBufferPlaneHeight(b, 0)), GL_R8,
       GL_RED, y);
  fill(f, chroma_, chromaSize_, QSize(ZoPixelBufferPlaneWidth(b, 1), ZoPixelBufferPlaneHeight(b, 1)), GL_RG8,
       GL_RG, uv);
  return true;
}

void ZoNv12Textures::release(QOpenGLExtraFunctions& f) {
  if (luma_) f.glDeleteTextures(1, &luma_);
  if (chroma_) f.glDeleteTextures(1, &chroma_);
  luma_ = chroma_ = 0;
  nearest_ = false;  // new textures start with GL_LINEAR
  // Back to invalid sizes, so the next upload allocates instead of writing into storage that is
  // gone.
  lumaSize_ = chromaSize_ = QSize();
}

void ZoNv12Textures::draw(QOpenGLExtraFunctions& f, GLuint program, GLuint vao, const ZoRenderObjects& shared,
                          bool nearest) {
  f.glUseProgram(program);
  f.glBindVertexArray(vao);
  f.glBindBuffer(GL_ARRAY_BUFFER, shared.vertices);
  // The offsets refer to the buffer bound just above. A vertex takes 8 floats, or 32 bytes:
  // attribute 0 reads the first four, attribute 1 the two from byte 16, and the last two are not
  // read.
  f.glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 8 * sizeof(float), nullptr);
  f.glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 8 * sizeof(float),
                          reinterpret_cast<const void*>(4 * sizeof(float)));
  f.glEnableVertexAttribArray(0);
  f.glEnableVertexAttribArray(1);
  // The filter is stored in the texture, so it is set only when the mode changes, and on both
  // textures to keep nearest_ true for each.
  const bool resample = nearest != nearest_;
  nearest_ = nearest;
  const GLint filter = nearest ? GL_NEAREST : GL_LINEAR;
  for (const auto& [unit, tex] : {std::pair{GL_TEXTURE0, luma_}, std::pair{GL_TEXTURE1, chroma_}}) {
    f.glActiveTexture(unit);
    f.glBindTexture(GL_TEXTURE_2D, tex);
    if (resample) {
      f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
      f.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    }
  }
  f.glBindBufferBase(GL_UNIFORM_BUFFER, 0, shared.convertMatrix);
  f.glDrawArrays(GL_TRIANGLES, 0, GLsizei(shared.numVertices));
  f.glBindVertexArray(0);
  f.glBindBuffer(GL_ARRAY_BUFFER, 0);
  f.glActiveTexture(GL_TEXTURE0);
  f.glUseProgram(0);
}

bool ZoSampleNearest(QSize texture, QSize viewport, bool softwareRenderer, bool madeSmaller) {
  // For a 320 x 180 viewport, 3 asks for at least 960 x 540: 1280 x 720 passes and 640 x 360 does
  // not. With madeSmaller the factor is 1 and 640 x 360 passes too.
  const int k = madeSmaller ? 1 : 3;
  return softwareRenderer && viewport.width() > 0 && viewport.height() > 0 &&
         texture.width() >= k * viewport.width() && texture.height() >= k * viewport.height();
}

void ZoPaneProgram::build(QOpenGLExtraFunctions& f) {
  const auto* renderer = reinterpret_cast<const char*>(f.glGetString(GL_RENDERER));
  const QByteArray name = QByteArray(renderer ? renderer : "").toLower();
  // Must be known before the next line, which builds the program according to it.
  softwareRenderer = name.contains("llvmpipe") || name.contains("softpipe") || name.contains("swrast");
  program = ZoGLBuildPipeline(softwareRenderer);
  f.glGenVertexArrays(1, &vao);
}

void ZoPaneProgram::make(QOpenGLWidget* widget, QOpenGLExtraFunctions& f, std::function<void()> release) {
  build(f);
  // The signal comes while the context can still be made current, the last chance to free its
  // objects. Having the widget as receiver ends the connection when the widget is destroyed.
  QObject::connect(widget->context(), &QOpenGLContext::aboutToBeDestroyed, widget,
                   [widget, release = std::move(release)] {
                     widget->makeCurrent();
                     release();
                     widget->doneCurrent();
                   });
}

void ZoPaneProgram::release(QOpenGLExtraFunctions& f) {
  if (vao) f.glDeleteVertexArrays(1, &vao);
  if (program) f.glDeleteProgram(program);
  // Zeroed so that a second release, from a destructor and then the signal, deletes nothing twice.
  vao = program = 0;
}
