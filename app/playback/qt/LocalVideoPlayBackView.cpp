#include "app/playback/qt/LocalVideoPlayBackView.h"

#include <QMouseEvent>
#include <cmath>
#include <cstdio>
#include <utility>

#include "app/gpu/ZoGLView.h"
#include "app/gpu/ZoSubMTKView.h"
#include "platform/dispatch.h"

namespace zo::playback {

namespace {

QRect widgetRect(const Rect& r) {
  return QRect(static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width),
               static_cast<int>(r.height));
}

}  // namespace

LocalVideoPlayBackView::LocalVideoPlayBackView(const ZoRenderObjects* render, bool retina, QWidget* parent)
    : QWidget(parent), render_(render), retina_(retina) {
  setObjectName("localPlayArea");
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet("#localPlayArea { background-color: black; }");
  title_ = new QLabel(this);
  title_->setObjectName("localPlayTitle");
  title_->setStyleSheet("color: lightgray; background-color: rgb(33, 50, 62); padding-left: 3px;");
  for (int k = 0; k < kPaneCount; ++k) {
    auto* pane = new QWidget(this);
    pane->setObjectName(QString("localPane%1").arg(k));
    pane->setAttribute(Qt::WA_StyledBackground, true);
    panes_[static_cast<size_t>(k)] = pane;
    slots_[static_cast<size_t>(k)] =
        zo::core::ZoPaneSlot::make([](std::function<void()> task) { zo::dispatch::onMain(std::move(task)); },
                                   [this, k](const ZoPixelBufferRef& picture) {
                                     ZoSubMTKView* view = views_[static_cast<size_t>(k)];
                                     if (!picture || !view) return;
                                     if (render_) view->ZorenderWithPixelBuffer(picture, *render_);
                                     ++drawn_[static_cast<size_t>(k)];
                                     // A picture asked for is shown once it has been drawn.
                                     if (wanted_[static_cast<size_t>(k)] && view->isHidden()) {
                                       drawsAtShow_[static_cast<size_t>(k)] = view->mtkView()->drawCount();
                                       view->show();
                                     }
                                   });
  }
  setTitle(1, "", "");
  select(0);
}

void LocalVideoPlayBackView::select(int k) {
  if (k < 0 || k >= kPaneCount) return;
  selected_ = k;
  for (int j = 0; j < kPaneCount; ++j)
    panes_[static_cast<size_t>(j)]->setStyleSheet(QString("#localPane%1 { border: 1px solid %2; }")
                                                      .arg(j)
                                                      .arg(j == k ? "magenta" : "rgb(81, 117, 141)"));
}

LocalVideoPlayBackView::~LocalVideoPlayBackView() {
  for (auto& slot : slots_) slot->close();
}

void LocalVideoPlayBackView::setFullScreen(bool on) {
  fullScreen_ = on;
  title_->setVisible(!on);
  layOut();
}

void LocalVideoPlayBackView::setTitle(int channel, const std::string& uid, const std::string& file) {
  char number[16];
  std::snprintf(number, sizeof number, "%02d", channel);
  QString text = QString("[本地回放] [通道 %1]").arg(number);
  if (!uid.empty() && !file.empty())
    text += QString(" [设备：%1] [文件：%2]").arg(QString::fromStdString(uid), QString::fromStdString(file));
  title_->setText(text);
}

void LocalVideoPlayBackView::showPicture(int k, bool shown) {
  if (k < 0 || k >= kPaneCount) return;
  wanted_[static_cast<size_t>(k)] = shown;
  ZoSubMTKView*& view = views_[static_cast<size_t>(k)];
  if (shown && !view) {
    // Made with the pane's first file (a GL surface in the window needs a GL-capable display), and
    // kept for every later one.
    view = new ZoSubMTKView(QRectF(0, 0, 100, 100), "", panes_[static_cast<size_t>(k)]);
    view->setISRetina(retina_);
    // The view takes its name once a frame of this file is on screen (zo-drive waits for it): a
    // window composed after the surface drew a picture. A composition can come between the show and
    // the surface's first drawing, and shows the pane black.
    connect(view->mtkView(), &QOpenGLWidget::frameSwapped, view, [this, k, view] {
      if (wanted_[static_cast<size_t>(k)] && !view->isHidden() &&
          view->mtkView()->drawCount() > drawsAtShow_[static_cast<size_t>(k)])
        view->setObjectName(QString("localPaneVideo%1").arg(k));
    });
    view->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    view->hide();
    const Fit& f = fits_[static_cast<size_t>(k)];
    fitPicture(k, f.w, f.h, f.keep);
  }
  if (shown || !view) return;
  view->hide();
  view->setObjectName(QString());
  drawn_[static_cast<size_t>(k)] = 0;
}

