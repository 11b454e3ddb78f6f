#include <gtest/gtest.h>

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
  EXPECT_EQ(minimumWindowSize(), (SizeF{1200, 800}));
  EXPECT_EQ(maximumWindowSize(visible), (SizeF{1540, 975}));
  EXPECT_EQ(maximumWindowSize({}), (SizeF{100, 100}));  // no screen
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
  for (DialogKind kind : {DialogKind::Tip, DialogKind::LongTip, DialogKind::ChoseAndTip, DialogKind::UserLogout,
                          DialogKind::QuitApp, DialogKind::Warn, DialogKind::LongWarning, DialogKind::Login}) {
    SizeF size = dialogWindowSize(kind);
    DialogLayout l = dialogLayout(kind, size.width);
    double top = kind == DialogKind::Login ? l.userPopup.y + l.userPopup.height : l.label.y + l.label.height;
    EXPECT_LE(top, size.height - kDialogTitleStripHeight) << static_cast<int>(kind);
  }
}

}  // namespace
}  // namespace zo::shell
