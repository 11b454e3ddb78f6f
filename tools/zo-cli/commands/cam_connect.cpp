// zo-cli connect UID USER PASS [--timeout S] [--reconnect S] [--events N]: starts the SDK with
// initAsync, connects a ZoCamera and prints every state it reports ("state 1", "state 4", ...).
// With --events it then stays logged in and prints each device event of the alarm channel
// ("event 0xF004 size 12") until N have arrived or --timeout S more has passed. Exits 0 on state 4
// (and all N events), 3 on a wrong password, 1 otherwise (time-out or failure).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/dispatch.h"
#include "sdk/control/ZoCamera.h"
#include "sdk/p2p/VarnexSDK.h"
#include "tools/common/camera_args.h"
#include "tools/common/registry.h"

namespace {

class Printer : public CameraIOSessionProtocol, public VarnexInitCallback {
 public:
  void onInitResult(int result) override {
    std::printf("init %d\n", result);
    std::fflush(stdout);
    initDone = true;
  }
  void receiveSessionState(ZoCamera*, int status) override {
    std::printf("state %d\n", status);
    std::fflush(stdout);
    last = status;
    if (status == ZO_CONNECT_LOGGED_IN) loggedIn = true;
    if (status == ZO_CONNECT_WRONG_PASSWORD) wrongPassword = true;
    zo::dispatch::onMain([] {});  // wakes the main loop so it looks at the flags
  }
  void receiveIOCtrl(ZoCamera*, int type, const uint8_t*, int size, int) override {
    if (type != kDeviceEvent) return;
    std::printf("event 0x%04X size %d\n", type, size);
    std::fflush(stdout);
    ++events;
    zo::dispatch::onMain([] {});
  }
  // A device event (alarm) the camera sends on its alarm channel.
  static constexpr int kDeviceEvent = 0xF004;
  std::atomic<int> events{0};
  std::atomic<bool> initDone{false};
  std::atomic<bool> loggedIn{false};
  std::atomic<bool> wrongPassword{false};
  std::atomic<int> last{0};
};

int run(int argc, char** argv) {
  std::string args[3];
  int positional = 0;
  double timeout = 20;
  int reconnect = -1;
  int events = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--timeout" && i + 1 < argc) {
      if (!zo::tools::parseSeconds(argv[++i], &timeout)) positional = 99;
    } else if (a == "--reconnect" && i + 1 < argc) {
      if (!zo::tools::parseWhole(argv[++i], 0, 86400, &reconnect)) positional = 99;
    } else if (a == "--events" && i + 1 < argc) {
      if (!zo::tools::parseWhole(argv[++i], 0, 1000000, &events)) positional = 99;
    } else if (a == "-v" || a == "--verbose") {
      VarnexSDK::Zo_SetDebugFlagL(1, 1, 0);
    } else if (positional < 3 && a.rfind("--", 0) != 0) {
      args[positional++] = a;
    } else {
      positional = 99;
    }
  }
  if (positional != 3) {
    std::fprintf(stderr, "usage: zo-cli connect UID USER PASS [--timeout S] [--reconnect S] [--events N]\n");
    return 2;
  }
  zo::dispatch::setMainThread();
  auto start = std::chrono::steady_clock::now();
  auto budget = zo::tools::toMs(timeout);
  Printer printer;
  VarnexSDK::initAsync(&printer);
  zo::dispatch::runMainUntil([&] { return printer.initDone.load(); }, budget);

  int code = 1;
  {
    ZoCamera camera(args[0], args[1], args[2]);
    if (reconnect >= 0) camera.setReconnectTimes(reconnect);
    camera.registerIOSessionDelegate(&printer);
    camera.connect();
    auto left = budget - std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start);
    zo::dispatch::runMainUntil([&] { return printer.loggedIn.load() || printer.wrongPassword.load(); },
                               std::max(left, std::chrono::milliseconds(0)));
    if (printer.loggedIn && events > 0)
      zo::dispatch::runMainUntil([&] { return printer.events.load() >= events; }, budget);
    if (printer.loggedIn)
      code = printer.events.load() >= events ? 0 : 1;
    else if (printer.wrongPassword)
      code = 3;
    camera.unregisterIOSessionDelegate(&printer);
    camera.delete_camera();
  }
  // The stacks' threads end before the process does.
  VarnexSDK::uninit();
  return code;
}

}  // namespace

ZO_TOOL_ENTRY("connect",
              "connect UID USER PASS [--timeout S] [--events N]: print the states (and N device events), "
              "exit 0 on state 4",
              run);
