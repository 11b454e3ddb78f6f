// Dispatch queues: the main queue drains deterministically (timers follow the installed clock),
// global queues run blocks concurrently, serial queues run them one at a time in order.
#include "platform/dispatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"

namespace {

using namespace std::chrono_literals;
namespace dispatch = zo::dispatch;

TEST(MainQueue, DrainRunsWhatIsQueuedInOrder) {
  dispatch::setMainThread();
  dispatch::drainMain();
  std::vector<int> order;
  for (int i = 0; i < 5; ++i) dispatch::onMain([&order, i] { order.push_back(i); });
  // A block queued while draining runs in the next drain.
  dispatch::onMain([&] { dispatch::onMain([&] { order.push_back(99); }); });
  EXPECT_EQ(dispatch::drainMain(), 6u);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(dispatch::drainMain(), 1u);
  EXPECT_EQ(order.back(), 99);
  EXPECT_EQ(dispatch::drainMain(), 0u);
  EXPECT_TRUE(dispatch::isMainThread());
}

TEST(MainQueue, TimersFollowTheFakeClock) {
  dispatch::setMainThread();
  zo::clock::FakeSource fake(1000);
  zo::clock::setSource(&fake);
  std::vector<int> fired;
  dispatch::after(500ms, dispatch::mainQueue(), [&] { fired.push_back(500); });
  dispatch::after(100ms, dispatch::mainQueue(), [&] { fired.push_back(100); });
  dispatch::after(100ms, dispatch::mainQueue(), [&] { fired.push_back(101); });
  dispatch::drainMain();
  EXPECT_TRUE(fired.empty());
  fake.advance(99);
  dispatch::drainMain();
  EXPECT_TRUE(fired.empty());
  fake.advance(1);
  dispatch::drainMain();
  EXPECT_EQ(fired, (std::vector<int>{100, 101}));
  fake.advance(1000);
  dispatch::drainMain();
  EXPECT_EQ(fired, (std::vector<int>{100, 101, 500}));
  zo::clock::setSource(nullptr);
}

TEST(MainQueue, WorkFromOtherThreadsWakesTheLoop) {
  dispatch::setMainThread();
  dispatch::drainMain();
  std::atomic<int> wakeups{0};
  dispatch::setMainWakeup([&] { ++wakeups; });
  std::atomic<int> ran{0};
  std::thread worker([&] {
    dispatch::onMain([&] { ++ran; });
    dispatch::onMain([&] { ++ran; });  // queue not empty: no second wake-up
  });
  worker.join();
  EXPECT_EQ(wakeups.load(), 1);
  EXPECT_TRUE(dispatch::runMainUntil([&] { return ran.load() == 2; }, 5s));
  dispatch::setMainWakeup(nullptr);

  // sync from another thread runs on the main thread.
  std::thread::id ranOn;
  std::atomic<bool> done{false};
  std::thread caller([&] {
    dispatch::mainQueue().sync([&] {
      ranOn = std::this_thread::get_id();
      done = true;
    });
  });
  EXPECT_TRUE(dispatch::runMainUntil([&] { return done.load(); }, 5s));
  caller.join();
  EXPECT_EQ(ranOn, std::this_thread::get_id());
  // sync on the main thread itself runs at once instead of waiting for itself.
  bool inline_ = false;
  dispatch::mainQueue().sync([&] { inline_ = true; });
  EXPECT_TRUE(inline_);
}

TEST(MainQueue, RunUntilGivesUpAtItsTimeout) {
  dispatch::setMainThread();
  EXPECT_FALSE(dispatch::runMainUntil([] { return false; }, 20ms));
}

TEST(MainQueue, RealTimeTimerWakesRunUntil) {
  dispatch::setMainThread();
  std::atomic<bool> fired{false};
  dispatch::after(30ms, dispatch::mainQueue(), [&] { fired = true; });
  EXPECT_TRUE(dispatch::runMainUntil([&] { return fired.load(); }, 5s));
}

// A flood of posts is never dropped: every block runs, in order, and the queue reports one line
// each time its length doubles past the report mark (1,000, 2,000, 4,000, ...), naming the length
// and the age of the oldest block. After a drain a new backlog is reported afresh.
TEST(MainQueue, BacklogIsKeptAndReportedAsItDoubles) {
  dispatch::setMainThread();
  dispatch::drainMain();
  std::vector<std::string> lines;
  std::mutex linesMutex;
  dispatch::setMainBacklogLog([&](const std::string& line) {
    std::lock_guard lock(linesMutex);
    lines.push_back(line);
  });
  constexpr int kPerThread = 2500;
  std::vector<int> seen[2];
  std::vector<std::thread> posters;
  for (int t = 0; t < 2; ++t)
    posters.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) dispatch::onMain([&, t, i] { seen[t].push_back(i); });
    });
  for (auto& p : posters) p.join();
  EXPECT_EQ(dispatch::mainQueueLength(), 2u * kPerThread);
  {
    std::lock_guard lock(linesMutex);
    ASSERT_EQ(lines.size(), 3u);  // at 1,000, 2,000 and 4,000
    // Two threads post, and each logs the mark it crossed after leaving the queue's lock: the
    // lines may come in either order.
    std::sort(lines.begin(), lines.end());
    EXPECT_NE(lines[0].find("1000 blocks waiting"), std::string::npos) << lines[0];
    EXPECT_NE(lines[1].find("2000 blocks waiting"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find("4000 blocks waiting"), std::string::npos) << lines[2];
    EXPECT_NE(lines[2].find("the oldest for "), std::string::npos) << lines[2];
  }
  EXPECT_EQ(dispatch::drainMain(), 2u * kPerThread);
  for (auto& s : seen) {
    ASSERT_EQ(s.size(), size_t(kPerThread));
    for (int i = 0; i < kPerThread; ++i) ASSERT_EQ(s[i], i);  // each poster's blocks in order
  }
  for (size_t i = 0; i < dispatch::kMainBacklogReport; ++i) dispatch::onMain([] {});
  EXPECT_EQ(lines.size(), 4u);
  dispatch::drainMain();
  dispatch::setMainBacklogLog(nullptr);
}

