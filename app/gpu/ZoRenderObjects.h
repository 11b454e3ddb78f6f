// What the GL panes need besides the shared objects (app/core/ZoRenderObjects.h): the quad, the
// conversion matrix and the program of the two shaders. The panes need Qt::AA_ShareOpenGLContexts
// set before the application object is made, so that all their contexts share the objects.
#pragma once

#include <qopengl.h>

#include <QOpenGLContext>
#include <cstdint>
#include <type_traits>

#include "app/core/ZoRenderObjects.h"

static_assert(std::is_same_v<GLuint, unsigned int>, "ZoRenderObjects keeps GL names as unsigned int");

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

// Builds the program of the two shaders in the current context; 0 on failure (logged). The
// program reads the conversion from the uniform buffer bound at binding 0, or, when
// `foldConversion`, has kZoConvertMatrix compiled in as constants: a software renderer folds
// those into the arithmetic but loads a buffer's values for every pixel, and the folded program
// costs llvmpipe about a third less CPU per pane.
GLuint ZoGLBuildPipeline(bool foldConversion = false);
