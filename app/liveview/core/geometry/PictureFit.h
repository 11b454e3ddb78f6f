// Rectangles of the live screen and how a picture sits in its pane. Every rectangle here is in
// view coordinates with the origin at the bottom left and y growing upwards; the Qt widgets flip y
// once, where they place their children.
#pragma once

namespace zo::liveview {

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  bool empty() const { return width <= 0 || height <= 0; }
  bool operator==(const Rect&) const = default;
};

struct Size {
  double width = 0;
  double height = 0;
};

// Pane and picture lengths are even-floored: lowered by 1 when their integer part is odd, the
// fraction kept (333.67 -> 332.67, 334.7 -> 334.7). Negative lengths count as 0.
double evenFloor(double length);

enum class PictureFit {
  kFill,        // the picture is stretched over the whole picture area
  kKeepAspect,  // the picture keeps its aspect, centred, with black bars on two sides
};

// Where the video of `videoWidth` x `videoHeight` is drawn inside a picture area of `areaWidth` x
// `areaHeight`, relative to the area's bottom-left corner; all four values truncated. A video size
// of 0 (not known before the first start-live reply) or an empty area gives the whole area.
Rect fitPicture(PictureFit fit, int areaWidth, int areaHeight, int videoWidth, int videoHeight);

}  // namespace zo::liveview
