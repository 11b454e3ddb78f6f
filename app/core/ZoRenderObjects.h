// The OpenGL objects every video pane draws with, made once at start-up by ZoMainMTKView (see
// app/gpu) and kept for the life of the process. Named as the panes use them:
//   commandQueue   the context the objects were made in; every pane's context shares with it
//   pipelineState  the linked program of "vertexShader" and "samplingShader"
//   vertices       a 192-byte vertex buffer: the quad, 6 vertices of 8 floats
//   convertMatrix  a 64-byte uniform buffer: the YUV-to-RGB matrix (3 columns) and the offset
//   numVertices    6
// No Qt or GL header here: the application core holds the objects, only app/gpu uses them.
#pragma once

#include <cstdint>

class QOpenGLContext;

struct ZoRenderObjects {
  QOpenGLContext* commandQueue = nullptr;
  unsigned int pipelineState = 0;  // GL object names (GLuint)
  unsigned int vertices = 0;
  unsigned int convertMatrix = 0;
  uint64_t numVertices = 0;

  bool valid() const { return pipelineState && vertices && convertMatrix && numVertices; }
};
