// zo-sim camera: a simulated camera. It listens through our own stack's device role (transport 1
// the native stack, 0 LKCS), and answers each session as a camera on channel 0: the three login
// forms with the SDK's key derivations, wrong passwords, the post-login sequence and simple
// commands. Options make it answer with another UID, stay silent or drop the session.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sdk/data/ZoAnnexB.h"
#include "sdk/p2p/ZoP2PStack.h"
#include "tools/common/registry.h"
#include "tools/sim/ZoCameraPeer.h"
#include "transport/lkcs/LKCS_API.h"
#include "transport/zoppp/ZOPPP_API.h"

namespace {

// Passed to each listen call whatever --seconds says; the end of the run comes from the watchdog,
// which breaks the listen.
constexpr unsigned kListenSeconds = 600;

// SIGINT and SIGTERM end the camera like its time running out, so that it prints its counts.
std::atomic<bool> gSignalled{false};
// Only sets the flag, because little else is allowed in a signal handler; the watchdog polls it
// and does the actual stopping.
void onSignal(int) { gSignalled = true; }

// Goes to stderr for --help as well. The callers choose the exit code after the comma: 0 for
// --help, 2 for a bad command line.
void usage() {
  std::fprintf(
      stderr,
      "usage: zo-sim camera --uid UID --init STR [--transport 0|1] [--user U] [--pass P]\n"
      "       [--login basic|ext|newext] [--answer-uid UID] [--wrong-uid-sessions N]\n"
      "       [--silent] [--drop] [--refuse-f001] [--seconds N]\n"
      "       [--live FILE (Annex-B) [--codec 4|5] [--size WxH] [--fps N]] [--audio FILE (A-law)]\n"
      "       [--sd DIR (recordings named YYYYMMDDhhmmss.h264|.h265|.avi) [--sd-old] [--list-per-packet N]\n"
      "        [--list-fault never-ending|lying-count|fail] [--list-delay MS] [--play-start refuse|fail]]\n"
      "       (--seconds 0: runs until stopped)\n"
      "  the device: [--profile new|old|mixed|fish] [--fisheye] [--state FILE] [--log-commands]\n"
      "       [--fault ID:refuse|silent|size=N|drop|delay=MS|status=N|never-last]... [--reboot-ms MS (-1 "
      "never back)]\n"
      "       [--name T] [--model T] [--firmware T] [--web-version T] [--net-type N] [--mac M] [--wifi-mac "
      "M]\n"
      "       [--user-count N] [--ip A] [--mask A] [--gateway A] [--dns A] [--motion-areas N]\n"
      "       [--wifi-aps FILE (SSID,mode,encryption,signal,key)] [--scan-per-packet N] [--wifi-set-drop]\n"
      "       [--sd-capacity-mb N] [--sd-format-state N] [--format-ms MS] [--alarm-every S] (and 'alarm' "
      "lines on stdin)\n"
      "       [--sub FILE (Annex-B) --sub-size WxH] [--live-reply short|fail|zero-size|late:MS]\n"
      "       [--live-first-ms MS]\n"
      "       [--drop-after S[:login|live|playback|download]]\n"
      "       [--download-chunk N] [--download-size-mib N] [--download-corrupt-after N] "
      "[--download-close-after N]\n");
}

// Reads the options, loads the files they name, builds the device, starts the stack, serves
// sessions until the time or a signal ends them, and prints the totals. Returns 2 for a bad
// command line, 1 when an input cannot be used or the stack does not start, and 0 after a normal
// end, even if single listens or sessions failed.
int run(int argc, char** argv) {
  ZoCameraPeerConfig config;
  // Replaces whatever password the config starts with, so that without --pass the camera's
  // password is empty.
  config.pass = "";
  int transport = 1;
  int seconds = 60;
  std::string init, liveFile, audioFile, subFile, apsFile;
  ZoSimDeviceOptions dev;
  bool logCommands = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the following argument as the option's value and moves `i` past it. It stands behind
    // && and so runs only once the name has matched. When the value is missing, as in a final
    // "--uid", it returns false, the chain falls through to its last else, and the usage is
    // printed.
    auto next = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    std::string v;
    if (a == "--help")
      return usage(), 0;
    else if (a == "--transport" && next(&v))
      transport = std::atoi(v.c_str());
    else if (a == "--uid" && next(&v))
      config.uid = v;
    else if (a == "--user" && next(&v))
      config.user = v;
    else if (a == "--pass" && next(&v))
      config.pass = v;
    else if (a == "--init" && next(&v))
      init = v;
    else if (a == "--login" && next(&v)) {
      if (v == "basic")
        config.login = ZoPeerLogin::Basic;
      else if (v == "ext")
        config.login = ZoPeerLogin::Ext;
      else if (v == "newext")
        config.login = ZoPeerLogin::NewExt;
      else
        return usage(), 2;
    } else if (a == "--answer-uid" && next(&v))
      config.answerUid = v;
    else if (a == "--wrong-uid-sessions" && next(&v))
      config.wrongUidSessions = std::atoi(v.c_str());
    else if (a == "--silent")
      config.silent = true;
    else if (a == "--drop")
      config.dropAfterLogin = true;
    else if (a == "--refuse-f001")
      config.refuseStreamCapability = true;
    else if (a == "--seconds" && next(&v))
      seconds = std::atoi(v.c_str());
    else if (a == "--live" && next(&v))
      liveFile = v;
    else if (a == "--audio" && next(&v))
      audioFile = v;
    else if (a == "--sd" && next(&v))
      config.sdDir = v;
    else if (a == "--sd-old")
      config.sdOldCommands = true;
    else if (a == "--list-per-packet" && next(&v))
      config.listPerPacket = std::atoi(v.c_str());
    else if (a == "--list-fault" && next(&v)) {
      if (v == "never-ending")
        config.listFault = 1;
      else if (v == "lying-count")
        config.listFault = 2;
      else if (v == "fail")
        config.listFault = 3;
      else
        return usage(), 2;
    } else if (a == "--profile" && next(&v)) {
      // --fisheye below sets the same field, so the later of the two on the command line wins:
      // "--fisheye --profile old" gives old.
      if (v != "new" && v != "old" && v != "mixed" && v != "fish") return usage(), 2;
      dev.profile = v;
    } else if (a == "--fisheye")
      dev.profile = "fish";
    else if (a == "--state" && next(&v))
      dev.statePath = v;
    else if (a == "--log-commands")
      logCommands = true;
    else if (a == "--fault" && next(&v)) {
      // Every form goes to the device, which logs and counts the request it answers (or not).
      int id = 0;
      ZoSimFault f;
      if (!ZoSimParseFault(v, &id, &f)) return usage(), 2;
      dev.faults.emplace(id, f);
    } else if (a == "--reboot-ms" && next(&v))
      dev.rebootMs = std::atoi(v.c_str());
    else if (a == "--name" && next(&v))
      dev.name = v;
    else if (a == "--model" && next(&v))
      dev.model = config.model = v;
    else if (a == "--firmware" && next(&v))
      dev.firmware = config.firmware = v;
    else if (a == "--web-version" && next(&v))
      dev.webVersion = v;
    else if (a == "--net-type" && next(&v))
      dev.netType = uint32_t(std::atoi(v.c_str()));
    else if (a == "--mac" && next(&v))
      dev.mac = v;
    else if (a == "--wifi-mac" && next(&v))
      dev.wifiMac = v;
    else if (a == "--user-count" && next(&v))
      dev.userCount = uint32_t(std::atoi(v.c_str()));
    else if (a == "--ip" && next(&v))
      dev.ip = v;
    else if (a == "--mask" && next(&v))
      dev.mask = v;
    else if (a == "--gateway" && next(&v))
      dev.gateway = v;
    else if (a == "--dns" && next(&v))
      dev.dns = v;
    else if (a == "--motion-areas" && next(&v))
      dev.motionAreas = std::clamp(std::atoi(v.c_str()), 1, 64);
    else if (a == "--wifi-aps" && next(&v))
      apsFile = v;
    else if (a == "--scan-per-packet" && next(&v))
      dev.scanPerPacket = std::max(0, std::atoi(v.c_str()));
    else if (a == "--wifi-set-drop")
      dev.wifiSetDrop = true;
    else if (a == "--sd-capacity-mb" && next(&v))
      dev.sdCapacityMb = std::max(0LL, std::atoll(v.c_str()));
    else if (a == "--sd-format-state" && next(&v))
      dev.sdFormatState = std::atoi(v.c_str());
    else if (a == "--format-ms" && next(&v))
      dev.formatMs = std::max(0, std::atoi(v.c_str()));
    else if (a == "--alarm-every" && next(&v))
      dev.alarmEverySeconds = std::max(0, std::atoi(v.c_str()));
    else if (a == "--sub" && next(&v))
      subFile = v;
    else if (a == "--sub-size" && next(&v)) {
      // Both numbers must be read: "640x360" converts two and passes, "640" converts one and
      // prints the usage.
      if (std::sscanf(v.c_str(), "%dx%d", &config.subWidth, &config.subHeight) != 2) return usage(), 2;
    } else if (a == "--live-reply" && next(&v)) {
      using LR = ZoCameraPeerConfig::LiveReply;
      if (v == "short")
        config.liveReply = LR::Short;
      else if (v == "fail")
        config.liveReply = LR::Fail;
      else if (v == "zero-size")
        config.liveReply = LR::ZeroSize;
      else if (v.rfind("late:", 0) == 0) {
        // The 5 skips "late:", so "late:1500" gives 1500 ms. A negative delay becomes 0.
        config.liveReply = LR::Late;
        config.liveReplyLateMs = std::max(0, std::atoi(v.c_str() + 5));
      } else
        return usage(), 2;
    } else if (a == "--live-first-ms" && next(&v))
      config.liveFirstPictureMs = std::max(0, std::atoi(v.c_str()));
    else if (a == "--drop-after" && next(&v)) {
      // "30:playback" gives 30 seconds and the event "playback". Without a colon substr() takes
      // the whole value and the event stays as it was in the config; the test below then applies
      // to that one. Fractions of a second are accepted, zero and negative times are not.
      size_t colon = v.find(':');
      config.dropAfterSeconds = std::atof(v.substr(0, colon).c_str());
      if (colon != std::string::npos) config.dropAfterEvent = v.substr(colon + 1);
      const std::string& e = config.dropAfterEvent;
      if (config.dropAfterSeconds <= 0 || (e != "login" && e != "live" && e != "playback" && e != "download"))
        return usage(), 2;
    } else if (a == "--list-delay" && next(&v))
      config.listDelayMs = std::max(0, std::atoi(v.c_str()));
    else if (a == "--play-start" && next(&v)) {
      if (v != "refuse" && v != "fail") return usage(), 2;
      config.playStartFault = v == "refuse" ? 1 : 2;
    } else if (a == "--download-chunk" && next(&v))
      config.downloadChunk = std::max(0, std::atoi(v.c_str()));
    else if (a == "--download-size-mib" && next(&v))
      config.downloadSizeMiB = std::atoll(v.c_str());
    else if (a == "--download-corrupt-after" && next(&v))
      config.downloadCorruptAfter = std::atoi(v.c_str());
    else if (a == "--download-close-after" && next(&v))
      config.downloadCloseAfter = std::atoi(v.c_str());
    else if (a == "--codec" && next(&v))
      config.liveCodec = std::atoi(v.c_str()) == 5 ? 5 : 4;
    else if (a == "--fps" && next(&v))
      config.liveFps = std::max(1, std::atoi(v.c_str()));
    else if (a == "--size" && next(&v)) {
      if (std::sscanf(v.c_str(), "%dx%d", &config.liveWidth, &config.liveHeight) != 2) return usage(), 2;
    } else
      return usage(), 2;
  }
  // The UID and the init string have no usable default, so both must be given.
  if (config.uid.empty() || init.empty() || (transport != 0 && transport != 1)) return usage(), 2;
  // Files are read only after all options are known, because the codec may come after the file:
  // "--live F --codec 5" and "--codec 5 --live F" give the same frames.
  if (!liveFile.empty() && !ZoReadAccessUnits(liveFile.c_str(), config.liveCodec, &config.liveFrames)) {
    std::fprintf(stderr, "zo-sim camera: cannot read access units from %s\n", liveFile.c_str());
    return 1;
  }

