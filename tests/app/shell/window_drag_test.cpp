// The frameless main window on a real X display (Xvfb, no window manager): a drag from its
// bottom-right corner resizes it within its limits, a drag from its left edge moves that edge,
// and a drag on its title strip moves it. Without a window manager the window system refuses to
// drive these, so the window follows the mouse itself.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "app/shell/qt/MainWindow.h"
#include "app/shell/qt/WindowEdges.h"
#include "tests/app/qt_test_app.h"

namespace {

using zo::shell::MainWindow;
using zo::shell::WindowEdges;

class WindowDrag : public testing::Test {
 protected:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no display: X window tests skipped";
    zo::test::qtTestApp({.platform = "xcb"});
    window = std::make_unique<MainWindow>();
    window->showNormalWindow({40, 40, 1250, 850}, {1200, 800}, {1400, 1000});
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->geometry() == QRect(40, 40, 1250, 850); }, 5000))
        << "placed at " << window->geometry().x() << "," << window->geometry().y();
  }
  void drag(QWidget* on, QPoint from, QPoint by) {
    QTest::mousePress(on, Qt::LeftButton, {}, from);
    QTest::mouseMove(on, from + by);
    QTest::mouseRelease(on, Qt::LeftButton, {}, from + by);
  }
  std::unique_ptr<MainWindow> window;
};

TEST_F(WindowDrag, CornerEdgeAndTitleStrip) {
  // Bottom-right corner: grows by (60, 40); a second drag stops at the maximum size.
  drag(window.get(), QPoint(1248, 848), QPoint(60, 40));
  ASSERT_EQ(window->windowEdges()->lastDrive(), WindowEdges::Drive::Self) << "a window manager took it";
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->geometry() == QRect(40, 40, 1310, 890); }, 5000))
      << window->width() << "x" << window->height();
  drag(window.get(), QPoint(1308, 888), QPoint(400, 400));
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->size() == QSize(1400, 1000); }, 5000))
      << window->width() << "x" << window->height();

  // Left edge: the right edge stays where it was; the minimum width holds.
  const int right = window->geometry().right();
  drag(window.get(), QPoint(1, 500), QPoint(500, 0));
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return window->width() == 1200 && window->geometry().right() == right; }, 5000))
      << window->geometry().x() << " " << window->width();

  // The title strip moves the window without resizing it.
  QWidget* strip = window->findChild<QWidget*>("titleStrip");
  ASSERT_TRUE(strip);
  const QRect before = window->geometry();
  drag(strip, QPoint(300, 12), QPoint(-30, 25));
  EXPECT_TRUE(QTest::qWaitFor([&] { return window->geometry() == before.translated(-30, 25); }, 5000))
      << window->geometry().x() << "," << window->geometry().y();
}

}  // namespace
