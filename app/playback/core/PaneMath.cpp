/*
 * Turns time stamps into elapsed time, read-out and progress, and area sizes into pane rectangles.
 * The read-out and the progress both start from elapsedSince, so they agree to the second. The
 * layouts return rectangles by pane index, and hitTest answers with that same index. Nothing here
 * keeps state.
 */
#include "app/playback/core/PaneMath.h"

#include <cmath>
#include <cstdio>

#include "sdk/control/ZoStamp.h"

namespace zo::playback {

namespace {
constexpr int64_t kDaySeconds = 86400;

// C++ % keeps the sign of its left side, hence the added day: -82800 becomes 3600, the hour from
// 23:30 to 00:30.
int64_t intoOneDay(int64_t seconds) { return ((seconds % kDaySeconds) + kDaySeconds) % kDaySeconds; }
}  // namespace

Elapsed elapsedSince(uint64_t curMs, int64_t firstMs) {
  int32_t d = zoStampDiffMs(curMs, uint64_t(firstMs));
  // A picture stamped before the first (a seek back past it) counts as the first.
  if (d < 0) d = 0;
  Elapsed e;
  // 3725000 ms gives 1 hour, 2 minutes (125 s left, / 60) and 5 seconds.
  e.hours = d / 3600000;
  e.minutes = ((d / 1000) % 3600) / 60;
  e.seconds = (d / 1000) % 60;
  return e;
}

std::string readoutText(const Elapsed& e, const std::string& lengthText) {
  // Three ints of up to 11 characters, two colons, the slash and the end mark need 37 bytes, so
  // hours past 99 still fit.
  char text[48];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d/", e.hours, e.minutes, e.seconds);
  return text + lengthText;
}

int64_t recordedLength(int64_t startSeconds, int64_t endSeconds) {
  const int64_t length = endSeconds - startSeconds;
  return length < 0 ? intoOneDay(length) : length;
}

std::string lengthText(int64_t seconds) {
  const int64_t s = intoOneDay(seconds);
  char text[16];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", static_cast<int>(s / 3600),
                static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
  return text;
}

double progressPercent(uint64_t curMs, int64_t firstMs, int64_t lengthSeconds) {
  if (lengthSeconds <= 0) return 0;
  // The same wrap-safe difference as the read-out: the camera's 32-bit stamps start again from 0.
  const int64_t played = elapsedSince(curMs, firstMs).totalSeconds();
  // Moves in whole-second steps: 65 s of 600 s gives 10.83.
  const double percent = static_cast<double>(played) / static_cast<double>(lengthSeconds) * 100.0;
  if (percent < 0) return 0;
  return percent > 100 ? 100 : percent;
}

bool pastRecordedLength(int playedSeconds, int64_t lengthSeconds) {
  // Strict: a 600 s file still plays at 600 and is past its length at 601.
  return lengthSeconds > 0 && playedSeconds > lengthSeconds;
}

int evenDown(double size) {
  // The negated test also sends NaN to 0. 713.6 goes to 713, then 712; the cap keeps the result
  // inside an int.
  if (!(size > 0)) return 0;
  const auto whole = static_cast<int64_t>(std::floor(size));
  const int64_t even = (whole % 2 != 0) ? whole - 1 : whole;
  return static_cast<int>(even > 1'000'000'000 ? 1'000'000'000 : even);
}

Rect fitPicture(double videoW, double videoH, double boxW, double boxH, bool keepAspect) {
  if (!keepAspect || !(videoW > 0) || !(videoH > 0) || !(boxW > 0) || !(boxH > 0)) {
    return Rect{0, 0, boxW, boxH};
  }
  double w, h;
  // A video wider in shape than the box is limited by its width: 1920 x 1080 in 400 x 300 becomes
  // 400 x 225, with 37.5 above and below.
  if (videoW / videoH > boxW / boxH) {
    w = boxW;
    h = videoH / videoW * boxW;
  } else {
    w = videoW / videoH * boxH;
    h = boxH;
  }
  return Rect{(boxW - w) * 0.5, (boxH - h) * 0.5, w, h};
}

Rect fitPictureWhole(double videoW, double videoH, double boxW, double boxH, bool keepAspect) {
  const Rect r = fitPicture(videoW, videoH, boxW, boxH, keepAspect);
  return Rect{std::floor(r.x), std::floor(r.y), std::floor(r.width), std::floor(r.height)};
}

PanePlace panePlace(int index) {
  static constexpr PanePlace places[kPaneCount] = {{0, 1}, {1, 1}, {0, 0}, {1, 0}};
  return index >= 0 && index < kPaneCount ? places[index] : PanePlace{0, 0};
}

PaneRects gridLayout(double w, double h, bool fullScreen) {
  const double title = fullScreen ? 0 : kTitleBarHeight;
  // Half sizes whose whole part is odd lose 1; a fraction stays (the pane's size is cut to whole).
  auto half = [](double v) {
    const double hv = v / 2;
    const auto whole = static_cast<int64_t>(std::floor(hv));
    return whole % 2 != 0 ? hv - 1 : hv;
  };
  const double hw = half(w);
  const double hh = half(h - title);
  PaneRects rects;
  for (int i = 0; i < kPaneCount; ++i) {
    // Position and size come from the same half, so panes meet: a width of 1002 halves to 501,
    // drops to 500, and column 1 starts at 500.
    const PanePlace p = panePlace(i);
    rects[i] = Rect{std::floor(p.column * hw), std::floor(p.row * hh), std::floor(hw > 0 ? hw : 0),
                    std::floor(hh > 0 ? hh : 0)};
  }
  return rects;
}

PaneRects enlargedLayout(double w, double h, bool fullScreen, int selected) {
  const double title = fullScreen ? 0 : kTitleBarHeight;
  const double bigW = evenDown(w);
  const double bigH = evenDown(h - title);
  PaneRects rects{};
  for (int i = 0; i < kPaneCount; ++i) {
    // Tested before pane 1's own case, so that pane 1 fills the area when selected.
    if (i == selected) {
      rects[i] = Rect{0, 0, bigW, bigH};
    } else if (i == 1) {
      rects[i] = Rect{0, bigH, 0, 0};
    }
  }
  return rects;
}

int hitTest(const PaneRects& panes, double x, double y) {
  int hit = -1;
  for (int i = 0; i < kPaneCount; ++i) {
    const Rect& r = panes[i];
    // A pane of no size can never be hit, so in the enlarged layout only the selected pane
    // answers.
    if (r.x < x && x < r.x + r.width && r.y < y && y < r.y + r.height) hit = i;
  }
  return hit;
}

Rect toTopDown(const Rect& r, double areaHeight) {
  return Rect{r.x, areaHeight - r.y - r.height, r.width, r.height};
}

}  // namespace zo::playback
