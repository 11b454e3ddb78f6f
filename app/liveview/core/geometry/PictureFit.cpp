#include "app/liveview/core/geometry/PictureFit.h"

#include <algorithm>
#include <cmath>

namespace zo::liveview {

double evenFloor(double length) {
  if (!(length > 0)) return 0;  // also NaN
  const double whole = std::trunc(length);
  return std::fmod(whole, 2.0) == 1.0 ? length - 1 : length;
}

Rect fitPicture(PictureFit fit, int areaWidth, int areaHeight, int videoWidth, int videoHeight) {
  const int w = std::max(areaWidth, 0);
  const int h = std::max(areaHeight, 0);
  const Rect whole{0, 0, w, h};
  if (fit == PictureFit::kFill || w == 0 || h == 0 || videoWidth <= 0 || videoHeight <= 0) return whole;
  const double vw = videoWidth;
  const double vh = videoHeight;
  double fw = w;
  double fh = h;
  if (vw / vh > fw / fh) {
    fh = vh / vw * w;  // wider than the area: full width, bars above and below
  } else {
    fw = vw / vh * h;  // narrower or equal: full height, bars left and right
  }
  return Rect{static_cast<int>((w - fw) / 2), static_cast<int>((h - fh) / 2), static_cast<int>(fw),
              static_cast<int>(fh)};
}

}  // namespace zo::liveview
