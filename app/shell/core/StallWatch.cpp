#include "app/shell/core/StallWatch.h"

namespace zo::shell {

int64_t StallWatch::beat(int64_t nowMs) {
  if (!started_) {
    started_ = true;
    lastMs_ = nowMs;
    return 0;
  }
  // The time past the beat's own period is time the main thread spent on something else.
  const int64_t stall = nowMs - lastMs_ - kBeatMs;
  lastMs_ = nowMs;
  if (stall > longestMs_) longestMs_ = stall;
  return stall > kReportMs ? stall : 0;
}

void StallWatch::reset(int64_t nowMs) {
  started_ = true;
  lastMs_ = nowMs;
  longestMs_ = 0;
}

}  // namespace zo::shell
