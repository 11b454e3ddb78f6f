// Video panes on real OpenGL (Mesa under Xvfb): the colour conversion, texture orientation and
// sizes, viewport rules, the shared objects used by four panes at once, and the self-rendering
// view.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLFramebufferObject>
#include <QScreen>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <tuple>
#include <vector>

#include "app/gpu/ZoGLView.h"
#include "app/gpu/ZoMainMTKView.h"
#include "app/gpu/ZoNv12Textures.h"
#include "app/gpu/ZoPaneGridGLWindow.h"
#include "app/gpu/ZoPlayMTKview.h"
#include "app/gpu/ZoRenderStart.h"
#include "app/gpu/ZoSubMTKView.h"
#include "platform/qt/main_queue.h"
#include "platform/user_defaults.h"
#include "sdk/metalview/ZoPixelBufferPool.h"
#include "tests/app/gpu/nv12_picture.h"
#include "tests/app/liveview/qt/pixel_check.h"
#include "tests/app/qt_test_app.h"

namespace {

// Real OpenGL needs a display: without one every test is skipped, saying why, instead of Qt
// aborting the program.
class NeedsDisplay : public ::testing::Environment {
 public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
      GTEST_SKIP() << "no display: OpenGL tests skipped (run them under xvfb-run)";
  }
};
[[maybe_unused]] const auto* const kNeedsDisplay = ::testing::AddGlobalTestEnvironment(new NeedsDisplay);

// The self-rendering view draws from the main queue.
QApplication& app() { return zo::test::qtTestApp({.shareGlContexts = true, .bindMainQueue = true}); }

struct Shared : OnZoMainMTKViewResult {
  int calls = 0;
  ZoRenderObjects objects;
  void CallBack(QOpenGLContext* q, GLuint p, GLuint v, GLuint m, uint64_t n) override {
    ++calls;
    objects = {q, p, v, m, n};
  }
};

// The shared objects, made once for the whole test program like the application does.
Shared& shared() {
  static Shared* s = [] {
    app();
    auto* r = new Shared;
    // Kept for the whole run, as the application keeps it (never destroyed after the app object).
    auto* main = new ZoMainMTKView(QRectF(0, 0, 0, 0), "main");
    main->delegate = r;
    main->customInit();
    return r;
  }();
  return *s;
}

// The one-colour picture and the colour the conversion gives for it, in 0..255.
constexpr auto flatBuffer = zo::test::flatPicture;
constexpr auto expected = zo::test::converted;

void expectNear(QColor got, QColor want, const char* what) {
  EXPECT_LE(std::abs(got.red() - want.red()), 2) << what << " red " << got.red() << " vs " << want.red();
  EXPECT_LE(std::abs(got.green() - want.green()), 2)
      << what << " green " << got.green() << " vs " << want.green();
  EXPECT_LE(std::abs(got.blue() - want.blue()), 2) << what << " blue " << got.blue() << " vs " << want.blue();
}

void settle(int ms = 30) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) app().processEvents(QEventLoop::AllEvents, 5);
}

// Grabs the grid window's framebuffer until `ok` holds of the grab (at most 3 s: the window paints
// and takes new sizes when the display has dealt with them), and returns the last grab.
QImage grabUntil(ZoPaneGridGLWindow& grid, const std::function<bool(const QImage&)>& ok) {
  QElapsedTimer t;
  t.start();
  QImage img;
  do {
    app().processEvents(QEventLoop::AllEvents, 5);
    img = grid.grabFramebuffer();
  } while (!ok(img) && t.elapsed() < 3000);
  return img;
}

// A window with one pane of w x h.
struct OnePane {
  QWidget window;
  ZoSubMTKView* pane;
  OnePane(int w, int h) {
    window.resize(w, h);
    pane = new ZoSubMTKView(QRectF(0, 0, w, h), "UID-1", &window);
    pane->resize(w, h);
    window.show();
    settle();
  }
  QImage draw(const ZoPixelBufferRef& b) {
    pane->ZorenderWithPixelBuffer(b, shared().objects);
    settle();
    return pane->mtkView()->grabFramebuffer();
  }
};

TEST(Panes, SharedObjectsAreMadeOnceWithTheQuadAndTheMatrix) {
  Shared& s = shared();
  ASSERT_EQ(s.calls, 1);
  ASSERT_TRUE(s.objects.valid());
  EXPECT_EQ(s.objects.numVertices, 6u);
  // A delegate that does not listen gets nothing and breaks nothing.
  ZoMainMTKView other(QRectF(0, 0, 0, 0), "other");
  other.customInit();
  EXPECT_TRUE(other.renderObjects().valid());
}

