// Waiting in a test for something other threads (or a loop the test pumps) make true: the condition
// is asked again and again until it holds or the time limit passes, so a test never rests on a
// fixed sleep and a loaded machine only makes it slower.
#pragma once

#include <chrono>
#include <thread>

namespace zo::test {

using WaitClock = std::chrono::steady_clock;

// Asks `done` until it holds, calling `pause` between two asks; false once `limit` has passed
// without it. `done` is asked once more after the last pause, so what comes just in time counts.
template <class Done, class Pause>
bool pollUntil(Done&& done, WaitClock::duration limit, Pause&& pause) {
  const auto end = WaitClock::now() + limit;
  while (!done()) {
    if (WaitClock::now() >= end) return false;
    pause();
  }
  return true;
}

// Asks `done` every `step` (sleeping between) until it holds; false when it did not within `limit`.
template <class Done>
bool waitUntil(Done&& done, WaitClock::duration limit,
               WaitClock::duration step = std::chrono::milliseconds(5)) {
  return pollUntil(done, limit, [step] { std::this_thread::sleep_for(step); });
}

}  // namespace zo::test
