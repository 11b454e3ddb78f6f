/*
 * Draws one camera's pictures inside a frame. The tap takes the pictures from the camera and hands
 * them to the slot, which posts to the main thread to have them rendered into the view. setMyCam()
 * changes the camera, taking this chain apart from the source end before building it again, while
 * the render view is kept from one camera to the next.
 */
#include "app/playback/qt/remote/OnlinePlayBackShowImageView.h"

#include <QLabel>

#include "app/gpu/ZoSubMTKView.h"
#include "app/liveview/qt/LiveVideoTap.h"
#include "app/model/MyDefCamera.h"
#include "app/playback/core/PaneMath.h"
#include "platform/dispatch.h"

namespace zo::remote {

OnlinePlayBackShowImageView::OnlinePlayBackShowImageView(const ZoRenderObjects* render, bool retina,
                                                         QWidget* parent)
    : QFrame(parent), render_(render), retina_(retina) {
  setObjectName("remotePane");
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet("QFrame#remotePane { background: black; border: 1.5px solid rgb(81, 117, 141); }");
  // The render view is made with the first camera: a window without one never needs GL.
  slot_ =
      zo::core::ZoPaneSlot::make([](std::function<void()> task) { zo::dispatch::onMain(std::move(task)); },
                                 [this](const ZoPixelBufferRef& picture) {
                                   // A missing picture or a missing view ends the draw here.
                                   // Without render objects nothing is rendered, yet the size and
                                   // the count still move on.
                                   if (!picture || !view_) return;
                                   if (render_) view_->ZorenderWithPixelBuffer(picture, *render_);
                                   width_ = picture->width;
                                   height_ = picture->height;
                                   ++drawn_;
                                 });
  // Styled as the live panes' notice.
  notice_ = new QLabel(this);
  notice_->setObjectName("remotePaneNotice");
  notice_->setAlignment(Qt::AlignCenter);
  notice_->setStyleSheet("color: white; background: rgba(0, 0, 0, 140); padding: 4px;");
  notice_->hide();
}

// The tap goes first, so no new picture arrives. The slot is shared and its draw function holds
// this pane, so it is closed before the members go.
OnlinePlayBackShowImageView::~OnlinePlayBackShowImageView() {
  setMyCam(nullptr);
  slot_->close();
}

// Setting the same camera again changes nothing and keeps the count. Otherwise the tap goes before
// the slot is cleared, or a picture of the old camera could land in the emptied slot.
void OnlinePlayBackShowImageView::setMyCam(std::shared_ptr<MyDefCamera> camera) {
  if (camera == myCam_) return;
  tap_.reset();  // returns once no picture is being handed over
  slot_->clear();
  myCam_ = std::move(camera);
  drawn_ = 0;
  width_ = height_ = 0;
  if (!myCam_) return;
  if (!view_) {
    // The rectangle is only a starting size; fitView() sets the real one below.
    view_ = std::make_unique<ZoSubMTKView>(QRectF(0, 0, 100, 100), std::string(), this);
    view_->setObjectName("remotePicture");
    view_->setISRetina(retina_);
    view_->hide();
    fitView();
  }
  // The view has to exist by now, because the draw function drops pictures that come without one.
  tap_ = std::make_unique<zo::liveview::LiveVideoTap>(myCam_);
  tap_->sendTo(slot_);
}

void OnlinePlayBackShowImageView::setPictureVisible(bool on) {
  if (!view_) return;
  view_->setVisible(on);
  if (on) fitView();
}

// Qt counts the parents too, so this is false on a hidden page even after setPictureVisible(true).
bool OnlinePlayBackShowImageView::isPictureVisible() const { return view_ && view_->isVisible(); }

void OnlinePlayBackShowImageView::setNotice(const QString& text) {
  notice_->setText(text);
  notice_->setVisible(!text.isEmpty());
  placeNotice();
}

QString OnlinePlayBackShowImageView::notice() const {
  // isHidden() looks at the label's own state, so a notice is reported even while the page is not
  // on screen.
  return notice_->isHidden() ? QString() : notice_->text();
}

void OnlinePlayBackShowImageView::placeNotice() {
  if (notice_->isHidden()) return;
  // The label takes its preferred size around the centre, cut to the pane: 120 by 30 in a pane of
  // 400 by 300 starts at 140, 135.
  QRect r(QPoint(0, 0), notice_->sizeHint());
  r.moveCenter(rect().center());
  notice_->setGeometry(r.intersected(rect()));
  notice_->raise();  // over the render view, made after it
}

void OnlinePlayBackShowImageView::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  fitView();
  placeNotice();
}

void OnlinePlayBackShowImageView::fitView() {
  if (!view_) return;
  // Even pixel sizes for the decoder's pictures; the view is resized, never rebuilt.
  view_->SetImgviewFrame(
      QRectF(0, 0, zo::playback::evenDown(double(width())), zo::playback::evenDown(double(height()))));
}

}  // namespace zo::remote
