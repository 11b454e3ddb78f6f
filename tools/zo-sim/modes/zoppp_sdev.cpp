// zo-sim sdev: the native stack lent out as a super device. It detects the network, records its
// identity with a short listen, opens the super-device session and keeps the stack running so
// that the session relays between a client and a device; it reports each change of the session's
// status on stderr ("super device: status N"). Test code around the stack's own super-device role.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/common/registry.h"
#include "transport/zoppp/ZOPPP_API.h"
#include "transport/zoppp/ZO_CommonUtils.h"
#include "transport/zoppp/ZO_Global.h"

namespace {

using namespace zo::p2p;

int run(int argc, char** argv) {
  std::string did, init;
  int seconds = 120;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--init" && i + 1 < argc)
      init = argv[++i];
    else if (a == "--seconds" && i + 1 < argc)
      seconds = std::atoi(argv[++i]);
    else if (did.empty() && a[0] != '-')
      did = a;
    else
      did.clear(), i = argc;
  }
  if (did.empty() || init.empty()) {
    std::fprintf(stderr, "usage: zo-sim sdev DID --init STR [--seconds N]\n");
    return 2;
  }
  if (int r = NATP_Init(init.c_str(), 8, 8, 256, 1024, "sdev"); r != 0) {
    std::fprintf(stderr, "super device: init failed: %d\n", r);
    return 1;
  }
  NetInfo info{};
  int r = NATP_NetworkDetect(&info);
  std::fprintf(stderr, "super device: detection %d, NAT type %d\n", r, int(info.NAT_Type));
  // A listen records the identity the super device logs in with; nobody connects to it here.
  P2P_Listen(did.c_str(), 1, 0, 1);
  // 0 is both "not taken" and slot 0: the record tells which.
  int h = P2P_SuperDevStart();
  if (h >= 0) P2P_SuperDevGet(nullptr, nullptr, &h);
  std::fprintf(stderr, "super device: handle %d\n", h);
  int last = 99;
  const ZoTime end = ZO_TimeAddMs(ZO_Now(), int64_t(seconds) * 1000);
  while (h >= 0 && ZO_TimeDiffMs(end, ZO_Now()) > 0) {
    SessionInfo si{};
    const int st = NATP_Check(h, &si);
    if (st != last) {
      std::fprintf(stderr, "super device: status %d\n", st);
      last = st;
    }
    if (st < 0 && st != ERROR_NATP_INVALID_SESSION) break;  // the relayed session has ended
    ZO_SleepMs(50);
  }
  P2P_SuperDevClose();
  NATP_DeInit();
  return h >= 0 ? 0 : 1;
}

}  // namespace

ZO_TOOL_ENTRY("sdev", "the native stack as a super device relaying between two peers", run);
