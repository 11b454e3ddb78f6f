#include "app/gpu/ZoPlayMTKview.h"

#include <QMetaObject>

#include "app/gpu/ZoGLView.h"
#include "sdk/tools/Zo_Log.h"

// Takes the hand-off's pictures on its render thread and queues one drawing at a time.
class ZoPlayMTKview::Receiver : public CameraIOSessionProtocol {
 public:
  explicit Receiver(ZoPlayMTKview* view) : view_(view) {}
  void CallBackLocalVideo(ZoPlayer*, const ZoPixelBufferRef& buffer, int, int) override {
    if (!buffer) return;
    {
      std::lock_guard<std::mutex> g(view_->pendingLock_);
      view_->pending_ = buffer;
    }
    if (view_->isDisplaying_.exchange(true)) return;  // the queued drawing takes the newest
    QMetaObject::invokeMethod(
        view_, [v = view_] { v->drawPending(); }, Qt::QueuedConnection);
  }

 private:
  ZoPlayMTKview* view_;
};

ZoPlayMTKview::ZoPlayMTKview(const QRectF& frame, const std::string& uid_, QWidget* parent)
    : QWidget(parent), uid(uid_) {
  mtkView_ = new ZoGLView(this);
  mtkView_->setGeometry(frame.toRect());
  viewportSize_ = QSize(int(frame.width()), int(frame.height()));
  mtkView_->setViewportSize(viewportSize_);
  receiver_ = std::make_unique<Receiver>(this);
  handoff_ = std::make_unique<ZoPlayChange>(static_cast<ZoPlayer*>(nullptr));
  handoff_->setDelegate(receiver_.get());
  ZoNSLog::Zo_NSLogE2(__FILE__, __func__, __LINE__, uid, viewportSize_.width(), viewportSize_.height(), 0, 1,
                      0);
}

ZoPlayMTKview::~ZoPlayMTKview() { handoff_.reset(); }

void ZoPlayMTKview::SetRenderData(GLuint vertices, GLuint convertMatrix, uint64_t numVertices) {
  vertices_ = vertices;
  convertMatrix_ = convertMatrix;
  numVertices_ = numVertices;
}

void ZoPlayMTKview::SetmtkviewFrame(const QRectF& frame) {
  viewportSize_ = QSize(int(frame.width()), int(frame.height()));
  mtkView_->setViewportSize(viewportSize_);
  mtkView_->setGeometry(0, 0, viewportSize_.width(), viewportSize_.height());
}

void ZoPlayMTKview::SetmtkviewRender(bool pause) {
  if (handoff_) handoff_->SetmtkviewRender(pause);
}

void ZoPlayMTKview::setYuvFrame(const uint8_t* picture, int width, int height) {
  if (handoff_) handoff_->setYuvFrame(picture, width, height);
}

void ZoPlayMTKview::clearFrame() {
  if (handoff_) handoff_->clearFrame();
}

void ZoPlayMTKview::setISRetina(bool on) { mtkView_->setRetina(on); }

void ZoPlayMTKview::drawPending() {
  ZoPixelBufferRef b;
  {
    std::lock_guard<std::mutex> g(pendingLock_);
    b = std::move(pending_);
    pending_.reset();
  }
  if (b) mtkView_->showPixelBuffer(b, vertices_, convertMatrix_, numVertices_);
  isDisplaying_ = false;
  // A picture that came while this drawing was being taken out gets its own turn.
  bool more;
  {
    std::lock_guard<std::mutex> g(pendingLock_);
    more = pending_ != nullptr;
  }
  if (more && !isDisplaying_.exchange(true))
    QMetaObject::invokeMethod(
        this, [this] { drawPending(); }, Qt::QueuedConnection);
}
