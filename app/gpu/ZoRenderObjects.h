// The OpenGL objects every video pane draws with, made once by ZoMainMTKView and handed to its
// delegate (the application keeps them for the life of the process):
//   commandQueue   the context the objects were made in; every pane's context shares with it
//   pipelineState  the linked program of "vertexShader" and "samplingShader"
//   vertices       a 192-byte vertex buffer: the quad, 6 vertices of 8 floats
//   convertMatrix  a 64-byte uniform buffer: the YUV-to-RGB matrix (3 columns) and the offset
//   numVertices    6
// The panes need Qt::AA_ShareOpenGLContexts set before the application object is made, so that
// all their contexts share these objects.
#pragma once

#include <qopengl.h>

#include <QOpenGLContext>
#include <cstdint>

struct ZoRenderObjects {
  QOpenGLContext* commandQueue = nullptr;
  GLuint pipelineState = 0;
  GLuint vertices = 0;
  GLuint convertMatrix = 0;
  uint64_t numVertices = 0;

  bool valid() const { return pipelineState && vertices && convertMatrix && numVertices; }
};

// The quad: two triangles over the whole viewport; x, y, z, w, u, v and two floats of padding.
// Texture row 0 (v = 0) is at the top.
inline constexpr float kZoQuadVertices[6 * 8] = {
    1,  -1, 0, 1, 1, 1, 0, 0,  //
    -1, -1, 0, 1, 0, 1, 0, 0,  //
    -1, 1,  0, 1, 0, 0, 0, 0,  //
    1,  -1, 0, 1, 1, 1, 0, 0,  //
    -1, 1,  0, 1, 0, 0, 0, 0,  //
    1,  1,  0, 1, 1, 0, 0, 0,  //
};
inline constexpr uint64_t kZoQuadVertexCount = 6;

// R = Y' + 1.4 Cr', G = Y' - 0.343 Cb' - 0.711 Cr', B = Y' + 1.765 Cb', where Y' = Y - 16/255,
// Cb' = Cb - 0.5, Cr' = Cr - 0.5 (samples in 0..1). Luma is offset, not rescaled.
inline constexpr float kZoConvertMatrix[16] = {
    1.0f,
    1.0f,
    1.0f,
    0.0f,  // column 0 (Y)
    0.0f,
    -0.343f,
    1.765f,
    0.0f,  // column 1 (Cb)
    1.4f,
    -0.711f,
    0.0f,
    0.0f,  // column 2 (Cr)
    -16.0f / 255.0f,
    -0.5f,
    -0.5f,
    0.0f,  // offset
};

// Builds the program of the two shaders in the current context; 0 on failure (logged).
GLuint ZoGLBuildPipeline();
