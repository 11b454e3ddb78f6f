/*
 * Runs posted tasks through queued calls and timed tasks through child QTimers, kept by id in
 * timers_. An id is live while it is in that map, which is what cancel() and the immediate first
 * run of every() go by.
 */
#include "app/shell/qt/QtScheduler.h"

#include <QMetaObject>

namespace zo::shell {

QtScheduler::~QtScheduler() {
  for (auto& [id, timer] : timers_)
    if (timer) timer->stop();
}

void QtScheduler::post(Task task) {
  QMetaObject::invokeMethod(
      this, [task = std::move(task)] { task(); }, Qt::QueuedConnection);
}

TimerId QtScheduler::start(int64_t ms, bool repeat, Task task) {
  TimerId id = next_++;
  auto* timer = new QTimer(this);
  timer->setSingleShot(!repeat);
  timer->setTimerType(Qt::PreciseTimer);
  timer->setInterval(static_cast<int>(ms < 0 ? 0 : ms));
  connect(timer, &QTimer::timeout, this, [this, id, repeat, timer, task = std::move(task)] {
    // The id goes before the task runs, so a cancel() from inside it finds nothing. deleteLater()
    // is needed because the timer is still emitting.
    if (!repeat) {
      timers_.erase(id);
      timer->deleteLater();
    }
    task();
  });
  timers_[id] = timer;
  timer->start();
  return id;
}

TimerId QtScheduler::after(int64_t delayMs, Task task) { return start(delayMs, false, std::move(task)); }

TimerId QtScheduler::every(int64_t intervalMs, bool fireNow, Task task) {
  TimerId id = start(intervalMs < 1 ? 1 : intervalMs, true, task);
  if (fireNow) {
    post([this, id, task] {
      // A cancel() made before this queued call arrives suppresses the first run too.
      if (timers_.count(id)) task();
    });
  }
  return id;
}

void QtScheduler::cancel(TimerId id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  if (it->second) {
    it->second->stop();
    it->second->deleteLater();
  }
  timers_.erase(it);
}

}  // namespace zo::shell
