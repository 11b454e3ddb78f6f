// The live grid on real OpenGL (Mesa under Xvfb), read back from the X server like a screenshot:
// four fake cameras' pictures of known colours in a 2 x 2 grid, each drawn as the conversion matrix
// gives it, with black bars where the picture keeps its aspect and a magenta border round the
// selected pane; and the grid's clicks, double clicks, modes and status bar. The screenshot is
// left in the build folder to be looked at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QOpenGLWidget>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolTip>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <vector>

#include "app/gpu/ZoMainMTKView.h"
#include "app/liveview/core/geometry/GridLayout.h"
#include "app/liveview/qt/grid/LiveShowSingleView.h"
#include "app/liveview/qt/grid/LiveTotalView.h"
#include "app/shell/qt/Overlays.h"
#include "tests/app/gpu/nv12_picture.h"
#include "tests/app/liveview/qt/pixel_check.h"
#include "tests/app/qt_test_app.h"
#include "zo_test_paths.h"

namespace {

using livepixels::near;

using zo::liveview::PictureFit;
using zo::liveview::qt::LiveShowSingleView;
using zo::liveview::qt::LiveTotalView;
using zo::test::converted;
using zo::test::flatPicture;

class NeedsDisplay : public ::testing::Environment {
 public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
      GTEST_SKIP() << "no display: OpenGL tests skipped (run them under xvfb-run)";
  }
};
[[maybe_unused]] const auto* const kNeedsDisplay = ::testing::AddGlobalTestEnvironment(new NeedsDisplay);

QApplication& app() { return zo::test::qtTestApp({.platform = "xcb", .shareGlContexts = true}); }

struct Shared : OnZoMainMTKViewResult {
  ZoRenderObjects objects;
  void CallBack(QOpenGLContext* q, GLuint p, GLuint v, GLuint m, uint64_t n) override {
    objects = {q, p, v, m, n};
  }
};

const ZoRenderObjects& shared() {
  static Shared* s = [] {
    app();
    auto* r = new Shared;
    auto* main = new ZoMainMTKView(QRectF(0, 0, 0, 0), "main");  // kept for the run, as the client keeps it
    main->delegate = r;
    main->customInit();
    return r;
  }();
  return s->objects;
}

zo::core::ZoPaneSlot::Post mainQueue() {
  return [](std::function<void()> task) {
    QMetaObject::invokeMethod(qApp, std::move(task), Qt::QueuedConnection);
  };
}

// A 2 x 2 grid of `size` drawing with the shared GL objects, in `parent` of a window.
LiveTotalView* gridIn(QWidget* parent, QSize size) {
  auto* grid = new LiveTotalView(mainQueue(), 4, parent);
  grid->setGeometry(QRect(QPoint(0, 0), size));
  grid->setRenderObjects(shared());
  grid->setMode(1);
  return grid;
}

// Waits until the screen shows `colour` at `point` of `window` (false after 10 s).
bool screenShows(QWidget& window, QPoint point, const QColor& colour) {
  return QTest::qWaitFor(
      [&] {
        app().processEvents();
        return near(window.screen()->grabWindow(window.winId()).toImage().pixelColor(point), colour);
      },
      10000);
}

