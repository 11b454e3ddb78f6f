/*
 * Adds to the shared GL host the calls the pages use: they place the surface, switch retina
 * drawing and forward each picture with its shared objects to the surface.
 */
#include "app/gpu/ZoSubMTKView.h"

#include "app/gpu/ZoGLView.h"
#include "sdk/tools/Zo_Log.h"

ZoSubMTKView::ZoSubMTKView(const QRectF& frame, const std::string& uid_, QWidget* parent)
    : ZoGLHost(frame, uid_, parent) {}

ZoSubMTKView::~ZoSubMTKView() = default;

// toPoint rounds the origin: (10.6, 4.2) places the surface at (11, 4).
void ZoSubMTKView::SetImgviewFrame(const QRectF& frame) { placeSurface(frame, frame.topLeft().toPoint()); }

void ZoSubMTKView::SetmtkviewFrame(const QRectF& frame) { SetImgviewFrame(frame); }

void ZoSubMTKView::setISRetina(bool on) {
  // Kept here only for the getter; the surface does the scaling.
  iSRetina_ = on;
  mtkView_->setRetina(on);
}

void ZoSubMTKView::ZorenderWithPixelBuffer(const ZoPixelBufferRef& buffer, QOpenGLContext* commandQueue,
                                           GLuint pipelineState, GLuint vertices, GLuint convertMatrix,
                                           uint64_t numVertices) {
  (void)commandQueue, (void)pipelineState;
  mtkView_->showPixelBuffer(buffer, vertices, convertMatrix, numVertices);
}
