#include "platform/dispatch.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/clock.h"

namespace zo::dispatch {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Runs `block` on `queue` and waits for it.
void runAndWait(Queue& queue, Block block) {
  std::promise<void> done;
  auto finished = done.get_future();
  queue.async([&] {
    block();
    done.set_value();
  });
  finished.wait();
}

// ---- Timers for queues other than the main queue: one thread, real monotonic time ----
class TimerThread {
 public:
  static TimerThread& instance() {
    static TimerThread* t = new TimerThread();  // never destroyed: its thread outlives main()
    return *t;
  }

  void add(SteadyClock::time_point due, std::function<void()> fire) {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      timers_.emplace(due, std::move(fire));
    }
    cv_.notify_one();
  }

 private:
  TimerThread() {
    std::thread([this] { run(); }).detach();
  }

  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (timers_.empty()) {
        cv_.wait(lock);
        continue;
      }
      auto first = timers_.begin();
      if (SteadyClock::now() < first->first) {
        cv_.wait_until(lock, first->first);
        continue;
      }
      auto fire = std::move(first->second);
      timers_.erase(first);
      lock.unlock();
      fire();
      lock.lock();
    }
  }

  std::mutex mutex_;  // guards timers_
  std::condition_variable cv_;
  std::multimap<SteadyClock::time_point, std::function<void()>> timers_;
};

// ---- The main queue ----
class MainQueue : public Queue {
 public:
  void async(Block block) override {
    bool wasEmpty;
    std::string report;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      wasEmpty = blocks_.empty();
      int64_t now = clock::monotonicMs();  // real time: the age is for people reading the log
      blocks_.push_back(Queued{std::move(block), now});
      if (blocks_.size() >= nextReport_) {
        report = "main queue: " + std::to_string(blocks_.size()) + " blocks waiting, the oldest for " +
                 std::to_string(now - blocks_.front().queuedMs) + " ms";
        nextReport_ *= 2;
      }
    }
    cv_.notify_all();
    if (wasEmpty) wake();
    if (!report.empty()) backlogLog(report);
  }

  size_t length() {
    std::lock_guard<std::mutex> guard(mutex_);
    return blocks_.size();
  }

  void setBacklogLog(std::function<void(const std::string&)> log) {
    std::lock_guard<std::mutex> guard(mutex_);
    backlogLog_ = std::move(log);
  }

  void sync(Block block) override {
    if (isMain()) {
      block();
      return;
    }
    runAndWait(*this, std::move(block));
  }

  const std::string& label() const override { return label_; }

  // A timer on the main queue is due when the installed clock source says so, so that tests with
  // a fake clock run it by advancing the clock and draining.
  void addTimer(std::chrono::milliseconds delay, Block block) {
    {
      std::lock_guard<std::mutex> guard(mutex_);
      timers_.push_back({clock::source().monotonicMs() + delay.count(), seq_++, std::move(block)});
      std::push_heap(timers_.begin(), timers_.end(), later);
    }
    // Wake the loop when the timer is due in real time too.
    TimerThread::instance().add(SteadyClock::now() + delay, [this] {
      {
        std::lock_guard<std::mutex> guard(mutex_);
        if (timers_.empty()) return;  // already run by a drain
      }
      cv_.notify_all();
      wake();
    });
  }

  void setMainThread() { mainId_.store(std::this_thread::get_id()); }
  bool isMain() const { return mainId_.load() == std::this_thread::get_id(); }
  void adoptIfUnset() {
    std::thread::id none;
    mainId_.compare_exchange_strong(none, std::this_thread::get_id());
  }

  void setWakeup(std::function<void()> wakeup) {
    std::lock_guard<std::mutex> guard(mutex_);
    wakeup_ = std::move(wakeup);
  }

  size_t drain() {
    adoptIfUnset();
    std::deque<Queued> now;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      now.swap(blocks_);
      nextReport_ = kMainBacklogReport;  // a backlog after this drain is reported afresh
    }
    size_t ran = 0;
    for (auto& q : now) {
      if (q.block) q.block();
      ++ran;
    }
    int64_t nowMs = clock::source().monotonicMs();
    for (;;) {
      Block b;
      {
        std::lock_guard<std::mutex> guard(mutex_);
        if (timers_.empty() || timers_.front().dueMs > nowMs) break;
        std::pop_heap(timers_.begin(), timers_.end(), later);
        b = std::move(timers_.back().block);
        timers_.pop_back();
      }
      if (b) b();
      ++ran;
    }
    return ran;
  }

  bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    adoptIfUnset();
    auto deadline = SteadyClock::now() + timeout;
    for (;;) {
      drain();
      if (done()) return true;
      std::unique_lock<std::mutex> lock(mutex_);
      auto until = deadline;
      if (!timers_.empty()) {
        int64_t wait = timers_.front().dueMs - clock::source().monotonicMs();
        until = std::min(until, SteadyClock::now() + std::chrono::milliseconds(std::max<int64_t>(wait, 0)));
      }
      if (blocks_.empty()) cv_.wait_until(lock, until, [&] { return !blocks_.empty(); });
      if (blocks_.empty() && SteadyClock::now() >= deadline) {
        lock.unlock();
        drain();
        return done();
      }
    }
  }

 private:
  struct Timer {
    int64_t dueMs;
    uint64_t seq;  // keeps timers with the same due time in order
    Block block;
  };
  static bool later(const Timer& a, const Timer& b) {
    return a.dueMs != b.dueMs ? a.dueMs > b.dueMs : a.seq > b.seq;
  }

  void backlogLog(const std::string& line) {
    std::function<void(const std::string&)> log;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      log = backlogLog_;
    }
    if (log)
      log(line);
    else
      std::fprintf(stderr, "%s\n", line.c_str());
  }

  void wake() {
    std::function<void()> w;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      w = wakeup_;
    }
    if (w) w();
  }

  std::string label_ = "main";
  struct Queued {
    Block block;
    int64_t queuedMs;  // monotonic, for the backlog report
  };
  std::mutex mutex_;  // guards blocks_, nextReport_, timers_, seq_, wakeup_, backlogLog_
  std::condition_variable cv_;
  std::deque<Queued> blocks_;
  size_t nextReport_ = kMainBacklogReport;
  std::function<void(const std::string&)> backlogLog_;
  std::vector<Timer> timers_;  // heap, earliest first
  uint64_t seq_ = 0;
  std::function<void()> wakeup_;
  std::atomic<std::thread::id> mainId_{};
};