void send(QWidget* w, QEvent::Type type, Qt::MouseButton button, QPoint at) {
  QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button,
                type == QEvent::MouseButtonRelease ? Qt::NoButton : button, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

struct Sample {
  const char* name;
  uint8_t y, cb, cr;
  int width, height;  // the camera's video size
};
// Red, green, blue and yellow as a camera's encoder gives them (limited-range BT.601).
const Sample kCameras[4] = {{"red", 81, 90, 240, 1280, 720},
                            {"green", 145, 54, 34, 640, 480},
                            {"blue", 41, 240, 110, 640, 360},
                            {"yellow", 210, 16, 146, 720, 1280}};

TEST(LiveGridGL, FourCamerasInATwoByTwoGrid) {
  app();
  QWidget window;
  window.setWindowTitle("live grid");
  window.resize(800, 600);
  auto* grid = gridIn(&window, {800, 600});
  ASSERT_TRUE(shared().valid());
  for (int p = 0; p < 4; ++p)
    grid->setPaneVideo(p, kCameras[p].width, kCameras[p].height, PictureFit::kKeepAspect);
  window.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible() && grid->isVisible(); }, 10000));
  EXPECT_EQ(grid->paneCount(), 9);
  // Each camera offers a picture (of its own shape, a tenth of its size), and once all four are
  // drawn two more at once: both are drawn, one paint after the other. The pane's video size follows
  // the pictures.
  auto offerRound = [&] {
    for (int p = 0; p < 4; ++p) {
      const Sample& s = kCameras[p];
      grid->paneSlot(p)->offer(flatPicture(s.width / 10, s.height / 10, s.y, s.cb, s.cr));
    }
  };
  offerRound();
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid->drawCount() >= 4; }, 10000));
  offerRound();
  offerRound();
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid->drawCount() >= 12; }, 10000));
  app().processEvents();
  QImage shot;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        app().processEvents();
        shot = window.screen()->grabWindow(window.winId()).toImage();
        return near(shot.pixelColor(grid->videoRect(0).center()), converted(81, 90, 240));
      },
      10000))
      << "the red pane never reached the screen";
  shot.save(QString(ZO_BINARY_DIR) + "/live_grid_2x2.png");

  for (int p = 0; p < 4; ++p) {
    const Sample& s = kCameras[p];
    SCOPED_TRACE(s.name);
    const QRect video = grid->videoRect(p);
    const QRect pane = grid->paneRect(p);
    ASSERT_FALSE(video.isEmpty());
    EXPECT_TRUE(pane.contains(video));
    EXPECT_EQ(grid->paneVideoSize(p), QSize(s.width / 10, s.height / 10));
    EXPECT_EQ(grid->paneDrawnFrames(p), 3);
    EXPECT_TRUE(near(shot.pixelColor(video.center()), converted(s.y, s.cb, s.cr)));
  }
  // Pane 0 (16:9 in a 400 x 280 picture area) has bars above and below; pane 3 (portrait) at the sides.
  const QRect v0 = grid->videoRect(0);
  EXPECT_EQ(v0.width(), 400);
  EXPECT_TRUE(near(shot.pixelColor(v0.center().x(), v0.bottom() + 8), Qt::black, 2));
  const QRect v3 = grid->videoRect(3);
  EXPECT_TRUE(near(shot.pixelColor(v3.left() - 8, v3.center().y()), Qt::black, 2));
  // The selected pane (top left) has a magenta border; the others the plain one.
  const QRect p0 = grid->paneRect(0), p1 = grid->paneRect(1);
  EXPECT_TRUE(near(shot.pixelColor(p0.center().x(), p0.top()), QColor(255, 0, 255)));
  EXPECT_TRUE(near(shot.pixelColor(p1.center().x(), p1.top()), QColor(81, 117, 141)));
  EXPECT_TRUE(grid->pane(0)->isSelected());
}

// The first GL widget in a window (the local playback page's first picture does this in the
// client) makes Qt recreate the window's native window, and with it the GL window the grid draws
// with; the grid draws on with a window of its own instead of through the one destroyed.
TEST(LiveGridGL, TheGridDrawsOnAfterTheFirstGLWidgetJoinsItsWindow) {
  app();
  QWidget window;
  window.resize(640, 480);
  auto* page = new QWidget(&window);
  page->setGeometry(0, 0, 640, 480);
  auto* grid = gridIn(page, {640, 480});
  ASSERT_TRUE(shared().valid());
  window.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible() && grid->isVisible(); }, 10000));
  auto shows = [&](const QColor& colour) { return screenShows(window, grid->videoRect(0).center(), colour); };
  grid->paneSlot(0)->offer(flatPicture(64, 36, 81, 90, 240));
  ASSERT_TRUE(shows(converted(81, 90, 240))) << "the red picture never reached the screen";

  QPointer<QWindow> surface;
  for (QWindow* w : QGuiApplication::allWindows())
    if (w->objectName() == "liveGridSurface") surface = w;
  ASSERT_TRUE(surface);
  auto* other = new QOpenGLWidget(&window);
  other->setGeometry(600, 440, 40, 40);
  other->show();
  app().processEvents();
  EXPECT_FALSE(surface) << "Qt kept the grid's GL window: this test no longer shows the fault";

  for (int k = 0; k < 3; ++k) grid->paneSlot(0)->offer(flatPicture(64, 36, 145, 54, 34 + k));
  EXPECT_TRUE(shows(converted(145, 54, 34))) << "the green picture never reached the screen";
  EXPECT_GE(grid->paneDrawnFrames(0), 1);
}

