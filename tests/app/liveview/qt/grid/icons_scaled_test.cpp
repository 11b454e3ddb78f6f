// The live screen's drawn icons on a scaled display (QT_SCALE_FACTOR, 2 unless the environment
// gives another), offscreen: each kind of widget that shows one, grabbed in the screen's own
// pixels, shows its glyph with sharp edges, not a smaller picture stretched.
#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>
#include <functional>
#include <memory>

#include "app/liveview/qt/grid/ChoseWindowNumModeView.h"
#include "app/liveview/qt/grid/LiveControlBarView.h"
#include "app/liveview/qt/grid/LiveShowSingleView.h"
#include "tests/app/qt_test_app.h"

namespace {

using zo::liveview::qt::ChoseWindowNumModeView;
using zo::liveview::qt::LiveControlBarView;
using zo::liveview::qt::LiveShowSingleView;

QApplication& scaledApp() {
  if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")) qputenv("QT_SCALE_FACTOR", "2");
  return zo::test::qtTestApp();
}

enum Tone { kFill, kBetween, kWhite };

// By lightness: the icon's fill is a grey of about 107 (the "on" blue 128), the glyph white; a pixel
// an edge covers in part lies between.
Tone toneOf(const QColor& c) {
  const int v = c.lightness();
  return v >= 240 ? kWhite : v > 120 ? kBetween : kFill;
}

struct Edges {
  int white = 0;  // the glyph's pixels
  int soft = 0;   // in-between pixels with no fill on one side and white on the other
};

// A glyph edge drawn in the screen's own pixels is one in-between pixel wide, fill on one side and
// white on the other (across the edge, in a row or a column). A picture drawn with fewer pixels
// and stretched smears each edge over two or more, which have in-between pixels beside them.
Edges edgesOf(const QImage& image) {
  Edges e;
  auto at = [&](int x, int y) { return toneOf(image.pixelColor(x, y)); };
  for (int y = 1; y + 1 < image.height(); ++y)
    for (int x = 1; x + 1 < image.width(); ++x) {
      const Tone t = at(x, y);
      e.white += t == kWhite;
      if (t != kBetween) continue;
      const Tone l = at(x - 1, y), r = at(x + 1, y), u = at(x, y - 1), d = at(x, y + 1);
      const bool sharp =
          (l != kBetween && r != kBetween && l != r) || (u != kBetween && d != kBetween && u != d);
      e.soft += !sharp;
    }
  return e;
}

struct Case {
  const char* what;
  // The widget showing the icon, in a shown top-level window, kept alive by `keep`.
  std::function<QWidget*(std::unique_ptr<QWidget>& keep)> make;
};

const Case kCases[] = {
    {"the pane's status-bar talk icon",
     [](std::unique_ptr<QWidget>& keep) -> QWidget* {
       auto* pane = new LiveShowSingleView(0);
       keep.reset(pane);
       pane->resize(400, 300);
       pane->show();
       for (QLabel* label : pane->findChildren<QLabel*>())
         if (label->property("iconName").toString() == "talk_nor") return label;
       return nullptr;
     }},
    {"the control bar's talk button",
     [](std::unique_ptr<QWidget>& keep) -> QWidget* {
       auto* bar = new LiveControlBarView;
       keep.reset(bar);
       bar->resize(1000, 25);
       bar->show();
       return bar->findChild<QToolButton*>("liveBarTalk");
     }},
    {"the grid chooser's one-pane button",
     [](std::unique_ptr<QWidget>& keep) -> QWidget* {
       auto* chooser = new ChoseWindowNumModeView(5);
       keep.reset(chooser);
       chooser->show();
       return chooser->modeButton(0);
     }},
};

TEST(LiveIconsScaled, EveryIconIsDrawnInTheScreensOwnPixels) {
  QApplication& app = scaledApp();
  (void)app;
  const double ratio = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<QWidget> keep;
    QWidget* widget = c.make(keep);
    ASSERT_NE(widget, nullptr);
    ASSERT_NEAR(widget->devicePixelRatio(), ratio, 0.01);
    const QImage grab = widget->grab().toImage();
    ASSERT_NEAR(grab.width(), widget->width() * ratio, 1);
    // The middle of the icon's square, inside its rounded edge: the glyph on the fill.
    const int side = std::min(grab.width(), grab.height());
    const QImage image =
        grab.copy(QRect(0, 0, side * 6 / 10, side * 6 / 10)
                      .translated(grab.width() / 2 - side * 3 / 10, grab.height() / 2 - side * 3 / 10));
    const Edges e = edgesOf(image);
    EXPECT_GT(e.white, 10) << "no glyph drawn";
    // Drawn in the screen's pixels a few corner pixels are soft (at most an eighth of the white at
    // 1.5 and 2); stretched, more than half.
    EXPECT_LE(e.soft * 4, e.white) << e.soft << " soft edge pixels for " << e.white
                                   << " white ones: the icon was drawn smaller and stretched";
    image.save(QString::fromStdString(::testing::TempDir()) + QString("/live_icon_%1.png").arg(&c - kCases));
  }
}

}  // namespace
