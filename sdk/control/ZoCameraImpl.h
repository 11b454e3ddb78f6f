// ZoCamera's private state, shared by its source files (connection and login, IO threads, media
// operations). Not part of the public interface.
#pragma once

#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdk/AES_Code/zo_p2p_aes_ende.h"
#include "sdk/control/ZoCamera.h"
#include "sdk/control/ZoCameraAudio.h"
#include "sdk/control/ZoCameraDownload.h"
#include "sdk/control/ZoCommandFunction.h"
#include "sdk/control/ZoCommandQueue.h"
#include "sdk/control/ZoFrameQueue.h"
#include "sdk/control/ZoPlaybackPacer.h"
#include "sdk/control/ZoQosParam.h"
#include "sdk/control/ZoReplyTags.h"
#include "sdk/control/ZoThread.h"
#include "sdk/p2p/ZoGetUid.h"

struct DecoderHandle;

class ZoPlayChange;

// Command ids the connection layer sends or handles itself.
enum ZoCameraCommand : int {
  kCmdLogin = 0x1000,
  kCmdLoginOld = 0x481B,
  kCmdCapabilities = 0xF005,
  kCmdStreamCapability = 0xF001,
  kCmdSetVideoParamNew = 0xF002,
  kCmdSetVideoParam = 0x3102,
  kCmdDeviceInfo = 0x4117,
  kCmdFishMode = 0x4178,
  kCmdFishParam = 0x4179,
  kCmdCheckUid = 0x413C,
  kCmdTransparent = 0x4160,
  kCmdAlarmLog = 0x4174,
  kCmdLiveStart = 0x1001,
  kCmdLiveStop = 0x1002,
  kCmdListenOn = 0x3103,
  kCmdListenOff = 0x3104,
};

struct ZoCamera::Impl {
  explicit Impl(ZoCamera* owner) : self(owner) {}

  ZoCamera* self;

  // Identity: guarded by identityMutex.
  mutable std::mutex identityMutex;
  std::string uid, username, password;
  std::string saveUID;  // the UID at the last successful open (at most 31 bytes)

  std::atomic<int> connectState{0};
  // myhandleLock: guards sessionHandle, connectMode and every close of the session. The handle
  // is also read without it (atomically) by threads that only test it.
  std::mutex handleLock;
  std::atomic<int> sessionHandle{-1};
  std::atomic<int> connectMode{0};
  std::atomic<int> p2pSDKVersion{0};
  std::atomic<int> reconnectTimes{10};
  std::atomic<int> cmdSetVideoParam{kCmdSetVideoParam};
  std::atomic<bool> isQos{true};
  std::atomic<int> devtype35m{0};
  std::atomic<int> fishmode{0};

  // Device knowledge from the post-login replies: guarded by infoMutex.
  mutable std::mutex infoMutex;
  std::shared_ptr<const ZoCommandFunction> commandFunction;
  std::shared_ptr<const ZoDeviceInfo> deviceInfo;

  // Delegates in registration order; delivery works on a copy taken under the lock, and before
  // each call checks that the delegate is still registered and marks the call in flight, so
  // unregisterIOSessionDelegate can wait until no call into that delegate is running elsewhere.
  mutable std::mutex delegateMutex;      // guards delegates, inFlight
  std::condition_variable delegateIdle;  // an in-flight call ended
  std::vector<CameraIOSessionProtocol*> delegates;
  struct InFlight {
    CameraIOSessionProtocol* delegate;
    std::thread::id thread;
  };
  std::vector<InFlight> inFlight;

  ZoGetUid getuid;
  ZoAesContext aes;
  ZoCommandQueue queueSendIOCtrl;
  // True from the send thread's taking a command off the queue until its write has returned: an
  // empty queue alone does not mean the last command went out.
  std::atomic<bool> sendingIOCtrl{false};

