// The simulated device: pan and tilt moves (one step per 100 ms while a move lasts), the centre
// code, the counted function codes and 256 preset slots.
#include "sdk/control/ZoFraming.h"
#include "sdk/tools/Zo_Primitives.h"
#include "tools/sim/ZoSimDevice.h"

namespace {
constexpr int kStepMs = 100;
constexpr int kActionCall = 23, kActionSet = 24, kActionDelete = 25;
}  // namespace

// Call with mutex_ held. The position is worked out on demand from the time since moveSince_, so
// the move needs no timer; pan_, tilt_ and moveSince_ are mutable for that reason.
void ZoSimDevice::moveLocked() const {
  if (moveCode_ == 0) return;
  auto now = std::chrono::steady_clock::now();
  int64_t steps = std::chrono::duration_cast<std::chrono::milliseconds>(now - moveSince_).count() / kStepMs;
  if (steps <= 0) return;
  // Only whole steps are taken off, so the rest counts towards the next one: after 250 ms the
  // position moves 2 steps, moveSince_ advances 200 ms and 50 ms stay pending.
  moveSince_ += std::chrono::milliseconds(steps * kStepMs);
  int d = int(std::min<int64_t>(steps, 100000));
  switch (moveCode_) {
    case 1:
      pan_ -= d;
      break;  // left
    case 2:
      pan_ += d;
      break;  // right
    case 3:
      tilt_ += d;
      break;  // up
    case 4:
      tilt_ -= d;
      break;  // down
  }
}

void ZoSimDevice::tick() {
  std::lock_guard<std::mutex> g(mutex_);
  if (moveCode_ == 0) return;
  const int pan = pan_, tilt = tilt_;
  moveLocked();
  // Less than one step may have passed, and then the state file is left alone.
  if (pan != pan_ || tilt != tilt_) saveLocked();
}

void ZoSimDevice::ptzPosition(int* pan, int* tilt) const {
  std::lock_guard<std::mutex> g(mutex_);
  moveLocked();
  *pan = pan_;
  *tilt = tilt_;
}

std::map<int, int> ZoSimDevice::ptzCodes() const {
  std::lock_guard<std::mutex> g(mutex_);
  return ptzCodes_;
}

ZoSimAnswer ZoSimDevice::ptzMove(int, int, const std::vector<uint8_t>& p) {
  uint32_t code = zoLoad32(p.data() + 4), mode = zoLoad32(p.data() + 8);
  std::lock_guard<std::mutex> g(mutex_);
  // Settles the running move in its old direction first; otherwise its elapsed steps would be lost
  // or counted for the new code.
  moveLocked();
  if (code == 0) {
    moveCode_ = 0;
  } else if (code >= 1 && code <= 4) {
    if (mode != 1) return refused();
    moveCode_ = int(code);
    moveSince_ = std::chrono::steady_clock::now();
  } else if (code == 20) {
    moveCode_ = 0;
    pan_ = tilt_ = 0;
  } else if (code >= 9 && code <= 14) {
    ++ptzCodes_[int(code)];
  } else {
    return refused();
  }
  return ok();
}

ZoSimAnswer ZoSimDevice::ptzPreset(int, int, const std::vector<uint8_t>& p) {
  uint32_t action = zoLoad32(p.data() + 4), slot = zoLoad32(p.data() + 8);
  if (slot > 255 || action < kActionCall || action > kActionDelete) return refused();
  std::lock_guard<std::mutex> g(mutex_);
  // Brings the position up to now, so that a set during a move stores where the device currently
  // is.
  moveLocked();
  auto it = presets_.find(int(slot));
  if (action == kActionSet) {
    presets_[int(slot)] = {pan_, tilt_};
    return ok();
  }
  if (it == presets_.end()) return refused();  // an empty slot
  if (action == kActionCall) {
    // Ends the move, or the next moveLocked would carry the position away from the preset.
    moveCode_ = 0;
    pan_ = it->second.first;
    tilt_ = it->second.second;
  } else {
    presets_.erase(it);
  }
  return ok();
}
