// One session with one device, addressed by its UID: connection and login over either transport,
// the IO-control command queue, device information and capabilities, and the media operations
// (live view, listen and talk, remote playback, download, local recording). Everything a camera
// reports travels through CameraIOSessionProtocol to every registered delegate.
//
// Threads: callbacks arrive on the camera's worker threads (or on the thread that calls a
// disconnect); a delegate that touches views moves that work to the main queue itself.
// Lifetime: call delete_camera() (or disconnect()) before destroying a camera; the destructor
// stops and joins whatever still runs, but a subclass's own members are gone by then.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sdk/control/ZoDeviceInfo.h"
#include "sdk/control/ZoPixelBuffer.h"

class ZoCamera;
class ZoPlayer;

// Connection states of a camera (receiveSessionState, getConnectState).
enum ZoConnectState : int {
  ZO_CONNECT_DISCONNECTED = 0,
  ZO_CONNECT_CONNECTING = 1,
  ZO_CONNECT_WRONG_PASSWORD = 3,
  ZO_CONNECT_LOGGED_IN = 4,
  ZO_CONNECT_STREAM_LOST = 5,
  ZO_CONNECT_OPEN_FAILED = -7,
  ZO_CONNECT_NO_SERVER = -8,
};

// The State argument of receivePlayState.
enum ZoPlayState : int {
  ZO_PLAY_FIRST_PICTURE = 0,
  ZO_PLAY_PLAYBACK_END = 1,
  ZO_PLAY_MARKER2 = 2,
  ZO_PLAY_LOCAL_RECORD_STARTED = 3,
  ZO_PLAY_LOCAL_RECORD_ENDED = 4,
  ZO_PLAY_LOCAL_RECORD_FAILED = 5,
  ZO_PLAY_H264_DECODER_FAILED = -4,
  ZO_PLAY_H265_DECODER_FAILED = -5,
};

// The State argument of receiveDownloadState.
enum ZoDownloadState : int {
  ZO_DOWNLOAD_STARTED = 0,
  ZO_DOWNLOAD_PROGRESS = 1,
  ZO_DOWNLOAD_FINISHED = 2,
  ZO_DOWNLOAD_FAILED = 3,
  ZO_DOWNLOAD_FAILED_DATA = 4,
};

// The delegate protocol of ZoCamera and ZoPlayer. Every method is optional: the defaults do
// nothing, so a delegate overrides only what it wants to hear.
class CameraIOSessionProtocol {
 public:
  virtual ~CameraIOSessionProtocol() = default;

  // An IO-control reply, device event, alarm log or transparent data. `size` is the payload
  // length; a reply the device marked as failed arrives with size -1000 and status -1.
  virtual void receiveIOCtrl(ZoCamera* camera, int type, const uint8_t* data, int size, int status) {
    (void)camera, (void)type, (void)data, (void)size, (void)status;
  }
  // A ZoConnectState; reported on every change request, also when the value stays the same.
  virtual void receiveSessionState(ZoCamera* camera, int status) { (void)camera, (void)status; }
  virtual void receivePlayState(ZoCamera* camera, int state, int width, int height) {
    (void)camera, (void)state, (void)width, (void)height;
  }
  // The timestamp (ms) of the frame just handed to the render hand-off.
  virtual void receivePlayUTC(ZoCamera* camera, int timeMs) { (void)camera, (void)timeMs; }
  virtual void receiveDownloadState(ZoCamera* camera, int total, int curSize, int state,
                                    const std::string& path) {
    (void)camera, (void)total, (void)curSize, (void)state, (void)path;
  }
  // Frames and bits received in the last measuring interval.
  virtual void CallBackVideoInfo(ZoCamera* camera, int frameCount, int frameBit) {
    (void)camera, (void)frameCount, (void)frameBit;
  }
  // A decoded planar 4:2:0 picture (YV12 order), while SetCallBackYUV is on.
  virtual void GetYUVData(ZoCamera* camera, const uint8_t* yuv, int length) {
    (void)camera, (void)yuv, (void)length;
  }
  // A picture ready to draw (from the render hand-off's thread).
  virtual void CallBackVideo(ZoCamera* camera, const ZoPixelBufferRef& buffer, int width, int height) {
    (void)camera, (void)buffer, (void)width, (void)height;
  }
  // How large this delegate draws CallBackVideo's pictures (or, for a player's delegate, with a
  // null camera, CallBackLocalVideo's); by default it does not draw them. When every delegate that
  // draws them gives a size, the render hand-off may make the pictures smaller than decoded, never
  // smaller than the largest size given. Asked on the render hand-off's thread at each delivery;
  // a change reaches the pictures decoded after the next delivery.
  virtual ZoDrawnSize CallBackVideoDrawnSize(ZoCamera* camera) {
    (void)camera;
    return {};
  }
  virtual void CallBackAudioSendState(ZoCamera* camera, int total, int curSize, int state,
                                      const std::string& path) {
    (void)camera, (void)total, (void)curSize, (void)state, (void)path;
  }
  // The computer's own sound device went away while in use: the microphone while talking (talk),
  // or the sound output while listening. What used it has stopped; talk or listening stays asked
  // for until stopped. Reported once per loss, from the thread that found it.
  virtual void receiveSoundDeviceLost(ZoCamera* camera, bool talk) { (void)camera, (void)talk; }
  // Local-file player reports (ZoPlayer).
  virtual void CallBackPlayLocalVideo(ZoPlayer* player, int width, int height, int total, uint64_t curSec,
                                      int audioType, int state) {
    (void)player, (void)width, (void)height, (void)total, (void)curSec, (void)audioType, (void)state;
  }
  virtual void CallBackLocalVideo(ZoPlayer* player, const ZoPixelBufferRef& buffer, int width, int height) {
    (void)player, (void)buffer, (void)width, (void)height;
  }
};

