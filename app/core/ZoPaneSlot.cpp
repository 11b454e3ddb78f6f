#include "app/core/ZoPaneSlot.h"

namespace zo::core {

std::shared_ptr<ZoPaneSlot> ZoPaneSlot::make(Post post, Draw draw) {
  return std::shared_ptr<ZoPaneSlot>(new ZoPaneSlot(std::move(post), std::move(draw)));
}

void ZoPaneSlot::offer(ZoPixelBufferRef picture) {
  {
    std::lock_guard<std::mutex> g(mutex_);
    if (closed_ || !picture) return;
    if (newest_) ++replaced_;
    newest_ = std::move(picture);
    if (pending_) return;  // the waiting draw will take this picture
    pending_ = true;
  }
  // The task holds the slot weakly: a pane destroyed meanwhile is never drawn.
  std::weak_ptr<ZoPaneSlot> weak = weak_from_this();
  post_([weak] {
    if (auto self = weak.lock()) self->drawNewest();
  });
}

void ZoPaneSlot::drawNewest() {
  ZoPixelBufferRef picture;
  {
    std::lock_guard<std::mutex> g(mutex_);
    // Cleared before the draw: a picture that comes during a slow draw posts the next one.
    pending_ = false;
    if (closed_) return;
    picture = std::move(newest_);
  }
  if (picture && draw_) draw_(picture);
}

void ZoPaneSlot::clear() {
  std::lock_guard<std::mutex> g(mutex_);
  newest_.reset();
}

void ZoPaneSlot::close() {
  {
    std::lock_guard<std::mutex> g(mutex_);
    closed_ = true;
    newest_.reset();
  }
  draw_ = nullptr;
}

bool ZoPaneSlot::drawPending() const {
  std::lock_guard<std::mutex> g(mutex_);
  return pending_;
}

uint64_t ZoPaneSlot::replaced() const {
  std::lock_guard<std::mutex> g(mutex_);
  return replaced_;
}

}  // namespace zo::core