  // Login protocol across the attempts of one connect cycle.
  std::atomic<int> loginEXT{0};
  std::atomic<int> loginNewEXT{0};
  std::atomic<int> loginFlag{0};
  std::atomic<int> mpwdflag{0};
  std::atomic<int> mconnecttype{0};
  std::atomic<int> pwdErrorFlag{0};
  std::atomic<bool> beforeConnected{false};
  std::atomic<bool> isRunningConnectThread{false};
  std::atomic<bool> bConnectThreadState{false};
  // False while the prefix's server string names no server of its transport (connect thread).
  bool serverUsable = true;
  // Held while the connect thread reports a state and while disconnect() stops that thread, so a
  // stopped connect thread never reports after the user's own "disconnected".
  std::recursive_mutex connectGate;
  std::atomic<bool> bSendIOThreadState{false};
  std::atomic<bool> bReadIOThreadState{false};
  std::atomic<bool> IODisconnected{false};
  std::atomic<bool> isGetAlarmLog{false};
  // Set by the send thread for each request it writes: replies are due, the receive thread looks
  // for them often until they have stopped coming.
  std::atomic<bool> repliesDue{false};
  std::atomic<bool> isP2PAlarm{true};

  // Transparent data gathered from 0x4160 fragments (IO receive thread only).
  static constexpr int kTransparentLen = 5000;
  std::vector<uint8_t> bytTransparentRecv = std::vector<uint8_t>(kTransparentLen);
  int TransparentRecvlen = 0;

  // Worker threads; each object lives as long as the camera and is started and stopped.
  std::unique_ptr<ZoThread> threadConnect;
  std::unique_ptr<ZoThread> threadSendIOCtrl;
  std::unique_ptr<ZoThread> threadReceiveIOCtrl;

  std::string uidCopy() const {
    std::lock_guard<std::mutex> g(identityMutex);
    return uid;
  }
  void credentials(std::string* u, std::string* user, std::string* pass) const {
    std::lock_guard<std::mutex> g(identityMutex);
    if (u) *u = uid;
    if (user) *user = username;
    if (pass) *pass = password;
  }

  // --- connection and login (ZoCameraConnect.cpp) ---
  void doConnect_EXT();
  bool connectPass(const std::string& server, bool* loggedConnected);
  std::string FindP2PSer(const std::string& prefix);
  bool checkServer(const std::string& prefix, const std::string& server);
  // Reports `state` unless this connect run has been stopped; false when it was.
  bool reportIfRunning(int state);
  // Stops the connect thread and waits (bounded) for it, breaking its open while it is in one.
  void endConnectThread();
  int GetList4Ser2UserDef(const std::string& uid);
  void login();
  void login_EXT(int connectionType);
  void login_NewEXT(int connectionType);
  bool chechCommandLogin(int command, const uint8_t* data, int size, int result);
  void PwdError();
  void Pwd_Error();
  // Closes the session under handleLock; returns false when there was none.
  bool closeSession();
  bool connectThreadExists() const;
  void startIOThread();
  void stopIOThread();
  // Waits at most `limit` for the send thread to take every queued command (none without a session).
  void drainSendQueue(std::chrono::milliseconds limit);

  // --- IO threads (ZoCameraIO.cpp) ---
  void doSendIOCtrl();
  void doReceiveIOCtrl();
  // Closes the session after a read or write error and reports state 0.
  void closeAfterIOError(int code);
  void decipherReply(uint8_t* data, int length);
  bool chechTransparent(int command, const uint8_t* data, int size, int result);
  bool runReplyHandlers(int command, uint8_t* data, int size, int result);
  // One channel-0 read result (command, read result r, header flag and check, payload in
  // `buffer`): the login-form switch, deciphering, the check test, the handlers and delegates.
  // Returns false when the receive pass ends early.
  bool processReply(uint32_t command, int r, int flag, uint16_t check, uint8_t* buffer);
  // One device event read from channel 4 (r its read result): handed to the delegates only while
  // logged in. False when the read failed and the session was closed.
  bool processEvent(uint32_t command, int r, uint8_t* buffer);

  // --- media operations (ZoCameraMedia.cpp) ---
  void stopMediaThreads(bool playbackToo);
  bool chechCommandLiveShow(int command, const uint8_t* data, int size, int result);
  void startLiveShowThread();
  // Starts the live threads for the reply to the live start request of start number `start`,
  // unless that start was stopped or a newer one came since.
  void startLiveShowThreadFor(uint32_t start);
  void startLiveShowThreadLocked();  // liveThreadMutex held
  void stopLiveShowThread();
  void doReceiveFrame();
  void doDecodeVideo();

