#include "app/gpu/ZoSubMTKView.h"

#include "app/gpu/ZoGLView.h"
#include "sdk/tools/Zo_Log.h"

ZoSubMTKView::ZoSubMTKView(const QRectF& frame, const std::string& uid_, QWidget* parent)
    : QWidget(parent), uid(uid_) {
  mtkView_ = new ZoGLView(this);
  mtkView_->setGeometry(frame.toRect());
  winWidth_ = frame.width();
  winHeight_ = frame.height();
  viewportSize_ = QSize(int(frame.width()), int(frame.height()));
  mtkView_->setViewportSize(viewportSize_);
  ZoNSLog::Zo_NSLogE2(__FILE__, __func__, __LINE__, uid, int(winWidth_), int(winHeight_), 0, 1, 0);
}

ZoSubMTKView::~ZoSubMTKView() = default;

void ZoSubMTKView::SetImgviewFrame(const QRectF& frame) {
  winWidth_ = frame.width();
  winHeight_ = frame.height();
  viewportSize_ = QSize(int(frame.width()), int(frame.height()));
  mtkView_->setViewportSize(viewportSize_);
  mtkView_->setGeometry(int(frame.x()), int(frame.y()), viewportSize_.width(), viewportSize_.height());
}

void ZoSubMTKView::SetmtkviewFrame(const QRectF& frame) { SetImgviewFrame(frame); }

void ZoSubMTKView::setISRetina(bool on) {
  iSRetina_ = on;
  mtkView_->setRetina(on);
}

void ZoSubMTKView::ZorenderWithPixelBuffer(const ZoPixelBufferRef& buffer, QOpenGLContext* commandQueue,
                                           GLuint pipelineState, GLuint vertices, GLuint convertMatrix,
                                           uint64_t numVertices) {
  (void)commandQueue, (void)pipelineState;
  mtkView_->showPixelBuffer(buffer, vertices, convertMatrix, numVertices);
}