  // The sub stream has no codec option of its own and is split with the main stream's codec.
  if (!subFile.empty() && !ZoReadAccessUnits(subFile.c_str(), config.liveCodec, &config.subFrames)) {
    std::fprintf(stderr, "zo-sim camera: cannot read access units from %s\n", subFile.c_str());
    return 1;
  }

  // This card lives only for the block: it proves that the folder can be read and adds up the
  // sizes for the device. The peer gets the folder through the config.
  if (!config.sdDir.empty()) {
    ZoSimSdCard card;
    if (!card.load(config.sdDir)) {
      std::fprintf(stderr, "zo-sim camera: cannot read the SD card folder %s\n", config.sdDir.c_str());
      return 1;
    }
    // Must come before the device is built from `dev`, or the used space would be missing from
    // what it is given.
    for (const ZoSimRecording& r : card.all()) dev.sdUsedBytes += r.size;
    std::printf("camera SD card: %zu recordings\n", card.all().size());
  }
  if (!apsFile.empty() && !ZoSimReadAps(apsFile, &dev.aps)) {
    std::fprintf(stderr, "zo-sim camera: cannot read the access points of %s\n", apsFile.c_str());
    return 1;
  }
  // Built-in access points stand in only when no file was named; a list read from a file is left
  // as it is.
  if (apsFile.empty()) dev.aps = {{"zo-sim-net", "password1", 0, 6, -40}, {"zo-sim-open", "", 0, 1, -70}};
  // The device gets the same account as the login side of the peer. These are copied after the
  // loop, so the order of --user and --pass among the options does not matter.
  dev.user = config.user;
  dev.pass = config.pass;
  if (logCommands) dev.log = stdout;
  auto device = std::make_shared<ZoSimDevice>(dev);
  // A state file that cannot be opened is not an error: the device keeps the state built from the
  // options. One that opens but cannot be used ends the run before save() is reached, so its
  // contents are not replaced by defaults.
  if (!dev.statePath.empty()) {
    std::ifstream in(dev.statePath);
    if (in) {
      // The last argument turns exceptions off: bad JSON comes back as a discarded value, which is
      // tested next.
      nlohmann::json state = nlohmann::json::parse(in, nullptr, false);
      if (state.is_discarded() || !device->loadState(state)) {
        std::fprintf(stderr, "zo-sim camera: cannot use the state file %s\n", dev.statePath.c_str());
        return 1;
      }
    }
    device->save();
  }
  config.device = device;
  // An "alarm" line on standard input raises a device alarm.
  std::thread([device] {
    // This thread can sit in getline() with no way to wake it, so it is detached rather than
    // joined. It holds its own shared pointer, which keeps the device alive even after run() has
    // returned. The line must be exactly "alarm"; others are ignored, and the end of input ends
    // the thread.
    std::string line;
    while (std::getline(std::cin, line))
      if (line == "alarm") device->raiseAlarm();
  }).detach();

