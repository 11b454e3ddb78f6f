/*
 * Draws decoded pictures in a surface of its own. setYuvFrame passes a picture to the hand-off,
 * whose render thread calls the receiver; the receiver offers the buffer to the slot, and the slot
 * has the drawing run on the main thread. That drawing reads the values SetRenderData stored last,
 * so new ones apply from the next drawing on.
 */
#include "app/gpu/ZoPlayMTKview.h"

#include "app/gpu/ZoGLView.h"
#include "platform/dispatch.h"
#include "sdk/tools/Zo_Log.h"

// Hands the hand-off's pictures, on its render thread, to the view's slot.
class ZoPlayMTKview::Receiver : public CameraIOSessionProtocol {
 public:
  explicit Receiver(zo::core::ZoPaneSlot& slot) : slot_(slot) {}
  void CallBackLocalVideo(ZoPlayer*, const ZoPixelBufferRef& buffer, int, int) override {
    slot_.offer(buffer);
  }

 private:
  zo::core::ZoPaneSlot& slot_;
};

ZoPlayMTKview::ZoPlayMTKview(const QRectF& frame, const std::string& uid_, QWidget* parent)
    : QWidget(parent), uid(uid_) {
  mtkView_ = new ZoGLView(this);
  mtkView_->setGeometry(frame.toRect());
  viewportSize_ = QSize(int(frame.width()), int(frame.height()));
  mtkView_->setViewportSize(viewportSize_);
  slot_ = zo::core::ZoPaneSlot::make(
      [](std::function<void()> draw) { zo::dispatch::onMain(std::move(draw)); },
      [this](const ZoPixelBufferRef& picture) {
        mtkView_->showPixelBuffer(picture, vertices_, convertMatrix_, numVertices_);
      });
  receiver_ = std::make_unique<Receiver>(*slot_);
  handoff_ = std::make_unique<ZoPlayChange>(static_cast<ZoPlayer*>(nullptr));
  handoff_->setDelegate(receiver_.get());
  ZoNSLog::Zo_NSLogE2(__FILE__, __func__, __LINE__, uid, viewportSize_.width(), viewportSize_.height(), 0, 1,
                      0);
}

ZoPlayMTKview::~ZoPlayMTKview() {
  // The receiver holds a plain reference to the slot, so nothing may still be calling it when the
  // two are destroyed.
  handoff_.reset();  // the render thread ends first
  // The draw callback captures this view, so a drawing still queued on the main thread must not
  // run it afterwards.
  slot_->close();
}

void ZoPlayMTKview::SetRenderData(GLuint vertices, GLuint convertMatrix, uint64_t numVertices) {
  vertices_ = vertices;
  convertMatrix_ = convertMatrix;
  numVertices_ = numVertices;
}

void ZoPlayMTKview::SetmtkviewFrame(const QRectF& frame) {
  // Truncated, not rounded: a frame of 320.7 by 240.9 gives 320 by 240, for the viewport and the
  // surface alike.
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
