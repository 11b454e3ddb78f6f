// ZoThread: sleep/weakup, and stop/start pairs that always behave.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "sdk/control/ZoThread.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using std::chrono::steady_clock;

// A typical worker body: lock, loop while running with long idle sleeps, unlock.
struct Worker {
  std::unique_ptr<ZoThread> thread;
  std::atomic<int> runs{0};
  std::atomic<int> loops{0};
  std::atomic<bool> ended{false};

  Worker() {
    thread = std::make_unique<ZoThread>(
        [this] {
          ++runs;
          thread->lock();
          while (thread->isRunning()) {
            ++loops;
            thread->sleep(10.0);
          }
          thread->unlock();
          ended = true;
        },
        "worker");
  }
};

TEST(ZoThread, StopEndsALongSleepAtOnce) {
  Worker w;
  ASSERT_TRUE(w.thread->start());
  while (w.loops.load() == 0) std::this_thread::yield();
  auto t0 = steady_clock::now();
  EXPECT_TRUE(w.thread->stop());
  // The body has returned when stop() returns, well before its 10-second sleep would end.
  EXPECT_TRUE(w.ended.load());
  EXPECT_LT(steady_clock::now() - t0, milliseconds(5000));
  EXPECT_FALSE(w.thread->isRunning());
  EXPECT_FALSE(w.thread->isAlive());
}

TEST(ZoThread, StopThenStartAlwaysStartsAgain) {
  Worker w;
  for (int i = 1; i <= 50; ++i) {
    ASSERT_TRUE(w.thread->start());
    EXPECT_TRUE(w.thread->isRunning());
    ASSERT_TRUE(w.thread->stop());
    EXPECT_EQ(w.runs.load(), i);
  }
}

TEST(ZoThread, StartWhileRunningDoesNothing) {
  Worker w;
  ASSERT_TRUE(w.thread->start());
  EXPECT_FALSE(w.thread->start());
  w.thread->stop();
  EXPECT_EQ(w.runs.load(), 1);
}

TEST(ZoThread, WakeBeforeSleepIsNotLost) {
  std::atomic<bool> go{false};
  std::atomic<bool> slept{false};
  std::unique_ptr<ZoThread> t;
  t = std::make_unique<ZoThread>([&] {
    t->lock();
    while (!go.load()) std::this_thread::yield();
    t->sleep(30.0);  // the wake came before this sleep began
    slept = true;
    t->unlock();
  });
  ASSERT_TRUE(t->start());
  t->weakup();
  go = true;
  EXPECT_TRUE(t->join(milliseconds(10000)));
  EXPECT_TRUE(slept.load());
}

TEST(ZoThread, SleepReleasesTheBodyLock) {
  std::atomic<bool> sleeping{false};
  std::unique_ptr<ZoThread> t;
  t = std::make_unique<ZoThread>([&] {
    t->lock();
    while (t->isRunning()) {
      sleeping = true;
      t->sleep(10.0);
    }
    t->unlock();
  });
  ASSERT_TRUE(t->start());
  while (!sleeping.load()) std::this_thread::yield();
  t->lock();  // possible only while the body waits
  t->unlock();
  t->stop();
}

TEST(ZoThread, StopFromInsideTheBodyAndRestartFromInside) {
  std::atomic<int> runs{0};
  std::unique_ptr<ZoThread> t;
  t = std::make_unique<ZoThread>([&] {
    int run = ++runs;
    t->lock();
    t->stop();  // on its own thread: returns without waiting
    EXPECT_FALSE(t->isRunning());
    if (run == 1) {
      EXPECT_TRUE(t->start());  // runs the body again once this run returns
    }
    t->unlock();
  });
  ASSERT_TRUE(t->start());
  // Wait until both runs are over.
  for (auto until = steady_clock::now() + seconds(30); runs.load() < 2 && steady_clock::now() < until;)
    std::this_thread::sleep_for(milliseconds(5));
  EXPECT_TRUE(t->join(milliseconds(5000)));
  EXPECT_EQ(runs.load(), 2);
}

TEST(ZoThread, DestroyedFromItsOwnBody) {
  std::atomic<bool> done{false};
  auto holder = std::make_shared<std::unique_ptr<ZoThread>>();
  *holder = std::make_unique<ZoThread>([holder, &done] {
    holder->reset();  // the owner drops the thread from inside it, as a camera clears its field
    done = true;
  });
  ZoThread* raw = holder->get();
  ASSERT_TRUE(raw->start());
  for (auto until = steady_clock::now() + seconds(30); !done.load() && steady_clock::now() < until;)
    std::this_thread::sleep_for(milliseconds(1));
  EXPECT_TRUE(done.load());
}

TEST(ZoThread, StopGivesUpAfterItsBoundAndTheThreadStillEnds) {
  std::atomic<bool> release{false};
  auto t = std::make_unique<ZoThread>([&] {
    while (!release.load()) std::this_thread::sleep_for(milliseconds(1));  // ignores the flag
  });
  ASSERT_TRUE(t->start());
  EXPECT_FALSE(t->join(milliseconds(50)));  // bounded
  release = true;
  EXPECT_TRUE(t->stop());
}

// A run that is stuck past the stop bound (an open that takes its time): startWhenEnded() does
// not wait for it, and the body runs again once it has ended; a stop before then cancels that.
TEST(ZoThread, StartWhenEndedRunsTheBodyAgainOnceTheStoppedRunEnds) {
  for (bool cancel : {false, true}) {
    SCOPED_TRACE(cancel ? "cancelled" : "honoured");
    std::atomic<int> runs{0};
    std::atomic<bool> release{false};
    std::unique_ptr<ZoThread> t;
    t = std::make_unique<ZoThread>([&] {
      if (++runs == 1)
        while (!release.load()) std::this_thread::sleep_for(milliseconds(1));  // ignores the flag
      while (t->isRunning()) t->sleep(10.0);
    });
    ASSERT_TRUE(t->start());
    t->requestStop();
    EXPECT_TRUE(t->isAlive());
    auto t0 = steady_clock::now();
    EXPECT_TRUE(t->startWhenEnded());
    // Waiting for the stuck run would take the whole stop bound at least.
    EXPECT_LT(steady_clock::now() - t0, ZoThread::kStopWait / 2) << "waits for nothing";
    if (cancel) t->requestStop();
    release = true;
    if (cancel) {
      EXPECT_TRUE(t->join());
      EXPECT_EQ(runs.load(), 1);
      continue;
    }
    while (runs.load() < 2) std::this_thread::yield();
    while (!t->isRunning()) std::this_thread::yield();
    EXPECT_TRUE(t->stop());
    EXPECT_EQ(runs.load(), 2);
  }
}

}  // namespace
