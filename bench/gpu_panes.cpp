// The live grid's 36 panes, each a camera of 640 x 360 NV12 pictures at 25 fps (900 pictures a
// second in all), drawn four ways in the same run: 36 GL widgets (a context and a paint each),
// one GL widget with 36 viewports, one GL window (a native window in a widget container) with 36
// viewports, and 36 GL windows, one per pane. A GL widget draws into a framebuffer that Qt then
// composes with the whole top-level window on every paint, on the CPU where GL is software; a GL
// window draws straight into its own native window. A window per pane draws a pane only when its
// own picture is new, but pays a context and a swap per picture. Pictures come from a render
// thread through one pane slot per pane, as the cameras' pictures do, and out of step. For each way: the
// pictures drawn per second and the process CPU time per drawn picture. Needs a display: run under xvfb-run.
#include <benchmark/benchmark.h>
#include <time.h>

#include <QApplication>
#include <QLabel>
#include <QOpenGLExtraFunctions>
#include <QOpenGLWidget>
#include <QTimer>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "app/core/ZoPaneSlot.h"
#include "app/gpu/ZoGLView.h"
#include "app/gpu/ZoMainMTKView.h"
#include "app/gpu/ZoNv12Textures.h"
#include "app/gpu/ZoPaneGridGLWindow.h"
#include "platform/dispatch.h"
#include "platform/qt/main_queue.h"
#include "sdk/metalview/ZoPixelBufferPool.h"

