// zo-cli wol MAC: sends the Wake-on-LAN batch for a MAC and waits until it has gone out.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "sdk/tools/ZoSearchSDK.h"
#include "sdk/tools/callbackSearch.h"
#include "tools/common/camera_args.h"
#include "tools/common/registry.h"

namespace {

// Parses the words, hands the MAC to the search SDK, then polls the SDK's running flag, because
// the batch goes out while this thread waits. The interval is set during parsing, so it is in
// place before the wake call in whatever order the words come.
int wol(int argc, char** argv) {
  std::string mac;
  int intervalMs = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--interval-ms" && i + 1 < argc && zo::tools::parseWhole(argv[i + 1], 0, 60000, &intervalMs)) {
      ZoSearch_SetSendIntervalMs(intervalMs);
      ++i;
    } else if (mac.empty() && a.rfind("--", 0) != 0) {
      mac = a;
    } else {
      std::fprintf(stderr, "usage: zo-cli wol aa:bb:cc:dd:ee:ff [--interval-ms N]\n");
      return 2;
    }
  }
  ZoSearchSDK sdk;
  if (sdk.Wol_WakeUp(mac) != 6) {
    std::fprintf(stderr, "zo-cli wol: a MAC is six hexadecimal parts separated by ':'\n");
    return 2;
  }
  // The flag may not be up yet when the call returns; without these up to 100 short polls the next
  // loop could end at once and the process exit before the batch is out.
  for (int i = 0; i < 100 && !wol_is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  while (wol_is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::printf("wol sent %d packets for %s\n", kZoWolSendsPerBatch, mac.c_str());
  return 0;
}

}  // namespace

ZO_TOOL_ENTRY("wol", "sends the Wake-on-LAN packets for a MAC (aa:bb:cc:dd:ee:ff)", wol);
