/*
 * Creates the OpenGL program and buffers that the panes share, in an offscreen context belonging
 * to the application's share group. customInit() makes the context current, runs the three setup
 * steps, then releases the context and reports the objects to the delegate. Each step skips what
 * already exists, so a repeated call makes no duplicates.
 */
#include "app/gpu/ZoMainMTKView.h"

#include <QOpenGLExtraFunctions>

#include "app/gpu/ZoGLView.h"
#include "sdk/tools/Zo_Log.h"

ZoMainMTKView::ZoMainMTKView(const QRectF& frame, const std::string& uid_, QWidget* parent)
    : ZoGLHost(frame, uid_, parent) {}

ZoMainMTKView::~ZoMainMTKView() {
  // The shared objects stay: they belong to the context group and the panes keep using them.
  if (context_) context_->doneCurrent();
}

bool ZoMainMTKView::setupContext() {
  // Already set up: the context only has to be made current again.
  if (context_) return context_->makeCurrent(surface_.get());
  QOpenGLContext* share = QOpenGLContext::globalShareContext();
  if (!share) {
    ZO_NSLOG("no shared OpenGL context (Qt::AA_ShareOpenGLContexts not set)", 1, 1);
    return false;
  }
  surface_ = std::make_unique<QOffscreenSurface>();
  surface_->setFormat(share->format());
  surface_->create();
  context_ = std::make_unique<QOpenGLContext>();
  context_->setFormat(share->format());
  context_->setShareContext(share);
  if (!context_->create() || !context_->makeCurrent(surface_.get())) {
    ZO_NSLOG("no OpenGL context", 1, 1);
    // A context left here would make the next call take the early return above instead of trying
    // again.
    context_.reset();
    return false;
  }
  return true;
}

void ZoMainMTKView::customInit() {
  if (!setupContext()) return;
  setupPipeline();
  setupVertex();
  setupMatrix();
  // Sends the creation commands to the driver before other contexts of the group use the objects.
  context_->functions()->glFlush();
  // Released first, so the delegate does not run with this context current.
  context_->doneCurrent();
  if (objects_.valid() && delegate)
    delegate->CallBack(objects_.commandQueue, objects_.pipelineState, objects_.vertices,
                       objects_.convertMatrix, objects_.numVertices);
}

void ZoMainMTKView::setupPipeline() {
  if (objects_.pipelineState) return;
  // A plain pointer to the context that context_ owns, so it must not be used after this view is
  // gone.
  objects_.commandQueue = context_.get();
  objects_.pipelineState = ZoGLBuildPipeline();
}

void ZoMainMTKView::setupVertex() {
  if (objects_.vertices) return;
  QOpenGLExtraFunctions* f = context_->extraFunctions();
  f->glGenBuffers(1, &objects_.vertices);
  f->glBindBuffer(GL_ARRAY_BUFFER, objects_.vertices);
  f->glBufferData(GL_ARRAY_BUFFER, sizeof kZoQuadVertices, kZoQuadVertices, GL_STATIC_DRAW);
  f->glBindBuffer(GL_ARRAY_BUFFER, 0);
  // Set together with the buffer, so the count matches its contents.
  objects_.numVertices = kZoQuadVertexCount;
}

void ZoMainMTKView::setupMatrix() {
  if (objects_.convertMatrix || !context_) return;
  QOpenGLExtraFunctions* f = context_->extraFunctions();
  f->glGenBuffers(1, &objects_.convertMatrix);
  f->glBindBuffer(GL_UNIFORM_BUFFER, objects_.convertMatrix);
  f->glBufferData(GL_UNIFORM_BUFFER, sizeof kZoConvertMatrix, kZoConvertMatrix, GL_STATIC_DRAW);
  f->glBindBuffer(GL_UNIFORM_BUFFER, 0);
}

void ZoMainMTKView::SetmtkviewFrame(const QRectF& frame) { placeSurface(frame, QPoint(0, 0)); }

void ZoMainMTKView::renderWithPixelBuffer(const ZoPixelBufferRef& buffer) {
  mtkView_->setRetina(iSRetina);
  // Before customInit() has made the buffers their names are 0, and the surface refuses the
  // picture.
  mtkView_->showPixelBuffer(buffer, objects_.vertices, objects_.convertMatrix, objects_.numVertices);
}
