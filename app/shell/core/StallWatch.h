// How long the main thread was kept from its heartbeat: fed the time of each beat (a timer on the
// main thread that should run every kBeatMs), it keeps the longest stall seen and says when one is
// long enough for the log. No clock of its own, so a test feeds it times.
#pragma once

#include <cstdint>

namespace zo::shell {

class StallWatch {
 public:
  // The heartbeat's period, and the stall worth a log line (an operator notices a frozen window
  // from about a third of a second).
  static constexpr int64_t kBeatMs = 50;
  static constexpr int64_t kReportMs = 300;

  // A beat ran at `nowMs` (monotonic). Answers the stall it ended, in ms, when it is over
  // kReportMs; 0 otherwise. The first beat only starts the count.
  int64_t beat(int64_t nowMs);
  // The longest stall since the start or the last reset, in ms (0: none longer than a beat).
  int64_t longestMs() const { return longestMs_; }
  // Forgets the longest stall; the next beat is measured from `nowMs`.
  void reset(int64_t nowMs);

 private:
  bool started_ = false;
  int64_t lastMs_ = 0;
  int64_t longestMs_ = 0;
};

}  // namespace zo::shell
