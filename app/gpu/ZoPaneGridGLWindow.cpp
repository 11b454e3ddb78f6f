#include "app/gpu/ZoPaneGridGLWindow.h"

#include <QPainter>
#include <QTimer>
#include <algorithm>

ZoPaneGridGLWindow::ZoPaneGridGLWindow()
    // Every paint draws every pane: nothing is kept between paints, so nothing is copied either.
    : QOpenGLWindow(QOpenGLContext::globalShareContext(), QOpenGLWindow::NoPartialUpdate) {
  setFlag(Qt::WindowTransparentForInput);
  paintTimer_.setSingleShot(true);
  paintTimer_.setTimerType(Qt::PreciseTimer);
  connect(&paintTimer_, &QTimer::timeout, this, [this] { update(); });
}

ZoPaneGridGLWindow::~ZoPaneGridGLWindow() {
  if (!context()) return;
  makeCurrent();
  for (Pane& p : panes_) p.textures.release(*this);
  gl_.release(*this);
  doneCurrent();
}

void ZoPaneGridGLWindow::setRenderObjects(const ZoRenderObjects& shared) {
  shared_ = shared;
  update();
}

void ZoPaneGridGLWindow::setPaneRects(const std::vector<QRect>& rects) {
  if (rects.size() < panes_.size() && context()) {
    makeCurrent();
    for (size_t i = rects.size(); i < panes_.size(); ++i) panes_[i].textures.release(*this);
    doneCurrent();
  }
  panes_.resize(rects.size());
  waiting_.resize(rects.size());
  for (size_t i = 0; i < rects.size(); ++i) panes_[i].rect = rects[i];
  update();
}

void ZoPaneGridGLWindow::setVeil(const QColor& colour, const QRegion& region) {
  const QRegion laid = colour.alpha() > 0 ? region : QRegion();
  if (laid == veilRegion_ && (laid.isEmpty() || colour == veil_)) return;
  veil_ = colour;
  veilRegion_ = laid;
  update();
}

bool ZoPaneGridGLWindow::showPixelBuffer(int index, const ZoPixelBufferRef& picture) {
  if (index < 0 || index >= paneCount() || !picture || picture->width <= 0 || picture->height <= 0)
    return false;
  if (!isExposed()) {
    // Nothing paints here now (the page is away): only the newest picture of the pane is kept,
    // so the window holds no more of its camera's pooled buffers than one.
    waiting_.drop(size_t(index));
    setPicture(panes_[size_t(index)], picture);
    return true;
  }
  if (waiting_.offer(size_t(index), picture)) repaintSoon();
  return true;
}

void ZoPaneGridGLWindow::setPicture(Pane& p, ZoPixelBufferRef picture) {
  if (picture == p.picture) return;  // shown already: neither uploaded nor counted again
  p.picture = std::move(picture);
  p.uploaded = p.counted = false;
}

void ZoPaneGridGLWindow::exposeEvent(QExposeEvent* event) {
  if (!isExposed()) {
    // Pictures waiting for paints that will not come: each pane keeps the newest.
    paintTimer_.stop();
    for (size_t i = 0; i < panes_.size(); ++i)
      if (ZoPixelBufferRef newest = waiting_.takeNewest(i)) setPicture(panes_[i], std::move(newest));
  }
  QOpenGLWindow::exposeEvent(event);
}

void ZoPaneGridGLWindow::repaintSoon() {
  const qint64 since = sincePaint_.isValid() ? sincePaint_.elapsed() : waiting_.intervalMs();
  const int due = int(std::max<qint64>(0, waiting_.intervalMs() - since));
  // A paint already asked for comes at least as soon.
  if (paintTimer_.isActive() && paintTimer_.remainingTime() <= due) return;
  paintTimer_.start(due);
}

bool ZoPaneGridGLWindow::dropPicture(int index) {
  if (index < 0 || index >= paneCount()) return false;
  Pane& p = panes_[size_t(index)];
  p.picture.reset();
  p.uploaded = false;
  waiting_.drop(size_t(index));
  update();
  return true;
}

long long ZoPaneGridGLWindow::paneDrawCount(int index) const {
  return index >= 0 && index < paneCount() ? panes_[size_t(index)].drawn : 0;
}

long long ZoPaneGridGLWindow::paneDroppedCount(int index) const {
  return index >= 0 && index < paneCount() ? static_cast<long long>(waiting_.dropped(size_t(index))) : 0;
}

bool ZoPaneGridGLWindow::hasPicture(int index) const {
  return index >= 0 && index < paneCount() &&
         (panes_[size_t(index)].picture != nullptr || waiting_.hasWaiting(size_t(index)));
}

void ZoPaneGridGLWindow::initializeGL() {
  initializeOpenGLFunctions();
  for (Pane& p : panes_) p.uploaded = false;  // a new context has no textures yet
  gl_.build(*this);
}

void ZoPaneGridGLWindow::resizeGL(int, int) {
  // The window system need not expose a window that changed size, and a paint it did ask for may
  // have come before the surface had its new size: the new size gets a paint of its own.
  update();
}

void ZoPaneGridGLWindow::paintGL() {
  sincePaint_.start();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  if (!gl_.program || !shared_.valid()) return;
  const qreal dpr = devicePixelRatio();
  const int fbHeight = int(height() * dpr);
  for (size_t i = 0; i < panes_.size(); ++i) {
    Pane& p = panes_[i];
    if (ZoPixelBufferRef next = waiting_.take(i)) setPicture(p, std::move(next));
    if (p.picture && !p.uploaded) p.uploaded = p.textures.upload(*this, *p.picture);
    if (!p.picture || !p.uploaded) continue;
    if (!p.counted) {
      p.counted = true;
      ++drawCount_;
      ++p.drawn;
    }
    // GL counts rows from the bottom.
    const QRect r(int(p.rect.x() * dpr), fbHeight - int((p.rect.y() + p.rect.height()) * dpr),
                  int(p.rect.width() * dpr), int(p.rect.height() * dpr));
    glViewport(r.x(), r.y(), r.width(), r.height());
    p.textures.draw(
        *this, gl_.program, gl_.vao, shared_,
        ZoSampleNearest(p.textures.lumaSize(), r.size(), gl_.softwareRenderer, p.picture->madeSmaller()));
  }
  if (!veilRegion_.isEmpty()) {
    QPainter painter(this);
    for (const QRect& r : veilRegion_) painter.fillRect(r, veil_);
  }
  if (waiting_.waiting()) repaintSoon();
}