namespace {

constexpr int kPanes = 36, kColumns = 6;
constexpr int kPictureW = 640, kPictureH = 360, kFps = 25;
constexpr int kPaneW = 200, kPaneH = 112;  // a 6 x 6 grid in a 1200 x 672 window
constexpr int kWarmUpMs = 1000, kMeasureMs = 5000;

double cpuSeconds() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

QApplication* app() {
  static QApplication* a = []() -> QApplication* {
    if (!std::getenv("DISPLAY")) return nullptr;
    static int argc = 1;
    static char name[] = "bench_gpu_panes";
    static char* argv[] = {name, nullptr};
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    auto* made = new QApplication(argc, argv);
    zo::qt::bindMainQueue(made);
    return made;
  }();
  return a;
}

const ZoRenderObjects& shared() {
  static ZoRenderObjects objects = [] {
    auto* view = new ZoMainMTKView(QRectF(0, 0, 0, 0), "bench");  // kept for the whole run
    view->customInit();
    return view->renderObjects();
  }();
  return objects;
}

// 25 different pictures (a moving gradient), handed out in turn.
const std::vector<ZoPixelBufferRef>& pictures() {
  static std::vector<ZoPixelBufferRef> all = [] {
    std::vector<ZoPixelBufferRef> v;
    for (int k = 0; k < kFps; ++k) {
      auto b = std::make_shared<ZoPixelBuffer>();
      ZoPixelBufferAllocate(*b, kPictureW, kPictureH);
      for (int y = 0; y < kPictureH; ++y)
        for (int x = 0; x < kPictureW; ++x) b->data[size_t(y) * kPictureW + x] = uint8_t(x + y + 8 * k);
      for (size_t i = size_t(kPictureW) * kPictureH; i < b->data.size(); ++i) b->data[i] = uint8_t(128 + k);
      v.push_back(b);
    }
    return v;
  }();
  return all;
}

QRect paneRect(int i) { return QRect((i % kColumns) * kPaneW, (i / kColumns) * kPaneH, kPaneW, kPaneH); }

// Feeds every slot 25 pictures a second from one render thread, then measures `drawn` over
// kMeasureMs after a warm-up; reports pictures drawn per second and CPU per drawn picture.
void measure(benchmark::State& state, std::vector<std::shared_ptr<zo::core::ZoPaneSlot>>& paneSlots,
             const std::function<long long()>& drawn) {
  std::atomic<bool> stop{false};
  // Cameras do not send in step: the panes come in kPhases groups, each a quarter of a picture
  // interval after the one before.
  std::thread render([&] {
    constexpr int kPhases = 4;
    const auto step = std::chrono::microseconds(1'000'000 / kFps / kPhases);
    auto next = std::chrono::steady_clock::now();
    for (long long tick = 0; !stop; ++tick) {
      for (int phase = 0; phase < kPhases; ++phase) {
        for (int i = phase; i < kPanes; i += kPhases)
          paneSlots[size_t(i)]->offer(pictures()[size_t((tick + i) % kFps)]);
        next += step;
        std::this_thread::sleep_until(next);  // the cameras' own pace, not a wait for an event
      }
    }
  });
  long long drawn0 = 0;
  double cpu0 = 0;
  auto wall0 = std::chrono::steady_clock::now();
  QTimer::singleShot(kWarmUpMs, [&] {
    drawn0 = drawn();
    cpu0 = cpuSeconds();
    wall0 = std::chrono::steady_clock::now();
  });
  QTimer::singleShot(kWarmUpMs + kMeasureMs, [&] { QCoreApplication::quit(); });
  for (auto _ : state) QApplication::exec();
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  const double cpu = cpuSeconds() - cpu0;
  const long long frames = drawn() - drawn0;
  stop = true;
  render.join();
  for (auto& s : paneSlots) s->close();
  zo::dispatch::drainMain();
  state.counters["drawn_per_s"] = double(frames) / wall;
  state.counters["of_900_pct"] = 100.0 * double(frames) / wall / (kPanes * kFps);
  state.counters["cpu_us_per_drawn"] = frames ? 1e6 * cpu / double(frames) : 0;
}

auto post = [](std::function<void()> task) { zo::dispatch::onMain(std::move(task)); };

void BM_ThirtySixGLWidgets(benchmark::State& state) {
  if (!app()) return state.SkipWithError("needs a display (run under xvfb-run)");
  if (!shared().valid()) return state.SkipWithError("no OpenGL 3.3");
  QWidget window;
  window.resize(kColumns * kPaneW, (kPanes / kColumns) * kPaneH);
  std::vector<ZoGLView*> views;
  std::vector<std::shared_ptr<zo::core::ZoPaneSlot>> paneSlots;
  for (int i = 0; i < kPanes; ++i) {
    auto* v = new ZoGLView(&window);
    v->setGeometry(paneRect(i));
    v->setViewportSize(paneRect(i).size() * window.devicePixelRatioF());
    views.push_back(v);
    paneSlots.push_back(zo::core::ZoPaneSlot::make(post, [v](const ZoPixelBufferRef& p) {
      v->showPixelBuffer(p, shared().vertices, shared().convertMatrix, shared().numVertices);
    }));
  }
  window.show();
  measure(state, paneSlots, [&] {
    long long n = 0;
    for (auto* v : views) n += v->drawCount();
    return n;
  });
}
BENCHMARK(BM_ThirtySixGLWidgets)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One pane slot per pane, each handing its pictures to `show` with the pane's index.
std::vector<std::shared_ptr<zo::core::ZoPaneSlot>> slotsTo(
    const std::function<void(int, const ZoPixelBufferRef&)>& show) {
  std::vector<std::shared_ptr<zo::core::ZoPaneSlot>> paneSlots;
  for (int i = 0; i < kPanes; ++i)
    paneSlots.push_back(
        zo::core::ZoPaneSlot::make(post, [show, i](const ZoPixelBufferRef& p) { show(i, p); }));
  return paneSlots;
}

void bothWindows(benchmark::internal::Benchmark* b) {
  b->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}

// Argument 1 puts the grid where the live page has it, in a client-sized window beside a column
// of ordinary widgets; argument 0 makes the grid the whole window.
struct Host {
  explicit Host(bool inClient) {
    const QSize grid(kColumns * kPaneW, (kPanes / kColumns) * kPaneH);
    window.resize(inClient ? QSize(1824, 1026) : grid);
    if (!inClient) return;
    auto* column = new QLabel(QStringLiteral("区域\n  设备"), &window);
    column->setGeometry(0, 0, 1824 - grid.width(), 1026);
    column->setStyleSheet("background: rgb(40, 48, 56); color: white;");
  }
  QRect gridRect() const {
    return QRect(window.width() - kColumns * kPaneW, 0, kColumns * kPaneW, (kPanes / kColumns) * kPaneH);
  }
  QWidget window;
};

// The same grid drawn by a GL widget, as the live page drew it before it had the GL window: every
// paint draws every pane with a picture, at most once every 20 ms.
class GridWidget : public QOpenGLWidget, protected QOpenGLExtraFunctions {
 public:
  explicit GridWidget(QWidget* parent) : QOpenGLWidget(parent) { panes_.resize(kPanes); }
  ~GridWidget() override {
    makeCurrent();
    for (Pane& p : panes_) p.textures.release(*this);
    gl_.release(*this);
    doneCurrent();
  }
  void show(int i, const ZoPixelBufferRef& picture) {
    panes_[size_t(i)].picture = picture;
    panes_[size_t(i)].fresh = true;
    if (pending_) return;
    pending_ = true;
    QTimer::singleShot(20, Qt::PreciseTimer, this, [this] {
      pending_ = false;
      update();
    });
  }
  long long drawCount() const { return drawn_; }

