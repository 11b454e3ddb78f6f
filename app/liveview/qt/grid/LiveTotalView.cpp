#include "app/liveview/qt/grid/LiveTotalView.h"

#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "app/core/ZoPanePictureQueue.h"
#include "app/gpu/ZoPaneGridGLWindow.h"
#include "app/liveview/core/geometry/GridLayout.h"
#include "app/liveview/qt/grid/Flip.h"
#include "app/liveview/qt/grid/LiveShowSingleView.h"
#include "app/shell/qt/Overlays.h"

namespace zo::liveview::qt {

LiveTotalView::LiveTotalView(zo::core::ZoPaneSlot::Post post, int largestMode, QWidget* parent)
    : QWidget(parent) {
  setObjectName("liveTotalView");
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::black);
  setPalette(pal);
  const int perLine = int(panesPerLineForLargestMode(largestMode));
  const int count = perLine * perLine;
  video_.resize(size_t(count));
  health_.resize(size_t(count));
  clock_.start();
  staleTimer_ = new QTimer(this);
  staleTimer_->setInterval(staleAfterMs_ / 5);
  connect(staleTimer_, &QTimer::timeout, this, [this] { checkStale(); });
  for (int p = 0; p < count; ++p) {
    auto* pane = new LiveShowSingleView(p, this);
    pane->setIsSelected(p == selected_);
    panes_.push_back(pane);
    // The slot keeps as many pictures in order as the surface keeps for its next paint.
    slots_.push_back(zo::core::ZoPaneSlot::make(
        post, [this, p](const ZoPixelBufferRef& picture) { drawn(p, picture); },
        zo::core::ZoPanePictureQueue::kMaxWaiting));
  }
  relayout();
}

LiveTotalView::~LiveTotalView() {
  for (auto& slot : slots_) slot->close();
  if (gl_) disconnect(gl_, nullptr, this, nullptr);  // it goes with this widget's children
}

void LiveTotalView::setRenderObjects(const ZoRenderObjects& objects) {
  // The GL surface is made only once there is GL to draw with and the platform can put a GL window
  // in a window (the offscreen and minimal platforms may make GL objects, yet show no windows).
  const QString platform = QGuiApplication::platformName();
  glMissing_ = !objects.valid() || platform == "offscreen" || platform == "minimal";
  objects_ = objects;
  if (!gl_ && !glMissing_) makeSurface();
  if (gl_) gl_->setRenderObjects(objects);
  for (int p = 0; p < paneCount(); ++p) updateNotice(p);
}

// The GL window is a child of the native window of this widget's window, and Qt destroys it with
// that one: Qt recreates the main window's native window when the first GL widget comes into it
// (the local playback page's first picture), and then the grid would draw through a window
// destroyed. Once Qt is done, a new GL window in a new container takes its place; it draws from
// the next picture of each pane on.
void LiveTotalView::makeSurface() {
  delete glHost_;  // the container of a GL window that went
  gl_ = new ZoPaneGridGLWindow;
  gl_->setObjectName("liveGridSurface");
  glHost_ = QWidget::createWindowContainer(gl_, this);
  glHost_->setObjectName("liveGridSurfaceHost");
  glHost_->setAttribute(Qt::WA_TransparentForMouseEvents);
  connect(gl_, &QObject::destroyed, this, [this] {
    QTimer::singleShot(0, this, [this] {
      if (gl_ || glMissing_) return;
      makeSurface();
      gl_->setRenderObjects(objects_);
    });
  });
  relayout();
}

void LiveTotalView::drawn(int position, const ZoPixelBufferRef& picture) {
  const bool first = gl_ && !gl_->hasPicture(position);
  if (!gl_ || !gl_->showPixelBuffer(position, picture)) return;
  if (first) updateSurfaceMask();
  Video& v = video_[size_t(position)];
  if (v.width != picture->fullWidth() || v.height != picture->fullHeight()) {
    v.width = picture->fullWidth();
    v.height = picture->fullHeight();
    relayout();
  }
  Health& h = health_[size_t(position)];
  h.lastDrawMs = clock_.elapsed();
  if (h.stale) {
    h.stale = false;
    updateNotice(position);
  }
}

void LiveTotalView::setPaneExpectsVideo(int position, bool live) {
  if (!pane(position)) return;
  Health& h = health_[size_t(position)];
  if (live && !h.expectsVideo) h.lastDrawMs = clock_.elapsed();  // the wait starts now
  h.expectsVideo = live;
  if (!live) h.stale = false;
  updateNotice(position);
  const bool anyLive =
      std::any_of(health_.begin(), health_.end(), [](const Health& x) { return x.expectsVideo; });
  if (anyLive && !staleTimer_->isActive()) staleTimer_->start();
  if (!anyLive) staleTimer_->stop();
}

void LiveTotalView::setPaneStateText(int position, const QString& text) {
  if (!pane(position)) return;
  health_[size_t(position)].stateText = text;
  updateNotice(position);
}