  // Stream state: flags read by the media threads, written by operations and reply handlers.
  std::atomic<bool> isStart{false};
  std::atomic<bool> isShowVideo{true};
  std::atomic<bool> isListening{false};
  std::atomic<bool> isPlayAudio{false};
  // Set by ResumePlayAudio: the sound thread opens its output again if it let a lost one go.
  std::atomic<bool> reopenSound{false};
  std::atomic<float> soundGain{1.0f};  // applied by the sound threads to their players
  std::atomic<bool> isOnLinePause{false};
  std::atomic<bool> s_bCallBackFlag{false};
  std::atomic<bool> isQosSetVideo{false};
  std::atomic<int> Decode_Ing{1};
  std::atomic<int> receiveChannel{2};
  std::atomic<int> Playbackonline{0};
  std::atomic<int> videoWidth{0};
  std::atomic<int> videoHeight{0};
  std::atomic<int> videoType{4};
  std::atomic<int> audoiType{0};
  // Live start requests (set-video, then live start on its reply) and their replies. Replies carry
  // no request number but come one per request, in order, so each request of those ids in flight
  // is noted with the number of the live start it belongs to (0: the QoS thread's or the
  // application's own). A reply that answers a stopped or earlier start starts nothing: a live
  // start sent after the user's stop would have the camera stream on unasked. requestMutex guards
  // the notes and liveStartNumber, and makes checking a start and sending its request one step
  // against the stop request. Every enqueue takes it, so it comes after any other lock of the
  // camera (liveThreadMutex included); only the queue's and the log's own locks follow it.
  std::mutex requestMutex;
  ZoReplyTags liveReplies;
  uint32_t liveStartNumber = 0;  // changes with every start and stop of live view
  // Enqueues a request with requestMutex held, noting `liveTag` for the live start ids.
  int queueRequestLocked(int command, const uint8_t* data, int size, uint32_t liveTag);
  // mediaMutex guards videoParam, the frame queue pointer and the render hand-off pointer.
  std::mutex mediaMutex;
  bool hasVideoParam = false;
  uint8_t videoParam[28] = {};
  std::shared_ptr<ZoFrameQueue> queueFrameVideo;
  std::shared_ptr<ZoPlayChange> mplaychange;
  // The current picture, read by snapshots: guarded by pictureMutex and never reallocated while
  // a reader holds the lock. While the decode thread decodes, the newest picture stays in its
  // decoder (`liveDecoder`, also guarded by pictureMutex) and a snapshot copies it out from there;
  // yuvBuffer holds it once that decoder goes.
  std::mutex pictureMutex;
  std::vector<uint8_t> yuvBuffer;
  int pictureWidth = 0, pictureHeight = 0;
  DecoderHandle* liveDecoder = nullptr;
  std::unique_ptr<ZoThread> threadReceiveFrame;
  std::unique_ptr<ZoThread> threadDecodeVideo;
  std::atomic<uint64_t> framesReceived{0}, framesDecoded{0}, framesDropped{0};
  std::atomic<uint64_t> decodeFailures{0}, decoderResets{0};
  std::atomic<uint64_t> handOffDroppedBefore{0};  // by hand-offs already let go
  // Steady-clock ms of the last decode-failure log line (at most one a second per camera).
  std::atomic<int64_t> decodeFailureLoggedMs{INT64_MIN / 2};
  // A failed decode: counts it, logs it (at most once a second), and tells whether the decoder is
  // to be made afresh (`inRow` failures in a row).
  bool noteDecodeFailure(int result, int inRow);
  // Before `decoder` goes: its newest picture becomes the one snapshots read.
  void retireDecoder(DecoderHandle* decoder);
  // --- local recording (ZoCameraRecord.cpp) ---
  // recordMutex guards recordingPath and the recording queue pointer; the queue has two producers
  // (video from the frame receive thread, sound blocks), so adds are made under it too.
  std::mutex recordMutex;
  std::string recordingPath;
  std::shared_ptr<ZoFrameQueue> queueFrameRecord;
  std::atomic<bool> isRecording{false};
  std::atomic<bool> recordingFailed{false};  // the last recording reported state 5
  std::unique_ptr<ZoThread> threadRecording;
  // Serialises starting and stopping the recording (main thread, disconnects).
  std::mutex recordOpMutex;
  // Serialises starting and stopping the live threads: the start runs on the IO receive thread
  // (live start reply), the stop on the caller's.
  std::mutex liveThreadMutex;
  void startRecordingThread();
  void stopRecordingThread();
  void doRecording();
  // Adds one received frame (16-byte header + payload) to the recording queue while recording.
  void recordFrame(const uint8_t* frame, int length);
  // A received A-law sound frame decoded to a 320-byte PCM block for the recording (used while
  // no sound thread runs; listening feeds the recording itself).
  void recordSoundFrame(const uint8_t* frame, int length);
  // --- listening (ZoCameraAudio.cpp) ---
  void startAudioThread();
  void stopAudioThread();
  void doDecodeAudio();
  // Queues one sound frame read by the frame receive thread (nothing while not listening).
  void queueSoundFrame(const uint8_t* frame, int length, bool newForm);
  std::mutex audioThreadMutex;                    // serialises start and stop of the audio decode thread
  std::shared_ptr<ZoFrameQueue> queueFrameAudio;  // guarded by mediaMutex
  std::unique_ptr<ZoThread> threadDecodeAudio;
  std::atomic<int> avStartPl{0};  // 1 once the video decode thread has taken a frame
  std::atomic<uint64_t> soundBlocksPlayed{0}, soundFramesDropped{0};
  // Where decoded blocks go instead of the sound device (tests).
  std::mutex soundSinkMutex;
  std::function<void(const ZoSoundBlock&)> soundSink;

