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

SizeF minimumWindowSize() { return SizeF{1200, 800}; }

SizeF maximumWindowSize(SizeF visible) { return SizeF{visible.width + 100, visible.height + 100}; }

}  // namespace zo::shell
