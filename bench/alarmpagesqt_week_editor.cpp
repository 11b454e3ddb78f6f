// Binding a whole weekly schedule to the week editor until it is painted (one model update and one
// repaint of the 336 cells), next to painting the same editor empty: the binding should cost little
// more than the paint itself. Offscreen.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <cstdlib>

#include "app/model/PayloadRecording.h"
#include "app/params/qt/alarm/OneWeekRecSelectHalfAnHourView.h"
#include "platform/manual_scheduler.h"

namespace {

QApplication& app() {
  static int argc = 1;
  static char name[] = "bench_week_editor";
  static char* argv[] = {name, nullptr};
  static QApplication* made = [] {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    return new QApplication(argc, argv);
  }();
  return *made;
}

std::shared_ptr<QuantumTime> everyOtherHalfHour() {
  std::vector<uint8_t> b(QuantumTime::kSize, 0);
  for (int d = 0; d < 7; ++d)
    for (int s = 0; s < 48; ++s) b[4 + 49 * d + s] = (s + d) % 2 ? 'P' : 'N';
  return QuantumTime::initWithData(b.data(), static_cast<int>(b.size()));
}

void BM_BindScheduleUntilPainted(benchmark::State& state) {
  app();
  zo::ManualScheduler scheduler;
  zo::params::WeekGrid grid;
  zo::params::OneWeekRecSelectHalfAnHourView view(grid, scheduler);
  auto record = everyOtherHalfHour();
  for (auto _ : state) {
    grid = zo::params::WeekGrid::fromQuantumTime(*record);
    view.gridChanged();
    QImage painted = view.grab().toImage();
    benchmark::DoNotOptimize(painted.constBits());
    grid.clearAll();
  }
}
BENCHMARK(BM_BindScheduleUntilPainted)->Unit(benchmark::kMicrosecond);

void BM_PaintEmptyEditor(benchmark::State& state) {
  app();
  zo::ManualScheduler scheduler;
  zo::params::WeekGrid grid;
  zo::params::OneWeekRecSelectHalfAnHourView view(grid, scheduler);
  for (auto _ : state) {
    view.gridChanged();
    QImage painted = view.grab().toImage();
    benchmark::DoNotOptimize(painted.constBits());
  }
}
BENCHMARK(BM_PaintEmptyEditor)->Unit(benchmark::kMicrosecond);

}  // namespace
