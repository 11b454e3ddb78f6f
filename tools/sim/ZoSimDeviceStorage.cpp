// The simulated device: the SD card's state (16- and 20-byte forms) and its format.
#include <algorithm>

#include "sdk/control/ZoFraming.h"
#include "sdk/tools/Zo_Primitives.h"
#include "tools/sim/ZoSimDevice.h"

ZoSimAnswer ZoSimDevice::sdState(int, int command, const std::vector<uint8_t>&) {
  std::lock_guard<std::mutex> g(mutex_);
  // Sizes in KB; the free space is the card less its recordings until it is formatted.
  int64_t totalKb = options_.sdCapacityMb * 1024;
  int64_t freeKb = sdFormatted_ ? totalKb : std::max<int64_t>(0, totalKb - options_.sdUsedBytes / 1024);
  std::vector<uint8_t> out(command == 0x4187 ? 20 : 16, 0);
  zoStore32(out.data() + 4, options_.sdCapacityMb > 0 ? 1 : 0);
  zoStore32(out.data() + 8, uint32_t(totalKb));
  zoStore32(out.data() + 12, uint32_t(freeKb));
  if (command == 0x4187) zoStore32(out.data() + 16, uint32_t(options_.sdFormatState));
  return ok(out);
}

ZoSimAnswer ZoSimDevice::sdFormat(int, int, const std::vector<uint8_t>&) {
  if (options_.sdCapacityMb <= 0) return refused();
  std::lock_guard<std::mutex> g(mutex_);
  // The files of the card's folder are never touched: the device only forgets its list.
  sdFormatted_ = true;
  ZoSimAnswer a = ok();
  a.delayMs = options_.formatMs;
  return a;
}
