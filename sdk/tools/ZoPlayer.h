// The local-file player: plays one recorded file (.264, AVI or MP4) into one video pane, with
// sound, or copies it into a new MP4 file. Three worker threads meet in two frame queues: the
// reader fills them from the file, the video thread decodes, hands each picture to the render
// hand-off and paces the play by the frames' timestamps, and the sound thread decodes the sound
// and plays it through OpenAL. What happens is reported to the delegate as LocalPlayState values.
//
// Threads: the client's operations come from one thread (the main thread); reports arrive on the
// reader or the video thread (a lost sound output's on the sound thread). A new start always plays
// the new file: whatever still runs of the previous file is stopped and waited for first.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/control/ZoCamera.h"
#include "sdk/data/Rgb565ToUIImage.h"

class ZoThread;
class ZoFrameQueue;
class ZoPlayChange;
class OpenALPlayer;
class VTDecode;
struct DecoderHandle;
struct Mp4Writer;
struct Mp4Reader;
struct H264Reader;
struct AviReader;

// The states a player reports (CallBackPlayLocalVideo's STATE).
enum LocalPlayState : int {
  LocalPlayOpened = 0,          // file open; width, height and duration known
  LocalPlayError = -1,          // open failed, or the play ended neither at the end nor by a stop
  LocalPlayDecoderFailed = -4,  // no video decoder could be made
  LocalPlayFirstPicture = 1,    // once, after the first video frame was handled
  LocalPlayProgress = 2,        // after every video frame, with its timestamp
  LocalPlayEnded = 3,           // played to the end of the file
  LocalPlayStopped = 4,         // stopped by the client
  LocalPlaySoundLost = 5,       // the sound output went away: the sound is off until ResumePlayAudio
  LocalConvertOpened = 10,
  LocalConvertOutputOpened = 11,
  LocalConvertFailed = -11,
  LocalConvertProgress = 12,
  LocalConvertEnded = 13,
  LocalConvertStopped = 14,
};

// The wait after one video frame, in ms. `level` and `intervalMs` are the speed setting, t0 the
// 32-bit timestamp of the frame just shown, t1 that of the next one (a step across the stamps'
// wrap from 2^32 - 1 to 0 is a step forward), elapsedMs the time since the frame just shown was
// due. Level 0 paces by the timestamps (a gap outside 6..1004 ms waits 500 ms); levels 1 and 2
// by the timestamps scaled by interval/40 (never more than 1000 ms, never negative when a
// timestamp goes back); levels 3 to 19 wait (20 - level) x interval, level 20 nothing, others
// 500 ms. Nothing while seeking at level 0, or at negative levels.
int ZoPlayerPacingMs(int level, int intervalMs, bool seeking, int64_t t0, int64_t t1, int64_t elapsedMs);

// The first ADTS frame of `data`: 0 with it copied to `out` (capacity outCapacity) and its length
// in *outLen, or -1.
int ADTS_GetFrame(const uint8_t* data, int length, uint8_t* out, int outCapacity, int* outLen);

class ZoPlayer {
 public:
  // Queue sizes: 2 MiB of video, 4 KiB of sound (32 KiB when converting).
  static constexpr int kVideoQueueBytes = 2097152;
  static constexpr int kAudioQueueBytes = 4096;
  static constexpr int kAudioQueueBytesConvert = 32768;
  // Entries the reader keeps queued ahead of each decoder: 8, or 30 when converting.
  static constexpr int kQueueLimit = 8;
  static constexpr int kQueueLimitConvert = 30;
  static constexpr int kOpenALMono16 = 0x1101;

  ZoPlayer();
  // Stops everything and waits for the threads.
  ~ZoPlayer();
  ZoPlayer(const ZoPlayer&) = delete;
  ZoPlayer& operator=(const ZoPlayer&) = delete;

