// The simulated device: motion-detection areas 1..N (the other alarm records are plain records).
#include "sdk/control/ZoFraming.h"
#include "sdk/tools/Zo_Primitives.h"
#include "tools/sim/ZoSimDevice.h"

ZoSimAnswer ZoSimDevice::motionGet(int, int, const std::vector<uint8_t>& p) {
  uint32_t area = zoLoad32(p.data() + 4);
  std::lock_guard<std::mutex> g(mutex_);
  if (area < 1 || area > areas_.size()) return refused();
  return ok(areas_[area - 1]);
}

ZoSimAnswer ZoSimDevice::motionSet(int, int command, const std::vector<uint8_t>& p) {
  // A fish-eye device takes only the older form.
  if (command == 0x4182 && fishEye()) return refused();
  uint32_t area = zoLoad32(p.data() + 4);
  std::lock_guard<std::mutex> g(mutex_);
  if (area < 1 || area > areas_.size() || zoLoad32(p.data() + 8) > 1 || zoLoad32(p.data() + 28) > 100)
    return refused();
  areas_[area - 1] = p;
  return ok();
}
