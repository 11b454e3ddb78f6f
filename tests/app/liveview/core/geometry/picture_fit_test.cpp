// Where a camera's picture sits in its pane: fit keeps the aspect and centres it, fill stretches it,
// and a size that is not known yet never divides by zero.
#include <gtest/gtest.h>

#include "app/liveview/core/geometry/PictureFit.h"

namespace {

using zo::liveview::evenFloor;
using zo::liveview::fitPicture;
using zo::liveview::PictureFit;
using zo::liveview::Rect;

TEST(EvenFloor, LowersOddIntegerPartsAndKeepsTheFraction) {
  struct Case {
    double in, out;
  } cases[] = {{333.67, 332.67}, {334.7, 334.7},   {1.0, 0.0}, {0.5, 0.5},
               {2.0, 2.0},       {1001.0, 1000.0}, {-3.0, 0.0}};
  for (const Case& c : cases) EXPECT_NEAR(evenFloor(c.in), c.out, 1e-9) << c.in;
}

TEST(FitPicture, KeepsTheAspectCentredOrFillsTheArea) {
  struct Case {
    PictureFit fit;
    int aw, ah, vw, vh;
    Rect want;
  } cases[] = {
      // Wider than the area: full width, bars above and below (87.5 truncated).
      {PictureFit::kKeepAspect, 400, 400, 1920, 1080, {0, 87, 400, 225}},
      // Narrower than the area: full height, bars left and right.
      {PictureFit::kKeepAspect, 800, 450, 640, 480, {100, 0, 600, 450}},
      {PictureFit::kFill, 800, 450, 640, 480, {0, 0, 800, 450}},
      // The same aspect fills the area either way.
      {PictureFit::kKeepAspect, 640, 360, 1280, 720, {0, 0, 640, 360}},
      // 16:9 in 4:3 and 4:3 in 16:9.
      {PictureFit::kKeepAspect, 400, 300, 1920, 1080, {0, 37, 400, 225}},
      {PictureFit::kKeepAspect, 1600, 900, 640, 480, {200, 0, 1200, 900}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fitPicture(c.fit, c.aw, c.ah, c.vw, c.vh), c.want)
        << c.aw << "x" << c.ah << " " << c.vw << "x" << c.vh;
  }
}

TEST(FitPicture, AnUnknownVideoSizeOrAnEmptyAreaGivesTheWholeArea) {
  struct Case {
    int aw, ah, vw, vh;
    Rect want;
  } cases[] = {
      {400, 300, 0, 0, {0, 0, 400, 300}},    {400, 300, 1920, 0, {0, 0, 400, 300}},
      {400, 300, 0, 1080, {0, 0, 400, 300}}, {400, 300, -5, 1080, {0, 0, 400, 300}},
      {0, 300, 1920, 1080, {0, 0, 0, 300}},  {400, 0, 1920, 1080, {0, 0, 400, 0}},
      {-10, -20, 1920, 1080, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fitPicture(PictureFit::kKeepAspect, c.aw, c.ah, c.vw, c.vh), c.want)
        << c.aw << "x" << c.ah << " " << c.vw << "x" << c.vh;
  }
}

}  // namespace