  // --- talk (ZoCameraTalk.cpp) ---
  bool chechCommandTalk(int command, const uint8_t* data, int size, int result);
  void startTalkThreads();
  void stopTalkThreads();
  void doSendAudio();
  // A 20 ms microphone block, on the recorder's capture thread.
  void recvRecording(const uint8_t* data, int64_t length);
  std::atomic<bool> isTalk{false};
  std::atomic<int> talkAudioType{0};  // 0 G.711 A-law, 1 G.726 16 kbit/s
  std::mutex talkThreadMutex;         // serialises start and stop of talk
  std::mutex talkMutex;               // guards talkEncoder against the capture thread
  std::unique_ptr<ZoTalkEncoder> talkEncoder;
  std::unique_ptr<ZoThread> threadSendAudio;
  std::shared_ptr<class ZoTalkCapture> talkCapture;
  std::shared_ptr<class AudioRecorder> recorder;  // after talkCapture: it goes first
  std::atomic<uint64_t> talkBlocksCaptured{0}, talkWrites{0}, talkBytesWritten{0};
  // Talk-audio file: captured blocks as A-law while not talking (guarded by talkMutex).
  std::FILE* talkAudioFile = nullptr;
  std::shared_ptr<class AudioRecorder> fileRecorder;

  // --- QoS (ZoCameraQoS.cpp) ---
  void startQosThread();
  void stopQosThread();
  void doQos();
  // One QoS run's working state: the parameters in force (P), what the link offers, and the
  // device time that ended the previous interval (0 before the first).
  struct QosRun {
    ZoVideoParam P;
    ZoQosParam::Link link;
    uint32_t T = 0;
  };
  QosRun qosBegin();
  // One interval of a run: reports it to the delegates, decides and sends the step (never after
  // the first interval, which only marks where the next one starts). True when a step was sent.
  bool qosInterval(QosRun& run, const ZoThread* thread);
  // A live video frame that was queued: counted for the QoS interval.
  void countLiveFrame(uint32_t payloadBytes, uint32_t timestamp);
  std::mutex qosThreadMutex;
  std::unique_ptr<ZoThread> threadQos;
  std::atomic<int> qosFrameCountInInterval{0}, qosRecvBitCount{0};
  std::atomic<uint32_t> qosSaveFrameTime{0};
  std::atomic<uint64_t> qosParamsSent{0};
  // Length of a QoS interval in real time. The decisions count device time, so a test that runs
  // a simulated camera faster than real time shortens this by the same factor.
  std::atomic<int> qosIntervalMs{2000};

