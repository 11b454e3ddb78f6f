/*
 * Draws many video panes in one GL widget, each with its own rectangle, picture and textures.
 * showPixelBuffer() marks a pane fresh and asks for a paint, with requests gathered by a timer;
 * paintGL() then uploads and draws just the fresh panes over the kept framebuffer. wholePaint_
 * overrides this and has everything cleared and redrawn, which is needed whenever the old pixels
 * no longer hold.
 */
#include "app/gpu/ZoPaneGridGLView.h"

#include <QTimer>
#include <algorithm>

ZoPaneGridGLView::ZoPaneGridGLView(QWidget* parent) : QOpenGLWidget(parent) {
  // The framebuffer keeps what was drawn: a paint draws only the panes with new pictures.
  setUpdateBehavior(QOpenGLWidget::PartialUpdate);
}

ZoPaneGridGLView::~ZoPaneGridGLView() {
  if (context()) {
    makeCurrent();
    releaseGL();
    doneCurrent();
  }
}

void ZoPaneGridGLView::releaseGL() {
  for (Pane& p : panes_) {
    p.textures.release(*this);
    // The textures are gone, so each picture still held has to be uploaded again.
    p.fresh = p.picture != nullptr;
  }
  gl_.release(*this);
  wholePaint_ = true;
}

void ZoPaneGridGLView::setPaneRects(const std::vector<QRect>& rects) {
  // The resize below destroys the surplus panes, and their textures can be freed only with the
  // context current.
  if (rects.size() < panes_.size() && context()) {
    makeCurrent();
    for (size_t i = rects.size(); i < panes_.size(); ++i) panes_[i].textures.release(*this);
    doneCurrent();
  }
  // Panes that remain keep their pictures and textures by index; only their rectangles change.
  panes_.resize(rects.size());
  for (size_t i = 0; i < rects.size(); ++i) panes_[i].rect = rects[i];
  wholePaint_ = true;
  update();
}

bool ZoPaneGridGLView::showPixelBuffer(int index, const ZoPixelBufferRef& picture) {
  if (index < 0 || index >= paneCount() || !picture || picture->width <= 0 || picture->height <= 0)
    return false;
  Pane& p = panes_[size_t(index)];
  if (picture != p.picture) p.fresh = true;
  p.picture = picture;
  repaintSoon();
  return true;
}

void ZoPaneGridGLView::repaintSoon() {
  if (repaintPending_) return;  // the coming paint takes this picture too
  repaintPending_ = true;
  // Before the first paint the interval counts as passed, so the delay is 0. Later, a picture
  // arriving 5 ms after a paint waits for the interval less 5 ms.
  const qint64 since = sincePaint_.isValid() ? sincePaint_.elapsed() : kMinPaintIntervalMs;
  QTimer::singleShot(int(std::max<qint64>(0, kMinPaintIntervalMs - since)), Qt::PreciseTimer, this, [this] {
    repaintPending_ = false;
    update();
  });
}

bool ZoPaneGridGLView::dropPicture(int index) {
  if (index < 0 || index >= paneCount()) return false;
  Pane& p = panes_[size_t(index)];
  p.picture.reset();
  p.fresh = false;
  // The dropped picture's pixels are still in the kept framebuffer, and only a whole paint clears
  // them.
  wholePaint_ = true;
  update();
  return true;
}

bool ZoPaneGridGLView::hasPicture(int index) const {
  return index >= 0 && index < paneCount() && panes_[size_t(index)].picture != nullptr;
}

void ZoPaneGridGLView::initializeGL() {
  initializeOpenGLFunctions();
  for (Pane& p : panes_) p.fresh = p.picture != nullptr;  // a new context has no textures yet
  gl_ = ZoPaneProgram();
  gl_.make(this, *this, [this] { releaseGL(); });
  wholePaint_ = true;
}

void ZoPaneGridGLView::resizeGL(int, int) { wholePaint_ = true; }

void ZoPaneGridGLView::paintGL() {
  sincePaint_.start();
  const bool whole = wholePaint_;
  if (whole) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  if (!gl_.program || !shared_.valid()) return;
  // Cleared only after the check above, so a paint that had no program or shared objects leaves
  // the whole paint still due.
  wholePaint_ = false;
  const qreal dpr = devicePixelRatioF();
  const int fbHeight = int(height() * dpr);
  for (Pane& p : panes_) {
    if (!p.picture || !(whole || p.fresh)) continue;
    if (p.fresh) {
      // A failed upload leaves the pane fresh for the next paint.
      if (!p.textures.upload(*this, *p.picture)) continue;
      p.fresh = false;
      ++drawCount_;
    }
    // GL counts rows from the bottom.
    const QRect r(int(p.rect.x() * dpr), fbHeight - int((p.rect.y() + p.rect.height()) * dpr),
                  int(p.rect.width() * dpr), int(p.rect.height() * dpr));
    // At a ratio of 1, a pane at y 0 and 180 high in a widget 720 high starts at GL row 540.
    glViewport(r.x(), r.y(), r.width(), r.height());
    p.textures.draw(*this, gl_.program, gl_.vao, shared_);
  }
}
