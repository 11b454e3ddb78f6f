#include <gtest/gtest.h>

#include <algorithm>

#include "app/shell/core/DialogLayout.h"
#include "app/shell/core/WindowGeometry.h"

namespace zo::shell {
namespace {

void expectRect(const RectF& r, double x, double y, double w, double h) {
  EXPECT_NEAR(r.x, x, 1e-9);
  EXPECT_NEAR(r.y, y, 1e-9);
  EXPECT_NEAR(r.width, w, 1e-9);
  EXPECT_NEAR(r.height, h, 1e-9);
}

TEST(WindowGeometry, SplashAndNormalWindowFromTheScreen) {
  SizeF visible{1440, 875};
  expectRect(splashFrame(visible), 480, 293.5, 480, 288);
  RectF normal = normalFrame(visible);
  EXPECT_DOUBLE_EQ(normal.width, 1368);
  EXPECT_NEAR(normal.height, 831.25, 1e-3);
  EXPECT_EQ(maximumWindowSize(visible), (SizeF{1540, 975}));
  EXPECT_EQ(maximumWindowSize({}), (SizeF{100, 100}));  // no screen
}

// The window's minimum is 1200 x 800 wherever the screen has room for it; on a smaller screen it is
// the working size, so the window the user is given (and cannot shrink) still fits on the screen
// with the bars along its bottom.
TEST(WindowGeometry, MinimumSizeFitsTheScreen) {
  const struct {
    SizeF visible;
    double width, height;
  } cases[] = {
      {{1440, 875}, 1200, 800},    // room for it
      {{1366, 768}, 1200, 729.6},  // a small laptop: 0.95 of its height
      {{1024, 600}, 972.8, 570},   // both sides too small
      {{}, 1200, 800},             // no screen
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.visible.width << " x " << c.visible.height);
    const SizeF minimum = minimumWindowSize(c.visible);
    EXPECT_NEAR(minimum.width, c.width, 1e-3);
    EXPECT_NEAR(minimum.height, c.height, 1e-3);
    // The window the user is given, the normal frame grown to the minimum, stays on the screen.
    if (c.visible.width > 0) {
      const RectF normal = normalFrame(c.visible);
      EXPECT_LE(normal.x + std::max(normal.width, minimum.width), c.visible.width + 1e-3);
      EXPECT_LE(normal.y + std::max(normal.height, minimum.height), c.visible.height + 1e-3);
    }
  }
}

// Which edges a press grabs on a 1200 x 800 window: sides, corners, the inside and outside.
TEST(WindowGeometry, EdgeHitTests) {
  const SizeF size{1200, 800};
  const struct {
    double x, y;
    int edges;
  } cases[] = {
      {600, 400, kEdgeNone},
      {0, 400, kEdgeLeft},
      {4, 400, kEdgeLeft},
      {5, 400, kEdgeNone},
      {1199, 400, kEdgeRight},
      {1195, 400, kEdgeRight},
      {1194, 400, kEdgeNone},
      {600, 0, kEdgeTop},
      {600, 799, kEdgeBottom},
      {0, 0, kEdgeLeft | kEdgeTop},
      {1199, 0, kEdgeRight | kEdgeTop},
      {0, 799, kEdgeLeft | kEdgeBottom},
      {1199, 799, kEdgeRight | kEdgeBottom},
      {-1, 400, kEdgeNone},
      {1200, 400, kEdgeNone},
      {600, 800, kEdgeNone},
  };
  for (const auto& c : cases) EXPECT_EQ(edgesAt(c.x, c.y, size), c.edges) << c.x << "," << c.y;
  EXPECT_EQ(edgesAt(2, 3, SizeF{8, 8}), kEdgeLeft | kEdgeTop);  // narrower than two grips
}

TEST(WindowGeometry, ResizingKeepsTheOppositeEdgesAndTheLimits) {
  const RectF start{100, 50, 1300, 900};
  const SizeF lo{1200, 800}, hi{1500, 1000};
  expectRect(resizedFrame(start, kEdgeRight | kEdgeBottom, 50, 40, lo, hi), 100, 50, 1350, 940);
  expectRect(resizedFrame(start, kEdgeLeft | kEdgeTop, -50, -40, lo, hi), 50, 10, 1350, 940);
  expectRect(resizedFrame(start, kEdgeLeft, 500, 0, lo, hi), 200, 50, 1200, 900);     // minimum width
  expectRect(resizedFrame(start, kEdgeBottom, 0, 900, lo, hi), 100, 50, 1300, 1000);  // maximum height
  expectRect(resizedFrame(start, kEdgeTop, 0, 300, lo, hi), 100, 150, 1300, 800);
  expectRect(resizedFrame(start, kEdgeNone, 70, 70, lo, hi), 100, 50, 1300, 900);
}

TEST(DialogLayout, TwoButtonConfirmationsAt340) {
  for (DialogKind kind : {DialogKind::UserLogout, DialogKind::QuitApp}) {
    DialogLayout l = dialogLayout(kind, 340);
    expectRect(l.ok, 20, 15, 140, 36);
    ASSERT_TRUE(l.cancel);
    expectRect(*l.cancel, 180, 15, 140, 36);
    expectRect(l.label, 0, 61, 340, 32);
    EXPECT_EQ(l.buttonFontPt, 15);
    EXPECT_TRUE(l.buttonBold);
  }
}

TEST(DialogLayout, OneButtonNoticeAt280) {
  DialogLayout l = dialogLayout(DialogKind::Tip, 280);
  expectRect(l.ok, 90, 10, 100, 30);
  EXPECT_FALSE(l.cancel);
  expectRect(l.label, 0, 51, 280, 30);
}

TEST(DialogLayout, ScalesWithTheWidth) {
  DialogLayout l = dialogLayout(DialogKind::Tip, 560);  // twice as wide: everything doubles
  expectRect(l.ok, 180, 20, 200, 60);
  expectRect(l.label, 0, 102, 560, 60);
  DialogLayout w = dialogLayout(DialogKind::Warn, 350);
  expectRect(w.ok, 350.0 / 2 - 9.5 - 140, 20, 140, 37);
  expectRect(*w.cancel, 350.0 / 2 + 9.5, 20, 140, 37);
  expectRect(w.label, 0, 57 + 11 * 350.0 / 280, 350, 30 * 350.0 / 280);
  EXPECT_EQ(w.labelFontPt, 17);
  EXPECT_EQ(w.buttonFontPt, 13);
}

TEST(DialogLayout, LoginAt350) {
  DialogLayout l = dialogLayout(DialogKind::Login, 350);
  expectRect(l.ok, 65, 15, 100, 27);
  expectRect(*l.cancel, 185, 13, 100, 27);
  expectRect(l.passwordCaption, 0, 63, 130, 20);
  expectRect(l.userCaption, 0, 106, 130, 20);
  expectRect(l.userPopup, 130, 106, 120, 23);
  expectRect(l.passwordField, 130, 63, 120, 20);
  EXPECT_FALSE(l.buttonBold);
}

TEST(DialogLayout, EveryDialogFitsItsWindow) {
  for (DialogKind kind :
       {DialogKind::Tip, DialogKind::LongTip, DialogKind::ChoseAndTip, DialogKind::UserLogout,
        DialogKind::QuitApp, DialogKind::Warn, DialogKind::LongWarning, DialogKind::Login}) {
    SizeF size = dialogWindowSize(kind);
    DialogLayout l = dialogLayout(kind, size.width);
    double top = kind == DialogKind::Login ? l.userPopup.y + l.userPopup.height : l.label.y + l.label.height;
    EXPECT_LE(top, size.height - kDialogTitleStripHeight) << static_cast<int>(kind);
  }
}

}  // namespace
}  // namespace zo::shell

