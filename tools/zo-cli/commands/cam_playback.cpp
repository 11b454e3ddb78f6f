// zo-cli playback UID USER PASS --file NAME|--start YYYYMMDDhhmmss [--pause-at S [--pause-for S]]
//   [--seek PCT [--seek-at S]] [--seconds S] [--timeout S]
// Connects like `connect` and plays an SD-card recording (NAME as the camera lists it, named by
// its start time). Prints the play states, "paused"/"resumed" with the pictures decoded so far, a
// "seek" line, and at the end the pictures decoded and dropped and the last play time. The pause and seek
// times count from the first picture. Exits 0 when the first picture came and the recording
// reached its end marker (or the --seconds limit, 60 s unless given, ran out).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "sdk/control/ZoFraming.h"
#include "tools/common/camera_session.h"
#include "tools/common/registry.h"
#include "tools/sim/ZoSimSdCard.h"

namespace {

constexpr int kCmdPlayNew = 0x4180, kCmdPlay2 = 0x415D, kCmdPlayOld = 0x2003;
constexpr int kCmdSeekNew = 0x4181, kCmdSeekOld = 0x4125;
constexpr uint16_t kActionPause = 3;  // pauses a playing recording, resumes a paused one

void usage() {
  std::fprintf(stderr,
               "usage: zo-cli playback UID USER PASS --file NAME|--start YYYYMMDDhhmmss [--pause-at S "
               "[--pause-for S]]\n"
               "       [--seek PCT [--seek-at S]] [--seconds S] [--timeout S]\n");
}

// The local date-time named by the first 14 digits of `text`.
bool parseStart(const std::string& text, ZoTimeDay* out) {
  int64_t s = ZoSimParseLocalTime(text, true);
  if (s < 0) return false;
  *out = ZoCamera::getTimeDay(s);
  return true;
}

class PlayTimes : public CameraIOSessionProtocol {
 public:
  void receivePlayUTC(ZoCamera*, int timeMs) override {
    last = timeMs;
    ++count;
  }
  std::atomic<int> last{-1};
  std::atomic<int> count{0};
};

int run(int argc, char** argv) {
  zo::tools::CameraArgs args;
  args.seconds = 60;
  if (!zo::tools::parseCameraArgs(
          argc, argv, {"--file", "--start", "--pause-at", "--pause-for", "--seek", "--seek-at"}, {}, &args)) {
    usage();
    return 2;
  }
  ZoTimeDay start;
  std::string name = args.value("--start", args.value("--file"));
  if (!parseStart(name, &start)) {
    usage();
    return 2;
  }
  zo::tools::PauseSeek ps;
  if (!zo::tools::parsePauseSeek(args, &ps)) {
    usage();
    return 2;
  }

  zo::tools::CameraSession session;
  if (!session.open(args)) return 1;
  ZoCamera& camera = session.camera();
  PlayTimes times;
  camera.registerIOSessionDelegate(&times);
  camera.SetEnable2CVPBR();  // play times come with the hand-off of each picture
  auto playId = [&] {
    return camera.getCommandFunction(kCmdPlayNew) ? kCmdPlayNew
           : camera.getCommandFunction(kCmdPlay2) ? kCmdPlay2
                                                  : kCmdPlayOld;
  };
  auto decoded = [&] { return (unsigned long long)camera.liveStatistics().decoded; };

  auto began = std::chrono::steady_clock::now();
  camera.startPlayback2(start);
  bool first = session.waitFor([&] { return session.sawPlayState(ZO_PLAY_FIRST_PICTURE); }, args.timeout);
  bool ended = false;
  if (first) {
    auto t0 = std::chrono::steady_clock::now();
    auto since = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(); };
    auto end = [&] { return session.sawPlayState(ZO_PLAY_PLAYBACK_END); };
    double limit = args.seconds - std::chrono::duration<double>(t0 - began).count();
    if (ps.pauseAt >= 0 && !session.waitFor(end, ps.pauseAt)) {
      uint8_t req[16] = {};
      zoStore16(req + 4, kActionPause);
      start.encode(req + 6);
      camera.SetPauseOnLine(true);
      camera.sendIOCtrl(playId(), req, sizeof req);
      session.idle(0.2);  // what was under way settles
      std::printf("paused at %d ms, decoded %llu\n", times.last.load(), decoded());
      std::fflush(stdout);
      session.idle(ps.pauseFor);
      std::printf("resumed, decoded %llu\n", decoded());
      std::fflush(stdout);
      camera.SetPauseOnLine(false);
      camera.sendIOCtrl(playId(), req, sizeof req);
    }
    if (ps.seekPct > 0 && !session.waitFor(end, std::max(0.0, ps.seekAt - since()))) {
      uint8_t req[20] = {};
      zoStore32(req + 4, uint32_t(ps.seekPct));
      start.encode(req + 8);
      camera.sendIOCtrl(camera.getCommandFunction(kCmdSeekNew) ? kCmdSeekNew : kCmdSeekOld, req, sizeof req);
      std::printf("seek %d %% at %d ms\n", ps.seekPct, times.last.load());
      std::fflush(stdout);
    }
    ended = session.waitFor(end, std::max(0.0, limit - since()));
    std::printf("%s after %.1f s\n", ended ? "end marker" : "time limit", since());
  }
  std::printf("frames decoded %llu, dropped %llu, play times %d, last play time %d ms\n", decoded(),
              (unsigned long long)camera.liveStatistics().dropped, times.count.load(), times.last.load());
  camera.stopPlayback();
  camera.unregisterIOSessionDelegate(&times);
  camera.SetDisable2CVPBR();
  return first ? 0 : 1;
}

}  // namespace

ZO_TOOL_ENTRY(
    "playback",
    "playback UID USER PASS --file NAME|--start YYYYMMDDhhmmss [--pause-at S] [--seek PCT]: play an SD-card "
    "recording",
    run);