  // --- client operations ---
  // The delegate receives every report and (through the render hand-off) every picture. Not
  // owned. The hand-off only learns of the delegate if it exists at that moment.
  void setDelegate(CameraIOSessionProtocol* delegate);
  void remDelegate(CameraIOSessionProtocol* delegate);
  void SetEnable2CVPBR();
  void SetDisable2CVPBR();
  void RemImgview();
  void startPlayLocalFile(const std::string& path);
  void stopPlayLocalFile();
  void PlayLocal_pause();
  void PlayLocal_Resume();
  void PausePlayAudio();
  // Opens the sound output again; false when there is none to open (the file plays on without
  // sound, and the next call tries again).
  bool ResumePlayAudio();
  // The client's own output level for this player's sound, 0 to 1; any thread. The audio thread
  // applies it to its output before the next block.
  void setSoundGain(float gain) { soundGain_ = gain; }
  float soundGain() const { return soundGain_.load(); }
  void PlayLocal_Speed(int level, int intervalMs);
  // 0, or -1 when no file is open.
  int PlayLocal_Seek(float second, bool seeking);
  // The last decoded picture as RGB24 (type 1: scaled down to ow x oh when larger; type 2: scaled
  // to ow x oh; otherwise its own size), or nullptr.
  ZoImageRef getSnapshot_EXT(int type, int ow, int oh);
  void SetDecodeVidtoType(int systemVersion, int decodeType);
  void SetDecodeVidtoType(int decodeType);
  void SetDecode_Ing(int on) { Decode_Ing_ = on; }
  void SetCallBackYUV(char on) { s_bCallBackFlag_ = on; }
  static unsigned GetFileTime(const std::string& path);
  // Decodes a JPEG file and throws the picture away: 1, or a negative result.
  static int ShowPic(const std::string& path);
  static std::string _getHexString(const uint8_t* data, int count);
  // Conversion into an MP4 file.
  void start2MP4(const std::string& inPath, const std::string& outPath);
  void stop2MP4();
  int Open2mp4file();
  // The reader's buffer size for a picture width.
  static int Max_getbufsize(int width);

  // --- state, for the client and tests ---
  std::string filePath() const;
  std::string outfilePath() const;
  int width() const { return int(width_.load()); }
  int height() const { return int(height_.load()); }
  int FileTime() const { return int(FileTime_.load()); }
  int audioType() const { return audioType_.load(); }
  int videoType() const { return videoType_.load(); }
  int video_type() const { return video_type_.load(); }
  int savespeed() const { return savespeed_.load(); }
  int saveInterval() const { return saveInterval_.load(); }
  bool isPlaying() const { return isPlaying_.load(); }
  bool isPlayEnd() const { return isPlayEnd_.load(); }
  char isPlayAudio() const { return isPlayAudio_.load(); }
  // Whether the player holds an open sound output.
  bool hasSoundOutput();
  bool isRunning() const;  // any of the three threads
  int queuedVideoEntries() const;
  // Sound entries decoded and handed to the output (or the writer) since the start.
  uint64_t soundEntriesPlayed() const { return soundEntries_.load(); }
  int queuedAudioEntries() const;
  ZoPlayChange* mplaychange() const { return mplaychange_.get(); }
  // Logs the view's size (or its absence); the player draws nothing itself.
  void SetImgview(void* view, bool retina);
  void SetImgviewFrame(double x, double y, double width, double height);

  // Kept for the application (never read by the player).
  void* mzosubmtkview = nullptr;
  char mDisplay = 0;
  char isCloseLocalPlay = 0;
  char isInLocalPlay = 0;

 private:
  void resetPlayState(bool convert);
  void stopThreads();
  void ensureQueues(int audioBytes);
  bool makeSoundOutput();
  void dropSoundOutput();
  void SetCallBack(int state, uint64_t curSec);
  // Marks the conversion failed when a writer result says the output cannot be complete.
  void noteWrite(int rc);
  // Lets go of the output's lock (under myWritemp4Lock_).
  void releaseOutput();

  // Thread bodies.
  void doReadFile();
  void DoReadMp4File(ZoThread& t);
  void DoReadAVIFile(ZoThread& t);
  void DoRead264File(ZoThread& t);
  void Save2Queue(const uint8_t* entry, int length, uint32_t type, uint32_t key, ZoThread& t);
  void doDecodeVideo();
  void doDecodeAudio();
  int doDecodeHEVC(VTDecode* vt, uint8_t* data, uint8_t* yuv, int len, int frameKey, int type);
  bool applyPendingSeek(int kind);
  void endOfFile(ZoThread& t, int ms);