#include "app/shell/core/WidgetGeometry.h"

namespace zo::shell {
namespace {

TEST(WidgetGeometry, HoverLabel) {
  // Fits: no label.
  EXPECT_FALSE(hoverLabelFrame({{10, 100, 80, 20}, 400, {50, 15}, 15, true, false, false}));
  // Fits, but a button that always shows its title does.
  auto always = hoverLabelFrame({{10, 100, 80, 20}, 400, {50, 15}, 15, true, true, false});
  ASSERT_TRUE(always);
  EXPECT_EQ(*always, (RectF{32, 83, 58, 17}));  // right-aligned with the view, just below it
  // …but not for an empty title.
  EXPECT_FALSE(hoverLabelFrame({{10, 100, 80, 20}, 400, {0, 15}, 15, true, true, true}));
  // Too wide for the view: below it, right edges aligned, never left of 0.
  auto wide = hoverLabelFrame({{10, 100, 80, 20}, 400, {120, 15}, 15, true, false, false});
  ASSERT_TRUE(wide);
  EXPECT_EQ(*wide, (RectF{0, 83, 128, 17}));
  // No room below the view: above it instead.
  auto above = hoverLabelFrame({{10, 10, 80, 20}, 400, {120, 15}, 15, true, false, false});
  ASSERT_TRUE(above);
  EXPECT_DOUBLE_EQ(above->y, 30);
  // Wrapping even at the superview's width: as wide as the superview; a button starts at 0,
  // a field at its right edge minus that width (not below 0).
  auto wrapButton = hoverLabelFrame({{300, 100, 80, 20}, 200, {200, 45}, 15, true, false, false});
  ASSERT_TRUE(wrapButton);
  EXPECT_EQ(*wrapButton, (RectF{0, 53, 200, 47}));
  auto wrapField = hoverLabelFrame({{300, 100, 80, 20}, 200, {200, 45}, 15, false, false, false});
  ASSERT_TRUE(wrapField);
  EXPECT_EQ(*wrapField, (RectF{180, 53, 200, 47}));
}

TEST(WidgetGeometry, SectionBoxDateChooserAndCheckCell) {
  CircleBorderGeometry box = circleBorderGeometry(300, 200);
  EXPECT_NEAR(box.border.height, 190.2778, 1e-4);
  EXPECT_NEAR(box.title.y, 180.5556, 1e-4);
  ChoseDateGeometry date = choseDateGeometry(200, 30);
  EXPECT_EQ(date.picker, (RectF{0, 0, 170, 30}));
  EXPECT_NEAR(date.button.x, 172, 1e-9);
  EXPECT_NEAR(date.button.y, 3, 1e-4);
  EXPECT_NEAR(date.button.width, 24, 1e-4);
  CheckCellGeometry cell = checkCellGeometry(100, 20);
  EXPECT_EQ(cell.button, (RectF{40, 0, 20, 20}));
  EXPECT_EQ(cell.label, (RectF{0, 0, 100, 20}));
}

}  // namespace
}  // namespace zo::shell
