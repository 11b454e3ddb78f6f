// Fuzzes the simulated camera's command handling with what a broken client may send: a run of
// requests, each a command (picked from the ids the device answers, or any id) and a payload of
// any size and content; an input starting with '{' is read as a state file instead. The device
// never crashes, answers every request with a status, and every reply fits an IO-control message.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tools/sim/ZoSimDevice.h"

namespace {

constexpr int kIds[] = {0x4179, 0x4117, 0x7111, 0x4101, 0x7107, 0x7108, 0x7109, 0x7110, 0x4164,
                        0x4165, 0x7117, 0x7116, 0x9101, 0x9102, 0x4166, 0x7106, 0x417A, 0x4103,
                        0x417C, 0x4105, 0x417B, 0x410C, 0x4104, 0x5101, 0x5102, 0x4182, 0x5105,
                        0x5106, 0x5103, 0x5104, 0x5107, 0x5108, 0x4185, 0x4186, 0x4187, 0x7112,
                        0x7113, 0x6105, 0x6106, 0x6107, 0x6108, 0x8101, 0x8103, 0x7114};
constexpr size_t kIdCount = sizeof kIds / sizeof kIds[0];
// The sizes the device's records take, so that fuzzed payloads often reach past the size check.
constexpr size_t kSizes[] = {0, 8, 12, 16, 24, 32, 40, 76, 108, 112, 264, 336, 348, 688};

ZoSimDevice& device() {
  static std::unique_ptr<ZoSimDevice> d = [] {
    ZoSimDeviceOptions o;
    o.profile = "new";
    o.pass = "pw";
    o.motionAreas = 4;
    o.scanPerPacket = 3;
    o.aps = {{"a", "k", 0, 6, -40}, {"b", "", 1, 1, -60}, {"c", "x", 0, 2, -70}, {"d", "y", 0, 3, -80}};
    return std::make_unique<ZoSimDevice>(o);
  }();
  return *d;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ZoSimDevice& dev = device();
  if (size > 0 && data[0] == '{') {
    nlohmann::json state = nlohmann::json::parse(data, data + size, nullptr, false);
    if (!state.is_discarded()) dev.loadState(state);
    dev.stateJson().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return 0;
  }
  size_t at = 0;
  while (at + 3 <= size) {
    const uint8_t pick = data[at], sizePick = data[at + 1];
    at += 2;
    int id;
    if (pick < 0xF0) {
      id = kIds[pick % kIdCount];
    } else {
      if (at + 2 > size) break;
      id = data[at] | (data[at + 1] << 8);
      at += 2;
    }
    size_t n =
        sizePick < 0xF0 ? kSizes[sizePick % (sizeof kSizes / sizeof kSizes[0])] : size_t(sizePick - 0xF0);
    std::vector<uint8_t> payload(n, 0);
    for (size_t i = 0; i < n && at < size; ++i) payload[i] = data[at++];
    ZoSimAnswer a = dev.handle(1, id, payload);
    if (a.status >= 0) {
      if (a.packets.empty()) std::abort();
      for (const auto& p : a.packets)
        if (p.size() > 10240) std::abort();
    }
  }
  int pan = 0, tilt = 0;
  dev.ptzPosition(&pan, &tilt);
  return 0;
}
