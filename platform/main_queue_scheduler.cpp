#include "platform/main_queue_scheduler.h"

#include <chrono>
#include <map>

#include "platform/dispatch.h"

namespace zo {

// Timers are touched only on the main thread (after/every/cancel and the runs themselves), so the
// table needs no lock; a run that outlives the scheduler finds the state gone and does nothing.
struct MainQueueScheduler::State {
  struct Timer {
    int64_t interval;  // 0 for one-shot
    Task task;
  };
  std::map<TimerId, Timer> timers;
  TimerId nextId = 1;
};

namespace {

using StatePtr = std::weak_ptr<MainQueueScheduler::State>;

void schedule(StatePtr weak, TimerId id, int64_t delayMs);

void fire(const StatePtr& weak, TimerId id) {
  auto state = weak.lock();
  if (!state) return;
  auto it = state->timers.find(id);
  if (it == state->timers.end()) return;  // cancelled
  Task task = it->second.task;
  if (it->second.interval == 0)
    state->timers.erase(it);
  else  // armed again before the run, so a task that cancels its own timer stops it for good
    schedule(weak, id, it->second.interval);
  state.reset();
  task();
}

void schedule(StatePtr weak, TimerId id, int64_t delayMs) {
  auto run = [weak = std::move(weak), id] { fire(weak, id); };
  if (delayMs <= 0)
    dispatch::mainQueue().async(std::move(run));
  else
    dispatch::after(std::chrono::milliseconds(delayMs), dispatch::mainQueue(), std::move(run));
}

}  // namespace

MainQueueScheduler::MainQueueScheduler() : state_(std::make_shared<State>()) {}

MainQueueScheduler::~MainQueueScheduler() = default;

void MainQueueScheduler::post(Task task) { dispatch::mainQueue().async(std::move(task)); }

TimerId MainQueueScheduler::after(int64_t delayMs, Task task) {
  TimerId id = state_->nextId++;
  state_->timers[id] = State::Timer{0, std::move(task)};
  schedule(state_, id, delayMs < 0 ? 0 : delayMs);
  return id;
}

TimerId MainQueueScheduler::every(int64_t intervalMs, bool fireNow, Task task) {
  TimerId id = state_->nextId++;
  int64_t interval = intervalMs < 1 ? 1 : intervalMs;
  state_->timers[id] = State::Timer{interval, std::move(task)};
  schedule(state_, id, fireNow ? 0 : interval);
  return id;
}

void MainQueueScheduler::cancel(TimerId id) { state_->timers.erase(id); }

size_t MainQueueScheduler::pendingTimers() const { return state_->timers.size(); }

}  // namespace zo
