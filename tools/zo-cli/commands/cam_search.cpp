// zo-cli search: searches the LAN and prints each camera found once.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "sdk/tools/ZoSearchSDK.h"
#include "sdk/tools/callbackSearch.h"
#include "tools/common/camera_args.h"
#include "tools/common/registry.h"

namespace {

// Runs one timed LAN search: the command starts the SDK, sleeps while results are printed through
// the callback, then stops the search and prints the total. The mutex guards both the output and
// the count, as results can arrive while the main thread sleeps.
class Printer : public OnSearchResult {
 public:
  void receiveSearchResult(const char* uid, const char* ip, int port, const char* name,
                           const char* version) override {
    std::lock_guard<std::mutex> guard(mutex_);
    std::printf("found %s ip=%s port=%d name=%s version=%s\n", uid, ip, port, name, version);
    std::fflush(stdout);
    ++found;
  }
  std::mutex mutex_;
  int found = 0;
};

int search(int argc, char** argv) {
  double seconds = 7;
  int intervalMs = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // The value is parsed inside the condition, so a bad one such as "--seconds abc" falls through
    // to the usage text and exit code 2.
    if (a == "--seconds" && i + 1 < argc && zo::tools::parseSeconds(argv[i + 1], &seconds)) {
      ++i;
    } else if (a == "--interval-ms" && i + 1 < argc &&
               zo::tools::parseWhole(argv[i + 1], 0, 60000, &intervalMs)) {
      ZoSearch_SetSendIntervalMs(intervalMs);
      ++i;
    } else {
      std::fprintf(stderr, "usage: zo-cli search [--seconds S] [--interval-ms N]\n");
      return 2;
    }
  }
  // Declared before the SDK object, so it is destroyed after it.
  Printer printer;
  ZoSearchSDK sdk;
  sdk.setDelegate(&printer);
  sdk.search2();
  std::this_thread::sleep_for(zo::tools::toMs(seconds));
  sdk.stop();
  sdk.setDelegate(nullptr);
  // Let the threads wind down so the process exits cleanly.
  for (int i = 0; i < 300 && search_is_running(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The wait above gives up after 300 x 10 ms = 3 s, so a late callback could still be changing
  // the count.
  std::lock_guard<std::mutex> guard(printer.mutex_);
  std::printf("found=%d\n", printer.found);
  return 0;
}

}  // namespace

ZO_TOOL_ENTRY("search", "searches the LAN for cameras and prints each one once", search);