// A snapshot picture: packed RGB24, 3 x width bytes per row.
struct ZoRgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  // A picture of some size whose bytes are all there.
  bool isWhole() const { return width > 0 && height > 0 && rgb.size() >= size_t(width) * size_t(height) * 3; }
};

class ZoCamera {
 public:
  // The room every login form has for the user name and for the password, in UTF-8 bytes.
  static constexpr size_t kMaxCredentialBytes = 255;

  // The UID is cut to 31 bytes, user name and password to kMaxCredentialBytes each (the protocol's
  // room): texts that must reach the camera whole are refused longer where they are typed.
  ZoCamera(const std::string& uid, const std::string& username, const std::string& password);
  virtual ~ZoCamera();
  ZoCamera(const ZoCamera&) = delete;
  ZoCamera& operator=(const ZoCamera&) = delete;

  // --- identity ---
  std::string uid() const;
  std::string username() const;
  std::string password() const;
  // Take effect at the next login.
  void setUsername(const std::string& username);
  void setPassword(const std::string& password);

  // --- connection ---
  // Starts or wakes the connect thread; returns at once. States arrive at the delegates.
  void connect();
  // Ends the session and the connect thread; reports state 0.
  void disconnect();
  // Ends the session; the connect thread idles until connect(). Reports state 0.
  void disconnect_session();
  // Ends the session from inside the SDK; reports state 0 only when `report` is 1.
  void disconnect_inner(int report);
  // As disconnect(), without a state report; call it before the object is dropped.
  void delete_camera();

  void setConnectState(int state);
  int getConnectState() const;
  // True while a session open is in progress or the IO threads work on an open session.
  bool getThreadState() const;
  // Pause between reconnect attempts, in seconds.
  void setReconnectTimes(int seconds);
  int reconnectTimes() const;
  // 1 the native stack, 0 the LKCS library (from the UID-prefix table at each connect).
  int p2pSDKVersion() const;
  // 0 direct, 1 relayed, 2 local-network peer; -1 without a session.
  int connectMode() const;
  int sessionHandle() const;

  // --- delegates ---
  // Appends `delegate` unless it is registered already. The camera does not own it; unregister
  // before destroying it.
  void registerIOSessionDelegate(CameraIOSessionProtocol* delegate);
  // Removes `delegate`. Returns only when no call into it is in flight on another thread, so the
  // caller may destroy it then (a call on the calling thread, when unregistering from inside the
  // delegate, is not waited for). Never call it while holding something such a call waits for.
  void unregisterIOSessionDelegate(CameraIOSessionProtocol* delegate);

  // --- commands ---
  // Queues one IO-control command for channel 0 (the payload is copied). Returns 0 when queued,
  // -1 when refused (payload over 10240 bytes or the queue is full).
  int sendIOCtrl(int command, const uint8_t* data, int size);
  // Whether the device's capability bitmap offers `command` (false before it arrived).
  bool getCommandFunction(int command) const;
  int getChipVersion() const;
  // The device-information record, or nullptr before the 0x4117 reply. Valid until the next one.
  std::shared_ptr<const ZoDeviceInfo> getDeviceInfo() const;
  int getmold() const;
  int getDevtype35m() const;
  int getEncryptionFlag() const;
  // The command id that sets video parameters (0x3102, or 0xF002 on newer devices).
  int videoParamCommand() const;
  bool isQos() const;

  // --- time vocabulary ---
  static ZoTimeDay getTimeDay(int64_t secondsSince1970);
  static const ZoTimeZoneRow* getTimeZone(int index);
  static std::map<std::string, std::map<std::string, std::string>> GetAllTimeZoneDictionary();