  if (!audioFile.empty()) {
    std::FILE* f = std::fopen(audioFile.c_str(), "rb");
    uint8_t chunk[4096];
    size_t n;
    // Testing `f` here lets a file that did not open fall through with no sound read, so the size
    // test below reports that case together with a file that is too short.
    while (f && (n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
      config.liveAudio.insert(config.liveAudio.end(), chunk, chunk + n);
    if (f) std::fclose(f);
    if (config.liveAudio.size() < 160) {
      std::fprintf(stderr, "zo-sim camera: cannot read A-law sound from %s\n", audioFile.c_str());
      return 1;
    }
  }

  // The stack starts only after the inputs have been checked, so none of the early returns above
  // has a stack to shut down.
  int r =
      transport == 1 ? NATP_Init(init.c_str(), 64, 8, 256, 1024, "zo-sim-camera") : LKCS_Init(init.c_str());
  if (r != 0) {
    std::fprintf(stderr, "zo-sim camera: stack init failed: %d\n", r);
    return 1;
  }
  // Must be the stack that was just initialised. The direct NATP_ and LKCS_ calls below branch on
  // the same `transport`, because a session handle has meaning only to the stack that gave it.
  ZoP2PStack& stack = transport == 1 ? ZoP2P_NativeStack() : ZoP2P_LkcsStack();
  ZoCameraPeerStats stats;
  ZoCameraPeer peer(stack, config, &stats);
  // `stats`, `peer` and `stop` are used by reference from the watchdog and the session threads, so
  // those threads must be joined before run() returns.
  std::atomic<bool> stop{false};
  std::vector<std::thread> sessions;
  // With 0 or a negative number the deadline is the largest time point, which the clock does not
  // reach; then only a signal ends the run.
  auto deadline = seconds > 0 ? std::chrono::steady_clock::now() + std::chrono::seconds(seconds)
                              : std::chrono::steady_clock::time_point::max();
  std::printf("camera %s listening on transport %d\n", config.uid.c_str(), transport);
  // Output to a pipe is buffered, so without the flush a program waiting for this line could wait
  // until much later.
  std::fflush(stdout);
  // The stacks take listen times of a minute or more; a watchdog breaks the listen at the end.
  std::signal(SIGINT, onSignal);
  std::signal(SIGTERM, onSignal);
  // Looks every 50 ms, so the end is noticed about that long after the deadline or a signal.
  std::thread watchdog([&] {
    while (!stop && !gSignalled && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Set before the listen is broken. The other way round, the main loop could wake with `stop`
    // still false, take the break for a failed listen and start another one of up to
    // kListenSeconds.
    stop = true;
    if (transport == 1)
      NATP_ListenBreak();
    else
      LKCS_ListenBreak();
  });
  while (!stop) {
    int h = transport == 1 ? NATP_Listen(config.uid.c_str(), kListenSeconds, 0, 1)
                           : LKCS_Listen(config.uid.c_str(), kListenSeconds, 0, 1);
    if (stop) {
      // A session that arrived just as the run ended is closed at once and not served.
      if (h >= 0) (transport == 1 ? NATP_ForceClose(h) : LKCS_ForceClose(h));
      break;
    }
    // A failed listen does not end the camera. The pause keeps an error that returns immediately
    // from turning the loop into a busy one.
    if (h < 0) {
      std::fprintf(stderr, "zo-sim camera: listen: %d\n", h);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      continue;
    }
    std::printf("session %d open\n", h);
    std::fflush(stdout);
    // Each session gets a thread, so the loop can listen again while earlier ones are still being
    // served. `h` is captured by value because it belongs to this pass of the loop; the rest
    // outlives the threads, which are joined below.
    sessions.emplace_back([&, h] {
      int code = peer.serve(h, stop);
      // lastLoginForm runs from -1 to 2, hence the + 1 at the index: -1 gives "none", 0 "basic"
      // and 2 "newext". A new form needs its entry here.
      static const char* const kForms[] = {"none", "basic", "ext", "newext"};
      // The session threads share one `stats`, so these lines show totals so far, not this
      // session's share. If session 1 had two logins and session 2 has one, the line for session 2
      // says 3.
      std::printf("session %d ended: %d (logins %d, refused %d, last form %s, basic logins seen %d)\n", h,
                  code, stats.loginsAccepted.load(), stats.loginsRefused.load(),
                  kForms[stats.lastLoginForm.load() + 1], stats.basicLoginsSeen.load());
      std::printf("session %d talk: frames %d, bytes %lld, last frame %d bytes\n", h, stats.talkFrames.load(),
                  (long long)stats.talkBytes.load(), stats.talkFrameSize.load());
      std::printf(
          "session %d downloads: %d (stopped %d), packets %d, bytes %lld; recorded audio: chunks %d, "
          "bytes %lld, last flags %d\n",
          h, stats.downloads.load(), stats.downloadStops.load(), stats.downloadPackets.load(),
          (long long)stats.downloadBytes.load(), stats.recordAudioChunks.load(),
          (long long)stats.recordAudioBytes.load(), stats.recordAudioLastFlags.load());
      std::fflush(stdout);
      if (transport == 1)
        NATP_ForceClose(h);
      else
        LKCS_ForceClose(h);
    });
  }
  stop = true;
  watchdog.join();
  // The joins wait for each serve() to return and its handle to be closed. The stack must not be
  // shut down before that, because the threads still call into it.
  for (auto& t : sessions) t.join();
  if (transport == 1)
    NATP_DeInit();
  else
    LKCS_DeInit();
  // Printed after the joins, so no session can change a count any more and the totals are final.
  std::printf("camera done: sessions %d, logins %d, refused %d, requests %d, live frames %d\n",
              stats.sessions.load(), stats.loginsAccepted.load(), stats.loginsRefused.load(),
              stats.requests.load(), stats.liveFramesSent.load());
  std::printf("camera talk: frames %d, bytes %lld, last frame %d bytes\n", stats.talkFrames.load(),
              (long long)stats.talkBytes.load(), stats.talkFrameSize.load());
  // Live starts are taken from the device's count of request 0x1001; the other numbers here come
  // from the peer's own stats.
  std::printf(
      "camera playback: starts %d, pauses %d, seeks %d, end markers %d; downloads %d; live starts %d\n",
      stats.playbackStarts.load(), stats.playbackPauses.load(), stats.playbackSeeks.load(),
      stats.playbackEnds.load(), stats.downloads.load(), device->counts()[0x1001]);
  std::printf("camera requests:");
  // One entry per request id the device has counted, in hex: id 0x1001 seen three times prints as
  // 0x1001=3.
  for (const auto& [id, n] : device->counts()) std::printf(" 0x%04X=%d", id, n);
  std::printf("\n");
  return 0;
}

}  // namespace

// Ties run() to the mode name, so the program's main() needs no list of modes. run() starts
// reading at argv[1] and ignores argv[0].
ZO_TOOL_ENTRY("camera", "simulated camera on our stacks' device role; --help for options", run);
