// The shell's Scheduler on Qt's event loop: posted work is a queued call on the GUI thread, timers
// are QTimers owned here.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <map>

#include "app/shell/core/Scheduler.h"

namespace zo::shell {

class QtScheduler : public QObject, public Scheduler {
  Q_OBJECT
 public:
  explicit QtScheduler(QObject* parent = nullptr) : QObject(parent) {}
  ~QtScheduler() override;

  void post(Task task) override;
  TimerId after(int64_t delayMs, Task task) override;
  TimerId every(int64_t intervalMs, bool fireNow, Task task) override;
  void cancel(TimerId id) override;

 private:
  TimerId start(int64_t ms, bool repeat, Task task);
  std::map<TimerId, QPointer<QTimer>> timers_;
  TimerId next_ = 1;
};

}  // namespace zo::shell
