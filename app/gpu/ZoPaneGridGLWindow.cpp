#include "app/gpu/ZoPaneGridGLWindow.h"

#include <QTimer>
#include <algorithm>

ZoPaneGridGLWindow::ZoPaneGridGLWindow()
    // Every paint draws every pane: nothing is kept between paints, so nothing is copied either.
    : QOpenGLWindow(QOpenGLContext::globalShareContext(), QOpenGLWindow::NoPartialUpdate) {
  setFlag(Qt::WindowTransparentForInput);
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
  for (size_t i = 0; i < rects.size(); ++i) panes_[i].rect = rects[i];
  update();
}

bool ZoPaneGridGLWindow::showPixelBuffer(int index, const ZoPixelBufferRef& picture) {
  if (index < 0 || index >= paneCount() || !picture || picture->width <= 0 || picture->height <= 0)
    return false;
  Pane& p = panes_[size_t(index)];
  if (picture != p.picture) p.fresh = true;
  p.picture = picture;
  repaintSoon();
  return true;
}

void ZoPaneGridGLWindow::repaintSoon() {
  if (repaintPending_) return;  // the coming paint takes this picture too
  repaintPending_ = true;
  const qint64 since = sincePaint_.isValid() ? sincePaint_.elapsed() : kMinPaintIntervalMs;
  QTimer::singleShot(int(std::max<qint64>(0, kMinPaintIntervalMs - since)), Qt::PreciseTimer, this, [this] {
    repaintPending_ = false;
    update();
  });
}

bool ZoPaneGridGLWindow::dropPicture(int index) {
  if (index < 0 || index >= paneCount()) return false;
  Pane& p = panes_[size_t(index)];
  p.picture.reset();
  p.fresh = false;
  update();
  return true;
}

bool ZoPaneGridGLWindow::hasPicture(int index) const {
  return index >= 0 && index < paneCount() && panes_[size_t(index)].picture != nullptr;
}

void ZoPaneGridGLWindow::initializeGL() {
  initializeOpenGLFunctions();
  for (Pane& p : panes_) p.fresh = p.picture != nullptr;  // a new context has no textures yet
  gl_.build(*this);
}

void ZoPaneGridGLWindow::paintGL() {
  sincePaint_.start();
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  if (!gl_.program || !shared_.valid()) return;
  const qreal dpr = devicePixelRatio();
  const int fbHeight = int(height() * dpr);
  for (Pane& p : panes_) {
    if (!p.picture) continue;
    if (p.fresh) {
      if (!p.textures.upload(*this, *p.picture)) continue;
      p.fresh = false;
      ++drawCount_;
    }
    // GL counts rows from the bottom.
    const QRect r(int(p.rect.x() * dpr), fbHeight - int((p.rect.y() + p.rect.height()) * dpr),
                  int(p.rect.width() * dpr), int(p.rect.height() * dpr));
    glViewport(r.x(), r.y(), r.width(), r.height());
    p.textures.draw(*this, gl_.program, gl_.vao, shared_);
  }
}
