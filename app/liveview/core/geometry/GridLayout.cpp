/*
 * Turns a mode, a grid size and a position into a whole-number frame, and finds the frame under a
 * click. paneFrame refuses unknown modes, then leaves modes 2 and 3 to irregularFrame and the
 * others to regularFrame. Both give an empty frame for a position they do not show, and hitPane
 * skips such frames, so a list may hold hidden panes and its indices still match positions.
 */
#include "app/liveview/core/geometry/GridLayout.h"

#include <algorithm>

namespace zo::liveview {
namespace {

constexpr int kPerLine[kGridModeCount] = {1, 2, 3, 4, 3, 4, 5, 6};

bool validMode(int mode) { return mode >= 0 && mode < kGridModeCount; }

int trunc(double v) { return static_cast<int>(v); }

// Columns step by the floored width, so what the flooring takes off gathers at the right edge:
// 1001 points in 3 columns give 333.67, floored to 332.67, and the last pane starts at 665, is 332
// wide and ends at 997.
Rect regularFrame(Size grid, int perLine, int position) {
  const int total = perLine * perLine;
  if (position < 0 || position >= total) return {};
  const double w = evenFloor(grid.width / perLine);
  const double h = evenFloor(grid.height / perLine);
  const int column = position % perLine;
  // Counted back from the last position because y grows upwards: with 3 per line, position 1 gives
  // 7 / 3 = 2, the top row, and position 8 gives 0.
  const int rowFromBottom = (total - 1 - position) / perLine;
  return {trunc(column * w), trunc(rowFromBottom * h), trunc(w), trunc(h)};
}

// Modes 2 and 3: m cells a side, the large pane over (m - 1) x (m - 1) cells at the top left, the
// right column top down, then the bottom row left to right.
Rect irregularFrame(Size grid, int total, int position) {
  if (position < 0 || position >= total) return {};
  // One large pane, m - 1 on the right and m below make 2m panes. With 6 panes on 900 x 600, m is
  // 3: position 0 is {0, 200, 600, 400}, position 1 {600, 400, 300, 200} and position 3 {0, 0,
  // 300, 200}.
  const int m = total / 2;
  const double w = std::max(grid.width, 0.0) / m;
  const double h = std::max(grid.height, 0.0) / m;
  const int cellW = trunc(evenFloor(w));
  const int cellH = trunc(evenFloor(h));
  if (position == 0) return {0, trunc(h), trunc(evenFloor((m - 1) * w)), trunc(evenFloor((m - 1) * h))};
  if (position < m) return {trunc((m - 1) * w), trunc((m - position) * h), cellW, cellH};
  return {trunc((position - m) * w), 0, cellW, cellH};
}

}  // namespace

int panesPerLine(int mode) { return validMode(mode) ? kPerLine[mode] : 3; }

bool isIrregularMode(int mode) { return mode == 2 || mode == 3; }

Rect paneFrame(int mode, Size grid, int position) {
  if (!validMode(mode)) return {};
  if (isIrregularMode(mode)) return irregularFrame(grid, int(paneCountOfMode(mode)), position);
  return regularFrame(grid, panesPerLine(mode), position);
}

Rect singlePaneFrame(Size grid) {
  return {0, 0, trunc(evenFloor(grid.width)), trunc(evenFloor(grid.height))};
}

// The origin is at the bottom, so lowering the height alone clears the top: a 300 x 200 pane with
// its bar gives {0, 0, 300, 180}.
Rect pictureArea(const Rect& pane, bool showStatusBar) {
  const int w = std::max(pane.width, 0);
  const int h = std::max(pane.height, 0);
  return {0, 0, w, showStatusBar ? std::max(h - kStatusBarHeight, 0) : h};
}

// The comparisons are strict, so a click on the shared edge of two touching panes hits neither.
int hitPane(const std::vector<Rect>& frames, double x, double y) {
  for (size_t i = 0; i < frames.size(); ++i) {
    const Rect& f = frames[i];
    if (f.empty()) continue;
    if (x > f.x && x < f.x + f.width && y > f.y && y < f.y + f.height) return int(i);
  }
  return -1;
}

}  // namespace zo::liveview
