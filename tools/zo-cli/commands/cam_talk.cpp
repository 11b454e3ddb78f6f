// zo-cli talk UID USER PASS [--seconds S] [--timeout S]: connects like `connect`, talks for S
// seconds (microphone, or the raw 8000 Hz PCM file named by ZO_CAPTURE_FILE) and prints the
// blocks captured and the talk frames and bytes written on channel 1. Exits 0 when frames went out.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/dispatch.h"
#include "sdk/control/ZoCamera.h"
#include "sdk/p2p/VarnexSDK.h"
#include "tools/common/registry.h"

namespace {

class Printer : public CameraIOSessionProtocol, public VarnexInitCallback {
 public:
  void onInitResult(int) override { initDone = true; }
  void receiveSessionState(ZoCamera*, int status) override {
    std::printf("state %d\n", status);
    std::fflush(stdout);
    if (status == ZO_CONNECT_LOGGED_IN) loggedIn = true;
    if (status == ZO_CONNECT_WRONG_PASSWORD) failed = true;
    zo::dispatch::onMain([] {});
  }
  void receivePlayState(ZoCamera*, int state, int width, int height) override {
    std::printf("play_state %d %dx%d\n", state, width, height);
    std::fflush(stdout);
  }
  std::atomic<bool> initDone{false}, loggedIn{false}, failed{false};
};

int run(int argc, char** argv) {
  std::string args[3];
  int positional = 0;
  double seconds = 10, timeout = 20;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--seconds" && i + 1 < argc)
      seconds = std::atof(argv[++i]);
    else if (a == "--timeout" && i + 1 < argc)
      timeout = std::atof(argv[++i]);
    else if (positional < 3 && a.rfind("--", 0) != 0)
      args[positional++] = a;
    else
      positional = 99;
  }
  if (positional != 3) {
    std::fprintf(stderr, "usage: zo-cli talk UID USER PASS [--seconds S] [--timeout S]\n");
    return 2;
  }
  zo::dispatch::setMainThread();
  Printer printer;
  VarnexSDK::initAsync(&printer);
  auto ms = [](double s) { return std::chrono::milliseconds(int64_t(s * 1000)); };
  zo::dispatch::runMainUntil([&] { return printer.initDone.load(); }, ms(timeout));
  int code = 1;
  {
    ZoCamera camera(args[0], args[1], args[2]);
    camera.registerIOSessionDelegate(&printer);
    camera.connect();
    zo::dispatch::runMainUntil([&] { return printer.loggedIn || printer.failed; }, ms(timeout));
    if (printer.loggedIn) {
      camera.startTalk();
      zo::dispatch::runMainUntil([] { return false; }, ms(seconds));
      camera.stopTalk();
      ZoCamera::TalkStatistics t = camera.talkStatistics();
      std::printf("talk blocks captured %llu frames written %llu bytes %llu\n", (unsigned long long)t.captured,
                  (unsigned long long)t.writes, (unsigned long long)t.bytes);
      code = t.writes > 0 ? 0 : 1;
    }
    camera.unregisterIOSessionDelegate(&printer);
    camera.delete_camera();
  }
  zo::dispatch::runMainUntil([] { return false; }, std::chrono::milliseconds(50));
  VarnexSDK::uninit();
  return code;
}

}  // namespace

ZO_TOOL_ENTRY("talk", "talk UID USER PASS [--seconds S]: talk to the camera, printing the frames sent", run);