MainQueue& main() {
  static MainQueue* q = new MainQueue();  // never destroyed
  return *q;
}

// ---- Global concurrent queues: one pool of worker threads that grows while every worker is
// busy (blocks may wait for the network), up to kMaxWorkers. ----
class Pool {
 public:
  static constexpr size_t kMaxWorkers = 64;

  static Pool& instance() {
    static Pool* p = new Pool();  // never destroyed: its threads outlive main()
    return *p;
  }

  void push(int priority, Block block) {
    bool spawn = false;
    {
      std::lock_guard<std::mutex> guard(mutex_);
      queues_[priority].push_back(std::move(block));
      ++pending_;
      if (idle_ < pending_ && workers_ < kMaxWorkers) {
        ++workers_;
        spawn = true;
      }
    }
    if (spawn) std::thread([this] { run(); }).detach();
    cv_.notify_one();
  }

 private:
  void run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      ++idle_;
      cv_.wait(lock, [&] { return pending_ > 0; });
      --idle_;
      Block b;
      for (auto& q : queues_) {
        if (!q.empty()) {
          b = std::move(q.front());
          q.pop_front();
          break;
        }
      }
      --pending_;
      lock.unlock();
      if (b) b();
      lock.lock();
    }
  }

  std::mutex mutex_;  // guards queues_, pending_, idle_, workers_
  std::condition_variable cv_;
  std::deque<Block> queues_[4];  // by Priority, highest first
  size_t pending_ = 0;
  size_t idle_ = 0;
  size_t workers_ = 0;
};

class GlobalQueue : public Queue {
 public:
  GlobalQueue(int priority, std::string label) : priority_(priority), label_(std::move(label)) {}
  void async(Block block) override { Pool::instance().push(priority_, std::move(block)); }
  void sync(Block block) override { runAndWait(*this, std::move(block)); }
  const std::string& label() const override { return label_; }

