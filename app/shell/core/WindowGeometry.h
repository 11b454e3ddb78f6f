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
// The user cannot shrink the normal window below this…
SizeF minimumWindowSize();
// …nor grow it beyond the visible size plus 100 (100 × 100 without a screen).
SizeF maximumWindowSize(SizeF visible);

}  // namespace zo::shell
