// The hand-off of pictures from a camera's render thread to its pane on the main thread. A slot
// keeps the newest pictures of its camera, up to `keep` of them in order, and asks for at most one
// draw at a time; that draw hands the pane every picture kept, oldest first. A picture that comes
// while `keep` already wait pushes out the oldest of them, so a slow main thread drops pictures at
// the slot instead of piling up work. The live grid has at most 36 panes, so at most 36 draws wait
// on the main queue at any time, however fast the cameras decode. A pane that shows only its
// newest picture keeps one; the live grid keeps two, so that two pictures its camera decoded
// back to back (one send cycle can bring both) reach its paints in order instead of one replacing
// the other. Live, local and remote playback panes all draw through a slot; the drawing itself (a
// GL widget, or a viewport of a shared one) is the pane's business.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "sdk/control/ZoPixelBuffer.h"

namespace zo::core {

class ZoPaneSlot : public std::enable_shared_from_this<ZoPaneSlot> {
 public:
  // Hands a task to the main queue.
  using Post = std::function<void(std::function<void()>)>;
  // Draws one picture; runs on the main queue.
  using Draw = std::function<void(const ZoPixelBufferRef&)>;

  // `keep` pictures at most wait for the draw (at least one).
  static std::shared_ptr<ZoPaneSlot> make(Post post, Draw draw, size_t keep = 1);

  // Any thread: keeps `picture` as the newest and, unless a draw is already waiting, posts one. The
  // newest picture offered again while it waits is ignored.
  void offer(ZoPixelBufferRef picture);
  // Main queue: the pane goes (or changes camera); a waiting draw draws nothing, and the picture
  // kept is dropped.
  void clear();
  // Main queue: stops drawing for good (the pane is being destroyed).
  void close();

  // Any thread: how large the pane draws its pictures, in pixels; {0, 0} (the first) while the
  // pane may draw them at any size.
  void setDrawnSize(ZoDrawnSize size) { drawnSize_.store(size); }
  ZoDrawnSize drawnSize() const { return drawnSize_.load(); }

  bool drawPending() const;
  // Pictures offered that never reached a draw because newer ones pushed them out.
  uint64_t replaced() const;

 private:
  ZoPaneSlot(Post post, Draw draw, size_t keep)
      : post_(std::move(post)), draw_(std::move(draw)), keep_(keep ? keep : 1) {}
  void drawWaiting();

  const Post post_;
  Draw draw_;  // main queue only
  const size_t keep_;
  ZoSharedDrawnSize drawnSize_;
  mutable std::mutex mutex_;              // guards the fields below
  std::deque<ZoPixelBufferRef> waiting_;  // oldest first
  bool pending_ = false;
  bool closed_ = false;
  uint64_t replaced_ = 0;
};

}  // namespace zo::core
