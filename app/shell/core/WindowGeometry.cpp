/*
 * Computes the main window's sizes and frames from the values passed in, with no state of its own.
 * workingSize is the base: the normal frame centres it, and the minimum falls back to it on small
 * screens. For resizing, edgesAt turns a point into edge bits, which resizedFrame applies to a
 * start frame within the given limits. Here y grows downwards, with the top edge at 0.
 */
#include "app/shell/core/WindowGeometry.h"

namespace zo::shell {

RectF splashFrame(SizeF visible) {
  double s = visible.width / 3;
  double h = 0.6 * s;
  return RectF{(visible.width - s) / 2, (visible.height - h) / 2, s, h};
}

SizeF workingSize(SizeF visible) {
  constexpr float kShare = 0.95f;
  // Rounded to single precision on purpose (the window sizes are single-precision values);
  // volatile keeps the optimiser from folding the rounding away.
  volatile float width = static_cast<float>(kShare * visible.width);
  volatile float height = static_cast<float>(kShare * visible.height);
  return SizeF{width, height};
}

RectF normalFrame(SizeF visibleAtLaunch) {
  SizeF size = workingSize(visibleAtLaunch);
  return RectF{(visibleAtLaunch.width - size.width) / 2, (visibleAtLaunch.height - size.height) / 2,
               size.width, size.height};
}

// Width and height are decided separately: 1366 × 768 works out at about 1297.7 × 729.6, so the
// minimum is 1200 wide but only 729.6 high.
SizeF minimumWindowSize(SizeF visible) {
  constexpr SizeF kMinimum{1200, 800};
  const SizeF working = workingSize(visible);
  // Without a screen (nothing visible) the minimum stands as it is.
  return SizeF{working.width > 0 && working.width < kMinimum.width ? working.width : kMinimum.width,
               working.height > 0 && working.height < kMinimum.height ? working.height : kMinimum.height};
}

SizeF maximumWindowSize(SizeF visible) { return SizeF{visible.width + 100, visible.height + 100}; }

int edgesAt(double x, double y, SizeF size) {
  if (x < 0 || y < 0 || x >= size.width || y >= size.height) return kEdgeNone;
  int edges = kEdgeNone;
  if (x < kEdgeGrip) edges |= kEdgeLeft;
  if (x >= size.width - kEdgeGrip) edges |= kEdgeRight;
  if (y < kEdgeGrip) edges |= kEdgeTop;
  if (y >= size.height - kEdgeGrip) edges |= kEdgeBottom;
  // A window narrower than two grips: the nearer side wins.
  if ((edges & kEdgeLeft) && (edges & kEdgeRight)) edges &= x < size.width / 2 ? ~kEdgeRight : ~kEdgeLeft;
  if ((edges & kEdgeTop) && (edges & kEdgeBottom)) edges &= y < size.height / 2 ? ~kEdgeBottom : ~kEdgeTop;
  return edges;
}

// Each result is worked out from `start`, so dx and dy are totals since the drag began, not steps
// since the last call.
RectF resizedFrame(const RectF& start, int edges, double dx, double dy, SizeF minimum, SizeF maximum) {
  auto limit = [](double v, double lo, double hi) { return v < lo ? lo : (v > hi ? hi : v); };
  RectF r = start;
  if (edges & kEdgeRight) r.width = limit(start.width + dx, minimum.width, maximum.width);
  if (edges & kEdgeLeft) {
    r.width = limit(start.width - dx, minimum.width, maximum.width);
    // Derived from the limited width, so the right edge stays put at a limit: from x 100 and width
    // 1300 with a minimum of 1200, dx 150 gives width 1200 and x 200, not 250.
    r.x = start.x + start.width - r.width;
  }
  if (edges & kEdgeBottom) r.height = limit(start.height + dy, minimum.height, maximum.height);
  if (edges & kEdgeTop) {
    r.height = limit(start.height - dy, minimum.height, maximum.height);
    r.y = start.y + start.height - r.height;
  }
  return r;
}

}  // namespace zo::shell
