// The live grid's modes and pane frames, with the numbers an operator's screen gives: even-floored
// cells, positions from the top left, the two irregular layouts, and picture areas under the bar.
#include <gtest/gtest.h>

#include <vector>

#include "app/liveview/core/geometry/GridLayout.h"

namespace {

using namespace zo::liveview;

TEST(GridModes, PerLineAndIrregularModes) {
  const int perLine[] = {1, 2, 3, 4, 3, 4, 5, 6};
  for (int mode = 0; mode < kGridModeCount; ++mode) {
    EXPECT_EQ(panesPerLine(mode), perLine[mode]) << mode;
    EXPECT_EQ(isIrregularMode(mode), mode == 2 || mode == 3) << mode;
  }
}

TEST(GridLayout, RegularCellsAreEvenFlooredAndPlacedFromTheTopLeft) {
  // 1001 / 3 = 333.67 -> 332.67: x 0, 332, 665, each 332 wide; 600 / 3 = 200.
  const Size grid{1001, 600};
  const Rect want[9] = {{0, 400, 332, 200}, {332, 400, 332, 200}, {665, 400, 332, 200},
                        {0, 200, 332, 200}, {332, 200, 332, 200}, {665, 200, 332, 200},
                        {0, 0, 332, 200},   {332, 0, 332, 200},   {665, 0, 332, 200}};
  for (int p = 0; p < 9; ++p) EXPECT_EQ(paneFrame(4, grid, p), want[p]) << p;
  // Beyond the mode's panes: an empty frame.
  EXPECT_EQ(paneFrame(4, grid, 9), Rect{});
  EXPECT_EQ(paneFrame(1, grid, 4), Rect{});
  // One pane fills the grid (even-floored: 1001 -> 1000).
  EXPECT_EQ(paneFrame(0, grid, 0), (Rect{0, 0, 1000, 600}));
  EXPECT_EQ(singlePaneFrame(grid), (Rect{0, 0, 1000, 600}));
  EXPECT_EQ(singlePaneFrame({801.5, 451.25}), (Rect{0, 0, 800, 450}));
  // The first nine positions of a 6 x 6 grid: cells of a sixth, from the top left.
  EXPECT_EQ(paneFrame(7, {1200, 600}, 0), (Rect{0, 500, 200, 100}));
  EXPECT_EQ(paneFrame(7, {1200, 600}, 8), (Rect{400, 400, 200, 100}));
  EXPECT_EQ(paneFrame(7, {1200, 600}, 35), (Rect{1000, 0, 200, 100}));
  EXPECT_EQ(paneFrame(8, grid, 0), Rect{});
  EXPECT_EQ(paneFrame(-1, grid, 0), Rect{});
}

TEST(GridLayout, IrregularLayoutsHaveOneLargePaneAtTheTopLeft) {
  struct Case {
    int mode;
    Size grid;
    std::vector<Rect> want;
  } cases[] = {
      // 6 panes: thirds.
      {2,
       {900, 600},
       {{0, 200, 600, 400},
        {600, 400, 300, 200},
        {600, 200, 300, 200},
        {0, 0, 300, 200},
        {300, 0, 300, 200},
        {600, 0, 300, 200}}},
      // 8 panes: quarters.
      {3,
       {1000, 800},
       {{0, 200, 750, 600},
        {750, 600, 250, 200},
        {750, 400, 250, 200},
        {750, 200, 250, 200},
        {0, 0, 250, 200},
        {250, 0, 250, 200},
        {500, 0, 250, 200},
        {750, 0, 250, 200}}},
      // Odd lengths: origins truncated, sizes even-floored (333.67 -> 332, 667.33 -> 666).
      {2,
       {1001, 601},
       {{0, 200, 666, 400},
        {667, 400, 332, 200},
        {667, 200, 332, 200},
        {0, 0, 332, 200},
        {333, 0, 332, 200},
        {667, 0, 332, 200}}},
  };
  for (const Case& c : cases) {
    for (int p = 0; p < int(c.want.size()); ++p)
      EXPECT_EQ(paneFrame(c.mode, c.grid, p), c.want[p]) << c.mode << " " << p;
    EXPECT_EQ(paneFrame(c.mode, c.grid, int(c.want.size())), Rect{});
  }
}

TEST(GridLayout, PictureAreaLeavesTheStatusBarAndNeverGoesNegative) {
  struct Case {
    Rect pane;
    bool bar;
    Rect want;
  } cases[] = {
      {{332, 400, 332, 200}, true, {0, 0, 332, 180}}, {{332, 400, 332, 200}, false, {0, 0, 332, 200}},
      {{0, 0, 100, 20}, true, {0, 0, 100, 0}},        {{0, 0, 100, 12}, true, {0, 0, 100, 0}},
      {{0, 0, 100, 12}, false, {0, 0, 100, 12}},      {{}, true, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(pictureArea(c.pane, c.bar), c.want) << c.pane.height << " " << c.bar;
}

TEST(GridLayout, AClickSelectsThePaneStrictlyAroundItAndNothingInAGap) {
  // 1001 wide, 3 x 3: columns 0..332, 332..664, 665..997; the flooring leaves x 664..665 and
  // 997..1001 to no pane.
  std::vector<Rect> frames;
  for (int p = 0; p < 9; ++p) frames.push_back(paneFrame(4, {1001, 600}, p));
  frames.push_back(Rect{});  // a pane the mode does not show
  const struct {
    double x, y;
    int want;
  } cases[] = {{10, 590, 0},     {500, 300, 4},  {990, 10, 8},
               {664.5, 300, -1}, {999, 300, -1}, {332, 300, -1},  // on the border between two panes
               {0, 0, -1},       {-5, 300, -1}};
  for (const auto& c : cases) EXPECT_EQ(hitPane(frames, c.x, c.y), c.want) << c.x << "," << c.y;
}

}  // namespace
