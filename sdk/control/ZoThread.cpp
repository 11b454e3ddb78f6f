#include "sdk/control/ZoThread.h"

#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "sdk/tools/Zo_Log.h"

// Shared between the owner and the running thread, so that a thread that outlives its ZoThread
// (destroyed from its own body, or not ended within kStopWait) never touches freed memory.
struct ZoThread::State {
  Body body;
  std::string name;
  std::atomic<bool> running{false};

  // The body's lock (lock/unlock/sleep) and which thread holds it.
  std::mutex bodyLock;
  std::atomic<std::thread::id> bodyLockOwner{};

  // Wake-ups: `woken` is set by weakup and consumed by sleep.
  std::mutex wakeMutex;  // guards woken
  std::condition_variable wakeCv;
  bool woken = false;

  // Life of the system thread. Lock order: lifeMutex is never held while taking bodyLock.
  std::mutex lifeMutex;  // guards alive, restart, thread, threadId
  std::condition_variable lifeCv;
  bool alive = false;    // a body runs (or is about to)
  bool restart = false;  // start() came from the body itself: run it again when it returns
  std::thread thread;
  std::thread::id threadId{};
};

ZoThread::ZoThread(Body body, std::string name) : state_(std::make_shared<State>()) {
  state_->body = std::move(body);
  state_->name = std::move(name);
}

ZoThread::~ZoThread() {
  if (isCurrent()) {
    // Destroyed from its own body: the body finishes on its own and the thread lets go of State.
    state_->running.store(false);
    std::lock_guard<std::mutex> guard(state_->lifeMutex);
    state_->restart = false;
    if (state_->thread.joinable()) state_->thread.detach();
    return;
  }
  stop();
  std::lock_guard<std::mutex> guard(state_->lifeMutex);
  if (state_->thread.joinable()) {
    if (state_->alive)
      state_->thread.detach();  // stop() already logged that it did not end in time
    else
      state_->thread.join();
  }
}

bool ZoThread::start() {
  State& s = *state_;
  std::unique_lock<std::mutex> life(s.lifeMutex);
  if (s.alive) {
    if (s.running.load()) return false;  // already running
    if (std::this_thread::get_id() == s.threadId) {
      // Called from the body itself while it is ending: run it again once it returns.
      s.restart = true;
      return true;
    }
    // A previous run is still ending: wait for it (bounded).
    if (!s.lifeCv.wait_for(life, kStopWait, [&] { return !s.alive; })) {
      Zo_LogE(__FILE__, __func__, __LINE__, s.name.c_str(), 1, 1);
      return false;
    }
  }
  if (s.thread.joinable()) s.thread.join();
  {
    std::lock_guard<std::mutex> wake(s.wakeMutex);
    s.woken = false;
  }
  s.running.store(true);
  s.alive = true;
  s.restart = false;
  s.thread = std::thread([st = state_] {
    pthread_setname_np(pthread_self(), st->name.substr(0, 15).c_str());
    for (;;) {
      st->body();
      std::lock_guard<std::mutex> guard(st->lifeMutex);
      if (st->restart) {  // start() came from the body while it was ending
        st->restart = false;
        st->running.store(true);
        continue;
      }
      st->alive = false;
      st->lifeCv.notify_all();
      return;
    }
  });
  s.threadId = s.thread.get_id();
  return true;
}

bool ZoThread::startWhenEnded() {
  State& s = *state_;
  {
    std::lock_guard<std::mutex> life(s.lifeMutex);
    if (s.alive) {
      if (s.running.load()) return false;  // already running
      s.restart = true;                    // taken up by the ending run's loop
      return true;
    }
  }
  return start();
}

void ZoThread::requestStop() {
  State& s = *state_;
  s.running.store(false);
  {
    std::lock_guard<std::mutex> guard(s.lifeMutex);
    s.restart = false;
  }
  weakup();
}

bool ZoThread::stop() {
  requestStop();
  if (isCurrent()) return false;  // the body sees the flag when it next looks
  return join(kStopWait);
}

bool ZoThread::join(std::chrono::milliseconds timeout, bool quiet) {
  State& s = *state_;
  if (isCurrent()) return false;
  std::unique_lock<std::mutex> life(s.lifeMutex);
  if (!s.lifeCv.wait_for(life, timeout, [&] { return !s.alive; })) {
    if (!quiet) Zo_LogE1(__FILE__, __func__, __LINE__, s.name.c_str(), int(timeout.count()), 0, 1, 1);
    return false;
  }
  if (s.thread.joinable()) s.thread.join();
  return true;
}

bool ZoThread::isRunning() const { return state_->running.load(); }

void ZoThread::setIsRunning(bool running) { state_->running.store(running); }

bool ZoThread::isAlive() const {
  std::lock_guard<std::mutex> guard(state_->lifeMutex);
  return state_->alive;
}

bool ZoThread::isCurrent() const {
  std::lock_guard<std::mutex> guard(state_->lifeMutex);
  return state_->alive && std::this_thread::get_id() == state_->threadId;
}

void ZoThread::lock() {
  state_->bodyLock.lock();
  state_->bodyLockOwner.store(std::this_thread::get_id());
}

void ZoThread::unlock() {
  state_->bodyLockOwner.store(std::thread::id());
  state_->bodyLock.unlock();
}

void ZoThread::sleep(double seconds) {
  State& s = *state_;
  bool held = s.bodyLockOwner.load() == std::this_thread::get_id();
  if (held) unlock();
  {
    auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                               std::chrono::duration<double>(seconds > 0 ? seconds : 0));
    std::unique_lock<std::mutex> wake(s.wakeMutex);
    s.wakeCv.wait_until(wake, deadline, [&] { return s.woken; });
    s.woken = false;
  }
  if (held) lock();
}

void ZoThread::weakup() {
  State& s = *state_;
  {
    std::lock_guard<std::mutex> wake(s.wakeMutex);
    s.woken = true;
  }
  s.wakeCv.notify_all();
}
