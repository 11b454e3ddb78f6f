// zo-cli live UID USER PASS [--seconds S] [--quality Q] [--timeout S]: connects like `connect`,
// starts live view and after S seconds prints the frames received, decoded and dropped and the
// play states seen. Exits 0 when pictures were decoded.
#include <cstdio>
#include <cstdlib>

#include "tools/common/camera_session.h"
#include "tools/common/registry.h"

namespace {

int run(int argc, char** argv) {
  zo::tools::CameraArgs args;
  int quality = 0;
  if (!zo::tools::parseCameraArgs(argc, argv, {"--quality"}, {}, &args) ||
      !zo::tools::parseWhole(args.value("--quality", "0").c_str(), 0, 2, &quality)) {
    std::fprintf(stderr, "usage: zo-cli live UID USER PASS [--seconds S] [--quality Q] [--timeout S]\n");
    return 2;
  }
  zo::tools::CameraSession session;
  if (!session.open(args)) return 1;
  ZoCamera& camera = session.camera();
  camera.startLiveShow(quality);
  session.idle(args.seconds);
  ZoCamera::LiveStatistics s = camera.liveStatistics();
  std::printf("frames received %llu decoded %llu dropped %llu\n", (unsigned long long)s.received,
              (unsigned long long)s.decoded, (unsigned long long)s.dropped);
  camera.stopLiveShow();
  return s.decoded > 0 ? 0 : 1;
}

}  // namespace

ZO_TOOL_ENTRY("live", "live UID USER PASS [--seconds S]: live view statistics", run);
