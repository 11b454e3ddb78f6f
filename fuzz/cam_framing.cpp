// Fuzzes the channel framing over the in-memory stack: the input is a byte stream the device
// "sent", cut into reads of fuzzed sizes, and read back as replies, frames or downloads until the
// readers stop. Checks that no reader reads or writes out of bounds and that results stay within
// their contracts.
//   byte 0: which reader(s) and which form (native or LKCS)
//   bytes 1..8: read-size plan (0 means 1 byte)
//   rest: the stream
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "sdk/control/ZoFraming.h"
#include "sdk/p2p/ZoP2P.h"
#include "tools/sim/ZoMemoryStack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 9) return 0;
  bool native = data[0] & 1;
  int transport = native ? kZoTransportNative : kZoTransportLkcs;
  ZoMemoryStack stack(native);
  stack.setWaitForData(false);
  std::vector<size_t> plan(data + 1, data + 9);
  stack.setReadPlan(plan);
  ZoP2P_SetStack(transport, &stack);
  int h = stack.createSession();
  int kind = (data[0] >> 1) % 6;
  static const int kChannels[6] = {0, 1, 4, 2, 3, 5};
  int channel = kChannels[kind];
  stack.inject(h, channel, data + 9, size - 9);
  // The device has said all it will: a reader waiting for more gets the close, not a hang.
  stack.closeEnd(ZoMemoryStack::deviceHandleOf(h));

  std::vector<uint8_t> buffer(kind == 1 ? 30000 : (kind >= 3 ? 4096 : kZoIOCtrlMaxPayload));
  for (int round = 0; round < 64; ++round) {
    int r;
    if (kind <= 2) {
      uint32_t cmd = 0;
      int flag = 0;
      uint16_t check = 0;
      r = ZO_P2P_Cmd_ReadResponse(transport, h, channel, &cmd, buffer.data(), &flag, &check,
                                  int(buffer.size()), 0);
      if (r > int(buffer.size())) std::abort();
      if (r > int(kZoIOCtrlMaxPayload) && channel != kZoChannelTalk) std::abort();
    } else if (kind == 3) {
      r = ZO_P2P_ReadFrame(transport, h, channel, buffer.data(), int(buffer.size()), 0);
      if (r > int(buffer.size()) && !zoIsFrameMarker(uint32_t(r))) std::abort();
    } else if (kind == 4) {
      r = ZO_P2P_ReadFrame_New(transport, h, channel, buffer.data(), int(buffer.size()), 0);
      if (r > int(buffer.size()) && !zoIsFrameMarker(uint32_t(r))) std::abort();
    } else {
      r = ZO_P2P_ReadDownLoad(transport, h, channel, buffer.data(), int(buffer.size()), 0);
      if (r > int(buffer.size())) std::abort();
    }
    if (r == 0 || r == kZoErrNothing || stack.pending(ZoMemoryStack::deviceHandleOf(h), channel) == 0) break;
    // Framing errors leave the stream desynchronised; the camera closes the session on them.
    if (r == kZoErrBadFrame || r == kZoErrBadMagic || r == kZoErrReplyTooLong) break;
  }
  ZoP2P_SetStack(transport, nullptr);
  return 0;
}