 protected:
  void initializeGL() override {
    initializeOpenGLFunctions();
    gl_.build(*this);
  }
  void paintGL() override {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    const qreal dpr = devicePixelRatioF();
    for (int i = 0; i < kPanes; ++i) {
      Pane& p = panes_[size_t(i)];
      if (!p.picture) continue;
      if (p.fresh && p.textures.upload(*this, *p.picture)) ++drawn_;
      p.fresh = false;
      const QRect r = paneRect(i);
      glViewport(int(r.x() * dpr), int((height() - r.y() - r.height()) * dpr), int(r.width() * dpr),
                 int(r.height() * dpr));
      p.textures.draw(*this, gl_.program, gl_.vao, shared());
    }
  }

 private:
  struct Pane {
    ZoPixelBufferRef picture;
    bool fresh = false;
    ZoNv12Textures textures;
  };
  std::vector<Pane> panes_;
  ZoPaneProgram gl_;
  long long drawn_ = 0;
  bool pending_ = false;
};

void BM_OneGLWidgetThirtySixViewports(benchmark::State& state) {
  if (!app()) return state.SkipWithError("needs a display (run under xvfb-run)");
  if (!shared().valid()) return state.SkipWithError("no OpenGL 3.3");
  Host host(state.range(0) != 0);
  auto* grid = new GridWidget(&host.window);
  grid->setGeometry(host.gridRect());
  auto paneSlots = slotsTo([grid](int i, const ZoPixelBufferRef& p) { grid->show(i, p); });
  host.window.show();
  measure(state, paneSlots, [grid] { return grid->drawCount(); });
}
BENCHMARK(BM_OneGLWidgetThirtySixViewports)->Apply(bothWindows);

void BM_OneGLWindowThirtySixViewports(benchmark::State& state) {
  if (!app()) return state.SkipWithError("needs a display (run under xvfb-run)");
  if (!shared().valid()) return state.SkipWithError("no OpenGL 3.3");
  Host host(state.range(0) != 0);
  auto* grid = new ZoPaneGridGLWindow;
  QWidget::createWindowContainer(grid, &host.window)->setGeometry(host.gridRect());
  grid->setRenderObjects(shared());
  std::vector<QRect> rects;
  for (int i = 0; i < kPanes; ++i) rects.push_back(paneRect(i));
  grid->setPaneRects(rects);
  auto paneSlots = slotsTo([grid](int i, const ZoPixelBufferRef& p) { grid->showPixelBuffer(i, p); });
  host.window.show();
  measure(state, paneSlots, [grid] { return grid->drawCount(); });
}
BENCHMARK(BM_OneGLWindowThirtySixViewports)->Apply(bothWindows);

// A GL window per pane, each in a container of its own: a pane is drawn only when its own picture
// is new, and each swap moves only the pane's pixels.
void BM_ThirtySixGLWindows(benchmark::State& state) {
  if (!app()) return state.SkipWithError("needs a display (run under xvfb-run)");
  if (!shared().valid()) return state.SkipWithError("no OpenGL 3.3");
  Host host(state.range(0) != 0);
  std::vector<ZoPaneGridGLWindow*> panes;
  for (int i = 0; i < kPanes; ++i) {
    auto* pane = new ZoPaneGridGLWindow;
    QWidget::createWindowContainer(pane, &host.window)
        ->setGeometry(paneRect(i).translated(host.gridRect().topLeft()));
    pane->setRenderObjects(shared());
    pane->setPaneRects({QRect(QPoint(0, 0), paneRect(i).size())});
    panes.push_back(pane);
  }
  auto paneSlots =
      slotsTo([&panes](int i, const ZoPixelBufferRef& p) { panes[size_t(i)]->showPixelBuffer(0, p); });
  host.window.show();
  measure(state, paneSlots, [&panes] {
    long long n = 0;
    for (auto* p : panes) n += p->drawCount();
    return n;
  });
}
BENCHMARK(BM_ThirtySixGLWindows)->Apply(bothWindows);

}  // namespace