void LiveTotalView::setStaleAfterMs(int ms) {
  staleAfterMs_ = std::max(ms, 1);
  staleTimer_->setInterval(std::max(staleAfterMs_ / 5, 1));
}

void LiveTotalView::checkStale() {
  const qint64 now = clock_.elapsed();
  for (int p = 0; p < paneCount(); ++p) {
    Health& h = health_[size_t(p)];
    const bool stale = h.expectsVideo && now - h.lastDrawMs >= staleAfterMs_;
    if (stale != h.stale) {
      h.stale = stale;
      updateNotice(p);
    }
  }
}

void LiveTotalView::updateNotice(int position) {
  const Health& h = health_[size_t(position)];
  QString text;
  if (glMissing_) {
    text = QStringLiteral("无法显示视频：OpenGL 不可用");
  } else if (!h.stateText.isEmpty()) {
    text = h.stateText;
  } else if (h.stale) {
    text = QStringLiteral("无视频");
  }
  if (panes_[size_t(position)]->notice() == text) return;
  panes_[size_t(position)]->setNotice(text);
  updateSurfaceMask();
}

LiveShowSingleView* LiveTotalView::pane(int position) const {
  return position >= 0 && position < paneCount() ? panes_[size_t(position)] : nullptr;
}

std::shared_ptr<zo::core::ZoPaneSlot> LiveTotalView::paneSlot(int position) const {
  return position >= 0 && position < paneCount() ? slots_[size_t(position)] : nullptr;
}

void LiveTotalView::setMode(int mode) {
  mode_ = mode;
  relayout();
}

void LiveTotalView::showPaneAlone(int position) {
  alone_ = pane(position) ? position : -1;
  if (alone_ >= 0) selected_ = alone_;
  relayout();
}

void LiveTotalView::setSelectedPane(int position) {
  if (!pane(position)) return;
  select(position);
}

void LiveTotalView::setShowStatusBar(bool show) {
  showStatusBar_ = show;
  for (LiveShowSingleView* pane : panes_) pane->setShowStatusBar(show);
  relayout();
}

void LiveTotalView::setPaneVideo(int position, int videoWidth, int videoHeight, PictureFit fit) {
  if (!pane(position)) return;
  Video& v = video_[size_t(position)];
  v.width = videoWidth;
  v.height = videoHeight;
  v.fit = fit;
  relayout();
}

void LiveTotalView::setPaneFit(int position, PictureFit fit) {
  if (!pane(position) || video_[size_t(position)].fit == fit) return;
  video_[size_t(position)].fit = fit;
  relayout();
}

void LiveTotalView::clearPane(int position) {
  if (!pane(position)) return;
  slots_[size_t(position)]->clear();
  if (gl_ && gl_->hasPicture(position)) {
    gl_->dropPicture(position);
    updateSurfaceMask();
  }
  Video& v = video_[size_t(position)];
  if (v.width || v.height) {
    v.width = v.height = 0;
    relayout();
  }
}

long long LiveTotalView::paneDrawnFrames(int position) const {
  return pane(position) && gl_ ? gl_->paneDrawCount(position) : 0;
}

long long LiveTotalView::paneReplacedFrames(int position) const {
  if (!pane(position)) return 0;
  const auto atSlot = static_cast<long long>(slots_[size_t(position)]->replaced());
  return atSlot + (gl_ ? gl_->paneDroppedCount(position) : 0);
}

QSize LiveTotalView::paneVideoSize(int position) const {
  return pane(position) ? QSize(video_[size_t(position)].width, video_[size_t(position)].height) : QSize();
}

QRect LiveTotalView::paneRect(int position) const {
  return pane(position) ? pane(position)->geometry() : QRect();
}

QRect LiveTotalView::videoRect(int position) const {
  return pane(position) ? videoRects_[size_t(position)] : QRect();
}

long long LiveTotalView::drawCount() const { return gl_ ? gl_->drawCount() : 0; }

void LiveTotalView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  relayout();
}

void LiveTotalView::relayout() {
  const Size grid{double(width()), double(height())};
  const int h = height();
  if (glHost_) {
    glHost_->setGeometry(rect());
    glHost_->lower();
  }
  frames_.assign(panes_.size(), Rect{});
  videoRects_.assign(panes_.size(), QRect());
  // Out of the layout, the selection goes to the top-left pane.
  if (alone_ < 0 && selected_ >= paneCountOfMode(mode_)) selected_ = 0;
  for (int p = 0; p < paneCount(); ++p) {
    const Rect frame =
        alone_ >= 0 ? (p == alone_ ? singlePaneFrame(grid) : Rect{}) : paneFrame(mode_, grid, p);
    frames_[size_t(p)] = frame;
    LiveShowSingleView* pane = panes_[size_t(p)];
    pane->setGeometry(flipped(frame, h));
    pane->setVisible(!frame.empty());
    pane->setIsSelected(p == selected_ && !frame.empty());
    if (frame.empty()) {
      slots_[size_t(p)]->setDrawnSize({0, 0});
      continue;
    }
    const Rect area = pictureArea(frame, showStatusBar_);
    const Video& v = video_[size_t(p)];
    const Rect fitted = fitPicture(v.fit, area.width, area.height, v.width, v.height);
    const QRect shown = flipped(Rect{frame.x + fitted.x, frame.y + fitted.y, fitted.width, fitted.height}, h);
    videoRects_[size_t(p)] = shown;
    // The camera's pictures need not be larger than they are drawn (in device pixels).
    const qreal dpr = devicePixelRatioF();
    slots_[size_t(p)]->setDrawnSize(
        {int(std::ceil(shown.width() * dpr)), int(std::ceil(shown.height() * dpr))});
  }
  if (gl_) gl_->setPaneRects(videoRects_);
  updateSurfaceMask();
}