TEST(Panes, ColoursFollowTheConversionMatrix) {
  OnePane p(64, 48);
  struct Case {
    uint8_t y, cb, cr;
  };
  for (Case c : {Case{16, 128, 128}, Case{235, 128, 128}, Case{128, 128, 128}, Case{81, 90, 240},
                 Case{145, 54, 34}, Case{41, 240, 110}, Case{200, 20, 200}}) {
    SCOPED_TRACE(testing::Message() << int(c.y) << "," << int(c.cb) << "," << int(c.cr));
    QImage img = p.draw(flatBuffer(32, 16, c.y, c.cb, c.cr));
    ASSERT_FALSE(img.isNull());
    expectNear(img.pixelColor(img.width() / 2, img.height() / 2), expected(c.y, c.cb, c.cr), "centre");
    expectNear(img.pixelColor(1, 1), expected(c.y, c.cb, c.cr), "corner");
  }
}

// The program that reads the conversion from the shared buffer (hardware renderers) and the one
// with it compiled in (software renderers) make the same colours of the same samples.
TEST(Panes, BothProgramsConvertLikeTheMatrix) {
  ASSERT_TRUE(shared().objects.valid());
  QOffscreenSurface surface;
  surface.create();
  QOpenGLContext context;
  context.setShareContext(QOpenGLContext::globalShareContext());
  ASSERT_TRUE(context.create());
  ASSERT_TRUE(context.makeCurrent(&surface));
  QOpenGLExtraFunctions& f = *context.extraFunctions();
  QOpenGLFramebufferObject target(32, 16);
  ASSERT_TRUE(target.bind());
  GLuint vao = 0;
  f.glGenVertexArrays(1, &vao);
  ZoNv12Textures textures;
  for (bool folded : {false, true}) {
    const GLuint program = ZoGLBuildPipeline(folded);
    ASSERT_NE(program, 0u) << (folded ? "folded" : "from the buffer");
    for (auto [y, cb, cr] : {std::tuple<uint8_t, uint8_t, uint8_t>{16, 128, 128},
                             {235, 128, 128},
                             {81, 90, 240},
                             {145, 54, 34},
                             {41, 240, 110},
                             {200, 20, 200}}) {
      SCOPED_TRACE(testing::Message() << (folded ? "folded " : "from the buffer ") << int(y) << "," << int(cb)
                                      << "," << int(cr));
      ASSERT_TRUE(textures.upload(f, *flatBuffer(32, 16, y, cb, cr)));
      f.glViewport(0, 0, 32, 16);
      f.glClearColor(0, 0, 0, 1);
      f.glClear(GL_COLOR_BUFFER_BIT);
      textures.draw(f, program, vao, shared().objects);
      const QImage img = target.toImage();
      expectNear(img.pixelColor(16, 8), expected(y, cb, cr), "centre");
    }
    f.glDeleteProgram(program);
  }
  textures.release(f);
  f.glDeleteVertexArrays(1, &vao);
  target.release();
  context.doneCurrent();
}

TEST(Panes, TextureRowZeroIsAtTheTop) {
  OnePane p(64, 64);
  auto b = flatBuffer(16, 16, 16, 128, 128);
  auto m = std::const_pointer_cast<ZoPixelBuffer>(b);
  std::fill(m->data.begin(), m->data.begin() + 16 * 8, uint8_t(235));  // top half white
  QImage img = p.draw(b);
  EXPECT_GT(qGray(img.pixel(32, 4)), 200);
  EXPECT_LT(qGray(img.pixel(32, 60)), 10);
}

TEST(Panes, LargePicturesGiveFullAndHalfSizeTextures) {
  OnePane p(96, 54);
  p.draw(flatBuffer(1920, 1080, 100, 128, 128));
  EXPECT_EQ(p.pane->mtkView()->lumaTextureSize(), QSize(1920, 1080));
  EXPECT_EQ(p.pane->mtkView()->chromaTextureSize(), QSize(960, 540));
}

TEST(Panes, NoBufferChangesNothing) {
  OnePane p(40, 30);
  QImage before = p.draw(flatBuffer(8, 8, 150, 60, 200));
  int n = p.pane->mtkView()->drawCount();
  p.pane->ZorenderWithPixelBuffer(nullptr, shared().objects);
  settle();
  EXPECT_EQ(p.pane->mtkView()->drawCount(), n);
  QImage after = p.pane->mtkView()->grabFramebuffer();
  EXPECT_EQ(after.pixel(20, 15), before.pixel(20, 15));
}