TEST(GlobalQueue, BlocksRunConcurrently) {
  // Two blocks that each wait for the other finish only if they run at the same time.
  std::atomic<int> arrived{0};
  std::atomic<int> finished{0};
  for (int i = 0; i < 2; ++i) {
    dispatch::globalQueue().async([&] {
      ++arrived;
      auto until = std::chrono::steady_clock::now() + 30s;
      while (arrived.load() < 2 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
      ++finished;
    });
  }
  auto until = std::chrono::steady_clock::now() + 60s;
  while (finished.load() < 2 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(arrived.load(), 2);
  EXPECT_EQ(finished.load(), 2);
  int value = 0;
  dispatch::globalQueue(dispatch::Priority::High).sync([&] { value = 7; });
  EXPECT_EQ(value, 7);
  EXPECT_EQ(dispatch::globalQueue(dispatch::Priority::Low).label(), "global.low");
}

TEST(GlobalQueue, AfterRunsOnThePool) {
  std::atomic<bool> fired{false};
  dispatch::after(10ms, dispatch::globalQueue(), [&] { fired = true; });
  auto until = std::chrono::steady_clock::now() + 30s;
  while (!fired.load() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(fired.load());
}

TEST(SerialQueue, RunsInOrderOneAtATime) {
  auto q = dispatch::makeSerialQueue("zo.test.serial");
  EXPECT_EQ(q->label(), "zo.test.serial");
  std::vector<int> order;  // touched only by the queue's blocks
  std::atomic<int> inside{0};
  std::atomic<bool> overlap{false};
  for (int i = 0; i < 200; ++i) {
    q->async([&, i] {
      if (++inside > 1) overlap = true;
      order.push_back(i);
      --inside;
    });
  }
  std::vector<int> seen;
  q->sync([&] { seen = order; });
  EXPECT_FALSE(overlap.load());
  ASSERT_EQ(seen.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(seen[size_t(i)], i);
  // sync from a block of the same queue runs inline instead of deadlocking.
  bool nested = false;
  q->sync([&] { q->sync([&] { nested = true; }); });
  EXPECT_TRUE(nested);
}

TEST(SerialQueue, QueuedBlocksRunAfterTheLastReferenceIsDropped) {
  std::atomic<int> ran{0};
  {
    auto q = dispatch::makeSerialQueue("zo.test.drop");
    for (int i = 0; i < 50; ++i) q->async([&] { ++ran; });
  }
  EXPECT_EQ(ran.load(), 50);
}

TEST(SerialQueue, AfterKeepsTheQueueAlive) {
  std::atomic<bool> fired{false};
  {
    auto q = dispatch::makeSerialQueue("zo.test.after");
    dispatch::after(20ms, q, [&] { fired = true; });
  }
  auto until = std::chrono::steady_clock::now() + 30s;
  while (!fired.load() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(fired.load());
}

TEST(SerialQueue, DroppedFromItsOwnBlock) {
  std::atomic<bool> done{false};
  auto q = dispatch::makeSerialQueue("zo.test.self");
  auto* raw = q.get();
  auto holder = std::make_shared<std::shared_ptr<dispatch::Queue>>(std::move(q));
  raw->async([holder, &done] {
    holder->reset();  // the last reference goes away on the queue's own thread
    done = true;
  });
  holder.reset();
  auto until = std::chrono::steady_clock::now() + 30s;
  while (!done.load() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(done.load());
}

}  // namespace
