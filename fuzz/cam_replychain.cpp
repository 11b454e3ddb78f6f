// Fuzzes a camera's reply handling with arbitrary (command, read result, flag, check, payload)
// tuples: the login-form switch, deciphering in both schemes, the check test, the login and
// post-login handlers, transparent data and the delegates. No session exists, so nothing may
// reach a transport; handlers that close or reconnect must cope with that.
//   byte 0: login kind / newer scheme / login form bits
//   then records: u16 command selector, i16 result, u8 flag, u16 check, u8 payload length, payload
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sdk/control/ZoCamera.h"
#include "sdk/control/ZoCameraImpl.h"
#include "sdk/control/ZoFraming.h"

namespace {
class Sink : public CameraIOSessionProtocol {
 public:
  void receiveIOCtrl(ZoCamera*, int, const uint8_t* data, int size, int) override {
    if (data && size > 0)
      for (int i = 0; i < size; ++i) sum_ += data[i];
  }
  unsigned sum_ = 0;
};

// Commands the handlers know, and some they do not.
const int kCommands[] = {0x1000, 0x481B, 0xF005, 0xF001, 0x4117, 0x4178,    0x4179,
                         0x413C, 0x4160, 0x4174, 0x1001, 0x0000, 0x46000003};
const int kResults[] = {-1000, -1005, -1003, -1001, -1002, -1006, -11111, -13, -1};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  ZoCamera camera("FUZZ-000001-ABCDE", "admin", "123");
  Sink sink;
  camera.registerIOSessionDelegate(&sink);
  ZoCamera::Impl& d = ZoCameraTestAccess::impl(camera);
  d.loginEXT = data[0] & 1;
  d.loginNewEXT = (data[0] >> 1) & 1;
  d.loginFlag = (data[0] >> 2) & 1;
  ZO_P2P_Aes_Init(&d.aes, "fuzzkey", 7);
  size_t pos = 1;
  std::vector<uint8_t> buffer(kZoIOCtrlMaxPayload);
  while (pos + 8 <= size) {
    uint16_t sel = uint16_t(data[pos] | (data[pos + 1] << 8));
    int16_t res = int16_t(data[pos + 2] | (data[pos + 3] << 8));
    uint8_t flag = data[pos + 4];
    uint16_t check = uint16_t(data[pos + 5] | (data[pos + 6] << 8));
    size_t n = data[pos + 7];
    pos += 8;
    // Lengths near the interesting sizes: up to 255 from the input, or 256 and 376 exactly.
    if (sel & 0x8000) n = (sel & 0x4000) ? 376 : 256;
    size_t avail = size - pos;
    std::memset(buffer.data(), 0, buffer.size());
    std::memcpy(buffer.data(), data + pos, std::min(n, avail));
    pos += std::min(n, avail);
    int command = kCommands[(sel & 0xFF) % (sizeof kCommands / sizeof kCommands[0])];
    int r = res >= 0 ? int(n) : kResults[size_t(-(res + 1)) % (sizeof kResults / sizeof kResults[0])];
    d.processReply(uint32_t(command), r, flag, check, buffer.data());
  }
  camera.unregisterIOSessionDelegate(&sink);
  camera.delete_camera();
  return 0;
}