 private:
  int priority_;
  std::string label_;
};

// ---- Serial queues: one thread each ----
struct SerialState {
  std::mutex mutex;  // guards blocks, closing
  std::condition_variable cv;
  std::deque<Block> blocks;
  bool closing = false;
  std::thread thread;
  std::thread::id threadId;
};

class SerialQueue : public Queue {
 public:
  explicit SerialQueue(std::string label)
      : label_(std::move(label)), state_(std::make_shared<SerialState>()) {
    std::lock_guard<std::mutex> guard(state_->mutex);
    state_->thread = std::thread([st = state_] {
      std::unique_lock<std::mutex> lock(st->mutex);
      for (;;) {
        st->cv.wait(lock, [&] { return !st->blocks.empty() || st->closing; });
        if (st->blocks.empty()) return;  // closing and drained
        Block b = std::move(st->blocks.front());
        st->blocks.pop_front();
        lock.unlock();
        if (b) b();
        b = nullptr;
        lock.lock();
      }
    });
    state_->threadId = state_->thread.get_id();
  }

  // Runs what is queued, then ends the thread; waits for that unless called on the queue itself.
  ~SerialQueue() override {
    std::unique_lock<std::mutex> lock(state_->mutex);
    state_->closing = true;
    state_->cv.notify_all();
    bool self = std::this_thread::get_id() == state_->threadId;
    lock.unlock();
    if (self)
      state_->thread.detach();
    else if (state_->thread.joinable())
      state_->thread.join();
  }

  void async(Block block) override {
    // The block may drop the last reference to this queue as soon as it is queued: touch
    // nothing of `this` after the push, and keep the state alive through our own reference.
    std::shared_ptr<SerialState> st = state_;
    std::lock_guard<std::mutex> guard(st->mutex);
    st->blocks.push_back(std::move(block));
    st->cv.notify_one();
  }

  void sync(Block block) override {
    if (std::this_thread::get_id() == state_->threadId) {
      block();  // would wait for itself
      return;
    }
    runAndWait(*this, std::move(block));
  }

  const std::string& label() const override { return label_; }

 private:
  std::string label_;
  std::shared_ptr<SerialState> state_;
};

}  // namespace

Queue& mainQueue() { return main(); }

Queue& globalQueue(Priority priority) {
  static GlobalQueue* queues[] = {new GlobalQueue(0, "global.high"), new GlobalQueue(1, "global.default"),
                                  new GlobalQueue(2, "global.low"), new GlobalQueue(3, "global.background")};
  int i = static_cast<int>(priority);
  return *queues[i >= 0 && i < 4 ? i : 1];
}

std::shared_ptr<Queue> makeSerialQueue(const std::string& label) {
  return std::make_shared<SerialQueue>(label);
}

void after(std::chrono::milliseconds delay, Queue& queue, Block block) {
  if (delay.count() < 0) delay = std::chrono::milliseconds(0);
  if (&queue == &main()) {
    main().addTimer(delay, std::move(block));
    return;
  }
  Queue* q = &queue;
  TimerThread::instance().add(SteadyClock::now() + delay,
                              [q, b = std::move(block)]() mutable { q->async(std::move(b)); });
}

void after(std::chrono::milliseconds delay, std::shared_ptr<Queue> queue, Block block) {
  if (!queue) return;
  if (delay.count() < 0) delay = std::chrono::milliseconds(0);
  if (queue.get() == &main()) {
    main().addTimer(delay, std::move(block));
    return;
  }
  TimerThread::instance().add(
      SteadyClock::now() + delay,
      [q = std::move(queue), b = std::move(block)]() mutable { q->async(std::move(b)); });
}

void setMainThread() { main().setMainThread(); }
bool isMainThread() { return main().isMain(); }
void setMainWakeup(std::function<void()> wakeup) { main().setWakeup(std::move(wakeup)); }
void setMainBacklogLog(std::function<void(const std::string&)> log) { main().setBacklogLog(std::move(log)); }
size_t mainQueueLength() { return main().length(); }
size_t drainMain() { return main().drain(); }
bool runMainUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  return main().runUntil(done, timeout);
}

}  // namespace zo::dispatch
