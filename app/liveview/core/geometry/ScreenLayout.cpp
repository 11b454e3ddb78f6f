/*
 * Computes the rectangles of the page, the control bar, the grid-size chooser and a pane's status
 * bar from the sizes passed in. The functions keep no state, so each has to be called again when
 * its size changes. Results are relative to different parents: the grid and control bar to the
 * right column, the status bar's icons to the bar, not the pane.
 */
#include "app/liveview/core/geometry/ScreenLayout.h"

#include <algorithm>

#include "app/liveview/core/geometry/GridLayout.h"

namespace zo::liveview {

// Full screen overrides `leftColumnShown`. A 1000 x 600 page with the column shown puts the button
// at x 200 and the right column at 206.25, 793.75 wide, with a grid 575 high above the bar. With
// the column hidden and a grip of 5, they start at 5 and 11.25.
PageLayout pageLayout(Size page, bool leftColumnShown, bool fullScreen, double leftGrip) {
  const double w = std::max(page.width, 0.0);
  const double h = std::max(page.height, 0.0);
  const bool left = leftColumnShown && !fullScreen;
  const double leftWidth = left ? kLeftColumnWidth : 0;
  // Only a hidden column's button would lie in the grip; full screen has no button.
  const double buttonX = left || fullScreen ? leftWidth : std::max(leftGrip, 0.0);
  PageLayout out;
  out.leftColumn = {0, 0, leftWidth, h};
  out.leftButton = {buttonX, (h - kLeftButtonHeight) / 2, fullScreen ? 0 : kColumnGap, kLeftButtonHeight};
  const double rightX = buttonX + kColumnGap;
  out.rightColumn = {rightX, 0, std::max(w - rightX, 0.0), h};
  const double barHeight = fullScreen ? 0 : kControlBarHeight;
  out.grid = {0, barHeight, out.rightColumn.width, std::max(h - barHeight, 0.0)};
  out.controlBar = {0, fullScreen ? -kControlBarHeight : 0, out.rightColumn.width, kControlBarHeight};
  return out;
}

// Talk, listen and slider are chained by their right edges, so widening one moves those after it:
// at 25 points they start at 15, 52.5 and 72.5. They are measured from the bottom and the other
// three from the top, so the two groups part when the bar is higher than `createdHeight`.
ControlBarLayout controlBarLayout(Size bar, double createdHeight) {
  const double u = createdHeight;
  const double centre = bar.width / 2;
  const double hangY = bar.height - 0.1 * u - 0.8 * u;  // top 0.1h below the bar's top
  ControlBarLayout out;
  out.talk = {0.6 * u, 0.1 * u, 1.4 * u, 0.8 * u};
  out.listen = {out.talk.right() + 0.1 * u, 0.15 * u, 0.7 * u, 0.7 * u};
  out.slider = {out.listen.right() + 0.1 * u, 0.25 * u, 3 * u, 0.5 * u};
  // Record and snapshot are centred 0.8u either side of the middle and are 1.4u wide, which leaves
  // 0.2u between them, 5 points at 25.
  out.record = {centre - 0.8 * u - 0.7 * u, hangY, 1.4 * u, 0.8 * u};
  out.snapshot = {centre + 0.8 * u - 0.7 * u, hangY, 1.4 * u, 0.8 * u};
  out.gridSize = {bar.width - 0.2 * u - 1.4 * u, hangY, 1.4 * u, 0.8 * u};
  return out;
}

int chooserChoiceCount(int largestMode) { return largestMode >= 2 && largestMode <= 7 ? largestMode + 1 : 2; }

RectF chooserFrame(Size page, double barHeight) {
  return {page.width - kChooserWidth, barHeight, kChooserWidth, kChooserHeight};
}

// Gap and side both come from the width, so the buttons stay square. At 150 x 70 the gap is about
// 8.54 and the side 20.79; button 5, in row 1 and column 1, lands at about x 37.87, y 11.34.
std::vector<RectF> chooserButtons(Size chooser, int count) {
  count = std::clamp(count, 2, kGridModeCount);
  const double gap = 0.0569307 * chooser.width;
  const double side = 0.1386139 * chooser.width;
  std::vector<RectF> out;
  out.reserve(count);
  for (int i = 0; i < count; ++i) {
    const int row = i / kChooserButtonsPerRow;  // 0 at the top
    const int column = i % kChooserButtonsPerRow;
    out.push_back(
        {gap + column * (gap + side), chooser.height - (gap + row * (gap + side)) - side, side, side});
  }
  return out;
}

// A pane 300 x 200 has its bar at y 179, with record at x 276, alarm at 257, listen at 238 and
// talk at 219.
StatusBarLayout statusBarLayout(Size pane) {
  constexpr double kBar = kStatusBarHeight;
  constexpr double kIcon = 18;
  StatusBarLayout out;
  out.bar = {0, pane.height - 1 - kBar, std::max(pane.width, 0.0), kBar};
  const double right = out.bar.width;
  const double iconY = kBar - 1 - kIcon;
  // From the bar's right edge: record, alarm, listen, talk, each 19 points apart.
  out.record = {right - 24, iconY, 19, kIcon};
  out.alarm = {right - 43, iconY, 19, kIcon};
  out.listen = {right - 62, iconY, 19, kIcon};
  out.talk = {right - 81, iconY, 19, kIcon};
  // 81 is four icons of 19 points and the 5 left free at the right edge.
  out.backdrop = {right - 81, 0, 81, kBar};
  // The label runs on under the backdrop to the right edge, so a long text is covered by the
  // icons' backdrop. Its width is held at 0 for a pane narrower than 10 points.
  out.label = {10, 0, std::max(right - 10, 0.0), kBar};
  return out;
}

}  // namespace zo::liveview