TEST(Panes, FrameAndRetinaViewport) {
  app();
  ZoSubMTKView v(QRectF(0, 0, 10, 10), "UID");
  v.SetImgviewFrame(QRectF(10, 20, 300.7, 200.2));
  EXPECT_EQ(v.viewportSize(), QSize(300, 200));
  EXPECT_EQ(v.mtkView()->geometry().topLeft(), QPoint(10, 20));
  v.SetImgviewFrame(QRectF(0, 0, 320, 180));
  v.setISRetina(true);
  EXPECT_EQ(v.mtkView()->drawViewport(), QSize(640, 360));
  v.setISRetina(false);
  EXPECT_EQ(v.mtkView()->drawViewport(), QSize(320, 180));
}

TEST(Panes, FourPanesDrawAtOnceWithOneSetOfSharedObjects) {
  QWidget window;
  window.resize(200, 200);
  std::vector<ZoSubMTKView*> panes;
  for (int i = 0; i < 4; ++i) {
    auto* p = new ZoSubMTKView(QRectF(0, 0, 100, 100), "UID-" + std::to_string(i), &window);
    p->setGeometry((i % 2) * 100, (i / 2) * 100, 100, 100);
    panes.push_back(p);
  }
  window.show();
  settle();
  const uint8_t ys[4] = {40, 90, 140, 190};
  for (int i = 0; i < 4; ++i)
    panes[i]->ZorenderWithPixelBuffer(flatBuffer(16, 16, ys[i], 100, 160), shared().objects);
  settle(60);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    QImage img = panes[i]->mtkView()->grabFramebuffer();
    expectNear(img.pixelColor(50, 50), expected(ys[i], 100, 160), "pane");
    EXPECT_NE(panes[i]->mtkView()->pipelineState(), 0u);
  }
  // Each pane has its own program; the buffers are the same objects for all.
  EXPECT_NE(panes[0]->mtkView()->pipelineState(), panes[1]->mtkView()->pipelineState());
}

TEST(Panes, SelfRenderingViewDrawsPicturesFromAnyThread) {
  QWidget window;
  window.resize(64, 64);
  auto* v = new ZoPlayMTKview(QRectF(0, 0, 64, 64), "UID-P", &window);
  v->resize(64, 64);
  window.show();
  settle();
  const int w = 32, h = 16;
  std::vector<uint8_t> pic(w * h * 3 / 2);
  std::fill(pic.begin(), pic.begin() + w * h, uint8_t(180));
  std::fill(pic.begin() + w * h, pic.begin() + w * h * 5 / 4, uint8_t(90));  // Cr
  std::fill(pic.begin() + w * h * 5 / 4, pic.end(), uint8_t(200));           // Cb
  // Without the shared objects it converts but draws nothing.
  v->setYuvFrame(pic.data(), w, h);
  settle(100);
  EXPECT_EQ(v->mtkView()->drawCount(), 0);

  const ZoRenderObjects& o = shared().objects;
  v->SetRenderData(o.vertices, o.convertMatrix, o.numVertices);
  std::thread feeder([&] { v->setYuvFrame(pic.data(), w, h); });
  feeder.join();
  QElapsedTimer t;
  t.start();
  while (v->mtkView()->drawCount() == 0 && t.elapsed() < 3000) settle(10);
  ASSERT_GT(v->mtkView()->drawCount(), 0);
  QImage img = v->mtkView()->grabFramebuffer();
  expectNear(img.pixelColor(32, 32), expected(180, 200, 90), "self-rendered");
  v->clearFrame();
}

