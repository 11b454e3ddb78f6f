// Sizes of the main window: the splash, the normal window and its limits, all from the screen's
// visible area (in points, origin at the screen's corner).
#pragma once

namespace zo::shell {

struct SizeF {
  double width = 0;
  double height = 0;
  bool operator==(const SizeF&) const = default;
};

struct RectF {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const RectF&) const = default;
};

// The splash: a third of the visible width, 0.6 of that high, centred.
RectF splashFrame(SizeF visible);
// The normal window's size: 0.95 of the visible size, each product in single precision.
SizeF workingSize(SizeF visible);
// The normal window: the working size, centred in the visible area found at launch.
RectF normalFrame(SizeF visibleAtLaunch);
// The user cannot shrink the normal window below 1200 × 800, or below the working size on a screen
// too small for that (a 1366 × 768 laptop), so that the window and its bottom bars fit on it…
SizeF minimumWindowSize(SizeF visible);
// …nor grow it beyond the visible size plus 100 (100 × 100 without a screen).
SizeF maximumWindowSize(SizeF visible);

// Resizing the frameless window from its edges: the edges a point grabs, as bits.
enum Edge : int { kEdgeNone = 0, kEdgeLeft = 1, kEdgeTop = 2, kEdgeRight = 4, kEdgeBottom = 8 };
// How close to the border (in pixels, inside the window) a press grabs an edge.
inline constexpr double kEdgeGrip = 5;
// The edges that a point (window coordinates) of a window of `size` lies on; a corner grabs two.
// A point outside the window grabs none.
int edgesAt(double x, double y, SizeF size);
// The frame after the grabbed edges moved by (dx, dy) from `start`: the opposite edges stay put
// and the size keeps within `minimum` and `maximum`.
RectF resizedFrame(const RectF& start, int edges, double dx, double dy, SizeF minimum, SizeF maximum);

}  // namespace zo::shell
