// The production Scheduler: posted work and timers run on the process's one main queue
// (zo::dispatch::mainQueue()), in the same FIFO as the SDK's posts and every page's work. The
// desktop client's Qt event loop drains that queue (platform/qt/main_queue.h); tools drain it with
// dispatch::runMainUntil(). Timers fall due on the installed clock source.
#pragma once

#include <memory>

#include "platform/scheduler.h"

namespace zo {

class MainQueueScheduler : public Scheduler {
 public:
  MainQueueScheduler();
  // Pending timers of this scheduler never run after it is gone.
  ~MainQueueScheduler() override;

  void post(Task task) override;
  TimerId after(int64_t delayMs, Task task) override;
  TimerId every(int64_t intervalMs, bool fireNow, Task task) override;
  void cancel(TimerId id) override;

  // Timers still pending (repeating ones count once). Main thread only.
  size_t pendingTimers() const;

  struct State;  // the timer table, shared with the queued runs

 private:
  std::shared_ptr<State> state_;
};

}  // namespace zo
