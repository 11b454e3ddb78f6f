// zo-cli recaudio UID USER PASS --file F [--seconds S] [--timeout S]: connects like `connect` and
// sends the talk-audio file F (A-law, 8000 Hz) to the camera as recorded audio, printing the
// states the camera reports ("audio_state STATE CUR/TOTAL"). Exits 0 once the whole file is sent.
#include <atomic>
#include <cstdio>
#include <string>

#include "sdk/p2p/ZoP2PStack.h"
#include "tools/common/camera_session.h"
#include "tools/common/registry.h"

namespace {

class RecordAudioSession : public zo::tools::CameraSession {
 public:
  void CallBackAudioSendState(ZoCamera*, int total, int cur, int state, const std::string&) override {
    std::printf("audio_state %d %d/%d\n", state, cur, total);
    std::fflush(stdout);
    if (state >= 2) final_ = state;
  }
  std::atomic<int> final_{-1};
};

int run(int argc, char** argv) {
  zo::tools::CameraArgs args;
  if (!zo::tools::parseCameraArgs(argc, argv, {"--file"}, {}, &args) || args.value("--file").empty()) {
    std::fprintf(stderr, "usage: zo-cli recaudio UID USER PASS --file F.g711 [--seconds S] [--timeout S]\n");
    return 2;
  }
  RecordAudioSession session;
  if (!session.open(args)) return 1;
  ZoCamera& camera = session.camera();
  camera.startSendRecordAudio(args.value("--file"));
  session.waitFor([&] { return session.final_ >= 0; }, args.timeout + args.seconds);
  // "Sent" means handed to the transport: the session stays until the camera has taken it all.
  if (session.final_ == 2) {
    ZoP2PStack* stack = ZoP2P_Stack(camera.p2pSDKVersion());
    session.waitFor(
        [&] {
          uint32_t unacknowledged = 0, readable = 0;
          return !stack || stack->bufferCheck(camera.sessionHandle(), 1, &unacknowledged, &readable) != 0 ||
                 unacknowledged == 0;
        },
        args.timeout);
  }
  camera.stopSendRecordAudio();
  if (session.final_ == 2) std::printf("sent %s\n", args.value("--file").c_str());
  return session.final_ == 2 ? 0 : 1;
}

}  // namespace

ZO_TOOL_ENTRY("recaudio", "recaudio UID USER PASS --file F: send a talk-audio file as recorded audio", run);
