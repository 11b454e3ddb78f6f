/*
 * Works out the frames of the small widgets by plain arithmetic on the sizes passed in, keeping
 * nothing between calls.
 */
#include "app/shell/core/WidgetGeometry.h"

#include <algorithm>

namespace zo::shell {

std::optional<RectF> hoverLabelFrame(const HoverLabelInput& in) {
  const double w = in.text.width, h = in.text.height;
  bool wraps = h > in.oneLineHeight;
  // Two units of slack: in a view 100 wide, a text of 99 gets a label (101 >= 100) and one of 97
  // does not.
  bool show = w + 2 >= in.view.width || wraps;
  if (in.isButton && in.alwaysShow && !in.textEmpty) show = true;
  if (!show) return std::nullopt;
  RectF label;
  label.width = w + 8;
  label.height = h + 2;
  double right = in.view.x + in.view.width;
  label.x = std::max(0.0, right - label.width);
  label.y = in.view.y - label.height;
  if (label.y <= 0) label.y = in.view.y + in.view.height;  // no room below: above the view
  // A widened label keeps the height set above; only its width and x change.
  if (w + 10 > in.superviewWidth || wraps) {
    label.width = in.superviewWidth;
    label.x = in.isButton ? 0 : std::max(0.0, right - in.superviewWidth);
  }
  return label;
}

CircleBorderGeometry circleBorderGeometry(double width, double height) {
  // Single-precision lengths of the design: 9.7222, 16.6667, 19.4444 and 36.1111.
  const double inset = 9.722222328186035, titleX = 16.666667938232422, titleH = 19.44444465637207,
               titleW = 36.11111068725586;
  // The title's height is twice the inset, so the border's top line runs through its middle.
  return {RectF{0, 0, width, height - inset}, RectF{titleX, height - titleH, titleW, titleH}};
}

ChoseDateGeometry choseDateGeometry(double width, double height) {
  // Volatile keeps the rounding to single precision; a height of 30 gives a button of 24 at y 3.
  volatile float side = 0.8f * static_cast<float>(height);
  double s = side;
  return {RectF{0, 0, width - height, height}, RectF{width - height + 2, (height - s) / 2, s, s}};
}

CheckCellGeometry checkCellGeometry(double width, double height) {
  return {RectF{(width - height) / 2, 0, height, height}, RectF{0, 0, width, height}};
}

}  // namespace zo::shell
