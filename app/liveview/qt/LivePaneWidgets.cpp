/*
 * Shows a camera's decoded pictures in the panes of the live grid. A pane widget holds a status
 * line above an empty picture area, and a CameraVideo owns the view that is moved into such an
 * area with placeIn. Pictures arrive through the camera's delegate callback, are offered to a slot
 * and are drawn from there by tasks sent to the main thread. The view stays owned by its
 * CameraVideo while a pane is its parent, so it has to be taken out before that pane is destroyed.
 */
#include "app/liveview/qt/LivePaneWidgets.h"

#include <QMouseEvent>
#include <QVBoxLayout>

#include "app/gpu/ZoSubMTKView.h"
#include "app/model/MyDefCamera.h"
#include "platform/dispatch.h"

namespace zo::liveview {

namespace {
constexpr int kStatusBarHeight = 20;  // points, across the top of a pane
}

// The one-pixel margins keep the bar and the picture off the frame's border. The picture area
// takes all the height the fixed status bar leaves, and has no layout of its own.
LivePaneWidget::LivePaneWidget(int64_t position, QWidget* parent) : QFrame(parent), position_(position) {
  setObjectName(QString("livePane%1").arg(position));
  setFrameShape(QFrame::Box);
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::black);
  setPalette(p);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->setSpacing(0);
  auto* bar = new QWidget(this);
  bar->setFixedHeight(kStatusBarHeight);
  auto* barLayout = new QHBoxLayout(bar);
  barLayout->setContentsMargins(10, 0, 4, 0);
  label_ = new QLabel(bar);
  label_->setObjectName(QString("livePaneLabel%1").arg(position));
  label_->setStyleSheet("color: rgb(0, 255, 0); font-size: 12px;");
  icons_ = new QLabel(bar);
  icons_->setObjectName(QString("livePaneIcons%1").arg(position));
  icons_->setStyleSheet("color: rgb(180, 180, 180); font-size: 10px;");
  barLayout->addWidget(label_, 1);
  barLayout->addWidget(icons_);
  host_ = new QWidget(this);
  host_->setObjectName(QString("livePanePicture%1").arg(position));
  layout->addWidget(bar);
  layout->addWidget(host_, 1);
}

void LivePaneWidget::showPane(const LivePane& pane, bool selected) {
  label_->setText(QString::fromStdString(pane.label));
  icons_->setText(QString::fromStdString(pane.talkIcon + " " + pane.listenIcon + " " + pane.alarmIcon + " " +
                                         pane.recordIcon));
  // Selecting by object name, such as QFrame#livePane3, keeps the border off the labels inside,
  // since a QLabel is a QFrame too.
  setStyleSheet(selected ? "QFrame#" + objectName() + " { border: 1px solid magenta; }"
                         : "QFrame#" + objectName() + " { border: 1px solid rgb(81, 117, 141); }");
}

void LivePaneWidget::mousePressEvent(QMouseEvent* event) {
  if (onClick) onClick(position_);
  QFrame::mousePressEvent(event);
}

// No layout sizes the picture views inside host_, so each one is given the new rectangle here.
void LivePaneWidget::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  for (QObject* child : host_->children())
    if (auto* view = qobject_cast<ZoSubMTKView*>(child)) view->SetImgviewFrame(QRectF(host_->rect()));
}

// The view starts hidden at a placeholder size until placeIn gives it a host. `render` is kept as
// a pointer by the drawing callback and must outlive it; when null, nothing is drawn but the
// picture's size and the count are still updated.
CameraVideo::CameraVideo(std::shared_ptr<MyDefCamera> camera, const ZoRenderObjects* render, bool retina)
    : camera_(std::move(camera)) {
  view_ = std::make_unique<ZoSubMTKView>(QRectF(0, 0, 100, 100), camera_->uid());
  view_->setISRetina(retina);
  view_->hide();
  ZoSubMTKView* view = view_.get();
  slot_ =
      zo::core::ZoPaneSlot::make([](std::function<void()> task) { zo::dispatch::onMain(std::move(task)); },
                                 [this, view, render](const ZoPixelBufferRef& picture) {
                                   if (!picture) return;
                                   if (render) view->ZorenderWithPixelBuffer(picture, *render);
                                   width_ = picture->width;
                                   height_ = picture->height;
                                   ++drawn_;
                                 });
  // The render hand-off first, then the tap: the hand-off is given the delegate list.
  camera_->SetEnable2CVPBR();
  // Registered last, because CallBackVideo uses slot_ as soon as a picture comes.
  camera_->registerIOSessionDelegate(this);
}

// The reverse of the constructor's order: once unregistering returns no callback can reach slot_,
// and only then is it closed, before the members go.
CameraVideo::~CameraVideo() {
  camera_->unregisterIOSessionDelegate(this);  // waits for a picture being handed over
  slot_->close();
}

// With no host the view is hidden and loses its parent, so Qt does not delete it along with a pane
// while view_ still owns it. With one, show() is needed each time, as changing the parent hides a
// widget.
void CameraVideo::placeIn(QWidget* host) {
  if (!host) {
    view_->hide();
    view_->setParent(nullptr);
    return;
  }
  view_->setParent(host);
  view_->SetImgviewFrame(QRectF(host->rect()));
  view_->show();
}

// The size arguments are ignored; width_ and height_ come from the picture itself when the slot
// hands it on.
void CameraVideo::CallBackVideo(ZoCamera*, const ZoPixelBufferRef& buffer, int, int) { slot_->offer(buffer); }

}  // namespace zo::liveview
