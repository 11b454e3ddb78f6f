/*
 * Keeps a short line of pictures per pane: offer() appends, take() removes from the front,
 * takeNewest() empties the line for its last picture, and intervalMs() shortens the wait while
 * some pane has a backlog.
 */
#include "app/core/ZoPanePictureQueue.h"

namespace zo::core {

void ZoPanePictureQueue::resize(size_t panes) { panes_.resize(panes); }

bool ZoPanePictureQueue::offer(size_t pane, ZoPixelBufferRef picture) {
  if (pane >= panes_.size() || !picture) return false;
  Pane& p = panes_[pane];
  // `last` outlives take(), so a picture already taken is refused too, until drop() forgets it.
  if (picture == p.last) return false;
  p.last = picture;
  // With A and B waiting, C pushes out A, and both counters rise by one.
  if (p.waiting.size() >= kMaxWaiting) {
    p.waiting.pop_front();
    ++dropped_;
    ++p.dropped;
  }
  p.waiting.push_back(std::move(picture));
  return true;
}

ZoPixelBufferRef ZoPanePictureQueue::take(size_t pane) {
  if (pane >= panes_.size() || panes_[pane].waiting.empty()) return nullptr;
  ZoPixelBufferRef next = std::move(panes_[pane].waiting.front());
  panes_[pane].waiting.pop_front();
  return next;
}

ZoPixelBufferRef ZoPanePictureQueue::takeNewest(size_t pane) {
  if (pane >= panes_.size() || panes_[pane].waiting.empty()) return nullptr;
  auto& waiting = panes_[pane].waiting;
  ZoPixelBufferRef newest = std::move(waiting.back());
  // The empty test above keeps size() - 1 from wrapping; two waiting count one dropped.
  dropped_ += waiting.size() - 1;
  panes_[pane].dropped += waiting.size() - 1;
  waiting.clear();
  return newest;
}

void ZoPanePictureQueue::drop(size_t pane) {
  if (pane >= panes_.size()) return;
  panes_[pane].waiting.clear();
  panes_[pane].last.reset();
}

bool ZoPanePictureQueue::waiting() const {
  for (const Pane& p : panes_)
    if (!p.waiting.empty()) return true;
  return false;
}

int64_t ZoPanePictureQueue::intervalMs() const {
  for (const Pane& p : panes_)
    if (p.waiting.size() > 1) return kCatchUpIntervalMs;
  return kPaintIntervalMs;
}

}  // namespace zo::core