// Widgets of the window stacked above the grid show over its pictures: the application's notice
// (over the whole page), a chooser raised above the grid's column, each while shown and where it is
// moved; an overlay marked see-through (the film under a dialog) leaves the pictures under it seen,
// under its colour.
TEST(LiveGridGL, WidgetsAboveTheGridShowOverItsPictures) {
  app();
  QWidget window;
  window.resize(800, 600);
  auto* page = new QWidget(&window);
  page->setGeometry(0, 0, 800, 600);
  auto* column = new QWidget(page);
  column->setGeometry(0, 0, 800, 600);
  auto* grid = gridIn(column, {800, 600});
  ASSERT_TRUE(shared().valid());
  auto opaque = [](QWidget* parent, const char* name, const QColor& colour) {
    auto* w = new QWidget(parent);
    w->setObjectName(name);
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, colour);
    w->setPalette(pal);
    w->resize(60, 40);
    return w;
  };
  // The chooser is shown from the start, raised above the column that holds the grid.
  QWidget* chooser = opaque(page, "chooser", QColor(33, 50, 62));
  chooser->raise();
  window.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible() && grid->isVisible(); }, 10000));
  for (int p = 0; p < 4; ++p) grid->paneSlot(p)->offer(flatPicture(64, 36, 81, 90, 240));
  const QColor red = converted(81, 90, 240);
  auto at = [&](QPoint point, const QColor& colour) { return screenShows(window, point, colour); };
  ASSERT_TRUE(at(grid->videoRect(3).center(), red)) << "the pictures never reached the screen";
  const QPoint inChooser = grid->videoRect(0).center();
  chooser->move(inChooser - QPoint(30, 20));
  EXPECT_TRUE(at(inChooser, QColor(33, 50, 62))) << "the chooser is hidden by the picture";

  // The notice over the page, shown later; hidden, the picture under it shows again.
  QWidget* notice = opaque(&window, "notice", Qt::white);
  const QPoint inNotice = grid->videoRect(1).center();
  notice->move(inNotice - QPoint(30, 20));
  notice->show();
  EXPECT_TRUE(at(inNotice, Qt::white)) << "the notice is hidden by the picture";
  notice->move(grid->videoRect(2).center() - QPoint(30, 20));
  EXPECT_TRUE(at(grid->videoRect(2).center(), Qt::white)) << "the moved notice is hidden by the picture";
  EXPECT_TRUE(at(inNotice, red)) << "the picture stays away where the notice was";
  notice->hide();
  EXPECT_TRUE(at(grid->videoRect(2).center(), red)) << "the picture stays away after the notice";

  // A see-through film over the whole page lays its whitish veil over the pictures too, and takes
  // it away with it; a see-through cover without colour changes nothing.
  const QColor whitish(255, 255, 255, 77);
  QWidget* cover = opaque(&window, "cover", Qt::transparent);
  cover->setProperty(zo::shell::Overlays::kSeeThroughProperty, QColor(Qt::transparent));
  cover->setGeometry(window.rect());
  cover->show();
  cover->raise();
  EXPECT_TRUE(at(grid->videoRect(3).center(), red)) << "the cover took the pictures away";
  QWidget* film = opaque(&window, "film", whitish);
  film->setProperty(zo::shell::Overlays::kSeeThroughProperty, whitish);
  film->setGeometry(window.rect());
  film->show();
  film->raise();
  auto veiled = [&](int channel) { return int(channel + (255 - channel) * whitish.alphaF() + 0.5); };
  EXPECT_TRUE(
      at(grid->videoRect(3).center(), QColor(veiled(red.red()), veiled(red.green()), veiled(red.blue()))))
      << "the pictures are not under the film";
  film->hide();
  EXPECT_TRUE(at(grid->videoRect(3).center(), red)) << "the veil stayed after the film";
}