TEST(Panes, OneWindowDrawsFourPanesThroughTheirViewports) {
  app();
  ZoPaneGridGLWindow grid;
  grid.resize(200, 200);
  grid.setRenderObjects(shared().objects);
  std::vector<QRect> rects;
  for (int i = 0; i < 4; ++i) rects.push_back(QRect((i % 2) * 100, (i / 2) * 100, 100, 100));
  grid.setPaneRects(rects);
  grid.show();
  settle();
  const uint8_t ys[4] = {40, 90, 140, 190};
  std::vector<ZoPixelBufferRef> pictures;
  for (int i = 0; i < 4; ++i) {
    pictures.push_back(flatBuffer(16, 16, ys[i], 100, 160));
    EXPECT_TRUE(grid.showPixelBuffer(i, pictures.back()));
  }
  EXPECT_FALSE(grid.showPixelBuffer(4, pictures[0]));
  const qreal dpr = grid.devicePixelRatio();
  auto shows = [&](const QImage& img, int i, QColor want) {
    return bool(livepixels::near(img.pixelColor(rects[size_t(i)].center() * dpr), want, 2));
  };
  QImage img = grabUntil(grid, [&](const QImage& img) {
    for (int i = 0; i < 4; ++i)
      if (!shows(img, i, expected(ys[i], 100, 160))) return false;
    return true;
  });
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const QPoint centre = rects[size_t(i)].center() * dpr;
    expectNear(img.pixelColor(centre), expected(ys[i], 100, 160), "pane");
  }
  EXPECT_EQ(grid.drawCount(), 4);
  // The same picture again is no new picture; a new one is, and every pane still shows its own.
  grid.showPixelBuffer(0, pictures[0]);
  grid.showPixelBuffer(1, flatBuffer(16, 16, 60, 128, 128));
  img = grabUntil(grid, [&](const QImage& img) { return shows(img, 1, expected(60, 128, 128)); });
  EXPECT_EQ(grid.drawCount(), 5);
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    expectNear(img.pixelColor(rects[size_t(i)].center() * dpr),
               i == 1 ? expected(60, 128, 128) : expected(ys[i], 100, 160),
               "after a new picture in one pane");
  }
  // Two pictures of a pane in quick succession are both drawn, the later one last.
  grid.showPixelBuffer(1, flatBuffer(16, 16, 70, 128, 128));
  grid.showPixelBuffer(1, flatBuffer(16, 16, 80, 128, 128));
  img = grabUntil(grid, [&](const QImage& img) {
    return grid.drawCount() == 7 && shows(img, 1, expected(80, 128, 128));
  });
  EXPECT_EQ(grid.drawCount(), 7);
  expectNear(img.pixelColor(rects[1].center() * dpr), expected(80, 128, 128), "after two pictures");
  // A new size draws every pane again.
  grid.resize(200, 220);
  img = grabUntil(grid, [&](const QImage& img) {
    return img.height() == int(220 * dpr) && shows(img, 3, expected(ys[3], 100, 160));
  });
  EXPECT_EQ(img.height(), int(220 * dpr));
  expectNear(img.pixelColor(rects[3].center() * dpr), expected(ys[3], 100, 160), "after a resize");
  // A pane whose camera left drops its picture and shows black; the others keep theirs.
  EXPECT_TRUE(grid.dropPicture(2));
  EXPECT_FALSE(grid.dropPicture(4));
  EXPECT_FALSE(grid.hasPicture(2));
  EXPECT_TRUE(grid.hasPicture(3));
  img = grabUntil(grid, [&](const QImage& img) {
    return shows(img, 2, QColor(0, 0, 0)) && shows(img, 3, expected(ys[3], 100, 160));
  });
  expectNear(img.pixelColor(rects[2].center() * dpr), QColor(0, 0, 0), "dropped pane");
  expectNear(img.pixelColor(rects[3].center() * dpr), expected(ys[3], 100, 160), "kept pane");
  EXPECT_EQ(grid.drawCount(), 7);
  // Hidden (its page away), the window keeps only each pane's newest picture, so the camera's
  // earlier buffers go back to its pool at once; shown again, it draws that picture.
  grid.hide();
  QElapsedTimer hiding;
  hiding.start();
  while (grid.isExposed() && hiding.elapsed() < 3000) app().processEvents(QEventLoop::AllEvents, 5);
  ASSERT_FALSE(grid.isExposed());
  std::vector<ZoPixelBufferRef> whileHidden;
  for (uint8_t y : {100, 110, 120}) {
    whileHidden.push_back(flatBuffer(16, 16, y, 128, 128));
    EXPECT_TRUE(grid.showPixelBuffer(0, whileHidden.back()));
  }
  EXPECT_EQ(whileHidden[0].use_count(), 1);
  EXPECT_EQ(whileHidden[1].use_count(), 1);
  EXPECT_EQ(whileHidden[2].use_count(), 2);
  grid.show();
  img = grabUntil(grid, [&](const QImage& img) { return shows(img, 0, expected(120, 128, 128)); });
  expectNear(img.pixelColor(rects[0].center() * dpr), expected(120, 128, 128), "shown again");
  EXPECT_EQ(grid.drawCount(), 8);
}

// Columns one pixel wide, black and white in turn, w x h.
ZoPixelBufferRef stripes(int w, int h) {
  ZoPixelBufferRef b = flatBuffer(w, h, 16, 128, 128);
  auto m = std::const_pointer_cast<ZoPixelBuffer>(b);
  for (int row = 0; row < h; ++row)
    for (int x = 1; x < w; x += 2)
      m->data[size_t(row) * size_t(ZoPixelBufferBytesPerRow(*m, 0)) + size_t(x)] = 235;
  return b;
}