  // --- media operations ---
  void startLiveShow(int quality);
  void stopLiveShow();
  // Asks the camera for its sound and plays it. False when there is no sound output to play it
  // on: then nothing is asked or started.
  bool startListening();
  void stopListening();
  // The client's own output level for this camera's sound (listening and recorded-sound play),
  // 0 to 1; any thread. The sound thread applies it before its next block.
  void setSoundGain(float gain);
  float soundGain() const;
  // Asks the camera to take talk; the microphone starts with its answer. False when no
  // microphone (or capture file) can be opened: then nothing is asked or started.
  bool startTalk();
  void stopTalk();
  // Whether startTalk and startListening would find what they need now (a microphone or capture
  // file; a sound output or the test sink). The microphone's answer opens and closes it.
  bool canTalk() const;
  bool canListen() const;
  // Whether talk has been asked for (startTalk until stopTalk), and listening started.
  bool isTalkOn() const;
  bool isListeningOn() const;
  void startPlayback2(const ZoTimeDay& time);
  void startPlayback(const ZoTimeDay* time);
  void stopPlayback();
  void startPlaybackNew(const ZoTimeDay& start, const ZoTimeDay& end, int movT, int num, int pos,
                        int devition);
  void stopPlaybackNew();
  void startDownloadRecording(const ZoTimeDay* time, const std::string& dir, const std::string& file);
  void startDownloadRecording2(const ZoTimeDay& time, const std::string& dir, const std::string& file);
  void startDownloadRecording3(const ZoTimeDay& time, const std::string& dir, const std::string& file,
                               int localType);
  void stopDownloadRecording();
  void startRecording(const std::string& path);
  // Ends the recording (waits for its thread). False when the last recording failed: its file
  // could not be made, written or ended (state 5 was reported); true otherwise.
  bool stopRecording();
  int startRecordingAudio(const std::string& path);
  int stopRecordingAudio();
  void startPlayRecordAudio(const std::string& path);
  void stopPlayRecordAudio();
  void startSendRecordAudio(const std::string& path);
  void stopSendRecordAudio();
  std::shared_ptr<ZoRgbImage> getSnapshot();
  std::shared_ptr<ZoRgbImage> getSnapshot_EXT(int type, int width, int height);

  void SetPauseOnLine(bool paused);
  void SetCallBackYUV(bool on);
  void SetDecodeVidtoType(int systemVersion, int decoderType);
  void SetDecode_Ing(int on);
  void SetEnable2CVPBR();
  void SetDisable2CVPBR();
  void RemImgview();
  void ResumeLiveShow();
  void PauseLiveShow();
  void PausePlayAudio();
  void ResumePlayAudio();
  // Live statistics since the camera was made: frames read from the channel, pictures decoded,
  // frames dropped (for backlog, not decoded while decoding is off, or skipped up to the next key
  // picture after a failed decode or after decoding was off),
  // decodes that failed, times the decoder was made afresh after failures in a row, and decoded
  // pictures the render hand-off let go because newer ones came before it took them.
  struct LiveStatistics {
    uint64_t received = 0, decoded = 0, dropped = 0, decodeFailures = 0, decoderResets = 0;
    uint64_t handOffDropped = 0;
  };
  LiveStatistics liveStatistics() const;
  // Talk: microphone blocks captured, channel-1 writes made and their bytes.
  struct TalkStatistics {
    uint64_t captured = 0, writes = 0, bytes = 0;
  };
  TalkStatistics talkStatistics() const;
  // Listening: 20 ms sound blocks played (or handed to the test sink).
  uint64_t soundBlocksPlayed() const;
  bool getP2PAlarm() const;
  void setP2PAlarm(bool on);

  // --- fan-out to the delegates (registration order, on the calling thread) ---
  void callbackIOCtrl(int type, const uint8_t* data, int size, int status);
  void callbackSessionState(int state);
  void callbackPlayState(int state, int width, int height);
  void callbackUTCTime(int timeMs);
  void callbackDownloadState(int total, int curSize, int state, const std::string& path);
  void callbackAudioSendState(int total, int curSize, int state, const std::string& path);
  void callbackSoundDeviceLost(bool talk);
  void callbackYUVData(const uint8_t* yuv, int length);
  void CallVideoInfo(int frameCount, int frameBit);
  // The current delegates, in registration order.
  std::vector<CameraIOSessionProtocol*> delegates() const;

  struct Impl;

 private:
  friend struct ZoCameraTestAccess;  // tests and fuzz targets drive the reply chain directly
  std::unique_ptr<Impl> d_;
};
