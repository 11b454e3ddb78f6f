// The live pane's device label, offscreen: a name longer than the room before the status-bar icons
// is drawn up to them and cut with an ellipsis, never on under them, while the label's text (what
// scripts wait for and the tip shows) stays whole; a short name is drawn whole.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <algorithm>

#include "app/liveview/qt/grid/LiveShowSingleView.h"
#include "tests/app/qt_test_app.h"

namespace {

using zo::liveview::qt::LiveShowSingleView;

// The label's green (rgb 0, 255, 0), also where anti-aliasing blends it with the dark bar.
bool isLabelGreen(const QColor& c) {
  return c.green() > 110 && c.green() > c.red() + 60 && c.green() > c.blue() + 60;
}

struct Extent {
  int left = -1, right = -1;  // the outermost columns with the label's green, in pane pixels
};

Extent greenColumns(const QImage& image, int top, int bottom) {
  Extent e;
  for (int x = 0; x < image.width(); ++x)
    for (int y = top; y < bottom; ++y)
      if (isLabelGreen(image.pixelColor(x, y))) {
        if (e.left < 0) e.left = x;
        e.right = x;
        break;
      }
  return e;
}

TEST(LivePaneLabel, ALongNameStopsAtTheIconsWithAnEllipsisAndStaysWholeAsText) {
  zo::test::qtTestApp();
  struct Case {
    const char* name;
    bool cut;
  } cases[] = {{"CAM-1", false}, {"仓库北门入口摄像头 SIMR-000001-ABCDE", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LiveShowSingleView pane(0);
    pane.resize(240, 150);
    pane.show();
    pane.setLabelText(QString::fromUtf8(c.name));
    auto* label = pane.findChild<QLabel*>("livePaneLabel0");
    auto* icons = pane.findChild<QLabel*>("livePaneIcons0");
    ASSERT_TRUE(label && icons);
    const QRect labelRect(label->mapTo(&pane, QPoint(0, 0)), label->size());
    const int iconsLeft = icons->mapTo(&pane, QPoint(0, 0)).x();
    const QImage image = pane.grab().toImage();
    image.save(QString::fromStdString(::testing::TempDir()) + QString("/pane_label_%1.png").arg(c.cut));
    ASSERT_EQ(image.width(), pane.width()) << "a scaled screen: the columns below are pane pixels";
    const Extent e = greenColumns(image, labelRect.top(), labelRect.bottom() + 1);
    ASSERT_GE(e.left, labelRect.left()) << "nothing of the label drawn";
    EXPECT_LT(e.right, iconsLeft) << "the name runs on under the icons";
    const int whole = label->fontMetrics().horizontalAdvance(QString::fromUtf8(c.name));
    if (c.cut) {
      // Cut near the icons, not early: the room before them is used.
      EXPECT_GT(e.right, iconsLeft - 20);
      EXPECT_LT(e.right - e.left + 1, whole);
    } else {
      EXPECT_NEAR(e.right - e.left + 1, whole, 3) << "a short name is drawn whole";
    }
    EXPECT_EQ(pane.labelText(), QString::fromUtf8(c.name));
    EXPECT_EQ(pane.tipAt(labelRect.center()), QString::fromUtf8(c.name));
  }
}

}  // namespace
