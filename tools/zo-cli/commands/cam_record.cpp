// zo-cli record UID USER PASS --out FILE.mp4 [--seconds S] [--timeout S]: connects like
// `connect`, starts live view and, once frames arrive, records S seconds of it to FILE.mp4,
// printing the play states seen and the path. Exits 0 when the recording started and ended.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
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
    if (state == ZO_PLAY_LOCAL_RECORD_STARTED) started = true;
    if (state == ZO_PLAY_LOCAL_RECORD_ENDED) ended = true;
    if (state == ZO_PLAY_LOCAL_RECORD_FAILED) failedRecord = true;
  }
  std::atomic<bool> initDone{false}, loggedIn{false}, failed{false};
  std::atomic<bool> started{false}, ended{false}, failedRecord{false};
};

int run(int argc, char** argv) {
  std::string args[3];
  int positional = 0, quality = 0;
  std::string out;
  double seconds = 10, timeout = 20;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--seconds" && i + 1 < argc)
      seconds = std::atof(argv[++i]);
    else if (a == "--out" && i + 1 < argc)
      out = argv[++i];
    else if (a == "--quality" && i + 1 < argc)
      quality = std::atoi(argv[++i]);
    else if (a == "--timeout" && i + 1 < argc)
      timeout = std::atof(argv[++i]);
    else if (positional < 3 && a.rfind("--", 0) != 0)
      args[positional++] = a;
    else
      positional = 99;
  }
  if (positional != 3 || out.empty()) {
    std::fprintf(stderr, "usage: zo-cli record UID USER PASS --out FILE.mp4 [--seconds S] [--timeout S]\n");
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
      // The states come from SDK threads, so the main loop looks at them every 20 ms.
      auto waitFor = [&](const std::function<bool()>& done, double limit) {
        auto end = std::chrono::steady_clock::now() + ms(limit);
        while (!done() && std::chrono::steady_clock::now() < end)
          zo::dispatch::runMainUntil([] { return false; }, std::chrono::milliseconds(20));
      };
      camera.startLiveShow(quality);
      // The recording takes the picture size from the live start, so it begins once frames come.
      waitFor([&] { return camera.liveStatistics().received > 0; }, timeout);
      camera.startRecording(out);
      waitFor([&] { return printer.started || printer.failedRecord; }, timeout);
      waitFor([&] { return printer.failedRecord.load(); }, seconds);
      camera.stopRecording();
      camera.stopLiveShow();
      code = printer.started && printer.ended ? 0 : 1;
      if (code == 0) std::printf("recorded %s\n", out.c_str());
    }
    camera.unregisterIOSessionDelegate(&printer);
    camera.delete_camera();
  }
  zo::dispatch::runMainUntil([] { return false; }, std::chrono::milliseconds(50));
  VarnexSDK::uninit();
  return code;
}

}  // namespace

ZO_TOOL_ENTRY("record", "record UID USER PASS --out FILE.mp4 [--seconds S]: record live video to MP4", run);