TEST(LiveGridGL, ClicksDoubleClicksModesAndTheStatusBar) {
  app();
  LiveTotalView grid(mainQueue(), 4);
  grid.resize(1001, 600);
  grid.setRenderObjects(shared());
  grid.setMode(4);
  grid.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid.isVisible(); }, 10000));
  // 3 x 3 of a 1001-wide grid: x 0, 332, 665, each 332 wide, from the top.
  EXPECT_EQ(grid.paneRect(0), QRect(0, 0, 332, 200));
  EXPECT_EQ(grid.paneRect(2), QRect(665, 0, 332, 200));
  EXPECT_EQ(grid.paneRect(8), QRect(665, 400, 332, 200));

  std::vector<std::pair<int, int>> clicks;
  std::vector<int> doubles;
  grid.onClick = [&](int p, int kind) { clicks.push_back({p, kind}); };
  grid.onDoubleClick = [&](int p) { doubles.push_back(p); };

  // A click selects the pane under it; a right click too.
  const QPoint inFour = grid.paneRect(4).center();
  send(&grid, QEvent::MouseButtonPress, Qt::LeftButton, inFour);
  send(&grid, QEvent::MouseButtonRelease, Qt::LeftButton, inFour);
  EXPECT_EQ(grid.selectedPane(), 4);
  EXPECT_TRUE(grid.pane(4)->isSelected());
  EXPECT_FALSE(grid.pane(0)->isSelected());
  send(&grid, QEvent::MouseButtonPress, Qt::RightButton, grid.paneRect(7).center());
  EXPECT_EQ(grid.selectedPane(), 7);

  // A double click: the first release selects, the double click reports, its release is swallowed.
  const QPoint inTwo = grid.paneRect(2).center();
  send(&grid, QEvent::MouseButtonPress, Qt::LeftButton, inTwo);
  send(&grid, QEvent::MouseButtonRelease, Qt::LeftButton, inTwo);
  send(&grid, QEvent::MouseButtonDblClick, Qt::LeftButton, inTwo);
  send(&grid, QEvent::MouseButtonRelease, Qt::LeftButton, inTwo);
  EXPECT_EQ(doubles, std::vector<int>{2});

  // A click in the flooring gap between columns 1 and 2 selects nothing and reports no pane; the
  // selection stays.
  const QPoint gap(664, 300);
  send(&grid, QEvent::MouseButtonPress, Qt::LeftButton, gap);
  send(&grid, QEvent::MouseButtonRelease, Qt::LeftButton, gap);
  EXPECT_EQ(clicks, (std::vector<std::pair<int, int>>{{4, 0}, {7, 1}, {2, 0}, {-1, 0}}));
  EXPECT_EQ(grid.selectedPane(), 2);
  for (int p = 0; p < 9; ++p) EXPECT_FALSE(grid.pane(p)->isSelected()) << p;

  // One pane alone fills the grid; the others vanish and keep their place.
  grid.showPaneAlone(5);
  EXPECT_EQ(grid.paneRect(5), QRect(0, 0, 1000, 600));
  EXPECT_FALSE(grid.pane(0)->isVisible());
  EXPECT_EQ(grid.selectedPane(), 5);
  grid.showPaneAlone(-1);
  EXPECT_EQ(grid.paneRect(5), QRect(665, 200, 332, 200));

  // A smaller mode moves a selection beyond it to the top-left pane.
  grid.setMode(1);
  EXPECT_EQ(grid.selectedPane(), 0);
  EXPECT_FALSE(grid.pane(4)->isVisible());

  // The status bar off makes every picture 20 points taller, and back.
  std::vector<int> heights;
  for (int p = 0; p < 4; ++p) heights.push_back(grid.videoRect(p).height());
  grid.setShowStatusBar(false);
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(grid.videoRect(p).height(), heights[size_t(p)] + 20) << p;
    EXPECT_EQ(grid.pane(p)->pictureRect().height(), grid.paneRect(p).height()) << p;
  }
  grid.setShowStatusBar(true);
  for (int p = 0; p < 4; ++p) EXPECT_EQ(grid.videoRect(p).height(), heights[size_t(p)]) << p;
}

