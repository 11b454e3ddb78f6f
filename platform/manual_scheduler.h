// A Scheduler that runs only when told to: advance(ms) moves its own time and runs every task and
// timer due by then, in time order (ties in the order they were scheduled). For tests and tools.
#pragma once

#include <map>
#include <mutex>
#include <vector>

#include "platform/clock.h"
#include "platform/scheduler.h"

namespace zo {

class ManualScheduler : public Scheduler {
 public:
  void post(Task task) override;
  TimerId after(int64_t delayMs, Task task) override;
  TimerId every(int64_t intervalMs, bool fireNow, Task task) override;
  void cancel(TimerId id) override;

  // Runs what is due now (posted tasks, then timers due), repeatedly until nothing more is due.
  // Returns how many callbacks ran.
  size_t runDue();
  // Moves time forward by `ms`, running everything that falls due on the way at its own time.
  size_t advance(int64_t ms);
  int64_t nowMs() const { return now_; }
  // Moves `clock` along with this scheduler's time (both monotonic and wall time).
  void attachClock(zo::clock::FakeSource* clock) { clock_ = clock; }
  // Timers still pending (repeating ones count once).
  size_t pendingTimers() const;
  bool isPending(TimerId id) const;

 private:
  struct Timer {
    int64_t due;
    int64_t interval;  // 0 for one-shot
    uint64_t order;
    Task task;
  };
  bool runOne(int64_t limit);
  void moveTo(int64_t time);

  mutable std::mutex mutex_;  // guards posted_, timers_, nextId_, order_
  std::vector<Task> posted_;
  std::map<TimerId, Timer> timers_;
  TimerId nextId_ = 1;
  uint64_t order_ = 0;
  int64_t now_ = 0;
  zo::clock::FakeSource* clock_ = nullptr;
};

}  // namespace zo