  // --- remote playback of SD-card recordings (ZoCameraPlayback.cpp) ---
  bool chechCommandPlackback(int command, const uint8_t* data, int size, int result);
  // The playback threads are the live ones (frame receive, video decode) plus the audio thread.
  void startPlaybackThread();
  void stopPlaybackThread();
  // 0x4180, else 0x415D, else 0x2003, as the device offers them.
  int playbackCommandId() const;
  // Before a video frame of a playback is decoded (video decode thread): waits for the start flag
  // of the 36-byte form, skips frames while a jump waits for its key frame, and paces the frame
  // by its timestamp (`behind`: entries queued after it). False: skip the frame.
  bool playbackGate(ZoPlaybackGate& gate, const uint8_t* header, bool newForm, int behind, ZoThread& thread);
  // playbackMutex guards the recording being played and whether its start reply is awaited (only
  // the reply to a start request starts the threads; stop and pause acknowledgements share its
  // command id but carry no picture size).
  std::mutex playbackMutex;
  ZoTimeDay playbackStartTime;
  bool hasPlaybackStartTime = false;
  bool playbackAwaiting = false;
  std::atomic<int> savesetpos{0};
  std::atomic<bool> blsetpos{false};  // a jump inside a running playback waits for its key frame

  // --- SD-card download (ZoCameraDownload.cpp) ---
  bool chechCommandDownload(int command, const uint8_t* data, int size, int result);
  // Starts the thread unless a start or stop came since `generation` was taken.
  void startDownloadThread(int generation);
  void stopDownloadThread();
  void doDownloadRecording();
  // downloadMutex guards the reply and the names; downloadOpMutex serialises thread start (IO
  // receive thread) and stop (caller).
  std::mutex downloadMutex;
  ZoDownloadResp download_resp;
  bool hasDownloadResp = false;
  bool downloadWanted = false;  // a download was asked for and not stopped since
  int downloadGeneration = 0;   // counts the download starts and stops
  // 0x4131 requests of session downloadAwaitHandle not answered yet: only the reply to the newest
  // one starts a download (replies carry no request number).
  int downloadAwaited = 0;
  int downloadAwaitHandle = -1;
  std::string download_path, download_file;
  std::atomic<bool> isdownH264file{false};
  std::mutex downloadOpMutex;
  std::unique_ptr<ZoThread> threadDownload;

  // --- recorded audio: a talk-audio file played here or sent (ZoCameraRecordAudio.cpp) ---
  bool chechCommandRecordAudio(int command, const uint8_t* data, int size, int result);
  // Starts the thread unless a start or stop came since `generation` was taken.
  void startPlayrecAudioThread(int generation);
  void stopPlayrecAudioThread();
  void doPlay_SendRecordAudio();
  std::mutex recordAudioMutex;  // guards recordAudioPath, sendRecordAudioWanted, the generation
  std::string recordAudioPath;
  bool sendRecordAudioWanted = false;  // 0x418C sent, its reply not yet taken
  int recordAudioGeneration = 0;       // counts the starts and stops
  std::atomic<int> play_sendAudio{0};  // 1 send to the device, otherwise play here
  std::mutex playRecAudioOpMutex;
  std::unique_ptr<ZoThread> threadPlayRecAudio;
  std::atomic<uint64_t> recordAudioChunksSent{0};

  // --- alarm channel: a reader of channel 4 on its own thread (ZoCameraAlarm.cpp) ---
  // Starts only while isP2PAlarm is on; no operation starts it.
  void startP2PAlarmThread();
  void stopP2PAlarmThread();
  void doP2PAlarm();
  std::mutex alarmThreadMutex;
  std::unique_ptr<ZoThread> threadP2PAlarm;

  // Delayed main-queue work checks this token so it never touches a destroyed camera.
  std::shared_ptr<int> alive = std::make_shared<int>(0);
};

// Reaches a camera's private state (tests and fuzz targets only).
struct ZoCameraTestAccess {
  static ZoCamera::Impl& impl(ZoCamera& camera) { return *camera.d_; }
};

// The four-letter and longer codes whose devices fall back to the basic login when they refuse
// the extended one.
bool ZoCamera_HasFallbackCode(const std::string& uid);
