// What every GL pane does with a picture: the two textures of an NV12 picture (luma with one
// channel, the interleaved Cb/Cr plane with two), kept at the picture's size and refilled in
// place, and the draw of the shared quad with them.
#pragma once

#include <QOpenGLExtraFunctions>
#include <QOpenGLWidget>
#include <QSize>
#include <functional>

#include "app/gpu/ZoRenderObjects.h"
#include "sdk/control/ZoPixelBuffer.h"

class ZoNv12Textures {
 public:
  // Fills the textures with `picture` in the current context (made or resized as needed); false
  // when the picture has no planes.
  bool upload(QOpenGLExtraFunctions& f, const ZoPixelBuffer& picture);
  // Frees the textures (the context they were made in must be current).
  void release(QOpenGLExtraFunctions& f);
  bool empty() const { return !luma_; }
  QSize lumaSize() const { return lumaSize_; }
  QSize chromaSize() const { return chromaSize_; }

  // Draws the quad of `shared` into the current viewport with `program` and `vao`, sampling
  // these textures: the nearest texel when `nearest`, else the four around it.
  void draw(QOpenGLExtraFunctions& f, GLuint program, GLuint vao, const ZoRenderObjects& shared,
            bool nearest = false);

 private:
  GLuint luma_ = 0;
  GLuint chroma_ = 0;
  QSize lumaSize_;
  QSize chromaSize_;
  bool nearest_ = false;  // how both textures sample now
};

// Whether a picture of `texture` pixels drawn into `viewport` pixels samples the nearest texel
// rather than the four around it: only on a software renderer, and only for a picture shrunk
// three times or more each way, or shrunk at all when it was made smaller already with each
// sample the mean of its block (`madeSmaller`, see ZoPixelBuffer). There the four texels cover
// too little of what a pixel stands for to smooth it much, or the block means smoothed it, and
// sampling four costs llvmpipe about a third more CPU per pane (a 4 x 4 grid of 1280 x 720
// cameras: 11 % less CPU for the whole client).
bool ZoSampleNearest(QSize texture, QSize viewport, bool softwareRenderer, bool madeSmaller = false);

// The program and vertex array a GL widget or window draws its panes with, made in its context.
struct ZoPaneProgram {
  GLuint program = 0;
  GLuint vao = 0;
  bool softwareRenderer = false;  // the context draws on the CPU (llvmpipe and the like)
  // Builds both in the current context.
  void build(QOpenGLExtraFunctions& f);
  // Builds both, and has `release` run in `widget`'s context when that context goes (the widget
  // moves to another window, or goes itself).
  void make(QOpenGLWidget* widget, QOpenGLExtraFunctions& f, std::function<void()> release);
  void release(QOpenGLExtraFunctions& f);
};
