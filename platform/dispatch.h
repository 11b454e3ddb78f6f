// Work queues in the manner the SDK and the application expect: one main queue (the GUI thread in
// the desktop client, a loop of our own in tools and tests), global concurrent queues, serial
// queues, and delayed runs.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace zo::dispatch {

using Block = std::function<void()>;

class Queue {
 public:
  virtual ~Queue() = default;
  virtual void async(Block block) = 0;
  // Runs `block` on the queue and waits for it. Never call it for the queue you are running on.
  virtual void sync(Block block) = 0;
  virtual const std::string& label() const = 0;
};

// Priorities of the global concurrent queues (all share one pool of worker threads).
enum class Priority { High, Default, Low, Background };

// The main queue: work posted from any thread runs, in order, on the thread that drives it.
Queue& mainQueue();
// A shared concurrent queue; blocks run on a pool of worker threads, in no set order.
Queue& globalQueue(Priority priority = Priority::Default);
// A new serial queue with its own thread; blocks run one at a time, in order. The thread ends
// once the last reference is dropped and the queued blocks have run.
std::shared_ptr<Queue> makeSerialQueue(const std::string& label);

// Runs `block` on `queue` once `delay` has passed (monotonic clock).
void after(std::chrono::milliseconds delay, Queue& queue, Block block);
// The same for a serial queue held by reference count.
void after(std::chrono::milliseconds delay, std::shared_ptr<Queue> queue, Block block);

// Shorthand for mainQueue().async(block).
inline void onMain(Block block) { mainQueue().async(std::move(block)); }

// --- Driving the main queue ---
// The thread that calls this becomes the main thread (the desktop client calls it from Qt's GUI
// thread before its event loop starts; otherwise the first thread to drain the queue is it).
void setMainThread();
bool isMainThread();
// Called (from any thread) whenever the main queue goes from empty to non-empty, so an outside
// event loop can schedule a drain. Qt's binding posts an event that calls drainMain().
void setMainWakeup(std::function<void()> wakeup);
// Where the main queue's growth report goes (standard error when unset). The main queue never
// drops work; each time its length doubles past kMainBacklogReport it reports one line with the
// length and the age of its oldest block.
constexpr size_t kMainBacklogReport = 1000;
void setMainBacklogLog(std::function<void(const std::string&)> log);
// Blocks waiting on the main queue now (timers not counted).
size_t mainQueueLength();
// Runs every block queued on the main queue now (and the timers due by now); returns how many ran.
// Call it only on the main thread.
size_t drainMain();
// Runs the main queue until `done` returns true or `timeout` passes; returns done(). For tools
// and tests without an outside event loop.
bool runMainUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

}  // namespace zo::dispatch
