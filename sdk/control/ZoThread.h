// The worker thread of every SDK loop. The body (a callable; it keeps its target alive through
// what it captures) runs once on a new thread, takes the thread's lock when it begins, waits only
// with sleep() and loops while isRunning().
//
// Differences from a bare thread class that keep start/stop pairs sound:
//  - stop() clears the running flag, wakes the body and waits (at most kStopWait) until the body
//    has returned, unless it is called on the thread itself; so stop() followed by start() always
//    starts a new run, and what the body used may be released right after stop().
//  - start() on the thread itself while its body is ending runs the body again once it returns.
//  - weakup() is never lost: a wake that comes while the body is not waiting ends its next sleep()
//    at once (bodies re-check their state after every sleep anyway).
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>

class ZoThread {
 public:
  using Body = std::function<void()>;
  // Longest time stop() waits for the body to end before it gives up (and logs it).
  static constexpr std::chrono::milliseconds kStopWait{2000};

  // A thread that is not yet running. `name` is shown by debuggers (15 characters at most).
  explicit ZoThread(Body body, std::string name = "zo-worker");
  // Stops the thread (see stop()); when destroyed on its own thread it just lets the body finish.
  ~ZoThread();
  ZoThread(const ZoThread&) = delete;
  ZoThread& operator=(const ZoThread&) = delete;

  // Sets the running flag and starts the body on a new thread. When a previous run is still
  // ending it is waited for first (bounded). Returns false when the body already runs.
  bool start();
  // Like start(), but a previous run that is still ending is not waited for: the body runs again
  // as soon as that run returns, unless stop() or requestStop() comes first.
  bool startWhenEnded();
  // Clears the running flag, wakes the body and, unless called from the body's own thread, waits
  // until it has returned. Returns true when the body is no longer running.
  bool stop();
  // The first half of stop(): clears the running flag (and a remembered start) and wakes the body,
  // without waiting.
  void requestStop();
  // Waits (bounded) for the current run to end without changing the flag; `quiet` leaves a wait
  // that runs out unlogged (for callers that wait in slices).
  bool join(std::chrono::milliseconds timeout = kStopWait, bool quiet = false);

  bool isRunning() const;
  void setIsRunning(bool running);
  // True while a body runs (from start until the body returns).
  bool isAlive() const;
  // True when called from this thread's body.
  bool isCurrent() const;

  // The body's lock: taken when the body begins, released when it ends; sleep() releases it
  // while it waits.
  void lock();
  void unlock();
  // Waits until weakup() or until `seconds` have passed (monotonic clock).
  void sleep(double seconds);
  // Ends a sleep() in progress, or the next one.
  void weakup();

 private:
  struct State;
  std::shared_ptr<State> state_;
};
