// The page around the grid: the columns, the control bar's items, the grid-size chooser and a
// pane's status bar, in view coordinates (origin bottom left).
#include <gtest/gtest.h>

#include "app/liveview/core/geometry/ScreenLayout.h"

namespace {

using namespace zo::liveview;

void expectRect(const RectF& got, const RectF& want, const char* what) {
  EXPECT_NEAR(got.x, want.x, 1e-6) << what;
  EXPECT_NEAR(got.y, want.y, 1e-6) << what;
  EXPECT_NEAR(got.width, want.width, 1e-6) << what;
  EXPECT_NEAR(got.height, want.height, 1e-6) << what;
}

TEST(PageLayout, LeftColumnShownHiddenAndFullScreen) {
  const Size page{1200, 800};
  const PageLayout shown = pageLayout(page, true, false);
  expectRect(shown.leftColumn, {0, 0, 200, 800}, "left column");
  expectRect(shown.leftButton, {200, 377.5, 6.25, 45}, "left button");
  expectRect(shown.rightColumn, {206.25, 0, 993.75, 800}, "right column");
  expectRect(shown.grid, {0, 25, 993.75, 775}, "grid");
  expectRect(shown.controlBar, {0, 0, 993.75, 25}, "bar");

  const PageLayout hidden = pageLayout(page, false, false);
  expectRect(hidden.leftColumn, {0, 0, 0, 800}, "left column");
  expectRect(hidden.leftButton, {0, 377.5, 6.25, 45}, "left button");
  expectRect(hidden.rightColumn, {6.25, 0, 1193.75, 800}, "right column");
  expectRect(hidden.grid, {0, 25, 1193.75, 775}, "grid");

  // Full screen hides the column, its button and the bar whatever the column's own state.
  for (bool left : {true, false}) {
    const PageLayout full = pageLayout(page, left, true);
    expectRect(full.leftColumn, {0, 0, 0, 800}, "left column");
    EXPECT_EQ(full.leftButton.width, 0);
    expectRect(full.rightColumn, {6.25, 0, 1193.75, 800}, "right column");
    expectRect(full.grid, {0, 0, 1193.75, 800}, "grid");
    EXPECT_LE(full.controlBar.top(), 0);
  }
  // A window resizing by a 5-point strip along its left edge: the shown column keeps its place;
  // without it the button sits right of the strip, where a click reaches it, and the gap widens by as
  // much; full screen has no button to keep clear.
  expectRect(pageLayout(page, true, false, 5).leftButton, shown.leftButton, "shown, grip");
  const PageLayout gripped = pageLayout(page, false, false, 5);
  expectRect(gripped.leftButton, {5, 377.5, 6.25, 45}, "hidden, grip");
  expectRect(gripped.rightColumn, {11.25, 0, 1188.75, 800}, "right column beside the grip");
  expectRect(pageLayout(page, false, true, 5).rightColumn, {6.25, 0, 1193.75, 800}, "full screen, grip");
  // A page narrower than the left column leaves an empty right column, never a negative one.
  EXPECT_EQ(pageLayout({150, 100}, true, false).rightColumn.width, 0);
}

TEST(ControlBarLayout, ItemsFollowTheHeightAndTheEdges) {
  const ControlBarLayout bar = controlBarLayout({1000, 25});
  expectRect(bar.talk, {15, 2.5, 35, 20}, "talk");
  expectRect(bar.listen, {52.5, 3.75, 17.5, 17.5}, "listen");
  expectRect(bar.slider, {72.5, 6.25, 75, 12.5}, "slider");
  expectRect(bar.record, {462.5, 2.5, 35, 20}, "record");      // centre x 480
  expectRect(bar.snapshot, {502.5, 2.5, 35, 20}, "snapshot");  // centre x 520
  expectRect(bar.gridSize, {960, 2.5, 35, 20}, "grid size");   // right edge 995
  // A wider bar moves the centred and right-hand items only.
  const ControlBarLayout wide = controlBarLayout({1600, 25});
  expectRect(wide.talk, bar.talk, "talk");
  EXPECT_NEAR(wide.record.x, 762.5, 1e-6);
  EXPECT_NEAR(wide.gridSize.right(), 1595, 1e-6);
}

TEST(Chooser, OffersModesUpToTheLargestInRowsOfFour) {
  const struct { int largest, count; } counts[] = {{4, 5}, {7, 8}, {2, 3}, {0, 2}, {1, 2}, {8, 2}, {-1, 2}};
  for (const auto& c : counts) EXPECT_EQ(chooserChoiceCount(c.largest), c.count) << c.largest;

  // Largest mode 4: five buttons, four in the top row and one below.
  const auto five = chooserButtons({150, 70}, chooserChoiceCount(4));
  ASSERT_EQ(five.size(), 5u);
  const double gap = 0.0569307 * 150, side = 0.1386139 * 150;
  for (int i = 0; i < 4; ++i) {
    expectRect(five[i], {gap + i * (gap + side), 70 - gap - side, side, side}, "top row");
    EXPECT_NEAR(five[i].y, five[0].y, 1e-9);
  }
  expectRect(five[4], {gap, 70 - (gap + gap + side) - side, side, side}, "second row");
  // Buttons never overlap and stay inside the chooser.
  const auto eight = chooserButtons({150, 70}, 8);
  ASSERT_EQ(eight.size(), 8u);
  for (const RectF& b : eight) {
    EXPECT_GE(b.x, 0);
    EXPECT_LE(b.right(), 150);
    EXPECT_GE(b.y, 0);
    EXPECT_LE(b.top(), 70);
  }
  EXPECT_EQ(chooserButtons({150, 70}, 99).size(), 8u);
  EXPECT_EQ(chooserButtons({150, 70}, 0).size(), 2u);
  expectRect(chooserFrame({1000, 700}), {850, 25, 150, 70}, "chooser frame");
}

TEST(StatusBar, LabelAndFourIconsFromTheRightEdge) {
  const StatusBarLayout s = statusBarLayout({332, 200});
  expectRect(s.bar, {0, 179, 332, 20}, "bar");
  expectRect(s.record, {308, 1, 19, 18}, "record");
  expectRect(s.alarm, {289, 1, 19, 18}, "alarm");
  expectRect(s.listen, {270, 1, 19, 18}, "listen");
  expectRect(s.talk, {251, 1, 19, 18}, "talk");
  expectRect(s.backdrop, {251, 0, 81, 20}, "backdrop");
  expectRect(s.label, {10, 0, 322, 20}, "label");
}

}  // namespace