// The panes take no mouse, so the grid names what the pointer rests on in a pane's status bar: each
// icon (a small drawn letter) by what it shows, the label by its whole text (a small pane cuts it
// short); the picture, and a status bar turned off, have no tip.
TEST(LiveGridGL, ThePointerOnAStatusBarNamesWhatItShows) {
  app();
  LiveTotalView grid(mainQueue(), 4);
  grid.resize(400, 300);
  grid.setRenderObjects(shared());
  grid.setMode(2);
  grid.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid.isVisible(); }, 10000));
  LiveShowSingleView* pane = grid.pane(3);
  pane->setLabelText("A-CAMERA-WITH-A-LONG-NAME");
  const auto tipAt = [&](QPoint at) {
    QToolTip::hideText();  // the tip goes a moment later
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 10000));
    QHelpEvent hover(QEvent::ToolTip, at, grid.mapToGlobal(at));
    QApplication::sendEvent(&grid, &hover);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  const auto centreOf = [&](const char* iconName) {
    for (QLabel* label : pane->findChildren<QLabel*>())
      if (label->property("iconName").toString() == iconName)
        return label->mapTo(&grid, label->rect().center());
    return QPoint(-1, -1);
  };
  const struct {
    const char* what;
    QPoint at;
    const char* tip;
  } cases[] = {
      {"talk icon", centreOf("talk_nor"), "对讲"},
      {"listen icon", centreOf("voiceClose_nor"), "监听"},
      {"alarm icon", centreOf("alarm_nor"), "报警"},
      {"record icon", centreOf("videoRec_nor"), "录像"},
      {"label", grid.paneRect(3).topLeft() + QPoint(12, 8), "A-CAMERA-WITH-A-LONG-NAME"},
      {"picture", grid.paneRect(3).center(), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(grid.paneRect(3).contains(c.at));
    EXPECT_EQ(tipAt(c.at), QString::fromUtf8(c.tip));
  }
  grid.setShowStatusBar(false);
  EXPECT_EQ(tipAt(centreOf("talk_nor")), QString());
  QToolTip::hideText();
}

TEST(LiveGridGL, WithoutTheSharedObjectsThePanesSaySo) {
  app();
  LiveTotalView grid(mainQueue(), 4);
  grid.resize(400, 300);
  grid.setRenderObjects(ZoRenderObjects{});
  EXPECT_FALSE(grid.pane(0)->notice().isEmpty());
  grid.setRenderObjects(shared());
  EXPECT_TRUE(grid.pane(0)->notice().isEmpty());
}