// ... or shrinks at all a picture that was made smaller from block means already.
TEST(Panes, SampleTheNearestTexelOnlyWhereSoftwareShrinksAPictureThreeTimes) {
  struct Case {
    QSize texture, viewport;
    bool software, madeSmaller, nearest;
  } cases[] = {
      {{1280, 720}, {254, 195}, true, false, true}, {{1280, 720}, {254, 195}, false, false, false},
      {{300, 300}, {100, 100}, true, false, true},  {{299, 300}, {100, 100}, true, false, false},
      {{640, 360}, {200, 112}, true, false, true},  {{640, 360}, {1016, 780}, true, false, false},
      {{1280, 720}, {0, 195}, true, false, false},  {{0, 0}, {100, 100}, true, false, false},
      {{320, 180}, {254, 143}, true, true, true},   {{320, 180}, {320, 180}, true, true, true},
      {{320, 180}, {321, 180}, true, true, false},  {{320, 180}, {254, 143}, false, true, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ZoSampleNearest(c.texture, c.viewport, c.software, c.madeSmaller), c.nearest)
        << c.texture.width() << "x" << c.texture.height() << " in " << c.viewport.width() << "x"
        << c.viewport.height() << (c.software ? " software" : " hardware")
        << (c.madeSmaller ? ", made smaller" : "");
}

TEST(Panes, ShrunkPanesSampleOneTexelAndTheOthersFour) {
  app();
  ZoPaneGridGLWindow grid;
  grid.resize(200, 100);
  grid.setRenderObjects(shared().objects);
  const std::vector<QRect> rects = {QRect(0, 0, 100, 100), QRect(100, 0, 100, 100)};
  grid.setPaneRects(rects);
  grid.show();
  settle();
  // At 6 texels a pixel, a pixel's centre falls between a black and a white column: the four
  // texels around it make grey, the nearest one black or white. At 2 texels a pixel, likewise.
  grid.showPixelBuffer(0, stripes(600, 600));
  grid.showPixelBuffer(1, stripes(200, 200));
  QImage img = grabUntil(grid, [&](const QImage&) { return grid.drawCount() == 2; });
  ASSERT_EQ(grid.drawCount(), 2);
  grid.makeCurrent();
  const auto* renderer = reinterpret_cast<const char*>(grid.context()->functions()->glGetString(GL_RENDERER));
  const bool software = renderer && QByteArray(renderer).toLower().contains("llvmpipe");
  grid.doneCurrent();
  const qreal dpr = grid.devicePixelRatio();
  auto grey = [&](int pane) { return qGray(img.pixel(rects[size_t(pane)].center() * dpr)); };
  if (software) {
    EXPECT_TRUE(grey(0) < 10 || grey(0) > 200) << "six times smaller: " << grey(0);
  } else {
    EXPECT_NEAR(grey(0), 110, 20) << "six times smaller, hardware";
  }
  EXPECT_NEAR(grey(1), 110, 20) << "two times smaller";
  // The panes swap pictures: each texture set changes how it samples, in the same paint.
  grid.showPixelBuffer(0, stripes(200, 200));
  grid.showPixelBuffer(1, stripes(600, 600));
  img = grabUntil(grid, [&](const QImage&) { return grid.drawCount() == 4; });
  ASSERT_EQ(grid.drawCount(), 4);
  EXPECT_NEAR(grey(0), 110, 20) << "two times smaller, after six";
  if (software) {
    EXPECT_TRUE(grey(1) < 10 || grey(1) > 200) << "six times smaller, after two: " << grey(1);
  }
}

TEST(Panes, StartUpMakesTheSharedObjectsAndStoresBothAnswers) {
  app();
  zo::UserDefaults& defaults = zo::UserDefaults::standard();
  defaults.set("IsSupportMetal", false);
  defaults.set("IsSupportRetina", true);
  ZoRenderSupport support = ZoMakeRenderSupport(defaults);
  ASSERT_TRUE(support.mainView);
  EXPECT_TRUE(support.objects.valid());
  EXPECT_TRUE(support.isSupportMetal);
  EXPECT_TRUE(defaults.boolean("IsSupportMetal"));
  const bool retina = QGuiApplication::primaryScreen()->devicePixelRatio() > 1.0;
  EXPECT_EQ(support.isSupportRetina, retina);
  EXPECT_EQ(defaults.boolean("IsSupportRetina"), retina);
}

}  // namespace
