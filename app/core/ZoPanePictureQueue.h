// The pictures that wait for the next paint of a surface that draws several panes at once (the
// live grid's one GL window), and when that paint is due. Such a paint draws every pane, whether
// its picture is new or not, so painting whenever some camera's picture arrives draws each pane
// about twice per picture of its own when the cameras send out of step: 16 cameras at 25 pictures
// a second made 50 paints of 16 panes a second for 400 new pictures. Here the surface paints at
// most once every kPaintIntervalMs, and each pane keeps up to kMaxWaiting pictures in order, so a
// picture that comes while an earlier one of its pane still waits is drawn at the paint after.
// A pane with a picture waiting behind another calls the next paint after kCatchUpIntervalMs:
// cameras faster than 25 pictures a second catch up at twice the pace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "sdk/control/ZoPixelBuffer.h"

namespace zo::core {

class ZoPanePictureQueue {
 public:
  static constexpr size_t kMaxWaiting = 2;
  static constexpr int64_t kPaintIntervalMs = 40;
  static constexpr int64_t kCatchUpIntervalMs = 20;

  // Panes beyond `panes` go with their pictures.
  void resize(size_t panes);
  size_t panes() const { return panes_.size(); }
  // Keeps `picture` for pane `pane`'s next paint; when kMaxWaiting already wait, the oldest of
  // them goes (counted in dropped()). False, and nothing kept, for no such pane, no picture, or the
  // picture last offered to the pane (a pane shown again).
  bool offer(size_t pane, ZoPixelBufferRef picture);
  // For a paint: the oldest picture waiting for `pane`, taken out; null when none waits.
  ZoPixelBufferRef take(size_t pane);
  // For a surface that stopped painting: the newest picture waiting for `pane`, taken out with
  // the others, which go (counted in dropped()); null when none waits.
  ZoPixelBufferRef takeNewest(size_t pane);
  // Pane `pane` lets its waiting pictures go (its camera left it).
  void drop(size_t pane);
  // Some pane has a picture waiting; pane `pane` has.
  bool waiting() const;
  bool hasWaiting(size_t pane) const { return pane < panes_.size() && !panes_[pane].waiting.empty(); }
  // How long after the last paint the next one is due.
  int64_t intervalMs() const;
  // Pictures that went unpainted because later ones came behind them, in all and of pane `pane`.
  uint64_t dropped() const { return dropped_; }
  uint64_t dropped(size_t pane) const { return pane < panes_.size() ? panes_[pane].dropped : 0; }

 private:
  struct Pane {
    std::deque<ZoPixelBufferRef> waiting;
    ZoPixelBufferRef last;  // the last picture offered
    uint64_t dropped = 0;
  };
  std::vector<Pane> panes_;
  uint64_t dropped_ = 0;
};

}  // namespace zo::core