// Each pane's slot says how large the pane draws (so its camera can make its pictures smaller);
// a picture made smaller keeps the shape and size of the camera's own.
TEST(LiveGridGL, PanesSayHowLargeTheyDrawAndSmallerPicturesKeepTheCamerasSize) {
  app();
  LiveTotalView grid(mainQueue(), 4);
  grid.resize(800, 600);
  grid.setRenderObjects(shared());
  grid.setMode(1);
  grid.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid.isVisible(); }, 10000));
  auto drawnSize = [&](int p) {
    const ZoDrawnSize d = grid.paneSlot(p)->drawnSize();
    return QSize(d.width, d.height);
  };
  auto smaller = std::const_pointer_cast<ZoPixelBuffer>(flatPicture(128, 72, 81, 90, 240));
  smaller->decodedWidth = 1280;
  smaller->decodedHeight = 720;
  grid.paneSlot(0)->offer(smaller);
  grid.paneSlot(1)->offer(flatPicture(1280, 720, 81, 90, 240));
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid.drawCount() >= 2; }, 10000));
  EXPECT_EQ(grid.paneVideoSize(0), QSize(1280, 720));
  EXPECT_EQ(grid.videoRect(0).size(), grid.videoRect(1).size());
  for (int p = 0; p < 4; ++p) {
    EXPECT_FALSE(grid.videoRect(p).isEmpty());
    EXPECT_EQ(drawnSize(p), grid.videoRect(p).size() * grid.devicePixelRatio()) << "pane " << p;
  }
  // Shown alone, pane 1 draws larger; the panes out of sight may draw at any size.
  const QSize inGrid = drawnSize(1);
  grid.showPaneAlone(1);
  EXPECT_GT(drawnSize(1).width(), inGrid.width());
  EXPECT_EQ(drawnSize(1), grid.videoRect(1).size() * grid.devicePixelRatio());
  EXPECT_EQ(drawnSize(0), QSize(0, 0));
}

TEST(LiveGridGL, APaneSaysWhenItsPicturesStopOrItsCameraDoesNotPlay) {
  app();
  LiveTotalView grid(mainQueue(), 4);
  grid.resize(400, 300);
  grid.setRenderObjects(shared());
  grid.setMode(1);
  grid.setStaleAfterMs(200);
  grid.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid.isVisible(); }, 10000));
  grid.setPaneExpectsVideo(0, true);
  grid.setPaneExpectsVideo(1, true);
  grid.paneSlot(1)->offer(flatPicture(16, 16, 81, 90, 240));
  // Pane 0 never draws: after the wait it says so over its (last) picture.
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid.pane(0)->notice() == "无视频"; }, 10000));
  // A picture clears it (with a wait long enough that a loaded machine cannot miss the moment);
  // pictures stopping bring it back.
  grid.setStaleAfterMs(60000);
  grid.paneSlot(0)->offer(flatPicture(16, 16, 81, 90, 240));
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid.pane(0)->notice().isEmpty(); }, 10000));
  grid.setStaleAfterMs(200);
  ASSERT_TRUE(QTest::qWaitFor([&] { return grid.pane(0)->notice() == "无视频"; }, 10000));
  // A camera that does not play shows its state instead, and nothing once it plays and draws.
  grid.setPaneExpectsVideo(0, false);
  grid.setPaneStateText(0, "离线");
  EXPECT_EQ(grid.pane(0)->notice(), "离线");
  // On the screen the notice's white text shows over the picture (the picture is drawn by a window
  // under the grid's widgets, which must leave the notice room), and the picture beside it.
  const QRect notice = grid.pane(0)->noticeRect().translated(grid.pane(0)->pos());
  ASSERT_FALSE(notice.isEmpty());
  const QColor red = converted(81, 90, 240);
  auto screen = [&] { return grid.screen()->grabWindow(grid.winId()).toImage(); };
  auto hasText = [&](const QImage& shot) {
    for (int y = notice.top(); y <= notice.bottom(); ++y)
      for (int x = notice.left(); x <= notice.right(); ++x)
        if (near(shot.pixelColor(x, y), Qt::white, 60)) return true;
    return false;
  };
  QImage shot;
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        shot = screen();
        return hasText(shot) && near(shot.pixelColor(notice.left() - 4, notice.center().y()), red);
      },
      10000))
      << "the notice or the picture beside it is not on the screen";
  grid.setPaneStateText(0, "");
  grid.setPaneExpectsVideo(0, true);
  grid.paneSlot(0)->offer(flatPicture(16, 16, 81, 90, 240));
  EXPECT_TRUE(grid.pane(0)->notice().isEmpty());
  EXPECT_TRUE(QTest::qWaitFor([&] { return near(screen().pixelColor(notice.center()), red); }, 10000))
      << "the picture does not show where the notice was";
  // A pane whose camera is not live never says "无视频".
  EXPECT_TRUE(grid.pane(2)->notice().isEmpty());
}

}  // namespace
