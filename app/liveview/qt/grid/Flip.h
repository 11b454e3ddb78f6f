// The one place where the live screen's geometry (origin bottom left, y up) meets Qt's (origin top
// left, y down): a rectangle is flipped against the height of the parent it is placed in.
#pragma once

#include <QRect>
#include <cmath>

#include "app/liveview/core/geometry/PictureFit.h"
#include "app/liveview/core/geometry/ScreenLayout.h"

namespace zo::liveview::qt {

inline QRect flipped(const Rect& r, int parentHeight) {
  return QRect(r.x, parentHeight - r.y - r.height, r.width, r.height);
}

// Fractional layouts are rounded edge by edge, so neighbours never overlap or leave a gap.
inline QRect flipped(const RectF& r, double parentHeight) {
  const int left = int(std::lround(r.x));
  const int right = int(std::lround(r.right()));
  const int top = int(std::lround(parentHeight - r.top()));
  const int bottom = int(std::lround(parentHeight - r.y));
  return QRect(left, top, right - left, bottom - top);
}

}  // namespace zo::liveview::qt