// The GL window shows only the pictures of the panes that have one, inside each pane's border and
// outside its notice: those are widgets of this window, and a native window over them would hide
// them. Without a picture anywhere the window hides (an empty mask would show all of it).
void LiveTotalView::updateSurfaceMask() {
  if (!gl_) return;
  QRegion shown;
  for (int p = 0; p < paneCount(); ++p) {
    if (!gl_->hasPicture(p) || videoRects_[size_t(p)].isEmpty()) continue;
    const LiveShowSingleView* view = panes_[size_t(p)];
    QRegion picture(videoRects_[size_t(p)] & view->geometry().adjusted(1, 1, -1, -1));
    const QRect notice = view->noticeRect();
    if (!notice.isEmpty()) picture -= notice.translated(view->pos());
    shown += picture;
  }
  QRegion veil;
  QColor veilColour;
  shown -= coveredByOthers(&veil, &veilColour);
  gl_->setVeil(veilColour, veil);
  glHost_->setVisible(!shown.isEmpty());
  if (!shown.isEmpty()) gl_->setMask(shown);
}

QRegion LiveTotalView::coveredByOthers(QRegion* veil, QColor* veilColour) {
  QRegion covered;
  QWidget* top = window();
  for (QWidget* w = this; w && w != top && !w->isWindow(); w = w->parentWidget()) {
    QWidget* parent = w->parentWidget();
    if (!parent) break;
    parent->installEventFilter(this);  // children added or removed
    // A parent's children are in stacking order, the topmost last.
    bool above = false;
    for (QObject* child : parent->children()) {
      auto* other = qobject_cast<QWidget*>(child);
      if (!other || other->isWindow()) continue;
      if (other == w) {
        above = true;
        continue;
      }
      other->installEventFilter(this);  // shown, hidden, moved, resized or raised
      if (!above || !other->isVisible()) continue;
      const QRect over = QRect(mapFrom(top, other->mapTo(top, QPoint(0, 0))), other->size()) & rect();
      const QVariant seeThrough = other->property(zo::shell::Overlays::kSeeThroughProperty);
      if (!seeThrough.isValid()) {
        covered += over;
      } else if (const QColor colour = seeThrough.value<QColor>(); colour.alpha() > 0) {
        *veil += over;
        *veilColour = colour;
      }
    }
  }
  return covered;
}

bool LiveTotalView::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ZOrderChange:
    case QEvent::ChildAdded:
    case QEvent::ChildRemoved:
      if (watched != this && !isAncestorOf(qobject_cast<QWidget*>(watched))) updateSurfaceMask();
      break;
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

int LiveTotalView::paneAt(const QPointF& point) const {
  return hitPane(frames_, point.x(), double(height()) - point.y());
}

void LiveTotalView::select(int position) {
  if (position >= 0) selected_ = position;
  // A click in a gap marks no pane while the selection stays where it was.
  for (int p = 0; p < paneCount(); ++p) panes_[size_t(p)]->setIsSelected(p == position);
}

bool LiveTotalView::event(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QWidget::event(event);
  // The panes let the mouse through to the grid: the grid shows their status bars' tips.
  auto* help = static_cast<QHelpEvent*>(event);
  const int position = paneAt(help->pos());
  const LiveShowSingleView* pane = position >= 0 ? panes_[size_t(position)] : nullptr;
  const QString tip = pane ? pane->tipAt(pane->mapFrom(this, help->pos())) : QString();
  if (tip.isEmpty()) {
    QToolTip::hideText();
    event->ignore();
  } else {
    QToolTip::showText(help->globalPos(), tip, this);
  }
  return true;
}

void LiveTotalView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::RightButton) return QWidget::mousePressEvent(event);
  const int position = paneAt(event->position());
  select(position);
  if (onClick) onClick(position, 1);
}

void LiveTotalView::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  if (swallowRelease_) {
    swallowRelease_ = false;  // the second release of a double click
    return;
  }
  const int position = paneAt(event->position());
  select(position);
  if (onClick) onClick(position, 0);
}

void LiveTotalView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
  swallowRelease_ = true;
  const int position = paneAt(event->position());
  if (position >= 0 && onDoubleClick) onDoubleClick(position);
}

}  // namespace zo::liveview::qt