void LocalVideoPlayBackView::fitPicture(int k, int videoW, int videoH, bool keepAspect) {
  if (k < 0 || k >= kPaneCount) return;
  fits_[static_cast<size_t>(k)] = Fit{videoW, videoH, keepAspect};
  QWidget* pane = panes_[static_cast<size_t>(k)];
  // The fit is computed y-up in the pane; a centred picture is the same both ways round.
  const Rect r = fitPictureWhole(videoW, videoH, pane->width(), pane->height(), keepAspect);
  ZoSubMTKView* view = views_[static_cast<size_t>(k)];
  // The player's pictures need not be larger than they are drawn; a pane without room (another
  // one enlarged) asks for whole pictures, as it will draw at its size to come.
  const qreal dpr = devicePixelRatioF();
  const bool room = pane->width() > 0 && pane->height() > 0 && r.width > 0 && r.height > 0;
  slots_[static_cast<size_t>(k)]->setDrawnSize(
      room ? ZoDrawnSize{int(std::ceil(r.width * dpr)), int(std::ceil(r.height * dpr))} : ZoDrawnSize{0, 0});
  // A pane without room (the others while one is enlarged) keeps its surface as it was.
  if (!view || pane->width() <= 0 || pane->height() <= 0) return;
  // The surface's host covers the pane; the surface takes the fitted part of it.
  view->setGeometry(pane->rect());
  view->SetImgviewFrame(QRectF(widgetRect(toTopDown(r, pane->height()))));
}

void LocalVideoPlayBackView::offer(int k, const ZoPixelBufferRef& picture) {
  if (k >= 0 && k < kPaneCount) slots_[static_cast<size_t>(k)]->offer(picture);
}

ZoDrawnSize LocalVideoPlayBackView::drawnSize(int k) const {
  return k >= 0 && k < kPaneCount ? slots_[static_cast<size_t>(k)]->drawnSize() : ZoDrawnSize{0, 0};
}

void LocalVideoPlayBackView::clearPictures(int k) {
  if (k >= 0 && k < kPaneCount) slots_[static_cast<size_t>(k)]->clear();
}

PaneRects LocalVideoPlayBackView::rects() const {
  return big_ ? enlargedLayout(width(), height(), fullScreen_, selected_)
              : gridLayout(width(), height(), fullScreen_);
}

void LocalVideoPlayBackView::layOut() {
  const PaneRects r = rects();
  for (int k = 0; k < kPaneCount; ++k) {
    QWidget* pane = panes_[static_cast<size_t>(k)];
    pane->setGeometry(widgetRect(toTopDown(r[static_cast<size_t>(k)], height())));
    pane->setVisible(pane->width() > 0 && pane->height() > 0);
    const Fit& f = fits_[static_cast<size_t>(k)];
    fitPicture(k, f.w, f.h, f.keep);
  }
  title_->setGeometry(0, 0, width(), fullScreen_ ? 0 : static_cast<int>(kTitleBarHeight));
}

void LocalVideoPlayBackView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layOut();
}

int LocalVideoPlayBackView::hit(QPoint at) const {
  // The panes' rectangles are y-up: row 0 at the bottom.
  return hitTest(rects(), at.x(), height() - at.y());
}

void LocalVideoPlayBackView::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    const int k = hit(event->position().toPoint());
    select(k);
    if (onClick) onClick(k, true, event->position().toPoint());
  }
  event->accept();
}

void LocalVideoPlayBackView::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  if (std::exchange(secondClick_, false)) return;
  const int k = hit(event->position().toPoint());
  select(k);
  if (onClick) onClick(k, false, event->position().toPoint());
}

void LocalVideoPlayBackView::mouseDoubleClickEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  secondClick_ = true;
  const int k = hit(event->position().toPoint());
  if (k < 0) return;
  if (onDoubleClick) onDoubleClick(k);
  select(k);
  big_ = !big_;
  layOut();
}

}  // namespace zo::playback
