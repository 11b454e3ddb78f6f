/*
 * Holds posted tasks and timers until runDue() or advance() is called, and runs them on the
 * caller's thread. Both loop over runOne(), which takes one callback under the lock, posted tasks
 * first, and moves time up to a timer's due moment before running it.
 */
#include "platform/manual_scheduler.h"

namespace zo {

void ManualScheduler::post(Task task) {
  std::lock_guard lock(mutex_);
  posted_.push_back(std::move(task));
}

TimerId ManualScheduler::after(int64_t delayMs, Task task) {
  std::lock_guard lock(mutex_);
  TimerId id = nextId_++;
  timers_[id] = Timer{now_ + (delayMs < 0 ? 0 : delayMs), 0, order_++, std::move(task)};
  return id;
}

TimerId ManualScheduler::every(int64_t intervalMs, bool fireNow, Task task) {
  std::lock_guard lock(mutex_);
  TimerId id = nextId_++;
  // At least 1, because a repeating timer with interval 0 would stay due and runDue() would never
  // end.
  int64_t interval = intervalMs < 1 ? 1 : intervalMs;
  timers_[id] = Timer{fireNow ? now_ : now_ + interval, interval, order_++, std::move(task)};
  return id;
}

void ManualScheduler::cancel(TimerId id) {
  std::lock_guard lock(mutex_);
  timers_.erase(id);
}

size_t ManualScheduler::pendingTimers() const {
  std::lock_guard lock(mutex_);
  return timers_.size();
}

bool ManualScheduler::isPending(TimerId id) const {
  std::lock_guard lock(mutex_);
  return timers_.count(id) != 0;
}

bool ManualScheduler::runOne(int64_t limit) {
  Task task;
  {
    std::lock_guard lock(mutex_);
    if (!posted_.empty()) {
      task = std::move(posted_.front());
      posted_.erase(posted_.begin());
    } else {
      auto best = timers_.end();
      for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->second.due > limit) continue;
        if (best == timers_.end() || it->second.due < best->second.due ||
            (it->second.due == best->second.due && it->second.order < best->second.order))
          best = it;
      }
      if (best == timers_.end()) return false;
      if (best->second.due > now_) moveTo(best->second.due);
      task = best->second.task;
      if (best->second.interval > 0) {
        // Counted from the due time, so interval 10 under advance(35) from 0 runs at 10, 20 and
        // 30. The new order number puts it behind timers already waiting for the same moment.
        best->second.due += best->second.interval;
        best->second.order = order_++;
      } else {
        timers_.erase(best);
      }
    }
  }
  // Run with the mutex released, so a task can post, add timers or cancel its own.
  if (task) task();
  return true;
}

void ManualScheduler::moveTo(int64_t time) {
  if (time <= now_) return;
  if (clock_) clock_->advance(time - now_);
  now_ = time;
}

size_t ManualScheduler::runDue() {
  size_t ran = 0;
  while (runOne(now_)) ++ran;
  return ran;
}

size_t ManualScheduler::advance(int64_t ms) {
  int64_t target = now_ + ms;
  size_t ran = 0;
  while (runOne(target)) ++ran;
  // Covers the stretch after the last timer, such as 30 to 35.
  moveTo(target);
  return ran;
}

}  // namespace zo