  // File being played.
  mutable std::mutex pathLock_;  // guards filePath_ and outfilePath_
  std::string filePath_;
  std::string outfilePath_;
  std::atomic<int> video_type_{0};
  std::atomic<unsigned> width_{0}, height_{0}, FileTime_{0};
  unsigned dwRate_ = 0;
  std::atomic<int> audioType_{-1};
  std::atomic<int> videoType_{0};
  int maxlen_ = 0;
  std::mutex readerLock_;  // guards the three reader handles (PlayLocal_Seek reads them)
  // A speed change (new level, queues emptied, wait for a key frame) against the reader's queueing
  // of a picture: a key frame read at the new level is never emptied with the old level's frames.
  std::mutex speedLock_;
  H264Reader* h264Handle_ = nullptr;
  AviReader* aviHandle_ = nullptr;
  Mp4Reader* ump4Handle_ = nullptr;

  // Play control (written by the client, polled by the threads).
  std::atomic<int> savespeed_{0};
  std::atomic<int> saveInterval_{50};
  std::atomic<bool> isPlaying_{true};
  std::atomic<bool> isPlayEnd_{false};
  // The reader stopped short of the file's end: the file no longer holds what it held at the open.
  std::atomic<bool> isReadBroken_{false};
  std::atomic<bool> isPlayStop_{false};
  std::atomic<bool> isSeek_{false};
  std::atomic<bool> isSeekend_{false};
  std::atomic<bool> isSpeed_{false};
  std::atomic<bool> isFristIFrame_{false};
  std::atomic<bool> is2MP4_{false};
  // The conversion's output refused a frame (no room, or a write error): it cannot be complete.
  std::atomic<bool> isWriteFailed_{false};
  std::atomic<char> isPlayAudio_{0};
  std::atomic<float> soundGain_{1.0f};
  std::atomic<int> Decode_Ing_{1};
  std::atomic<char> s_bCallBackFlag_{0};
  std::mutex myseekLock_;  // guards SaveisSeek_ and SaveSeekTime_
  bool SaveisSeek_ = false;
  int SaveSeekTime_ = 0;

  // Decoding and output.
  std::atomic<int> DecodeVideoType_{0};
  std::atomic<int> SystemVersion_{0};
  std::mutex yuvLock_;  // guards yuvBuffer_ (the video thread writes, snapshots read)
  std::vector<uint8_t> yuvBuffer_;
  int yuvWidth_ = 0, yuvHeight_ = 0;
  std::mutex mplayerLock_;  // guards mplayer_
  std::unique_ptr<OpenALPlayer> mplayer_;
  int format_ = kOpenALMono16;
  unsigned nSamplingRate_ = 8000;
  std::mutex handoffLock_;  // guards mplaychange_ (the video thread hands pictures to it)
  std::unique_ptr<ZoPlayChange> mplaychange_;
  // The delegate, and the reports being delivered to it: a delegate that is replaced or removed
  // is not called any more once the call returns (unless made from inside a report).
  std::mutex delegateLock_;  // guards mdelegate_ and reportsInFlight_
  std::condition_variable reportsDone_;
  CameraIOSessionProtocol* mdelegate_ = nullptr;
  int reportsInFlight_ = 0;
  bool onPlayerThread() const;
  void waitForReports(std::unique_lock<std::mutex>& lock);
  std::mutex myWritemp4Lock_;  // guards mp4_handle_
  Mp4Writer* mp4_handle_ = nullptr;
  // Open on the output with an exclusive lock while a conversion writes it (guarded like
  // mp4_handle_), so that a second conversion into the same file is refused: -1 when none.
  int outputLock_ = -1;
  int chipver_ = 0;

  // Threads and queues (made once, reused for every file).
  std::unique_ptr<ZoThread> threadReadFrame_;
  std::unique_ptr<ZoThread> threadDecodeVideo_;
  std::unique_ptr<ZoThread> threadDecodeAudio_;
  std::unique_ptr<ZoFrameQueue> queueFrameVideo_;
  std::unique_ptr<ZoFrameQueue> queueFrameAudio_;
  int audioQueueBytes_ = 0;
  std::atomic<uint64_t> soundEntries_{0};
};
