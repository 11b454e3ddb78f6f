// Timers and deferred work of the application's main thread. The desktop client runs them on the
// process's one main queue (MainQueueScheduler over zo::dispatch, which Qt's event loop drains);
// tests use ManualScheduler and move time by hand. Every callback runs on the main thread; post() may be
// called from any thread, the rest only from the main thread.
#pragma once

#include <cstdint>
#include <functional>

namespace zo {

using Task = std::function<void()>;
using TimerId = uint64_t;  // 0 is never a valid id

class Scheduler {
 public:
  virtual ~Scheduler() = default;
  // Runs `task` on the main thread later in this pass of the loop. Thread-safe.
  virtual void post(Task task) = 0;
  // Runs `task` once, `delayMs` from now. Returns an id for cancel().
  virtual TimerId after(int64_t delayMs, Task task) = 0;
  // Runs `task` every `intervalMs`, the first time right away (on the next pass) when `fireNow`,
  // else after one interval.
  virtual TimerId every(int64_t intervalMs, bool fireNow, Task task) = 0;
  // Stops a pending or repeating timer; unknown or finished ids are ignored.
  virtual void cancel(TimerId id) = 0;
};

}  // namespace zo
