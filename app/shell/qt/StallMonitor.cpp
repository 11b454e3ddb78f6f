/*
 * Passes the elapsed time to a StallWatch at every timer tick and prints a stall when it returns
 * one. The beat in the constructor comes before the first tick.
 */
#include "app/shell/qt/StallMonitor.h"

#include <cstdio>

namespace zo::shell {

StallMonitor::StallMonitor(QObject* parent) : QObject(parent) {
  clock_.start();
  watch_.beat(clock_.elapsed());
  timer_.setTimerType(Qt::PreciseTimer);
  timer_.setInterval(int(StallWatch::kBeatMs));
  connect(&timer_, &QTimer::timeout, this, [this] {
    if (int64_t stall = watch_.beat(clock_.elapsed()))
      std::fprintf(stderr, "main thread busy for %lld ms\n", static_cast<long long>(stall));
  });
  timer_.start();
}

}  // namespace zo::shell
