// The hand-off of pictures from a camera's render thread to its pane on the main thread. A slot
// keeps only the newest picture of its camera and asks for at most one draw at a time: pictures
// that come while a draw waits replace the one it will draw, so a slow main thread drops pictures
// at the slot instead of piling up work. The live grid has at most 36 panes, so at most 36 draws
// wait on the main queue at any time, however fast the cameras decode. Live, local and remote
// playback panes all draw through a slot; the drawing itself (a GL widget, or a viewport of a
// shared one) is the pane's business.
#pragma once

#include <cstdint>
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

  static std::shared_ptr<ZoPaneSlot> make(Post post, Draw draw);

  // Any thread: keeps `picture` as the newest and, unless a draw is already waiting, posts one.
  void offer(ZoPixelBufferRef picture);
  // Main queue: the pane goes (or changes camera); a waiting draw draws nothing, and the picture
  // kept is dropped.
  void clear();
  // Main queue: stops drawing for good (the pane is being destroyed).
  void close();

  bool drawPending() const;
  // Pictures offered that never reached a draw because a newer one replaced them.
  uint64_t replaced() const;

 private:
  ZoPaneSlot(Post post, Draw draw) : post_(std::move(post)), draw_(std::move(draw)) {}
  void drawNewest();

  const Post post_;
  Draw draw_;                 // main queue only
  mutable std::mutex mutex_;  // guards the fields below
  ZoPixelBufferRef newest_;
  bool pending_ = false;
  bool closed_ = false;
  uint64_t replaced_ = 0;
};

}  // namespace zo::core
