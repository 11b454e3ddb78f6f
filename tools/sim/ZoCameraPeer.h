// The device side of the camera protocol on one open session: reads IO-control requests on
// channel 0, checks the three login forms with the same key derivations as the SDK, and answers
// the post-login sequence and simple commands. The simulated camera (zo-sim camera) runs it over
// our own stacks' device role; tests run it over the in-memory stack.
#pragma once

#include <array>
#include <atomic>
#include <climits>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdk/p2p/ZoP2PStack.h"
#include "tools/sim/ZoSimDevice.h"
#include "tools/sim/ZoSimSdCard.h"

enum class ZoPeerLogin { Basic, Ext, NewExt };

struct ZoCameraPeerConfig {
  std::string uid;
  std::string user = "admin";
  std::string pass;
  // The newest login form the device speaks. A NewExt device also takes the older form.
  ZoPeerLogin login = ZoPeerLogin::NewExt;
  // Text of the 0x413C answer; empty: the UID.
  std::string answerUid;
  // The first N sessions answer 0x413C with another device's UID.
  int wrongUidSessions = 0;
  bool silent = false;                  // reads requests, answers none
  bool dropAfterLogin = false;          // closes the session right after accepting a login
  bool refuseStreamCapability = false;  // 0xF001 answered with status -1
  // Live video sent on channel 2 after a live start (0x1001): access units (Annex-B), sent in a
  // loop at `liveFps`; key frames' first 96 bytes enciphered as the session's login requires.
  std::vector<std::vector<uint8_t>> liveFrames;
  int liveWidth = 640;
  int liveHeight = 360;
  int liveCodec = 4;  // 4 H.264, 5 H.265
  int liveFps = 25;
  // A-law sound (8000 Hz) sent on channel 2 alongside the live video in 160-byte frames (20 ms
  // each), looped; empty: no sound.
  std::vector<uint8_t> liveAudio;
  // Every N frame periods a 0x46000003 stream-size change (0: never). Without liveFrames the
  // stream then carries only these.
  int liveSizeChangeEvery = 0;
  // For link tests: the live stream runs `liveSpeed` times faster than real time (its timestamps
  // still advance 1000 / fps per frame); with followVideoParam its frame rate follows the set-video
  // parameters (0x3102, 0xF002) the client sends; liveDrop, when set, is asked about each video
  // frame and a true loses that frame on the link (its time passes all the same).
  double liveSpeed = 1.0;
  bool followVideoParam = false;
  std::function<bool()> liveDrop;
  // Folder of recordings offered as the SD card (see ZoSimSdCard); empty: no card.
  std::string sdDir;
  // Recording lists and playback: entries per list packet (1..255); a list fault for tests (0 none,
  // 1 the end flag never comes, 2 counts larger than the entries sent, 3 status -1); the older
  // command set (the capability bitmap offers none of 0x4159, 0x4180, 0x4181 and 0x418A, so the
  // client falls back to 0x2001, 0x2003 and 0x4125).
  int listPerPacket = 255;
  int listFault = 0;
  int listDelayMs = 0;     // each list reply waits this long
  int playStartFault = 0;  // playback starts: 1 refused (result word 0), 2 failed (status -1)
  bool sdOldCommands = false;
  // Downloads (0x4131): payload bytes per channel-5 packet (0: the most a packet takes), and
  // faults for tests: a size in MiB to announce instead of the real one (-1: the real one), a
  // packet with a foreign magic after N packets, the session closed after N packets (-1: never).
  int downloadChunk = 0;
  int64_t downloadSizeMiB = -1;
  int downloadCorruptAfter = -1;
  int downloadCloseAfter = -1;
  // Requests answered with this status and no payload whatever they carry, by command (zo-sim's
  // --fault ID:refuse|status=N|silent; refuse is status -1, silent is kFaultSilent: no answer).
  static constexpr int32_t kFaultSilent = INT32_MIN;
  std::map<uint32_t, int32_t> faultStatus;
  std::string model = "C9Sn-SIM";
  std::string firmware = "V2.1.0-20200101";
  // The device's parameters, shared by every connection (and every peer of the process); with it
  // the login takes the device's user and password, faults apply, and an id neither the peer nor
  // the device answers is refused. Without it such ids get an empty success.
  std::shared_ptr<ZoSimDevice> device;
  // Sub stream: served when a live start asks for stream 1 (u32 at offset 0 of 0x1001).
  std::vector<std::vector<uint8_t>> subFrames;
  int subWidth = 320;
  int subHeight = 180;
  // Live-start faults: the reply 11 bytes long, status -1, a zero size, or late by liveReplyLateMs.
  enum class LiveReply { Normal, Short, Fail, ZeroSize, Late } liveReply = LiveReply::Normal;
  int liveReplyLateMs = 0;
  // The first live picture this long after the live-start reply (a camera slow to its first frame).
  int liveFirstPictureMs = 0;
  // Closes a connection this many seconds after its login, live start, playback start or download
  // (dropAfterEvent "login", "live", "playback" or "download"); 0: never.
  double dropAfterSeconds = 0;
  std::string dropAfterEvent = "live";
};

