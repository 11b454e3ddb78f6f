// The production scheduler: posted work and timers share the main queue's FIFO, timers follow the
// installed clock, a cancelled or repeating timer behaves like the manual scheduler's, and nothing
// runs after the scheduler is gone.
#include "platform/main_queue_scheduler.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/clock.h"
#include "platform/dispatch.h"

namespace {

namespace dispatch = zo::dispatch;

// Runs the scheduler on a fake clock that starts at 5000, with the main queue emptied before and
// after each test so that no block leaks into the next one.
class MainQueueSchedulerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dispatch::setMainThread();
    zo::clock::setSource(&clock);
    dispatch::drainMain();
  }
  void TearDown() override {
    dispatch::drainMain();
    // The clock is a member of the fixture and dies with it, so the global source must stop
    // pointing at it first.
    zo::clock::setSource(nullptr);
  }
  // Steps one millisecond at a time and drains after each, so timers due at different times run in
  // separate drains, in order of time.
  void advance(int64_t ms) {
    for (int64_t i = 0; i < ms; ++i) {
      clock.advance(1);
      dispatch::drainMain();
    }
  }
  zo::clock::FakeSource clock{5000};
  std::vector<int> order;
};

// Nothing is drained between the three posts; a scheduler with a queue of its own could run 1 and
// 3 together.
TEST_F(MainQueueSchedulerTest, PostsShareTheFifoWithOtherMainQueueWork) {
  zo::MainQueueScheduler scheduler;
  scheduler.post([&] { order.push_back(1); });
  dispatch::onMain([&] { order.push_back(2); });
  scheduler.post([&] { order.push_back(3); });
  dispatch::drainMain();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST_F(MainQueueSchedulerTest, TimersRunAtTheirTimeAndCancelStopsThem) {
  zo::MainQueueScheduler scheduler;
  scheduler.after(100, [&] { order.push_back(100); });
  zo::TimerId cancelled = scheduler.after(50, [&] { order.push_back(50); });
  zo::TimerId tick = scheduler.every(30, true, [&] { order.push_back(30); });
  scheduler.cancel(cancelled);
  dispatch::drainMain();
  EXPECT_EQ(order, (std::vector<int>{30}));  // fireNow
  advance(100);
  // The first 30 ran at time 0, the next three at 30, 60 and 90, and the single timer at 100.
  EXPECT_EQ(order, (std::vector<int>{30, 30, 30, 30, 100}));
  EXPECT_EQ(scheduler.pendingTimers(), 1u);
  scheduler.cancel(tick);
  advance(100);
  EXPECT_EQ(order.size(), 5u);
  EXPECT_EQ(scheduler.pendingTimers(), 0u);
}

TEST_F(MainQueueSchedulerTest, ARepeatingTaskCanCancelItself) {
  zo::MainQueueScheduler scheduler;
  // Captured by reference, because every returns the id only after the task has been built. The
  // first run comes from a later drain, when the id is already set.
  zo::TimerId id = 0;
  id = scheduler.every(10, false, [&] {
    order.push_back(1);
    if (order.size() == 2) scheduler.cancel(id);
  });
  advance(100);
  EXPECT_EQ(order.size(), 2u);
}

TEST_F(MainQueueSchedulerTest, NothingRunsAfterTheSchedulerIsGone) {
  auto scheduler = std::make_unique<zo::MainQueueScheduler>();
  scheduler->after(0, [&] { order.push_back(1); });
  scheduler->after(10, [&] { order.push_back(2); });
  scheduler->every(10, true, [&] { order.push_back(3); });
  // Destroyed before any drain, so even the zero-delay timer and the immediate first run of the
  // repeating one are still waiting.
  scheduler.reset();
  advance(50);
  EXPECT_TRUE(order.empty());
}

}  // namespace
