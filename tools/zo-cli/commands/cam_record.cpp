// zo-cli record UID USER PASS --out FILE.mp4 [--seconds S] [--timeout S]: connects like
// `connect`, starts live view and, once frames arrive, records S seconds of it to FILE.mp4,
// printing the play states seen and the path. Exits 0 when the recording started and its file was
// ended; 1, naming the file, when it could not be written or ended.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/common/camera_session.h"
#include "tools/common/registry.h"

namespace {

int run(int argc, char** argv) {
  zo::tools::CameraArgs args;
  // The recorder writes MP4 whatever the name: another name would hide what the file is.
  int quality = 0;
  if (!zo::tools::parseCameraArgs(argc, argv, {"--out", "--quality"}, {}, &args) ||
      !zo::tools::hasExtension(args.value("--out"), ".mp4") ||
      !zo::tools::parseWhole(args.value("--quality", "0").c_str(), 0, 2, &quality)) {
    std::fprintf(
        stderr,
        "usage: zo-cli record UID USER PASS --out FILE.mp4 [--seconds S] [--quality Q] [--timeout S]\n");
    return 2;
  }
  std::string out = args.value("--out");
  zo::tools::CameraSession session;
  if (!session.open(args)) return 1;
  ZoCamera& camera = session.camera();
  auto failed = [&] { return session.sawPlayState(ZO_PLAY_LOCAL_RECORD_FAILED); };
  camera.startLiveShow(quality);
  // The recording takes the picture size from the live start, so it begins once frames come.
  session.waitFor([&] { return camera.liveStatistics().received > 0; }, args.timeout);
  camera.startRecording(out);
  session.waitFor([&] { return session.sawPlayState(ZO_PLAY_LOCAL_RECORD_STARTED) || failed(); },
                  args.timeout);
  session.waitFor(failed, args.seconds);
  // False when the file could not be made, written or ended: whatever is on disk is not a whole MP4.
  const bool ended = camera.stopRecording();
  camera.stopLiveShow();
  if (!ended) std::fprintf(stderr, "record: %s could not be written or ended\n", out.c_str());
  bool ok = ended && session.sawPlayState(ZO_PLAY_LOCAL_RECORD_STARTED) &&
            session.sawPlayState(ZO_PLAY_LOCAL_RECORD_ENDED);
  if (ok) std::printf("recorded %s\n", out.c_str());
  return ok ? 0 : 1;
}

}  // namespace

ZO_TOOL_ENTRY("record", "record UID USER PASS --out FILE.mp4 [--seconds S]: record live video to MP4", run);
