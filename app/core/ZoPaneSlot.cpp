#include "app/core/ZoPaneSlot.h"

namespace zo::core {

std::shared_ptr<ZoPaneSlot> ZoPaneSlot::make(Post post, Draw draw, size_t keep) {
  return std::shared_ptr<ZoPaneSlot>(new ZoPaneSlot(std::move(post), std::move(draw), keep));
}

void ZoPaneSlot::offer(ZoPixelBufferRef picture) {
  {
    std::lock_guard<std::mutex> g(mutex_);
    if (closed_ || !picture) return;
    // The camera's hand-off may offer its newest picture again (it redelivers while idle): while
    // that picture still waits it is nothing new, and must not push out an older one.
    if (!waiting_.empty() && waiting_.back() == picture) return;
    if (waiting_.size() >= keep_) {
      waiting_.pop_front();
      ++replaced_;
    }
    waiting_.push_back(std::move(picture));
    if (pending_) return;  // the waiting draw will take this picture
    pending_ = true;
  }
  // The task holds the slot weakly: a pane destroyed meanwhile is never drawn.
  std::weak_ptr<ZoPaneSlot> weak = weak_from_this();
  post_([weak] {
    if (auto self = weak.lock()) self->drawWaiting();
  });
}

void ZoPaneSlot::drawWaiting() {
  std::deque<ZoPixelBufferRef> pictures;
  {
    std::lock_guard<std::mutex> g(mutex_);
    // Cleared before the draw: a picture that comes during a slow draw posts the next one.
    pending_ = false;
    if (closed_) return;
    pictures.swap(waiting_);
  }
  for (const ZoPixelBufferRef& picture : pictures) {
    {
      std::lock_guard<std::mutex> g(mutex_);
      if (closed_) return;  // an earlier draw closed it
    }
    if (draw_) draw_(picture);
  }
}

void ZoPaneSlot::clear() {
  std::lock_guard<std::mutex> g(mutex_);
  waiting_.clear();
}

void ZoPaneSlot::close() {
  {
    std::lock_guard<std::mutex> g(mutex_);
    closed_ = true;
    waiting_.clear();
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
