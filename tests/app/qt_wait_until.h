// Waiting in a Qt test: the event loop runs while the condition is asked, so the windows, timers
// and queued calls it depends on go on working.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <chrono>
#include <thread>

#include "tests/wait_until.h"

namespace zo::test {

// Runs the event loop until `done` holds; false when it did not within `limit`. Between two asks
// it handles the pending events (for at most `step`) and rests a moment, not spinning a core.
template <class Done>
bool qtWaitUntil(Done&& done, WaitClock::duration limit,
                 std::chrono::milliseconds step = std::chrono::milliseconds(20)) {
  return pollUntil(done, limit, [step] {
    QCoreApplication::processEvents(QEventLoop::AllEvents, int(step.count()));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  });
}

}  // namespace zo::test
