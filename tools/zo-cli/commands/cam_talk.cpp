// zo-cli talk UID USER PASS [--seconds S] [--timeout S]: connects like `connect`, talks for S
// seconds (microphone, or the raw 8000 Hz PCM file named by ZO_CAPTURE_FILE) and prints the
// blocks captured and the talk frames and bytes written on channel 1. Exits 0 when frames went out.
// The session is kept until the camera has answered the stop (or a few seconds have passed): the
// session's close drops what is still unsent, and the last talk frames would go with it.
#include <cstdio>

#include "tools/common/camera_session.h"
#include "tools/common/registry.h"

namespace {

constexpr int kTalkStop = 0x1012;

int run(int argc, char** argv) {
  zo::tools::CameraArgs args;
  if (!zo::tools::parseCameraArgs(argc, argv, {}, {}, &args)) {
    std::fprintf(stderr, "usage: zo-cli talk UID USER PASS [--seconds S] [--timeout S]\n");
    return 2;
  }
  zo::tools::CameraSession session;
  if (!session.open(args)) return 1;
  ZoCamera& camera = session.camera();
  if (!camera.startTalk()) {
    std::fprintf(stderr, "talk: no microphone (or capture file) to talk with\n");
    return 1;
  }
  session.idle(args.seconds);
  camera.stopTalk();
  session.waitFor([&] { return session.sawReply(kTalkStop); }, 5);
  ZoCamera::TalkStatistics t = camera.talkStatistics();
  std::printf("talk blocks captured %llu frames written %llu bytes %llu\n", (unsigned long long)t.captured,
              (unsigned long long)t.writes, (unsigned long long)t.bytes);
  return t.writes > 0 ? 0 : 1;
}

}  // namespace

ZO_TOOL_ENTRY("talk", "talk UID USER PASS [--seconds S]: talk to the camera, printing the frames sent", run);