struct ZoCameraPeerStats {
  std::atomic<int> sessions{0};
  std::atomic<int> loginsAccepted{0};
  std::atomic<int> loginsRefused{0};
  std::atomic<int> requests{0};
  std::atomic<int> lastLoginForm{-1};   // 0 basic, 1 older extended, 2 newer extended
  std::atomic<int> basicLoginsSeen{0};  // logins of the basic form received, accepted or not
  std::atomic<int> liveFramesSent{0};
  std::atomic<int> liveAudioFramesSent{0};
  // Talk frames read on channel 1 between 0x1011 and 0x1012: units (16-byte header + payload),
  // their bytes, and the size of the last one.
  std::atomic<int> talkFrames{0};
  std::atomic<int64_t> talkBytes{0};
  std::atomic<int> talkFrameSize{0};
  // Remote playback on channel 3: starts taken, frames sent (video and sound), pause toggles,
  // seeks, end markers sent, list replies sent (packets).
  std::atomic<int> playbackStarts{0};
  std::atomic<int> playbackFrames{0};
  std::atomic<int> playbackPauses{0};
  std::atomic<int> playbackSeeks{0};
  std::atomic<int> playbackPicturesAtSeek{-1};  // pictures sent when the stream took the last seek
  std::atomic<int> playbackEnds{0};
  std::atomic<int> listPackets{0};
  // Downloads served on channel 5: started, stopped by 0x4123, packets and payload bytes sent.
  std::atomic<int> downloads{0};
  std::atomic<int> downloadStops{0};
  std::atomic<int> downloadPackets{0};
  std::atomic<int64_t> downloadBytes{0};
  // Recorded audio read on channel 1 after 0x418C: chunks, file bytes, chunks flagged last.
  std::atomic<int> recordAudioChunks{0};
  std::atomic<int64_t> recordAudioBytes{0};
  std::atomic<int> recordAudioLastFlags{0};
};

class ZoCameraPeer {
 public:
  ZoCameraPeer(ZoP2PStack& stack, const ZoCameraPeerConfig& config, ZoCameraPeerStats* stats);

  // Serves the session at `handle` (the device end) until the peer closes it, it fails, or
  // `stop` becomes true. Returns the code that ended it (0 when stopped).
  int serve(int handle, const std::atomic<bool>& stop);

  // Commands seen, by id, over every session of this peer.
  std::map<int, int> commandCounts() const;
  // The set-video parameters (0x3102, 0xF002; seven words) received, in order, over every session.
  std::vector<std::array<uint32_t, 7>> videoParams() const;
  // The recorded-audio file bytes received so far (every session, in order).
  std::vector<uint8_t> recordAudioReceived() const;
  // The bytes a frame-stream download of `recording` carries after the stream description's 16
  // information bytes: each NAL unit as a frame (key word 1 for the units of a key picture, 2
  // otherwise), A-law sound frames from the live sound when there is any, and the end frame.
  std::vector<uint8_t> downloadStream(const ZoSimRecording& recording) const;

