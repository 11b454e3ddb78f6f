// The main thread's heartbeat: a timer every StallWatch::kBeatMs that measures how late it ran.
// A stall over StallWatch::kReportMs goes to the log as "main thread busy for N ms".
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include "app/shell/core/StallWatch.h"

namespace zo::shell {

class StallMonitor : public QObject {
  Q_OBJECT
 public:
  explicit StallMonitor(QObject* parent = nullptr);
  int64_t longestMs() const { return watch_.longestMs(); }
  void reset() { watch_.reset(clock_.elapsed()); }

 private:
  QElapsedTimer clock_;
  QTimer timer_;
  StallWatch watch_;
};

}  // namespace zo::shell
