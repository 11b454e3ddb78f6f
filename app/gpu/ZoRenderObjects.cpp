/*
 * Turns two shader texts from the Qt resources into a linked GL program with its texture units and
 * uniform block assigned. Each stage is compiled from its text, the fragment stage with the
 * conversion constants inserted when folding is asked for, and the two are then linked. A compile
 * or link failure is logged and ends in 0, with the GL objects made on the way deleted.
 */
#include "app/gpu/ZoRenderObjects.h"

#include <QFile>
#include <QOpenGLExtraFunctions>
#include <string>

#include "sdk/tools/Zo_Log.h"

// Q_INIT_RESOURCE cannot be used inside a namespace, so this stands outside the anonymous one.
static void zoInitGpuResources() { Q_INIT_RESOURCE(shaders); }

namespace {

QByteArray shaderSource(const char* name) {
  zoInitGpuResources();
  QFile f(QStringLiteral(":/zo/gpu/") + QLatin1String(name));
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

// `defines` go right after the source's first line, its #version.
GLuint compile(QOpenGLExtraFunctions* f, GLenum type, const char* name, const QByteArray& defines = {}) {
  QByteArray src = shaderSource(name);
  if (src.isEmpty()) {
    ZoNSLog::Zo_NSLogEstr(__FILE__, __func__, __LINE__, "no shader", name, 1, 1);
    return 0;
  }
  // GLSL wants #version ahead of everything but comments and white space. Without a newline
  // indexOf gives -1, and the defines would go in at 0.
  if (!defines.isEmpty()) src.insert(src.indexOf('\n') + 1, defines);
  GLuint s = f->glCreateShader(type);
  const char* text = src.constData();
  GLint len = GLint(src.size());
  f->glShaderSource(s, 1, &text, &len);
  f->glCompileShader(s);
  GLint ok = 0;
  f->glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    f->glGetShaderInfoLog(s, sizeof log - 1, nullptr, log);
    ZoNSLog::Zo_NSLogEstr2(__FILE__, __func__, __LINE__, "shader", name, log, 1, 1);
    f->glDeleteShader(s);
    return 0;
  }
  return s;
}

// kZoConvertMatrix as the shader's constants: its three columns and the offset.
QByteArray foldedConversion() {
  // The 'f' format keeps the decimal point, so 1.0f becomes 1.000000000, a float literal in GLSL.
  auto vec3 = [](const float* v) {
    QByteArray text = "vec3(";
    for (int i = 0; i < 3; ++i) text += (i ? ", " : "") + QByteArray::number(double(v[i]), 'f', 9);
    return text + ")";
  };
  const float* m = kZoConvertMatrix;
  // Columns start every four floats; the fourth of each (indices 3, 7 and 11) is padding and is
  // left out.
  return "#define ZO_CONVERT_MATRIX mat3(" + vec3(m) + ", " + vec3(m + 4) + ", " + vec3(m + 8) +
         ")\n#define ZO_CONVERT_OFFSET " + vec3(m + 12) + "\n";
}

}  // namespace

GLuint ZoGLBuildPipeline(bool foldConversion) {
  QOpenGLContext* ctx = QOpenGLContext::currentContext();
  if (!ctx) return 0;
  QOpenGLExtraFunctions* f = ctx->extraFunctions();
  GLuint vs = compile(f, GL_VERTEX_SHADER, "vertexShader");
  GLuint fs = compile(f, GL_FRAGMENT_SHADER, "samplingShader", foldConversion ? foldedConversion() : "");
  GLuint program = 0;
  if (vs && fs) {
    program = f->glCreateProgram();
    f->glAttachShader(program, vs);
    f->glAttachShader(program, fs);
    f->glLinkProgram(program);
    GLint ok = 0;
    f->glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
      char log[1024] = {};
      f->glGetProgramInfoLog(program, sizeof log - 1, nullptr, log);
      ZoNSLog::Zo_NSLogEstr(__FILE__, __func__, __LINE__, "link", log, 1, 1);
      f->glDeleteProgram(program);
      // No early return here: the shaders below must still be deleted.
      program = 0;
    }
  }
  // Shaders attached to a linked program are only marked, and go when it is deleted.
  if (vs) f->glDeleteShader(vs);
  if (fs) f->glDeleteShader(fs);
  if (!program) return 0;
  // Fixed bindings: luma on texture unit 0, chroma on unit 1, the conversion block on binding 0.
  f->glUseProgram(program);
  f->glUniform1i(f->glGetUniformLocation(program, "textureY"), 0);
  f->glUniform1i(f->glGetUniformLocation(program, "textureUV"), 1);
  GLuint block = f->glGetUniformBlockIndex(program, "ConvertMatrix");
  // A program without an active ConvertMatrix block reports GL_INVALID_INDEX and needs no binding.
  if (block != GL_INVALID_INDEX) f->glUniformBlockBinding(program, block, 0);
  f->glUseProgram(0);
  return program;
}