 private:
  enum class Mode { None, Basic, Older, Newer };
  struct Session {
    int handle;
    int index;
    Mode mode = Mode::None;
    uint8_t key[16] = {};
    std::atomic<int> liveFps{0};  // from the client's set-video parameters (0: the configured rate)
    // Set when the session is to end: stop, a device restart, a drop fault.
    std::atomic<bool> end{false};
    std::atomic<bool> loggedIn{false};
    int alarmsAtStart = 0;             // device alarms raised before the session opened are not its own
    std::atomic<int64_t> dropAtMs{0};  // steady-clock ms at which the session is dropped (0: never)
    int generation = 0;
    bool replied = false;  // of the request in hand
    int32_t lastStatus = 0;
    int sizeOverride = -1;  // a size fault: the next reply's payload cut or padded to this
  };
  // The session's watcher: ends it on a device restart or a drop, sends the device's alarm events.
  void watch(Session& s, const std::atomic<bool>& stop, const std::atomic<bool>& done);
  void armDrop(Session& s, const char* event);
  // Answers a request the device handles (and faults of every request); false when `cmd` is none.
  bool deviceCommand(Session& s, uint32_t command, const std::vector<uint8_t>& payload, int* result,
                     bool* close);
  std::string currentUser() const;
  std::string currentPass() const;
  void streamLive(Session& s, const std::atomic<bool>& stop, const std::vector<std::vector<uint8_t>>& frames,
                  int width, int height);
  void receiveTalk(Session& s, const std::atomic<bool>& talkStop, const std::atomic<bool>& stop);
  int readExactly(int handle, uint8_t* dst, size_t n, const std::atomic<bool>& stop);
  int reply(Session& s, uint32_t command, int32_t status, std::vector<uint8_t> payload);
  int handleLogin(Session& s, uint32_t command, uint32_t extra, std::vector<uint8_t>& payload);
  bool checkExtended(const std::vector<uint8_t>& payload, bool newer, uint32_t extra, uint8_t sessionKey[16]);
  // SD-card downloads on channel 5 and recorded audio on channel 1, one set per session
  // (ZoCameraPeerDownload.cpp): 0x4131, 0x4123 and 0x418C.
  struct DownloadWork;
  std::shared_ptr<DownloadWork> newDownloadWork(Session& s);
  int downloadCommand(Session& s, DownloadWork& work, int command, const std::vector<uint8_t>& payload);
  // Recording lists and remote playback on channel 3, one playback per session
  // (ZoCameraPeerPlayback.cpp): 0x4159, 0x413D, 0x412D, 0x2001 (lists); 0x4180, 0x415D, 0x2003
  // (start, stop, pause toggle); 0x4181, 0x4125 (seek); 0x418A (time range). False when `command`
  // is none of these; otherwise *result is the reply's result.
  struct PlaybackWork;
  std::shared_ptr<PlaybackWork> newPlaybackWork(Session& s, const std::atomic<bool>& stop);
  bool playbackCommand(Session& s, PlaybackWork& work, int command, const std::vector<uint8_t>& payload,
                       int* result);
  int recordList(Session& s, int command, const std::vector<uint8_t>& payload);
  void streamPlayback(Session& s, PlaybackWork& work, std::vector<ZoSimRecording> recordings, bool newForm,
                      bool sizeFrame);
  // Capability bits the SD card adds to the 0xF005 bitmap.
  void offerSdCommands(std::vector<uint8_t>& bitmap) const;

  ZoP2PStack& stack_;
  ZoCameraPeerConfig config_;
  ZoCameraPeerStats* stats_;
  ZoSimSdCard sdCard_;  // loaded from config_.sdDir at construction; read-only afterwards
  mutable std::mutex countsMutex_;
  std::map<int, int> counts_;
  std::vector<std::array<uint32_t, 7>> videoParams_;  // guarded by countsMutex_
  mutable std::mutex recordAudioMutex_;
  std::vector<uint8_t> recordAudio_;
};
