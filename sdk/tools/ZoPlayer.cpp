/*
 * Plays a recorded MP4, AVI or .264 file, or converts it to MP4, with three threads joined by two
 * queues. The reader opens the file, starts the other two threads and queues each usable frame
 * behind a 16-byte header. The video thread decodes and paces pictures, or writes them to the
 * output; the sound thread decodes to PCM and plays or writes it. Seek, speed, pause and stop are
 * flags that the threads look at between frames. A new start first ends the previous run, and once
 * the video thread runs, it closes the output and sends the final state.
 */
#include "sdk/tools/ZoPlayer.h"

#include <fcntl.h>
#include <neaacdec.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "platform/clock.h"
#include "sdk/audio/OpenALPlayer.h"
#include "sdk/audio/g711.h"
#include "sdk/audio/g726/codec_g726.h"
#include "sdk/control/VTDecode.h"
#include "sdk/control/ZoFrameQueue.h"
#include "sdk/control/ZoFraming.h"
#include "sdk/control/ZoStamp.h"
#include "sdk/control/ZoThread.h"
#include "sdk/data/DecodeJPG.h"
#include "sdk/data/DecodeSdk.h"
#include "sdk/data/ZoAnnexB.h"
#include "sdk/data/zo_rec_mp4old.h"
#include "sdk/metalview/ZoPlayChange.h"
#include "sdk/tools/Zo_Log.h"
#include "sdk/video/zo_rec_264.h"
#include "sdk/video/zo_rec_avi.h"
#include "sdk/video/zo_rec_file.h"

namespace {

constexpr uint32_t kMagicVideo = kZoFrameMagicVideo;  // "HXVF"
constexpr uint32_t kMagicAudio = kZoFrameMagicAudio;  // "HXAF"
constexpr int kHeader = 16;

// Sound thread buffers: an entry payload (the whole 4 KiB sound ring), one 20-ms PCM block, one
// ADTS frame (13-bit length) and the first channel of one decoded AAC frame.
constexpr int kSoundEntryBytes = 4096;
// 320 bytes are 160 samples of 16 bits, which is 20 ms at 8000 Hz.
constexpr int kPcmBlockBytes = 320;
constexpr int kAdtsBytes = 8192;
constexpr int kMonoSamples = 2048;
// Sound the sound thread lets the output hold before it waits (the output itself keeps at most
// OpenALPlayer::kMaxQueuedMs), and how long it waits at most for the output to drain.
constexpr int kSoundAheadMs = 300;
constexpr int kSoundDrainWaitMs = 1000;

// Waits of the threads, in seconds.
constexpr double kPausedVideoWait = 0.2;
constexpr double kEmptyQueueWait = 0.02;
constexpr double kQueueFullWait = 0.002;

// Pacing uses the monotonic clock, so setting the system time does not disturb it.
int64_t nowMs() { return zo::clock::source().monotonicMs(); }

// NAL unit types of an Annex-B buffer, in order. At most `max` are listed.
std::vector<int> nalTypes(const uint8_t* d, int len, int codec, size_t max = 16) {
  std::vector<int> types;
  // Looks for 00 00 01; a four-byte start code is found by its last three bytes.
  for (int i = 0; i + 3 < len && types.size() < max; ++i) {
    if (d[i] == 0 && d[i + 1] == 0 && d[i + 2] == 1) {
      const int p = i + 3;
      // H.265 keeps the type in bits 1 to 6 of the first header byte (0x40 gives 32), H.264 in the
      // low five bits (0x67 gives 7).
      if (p < len) types.push_back(codec == 5 ? (d[p] >> 1) & 0x3F : d[p] & 0x1F);
      i = p - 1;
    }
  }
  return types;
}

// Picture slices are types 0 to 31 in H.265 and 1 to 5 in H.264.
bool isVcl(int type, int codec) { return codec == 5 ? type < 32 : (type >= 1 && type <= 5); }

// A frame that starts a decodable picture by itself: parameter sets or a key picture inside.
bool carriesKey(const uint8_t* d, int len, int codec) {
  for (int t : nalTypes(d, len, codec, 64)) {
    if (ZoIsKeyNalType(t, codec) || (codec == 5 ? t == 32 || t == 33 : t == 7)) return true;
  }
  return false;
}

// A frame that holds only parameter sets or SEI (to be joined to the picture that follows): its
// first unit is one of those kinds and no unit of it is a picture slice.
bool isParameterFrame(const uint8_t* d, int len, int codec) {
  if (len < 5) return false;
  // Byte 4 is the unit header only behind a four-byte start code, which is why at least five bytes
  // are needed.
  const int first = codec == 5 ? (d[4] >> 1) & 0x3F : d[4] & 0x1F;
  // H.265: 32 to 34 are the parameter sets and 39 is SEI. H.264: 6 is SEI, 7 and 8 are the
  // parameter sets.
  const bool gathered =
      codec == 5 ? (first >= 32 && first <= 34) || first == 39 : first == 6 || first == 7 || first == 8;
  if (!gathered) return false;
  for (int t : nalTypes(d, len, codec, 64))
    if (isVcl(t, codec)) return false;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Pacing and small helpers

int ZoPlayerPacingMs(int level, int intervalMs, bool seeking, int64_t t0, int64_t t1, int64_t elapsedMs) {
  if (level < 0) return 0;
  const int64_t step = zoStampDiffMs(uint64_t(t1), uint64_t(t0));
  // Normal speed waits for what is left of the timestamp gap: gap 40 with 15 ms elapsed gives 25.
  // A gap outside 6..1004 gives a flat 500 ms, from which the elapsed time is not taken off.
  if (level == 0) {
    if (seeking) return 0;
    const int64_t gap = step;
    if (gap < 6 || gap > 1004) return 500;
    return elapsedMs < gap ? int(gap - elapsedMs) : 0;
  }
  if (level <= 2) {
    // Levels 1 and 2 scale the gap by intervalMs / 40: a 40 ms step with interval 20 becomes 20
    // ms, with interval 80 it becomes 80 ms.
    if (intervalMs == 0) return 0;
    // A timestamp that goes back, or jumps, must not stall the play: the scaled gap is kept
    // within 0..1000 ms.
    const int64_t d = std::clamp<int64_t>(step * intervalMs / 40, 0, 1000);
    return elapsedMs < d ? int(d - elapsedMs) : 0;
  }
  // Levels 3 to 19 ignore the timestamps: with interval 50, level 3 waits 17 * 50 = 850 ms and
  // level 19 waits 50 ms. Level 20 does not wait, and higher levels keep the 500 ms.
  int64_t target = 500;
  if (level <= 19)
    target = int64_t(20 - level) * intervalMs;
  else if (level == 20)
    target = 0;
  return target > elapsedMs ? int(target - elapsedMs) : 0;
}

int ADTS_GetFrame(const uint8_t* data, int length, uint8_t* out, int outCapacity, int* outLen) {
  if (!data || !out || !outLen || length < 7) return -1;
  int i = 0;
  while (!(data[i] == 0xFF && data[i + 1] >= 0xF0)) {
    // Eight bytes must remain before stepping on, so that seven remain afterwards and the sync
    // test stays inside the data.
    if (length - i < 8) return -1;
    ++i;
  }
  if (length - i < 7) return -1;
  // The 13-bit length is spread over three bytes: low bits 0, then 0x2E and 0x7F give 46 * 8 + 3 =
  // 371. It includes the header, so a value below 7 cannot be right. A frame that is cut off or
  // larger than the output is refused, not copied in part.
  const int frame = ((data[i + 3] & 0x03) << 11) | (data[i + 4] << 3) | (data[i + 5] >> 5);
  if (frame < 7 || length - i < frame || frame > outCapacity) return -1;
  std::memcpy(out, data + i, size_t(frame));
  *outLen = frame;
  return 0;
}

int ZoPlayer::Max_getbufsize(int width) {
  // The same sizes as the file readers use; a negative width gets the default like any unknown one.
  return static_cast<int>(zo::rec::frameBufferSizeForWidth(width < 0 ? 0u : static_cast<uint32_t>(width)));
}

std::string ZoPlayer::_getHexString(const uint8_t* data, int count) {
  static const char* hex = "0123456789ABCDEF";
  // The bytes 0A FF give "0A FF " with a space at the end; null data gives an empty text.
  std::string s;
  for (int i = 0; data && i < count; ++i) {
    s += hex[data[i] >> 4];
    s += hex[data[i] & 15];
    s += ' ';
  }
  return s;
}

namespace {
// 0 MP4, 1 AVI, 2 .264: by the last three characters of a path of at least 5.
int containerOf(const std::string& path) {
  if (path.size() >= 5) {
    // The comparison is case-sensitive and does not look at the dot. Any other ending, "MP4" in
    // capitals included, is treated as .264.
    const std::string tail = path.substr(path.size() - 3);
    if (tail == "mp4") return 0;
    if (tail == "avi") return 1;
  }
  return 2;
}
}  // namespace

unsigned ZoPlayer::GetFileTime(const std::string& path) {
  if (path.size() < 5) return 0;
  int w = 0, h = 0, seconds = 0, rate = 0, at = 0, vt = 0;
  switch (containerOf(path)) {
    case 0: {
      Mp4Reader* r = nullptr;
      if (MP4_CreateReader(&r, path.c_str()) != 0) return 0;
      Mp4ReaderInfo info;
      MP4_GetReaderInfo(r, &info);
      MP4_DestroyReader(r);
      // Whole seconds, cut off: 59999 ms gives 59. A result of 0 also stands for a file that could
      // not be read.
      return info.durationMs / 1000;
    }
    case 1: {
      // The reader only proves that the file opens; the figures come from the call by path.
      AviReader* r = nullptr;
      if (AVI_CreateReader_Ext(&r, path.c_str(), 0) != 0) return 0;
      int res = AVI_Get_Stream_Info(path.c_str(), &w, &h, &seconds, &rate, &at, &vt);
      AVI_DestroyReader(r, 0);
      return res == 0 && seconds > 0 ? unsigned(seconds) : 0;
    }
    default: {
      H264Reader* r = nullptr;
      if (H264_CreateReader(&r, path.c_str(), 0) != 0) return 0;
      int res = H264_Get_Stream_Info(path.c_str(), &w, &h, &seconds, &rate, &at, &vt);
      H264_DestroyReader(r, 0);
      return res == 0 && seconds > 0 ? unsigned(seconds) : 0;
    }
  }
}

int ZoPlayer::ShowPic(const std::string& path) {
  if (path.empty()) return -1;
  JPGDecoderHandle* h = nullptr;
  int res = InitJPGDecoder(&h);
  if (res < 0) return res;
  int w = 0, hh = 0, size = 0;
  uint8_t* pic = JPGDecode(h, path.c_str(), &w, &hh, &size);
  ZoNSLog::Zo_NSLogE3(__FILE__, __func__, __LINE__, "", w, hh, size, 0, 1, 0);
  // free accepts null, so a decode without a picture needs no branch of its own.
  free(pic);
  UninitJPGDecoder(h);
  return 1;
}

// ---------------------------------------------------------------------------------------------
// Life and client operations

ZoPlayer::ZoPlayer() {
  // The threads are only created here; a start call runs them. Their bodies hold this pointer, so
  // they must have ended before any member goes away.
  threadReadFrame_ = std::make_unique<ZoThread>([this] { doReadFile(); }, "zo-play-read");
  threadDecodeVideo_ = std::make_unique<ZoThread>([this] { doDecodeVideo(); }, "zo-play-video");
  threadDecodeAudio_ = std::make_unique<ZoThread>([this] { doDecodeAudio(); }, "zo-play-audio");
  ensureQueues(kAudioQueueBytes);
}

ZoPlayer::~ZoPlayer() {
  isPlayStop_ = true;
  // The threads come first: they use the picture hand-off and the sound output that are released
  // next.
  stopThreads();
  SetDisable2CVPBR();
  dropSoundOutput();
}

bool ZoPlayer::onPlayerThread() const {
  return threadReadFrame_->isCurrent() || threadDecodeVideo_->isCurrent() || threadDecodeAudio_->isCurrent();
}

void ZoPlayer::waitForReports(std::unique_lock<std::mutex>& lock) {
  // A player thread may be inside a report when the delegate calls back. Its own report is
  // counted, so waiting for the count to reach zero would never end there.
  if (!onPlayerThread()) reportsDone_.wait(lock, [&] { return reportsInFlight_ == 0; });
}

void ZoPlayer::setDelegate(CameraIOSessionProtocol* delegate) {
  {
    std::unique_lock<std::mutex> g(delegateLock_);
    mdelegate_ = delegate;
    // Once this returns, the previous delegate is no longer being called, so its owner may destroy
    // it. That does not hold for a call made from within a report.
    waitForReports(g);
  }
  std::lock_guard<std::mutex> handoff(handoffLock_);
  if (mplaychange_) mplaychange_->setDelegate(delegate);
}

void ZoPlayer::remDelegate(CameraIOSessionProtocol* delegate) {
  {
    std::unique_lock<std::mutex> g(delegateLock_);
    mdelegate_ = nullptr;
    waitForReports(g);
  }
  std::lock_guard<std::mutex> handoff(handoffLock_);
  if (mplaychange_) mplaychange_->setRemDelegate(delegate);
}

void ZoPlayer::SetEnable2CVPBR() {
  std::lock_guard<std::mutex> handoff(handoffLock_);
  if (!mplaychange_) mplaychange_ = std::make_unique<ZoPlayChange>(this);
}

void ZoPlayer::SetDisable2CVPBR() {
  // The object is taken out under the lock, but cleared and destroyed after the lock is released.
  std::unique_ptr<ZoPlayChange> gone;
  {
    std::lock_guard<std::mutex> handoff(handoffLock_);
    gone = std::move(mplaychange_);
  }
  if (gone) gone->clearFrame();
}

void ZoPlayer::RemImgview() {
  std::lock_guard<std::mutex> handoff(handoffLock_);
  if (mplaychange_) mplaychange_->clearFrame();
}

void ZoPlayer::SetImgview(void* view, bool retina) {
  if (view)
    ZoNSLog::Zo_NSLogE1(__FILE__, __func__, __LINE__, "view", retina ? 1 : 0, 0, 1, 0);
  else
    ZO_NSLOG("no view", 1, 0);
}

void ZoPlayer::SetImgviewFrame(double, double, double, double) {}

std::string ZoPlayer::filePath() const {
  std::lock_guard<std::mutex> g(pathLock_);
  return filePath_;
}

std::string ZoPlayer::outfilePath() const {
  std::lock_guard<std::mutex> g(pathLock_);
  return outfilePath_;
}

bool ZoPlayer::isRunning() const {
  return threadReadFrame_->isAlive() || threadDecodeVideo_->isAlive() || threadDecodeAudio_->isAlive();
}

int ZoPlayer::queuedVideoEntries() const { return queueFrameVideo_->getNum(); }
int ZoPlayer::queuedAudioEntries() const { return queueFrameAudio_->getNum(); }

bool ZoPlayer::hasSoundOutput() {
  std::lock_guard<std::mutex> g(mplayerLock_);
  return mplayer_ != nullptr;
}

void ZoPlayer::SetCallBack(int state, uint64_t curSec) {
  CameraIOSessionProtocol* d;
  {
    std::lock_guard<std::mutex> g(delegateLock_);
    d = mdelegate_;
    if (!d) return;
    // Counted under the lock and called without it, so the delegate may use the player, while
    // setDelegate and remDelegate can still wait for the call to finish.
    ++reportsInFlight_;
  }
  d->CallBackPlayLocalVideo(this, int(width_.load()), int(height_.load()), int(FileTime_.load()), curSec,
                            audioType_.load(), state);
  std::lock_guard<std::mutex> g(delegateLock_);
  if (--reportsInFlight_ == 0) reportsDone_.notify_all();
}

// Must run after the old threads have ended: it clears the stop flag that ends them and the end
// flags that their closing report reads.
void ZoPlayer::resetPlayState(bool convert) {
  savespeed_ = 0;
  saveInterval_ = 50;
  isPlaying_ = true;
  isPlayEnd_ = isPlayStop_ = isSeek_ = isSeekend_ = isSpeed_ = isFristIFrame_ = isReadBroken_ = false;
  isWriteFailed_ = false;
  is2MP4_ = convert;
  {
    std::lock_guard<std::mutex> g(myseekLock_);
    SaveisSeek_ = false;
    SaveSeekTime_ = 0;
  }
  isPlayAudio_ = 1;
  // Zero keeps a conversion from handing pictures to the display.
  Decode_Ing_ = convert ? 0 : 1;
  soundEntries_ = 0;
  std::lock_guard<std::mutex> g(mplayerLock_);
  nSamplingRate_ = 8000;  // an MP4 file's AAC sets its own rate once decoding starts
}

// Stops the three threads and waits for them (the reader first: it starts the other two).
void ZoPlayer::stopThreads() {
  for (ZoThread* t : {threadReadFrame_.get(), threadDecodeAudio_.get(), threadDecodeVideo_.get()}) {
    t->weakup();
    t->setIsRunning(false);
    t->stop();
  }
}

void ZoPlayer::ensureQueues(int audioBytes) {
  if (!queueFrameVideo_)
    queueFrameVideo_ = std::make_unique<ZoFrameQueue>(kVideoQueueBytes);
  else
    queueFrameVideo_->Enpty();
  // A queue of another size replaces the old object, so this may run only while no thread is using
  // the queues.
  if (!queueFrameAudio_ || audioQueueBytes_ != audioBytes) {
    queueFrameAudio_ = std::make_unique<ZoFrameQueue>(audioBytes);
    audioQueueBytes_ = audioBytes;
  } else {
    queueFrameAudio_->Enpty();
  }
}

bool ZoPlayer::makeSoundOutput() {
  std::lock_guard<std::mutex> g(mplayerLock_);
  if (!mplayer_) mplayer_ = std::make_unique<OpenALPlayer>();
  mplayer_->initOpenAL(format_, int(nSamplingRate_));  // again: the rate may have changed
  if (mplayer_->isOpen()) return true;
  // No output to open (no sound device, or the sound server is not there): hold nothing, so that
  // the next sound on tries again and hasSoundOutput() says the sound is not heard.
  mplayer_->cleanUpOpenAL();
  mplayer_.reset();
  return false;
}

void ZoPlayer::dropSoundOutput() {
  std::lock_guard<std::mutex> g(mplayerLock_);
  // Having no output is a normal case: the sound thread drops it at its end, and the destructor
  // calls this again.
  if (!mplayer_) return;
  mplayer_->stopSound();
  mplayer_->cleanUpOpenAL();
  mplayer_.reset();
}

void ZoPlayer::startPlayLocalFile(const std::string& path) {
  ZoNSLog::Zo_NSLogEstr(__FILE__, __func__, __LINE__, "", path, 1, 0);
  // Whatever runs of the previous file ends first, so that this start plays this file.
  if (isRunning()) {
    isPlayStop_ = true;
    stopThreads();
  }
  // Comes after stopThreads, since a stop has just set isPlayStop_, which would otherwise end the
  // new run as stopped.
  resetPlayState(false);
  {
    std::lock_guard<std::mutex> g(pathLock_);
    filePath_ = path;
    outfilePath_.clear();
  }
  ensureQueues(kAudioQueueBytes);
  // The result is not needed here: without a sound output the pictures still play.
  makeSoundOutput();
  threadReadFrame_->start();
}

void ZoPlayer::stopPlayLocalFile() {
  ZO_NSLOG("", 1, 0);
  isPlayStop_ = true;
  stopThreads();
}

// Only the flag changes. The video and sound threads look at it before taking an entry, and the
// reader is then held up by a full queue at the latest.
void ZoPlayer::PlayLocal_pause() { isPlaying_ = false; }
void ZoPlayer::PlayLocal_Resume() { isPlaying_ = true; }

void ZoPlayer::PausePlayAudio() {
  isPlayAudio_ = 0;
  // A conversion has no output to drop, and its sound goes on being written.
  if (!is2MP4_) dropSoundOutput();
}

bool ZoPlayer::ResumePlayAudio() {
  isPlayAudio_ = 1;
  // True means that sound can be heard, or that a conversion is running, which needs no output.
  return is2MP4_ || makeSoundOutput();
}

void ZoPlayer::PlayLocal_Speed(int level, int intervalMs) {
  // An interval of 0 keeps the previous one.
  if (intervalMs != 0) saveInterval_ = intervalMs;
  {
    // Save2Queue checks and adds under this lock, so an entry read at the old speed cannot slip in
    // behind the emptying.
    std::lock_guard<std::mutex> g(speedLock_);
    const int previous = savespeed_.exchange(level);
    // The queues are emptied when play enters the key-frame levels (2 to 3, but not 3 to 5) or
    // returns to normal speed (2 to 0). isSpeed_ then keeps pictures out until a key frame comes.
    if ((level >= 3 && previous < 3) || (level == 0 && previous > 0)) {
      isSpeed_ = true;
      queueFrameVideo_->Enpty();
      queueFrameAudio_->Enpty();
    }
  }
  ZoNSLog::Zo_NSLogE2(__FILE__, __func__, __LINE__, "", level, intervalMs, 0, 1, 0);
}

int ZoPlayer::PlayLocal_Seek(float second, bool seeking) {
  {
    std::lock_guard<std::mutex> g(readerLock_);
    if (!h264Handle_ && !aviHandle_ && !ump4Handle_) return -1;
  }
  // What is queued belongs to the old position, so it goes when the seek state changes.
  if (isSeek_ != seeking) {
    queueFrameVideo_->Enpty();
    queueFrameAudio_->Enpty();
  }
  isSeek_ = seeking;
  // isSeek_ is cleared by the next queued key frame, while isSeekend_ keeps the value given here.
  // While it is true, the reader waits at the end of the file instead of finishing, so a further
  // seek can still move back.
  isSeekend_ = seeking;
  std::lock_guard<std::mutex> g(myseekLock_);
  SaveisSeek_ = true;
  // The target is cut to whole seconds (12.9 becomes 12). A second request before the reader's
  // next frame replaces the first.
  SaveSeekTime_ = int(second);
  ZoNSLog::Zo_NSLogE1(__FILE__, __func__, __LINE__, "", SaveSeekTime_, 0, 1, 0);
  return 0;
}

ZoImageRef ZoPlayer::getSnapshot_EXT(int type, int ow, int oh) {
  std::lock_guard<std::mutex> g(yuvLock_);
  // The sizes stay 0 until a picture has been decoded, so a snapshot before that gives nothing.
  if (yuvBuffer_.empty() || yuvWidth_ <= 0 || yuvHeight_ <= 0) return nullptr;
  const int w = yuvWidth_, h = yuvHeight_;
  int tw = w, th = h;
  // Type 1 only shrinks: 1920x1080 asked for as 640x360 is scaled, a 320x240 picture keeps its
  // size. Type 2 scales to the given size in both directions. The given sides are used as they
  // are, without keeping the proportions.
  if ((type == 1 && ow > 0 && oh > 0 && (w > ow || h > oh)) || (type == 2 && ow > 0 && oh > 0)) {
    tw = ow;
    th = oh;
  }
  uint8_t* rgb = sws_scaleYUVToRGB24(yuvBuffer_.data(), w, h, tw, th);
  if (!rgb) return nullptr;
  ZoImageRef img = Rgb565ToUIImage::RGB24ToImage(rgb, unsigned(tw), unsigned(th));
  free(rgb);
  return img;
}

void ZoPlayer::SetDecodeVidtoType(int systemVersion, int decodeType) {
  SystemVersion_ = systemVersion;
  DecodeVideoType_ = decodeType == 1 ? 1 : 0;
}

void ZoPlayer::SetDecodeVidtoType(int decodeType) { DecodeVideoType_ = decodeType == 1 ? 1 : 0; }

// ---------------------------------------------------------------------------------------------
// Conversion

void ZoPlayer::start2MP4(const std::string& inPath, const std::string& outPath) {
  if (isRunning()) {
    isPlayStop_ = true;
    stopThreads();
  }
  resetPlayState(true);
  {
    std::lock_guard<std::mutex> g(pathLock_);
    filePath_ = inPath;
    outfilePath_ = outPath;
  }
  chipver_ = 1;
  // The sound queue has a size of its own for conversions, so changing between play and conversion
  // replaces it.
  ensureQueues(kAudioQueueBytesConvert);
  threadReadFrame_->start();
}

void ZoPlayer::stop2MP4() {
  isPlayStop_ = true;
  stopThreads();
}

int ZoPlayer::Open2mp4file() {
  isPlayAudio_ = 1;
  Decode_Ing_ = 0;
  std::lock_guard<std::mutex> g(myWritemp4Lock_);
  // outfilePath takes pathLock_ inside myWritemp4Lock_, as the video thread's closing part does.
  // Code that holds pathLock_ must not ask for myWritemp4Lock_.
  const std::string out = outfilePath();
  // Writing starts by emptying the output: an output that is the input file itself (under any
  // name) would destroy the recording being read.
  std::error_code ec;
  // With the error code form, an output that does not exist yet gives false and no exception, so
  // the conversion goes on.
  if (std::filesystem::equivalent(filePath(), out, ec)) {
    ZoNSLog::Zo_NSLogEstr(__FILE__, __func__, __LINE__, out, "the output is the input file", 1, 1);
    return -1;
  }
  // The lock is taken before the writer empties the file, so another conversion's file is never
  // touched.
  const int lock = ::open(out.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  // LOCK_NB makes a busy output fail at once instead of blocking the reader thread.
  if (lock < 0 || flock(lock, LOCK_EX | LOCK_NB) != 0) {
    ZoNSLog::Zo_NSLogEstr(__FILE__, __func__, __LINE__, out,
                          "the output cannot be opened or is being written", 1, 1);
    if (lock >= 0) ::close(lock);
    return -1;
  }
  // The descriptor stays open for as long as the output is written, because closing it gives up
  // the lock.
  outputLock_ = lock;
  int res = MP4_CreateWriter(&mp4_handle_, out.c_str(), chipver_);
  ZoNSLog::Zo_NSLogE1(__FILE__, __func__, __LINE__, out, res, 1, 1, res ? 1 : 0);
  if (res != 0 || !mp4_handle_) {
    mp4_handle_ = nullptr;
    releaseOutput();
    return -1;
  }
  Mp4AudioStream audio;
  audio.codec = 2;
  // Fits the sound thread's blocks: 160 samples for 20 ms are 8000 a second.
  audio.sampleRate = 8000;
  Mp4VideoStream video;
  video.codec = 0;
  // A nominal rate; the frames are written with their own timestamps.
  video.frameRate = 25;
  video.width = width_;
  video.height = height_;
  if (MP4_SetAudioStream(mp4_handle_, audio) != 0 || MP4_SetVideoStream(mp4_handle_, video) != 0 ||
      MP4_BeginWriting(mp4_handle_) != 0) {
    ZO_NSLOG("mp4 output", 1, 1);
    MP4_DestroyWriter(mp4_handle_);
    // A null handle tells the other threads that there is no writer, so it must not outlive the
    // destroyed object.
    mp4_handle_ = nullptr;
    releaseOutput();
    return -1;
  }
  return 0;
}

void ZoPlayer::releaseOutput() {
  if (outputLock_ >= 0) ::close(outputLock_);
  outputLock_ = -1;
}

void ZoPlayer::noteWrite(int rc) {
  // Only these codes end the conversion. After any other one the frame is passed over and the next
  // is tried.
  if (rc == MP4_ERR_WRITE || rc == MP4_ERR_FULL || rc == MP4_ERR_NOMEM) isWriteFailed_ = true;
}

// ---------------------------------------------------------------------------------------------
// Reader thread

void ZoPlayer::doReadFile() {
  ZoThread& t = *threadReadFrame_;
  ZO_NSLOG("", 1, 0);
  t.lock();
  const std::string path = filePath();
  const int kind = containerOf(path);
  video_type_ = kind;
  int res = -1;
  {
    std::lock_guard<std::mutex> g(readerLock_);
    int w = 0, h = 0, seconds = 0, rate = int(dwRate_), at = audioType_, vt = 0;
    if (kind == 2) {
      res = H264_CreateReader(&h264Handle_, path.c_str(), 0);
      if (res == 0) {
        res = H264_Get_Stream_Info(path.c_str(), &w, &h, &seconds, &rate, &at, &vt);
        // A .264 file gets a fixed rate of 25, whatever its stream information says; AVI uses the
        // rate it reports.
        dwRate_ = 25;
      }
    } else if (kind == 1) {
      res = AVI_CreateReader_Ext(&aviHandle_, path.c_str(), 0);
      if (res == 0) {
        res = AVI_Get_Stream_Info(path.c_str(), &w, &h, &seconds, &rate, &at, &vt);
        dwRate_ = unsigned(std::max(rate, 0));
      }
    } else {
      res = MP4_CreateReader(&ump4Handle_, path.c_str());
      if (res == 0) {
        Mp4ReaderInfo info;
        res = MP4_GetReaderInfo(ump4Handle_, &info);
        w = info.width;
        h = info.height;
        seconds = int(info.durationMs / 1000);
        vt = info.videoCodec;
        // The sound type is left as it was: for an MP4 file the sound thread goes by the container
        // and decodes AAC.
        at = audioType_;
      }
    }
    // This also bounds the picture buffer, which takes width * height * 3 bytes: 75,000,000 at
    // 5000x5000.
    if (res == 0 && (w <= 0 || h <= 0 || w > 5000 || h > 5000)) res = -1;  // no usable picture size
    if (res == 0) {
      width_ = unsigned(w);
      height_ = unsigned(h);
      FileTime_ = unsigned(std::max(seconds, 0));
      audioType_ = at;
      videoType_ = vt == 5 ? 5 : 4;
    }
  }
  if (res != 0) {
    ZoNSLog::Zo_NSLogE1(__FILE__, __func__, __LINE__, path, res, 1, 1, 1);
    if (!is2MP4_) {
      // The video thread has not been started, so its closing report will not come and the error
      // is reported from here.
      SetCallBack(LocalPlayError, 0);
      std::lock_guard<std::mutex> g(pathLock_);
      filePath_.clear();
    }
  } else {
    SetCallBack(is2MP4_ ? LocalConvertOpened : LocalPlayOpened, 0);
    // Has to be set before the video thread starts, which sizes its frame buffer by it. The
    // picture size and the codec types above are read at the start of the threads as well.
    maxlen_ = Max_getbufsize(int(width_.load()));
    if (!threadDecodeAudio_->isAlive()) threadDecodeAudio_->start();
    if (!threadDecodeVideo_->isAlive()) threadDecodeVideo_->start();
    bool read = true;
    if (is2MP4_) {
      // The writer must exist before the first entry is queued, because the sound thread ends when
      // it takes an entry and finds no writer.
      if (Open2mp4file() != 0) {
        SetCallBack(LocalConvertFailed, 0);
        std::lock_guard<std::mutex> g(pathLock_);
        outfilePath_.clear();
        read = false;
      } else {
        SetCallBack(LocalConvertOutputOpened, 0);
      }
    }
    if (read) {
      if (kind == 2)
        DoRead264File(t);
      else if (kind == 1)
        DoReadAVIFile(t);
      else
        DoReadMp4File(t);
    }
  }
  {
    // Closing and clearing under the lock makes a later PlayLocal_Seek see null handles and return
    // -1.
    std::lock_guard<std::mutex> g(readerLock_);
    if (h264Handle_) H264_DestroyReader(h264Handle_, 0);
    if (aviHandle_) AVI_DestroyReader(aviHandle_, 0);
    if (ump4Handle_) MP4_DestroyReader(ump4Handle_);
    h264Handle_ = nullptr;
    aviHandle_ = nullptr;
    ump4Handle_ = nullptr;
  }
  t.unlock();
  ZO_NSLOG("", 1, 0);
}

// Moves the reader to a pending seek target (kind: 0 MP4, 1 AVI, 2 .264).
bool ZoPlayer::applyPendingSeek(int kind) {
  // Takes myseekLock_ and then readerLock_. PlayLocal_Seek releases readerLock_ before it takes
  // myseekLock_, so the two cannot block each other.
  std::lock_guard<std::mutex> g(myseekLock_);
  if (!SaveisSeek_) return false;
  std::lock_guard<std::mutex> r(readerLock_);
  if (kind == 2 && h264Handle_) H264_SeekFrame(h264Handle_, SaveSeekTime_);
  // AVI seeks in milliseconds, the other two in seconds: a target of 12 is passed as 12000.
  if (kind == 1 && aviHandle_) AVI_SeekFrame(aviHandle_, int64_t(SaveSeekTime_) * 1000);
  if (kind == 0 && ump4Handle_) MP4_SeekFrame(ump4Handle_, SaveSeekTime_);
  SaveisSeek_ = false;
  return true;
}

void ZoPlayer::endOfFile(ZoThread& t, int ms) {
  // The flag comes last, after everything read has been queued. The video thread ends when it sees
  // the flag and an empty queue, so setting it earlier could cut off the last entries.
  t.sleep(ms / 1000.0);
  isPlayEnd_ = true;
}

namespace {
// The reader's buffers for one file: an entry (header + gathered units + frame) and the units
// gathered in front of the next picture, both bounded by maxlen.
struct Gather {
  explicit Gather(int maxlen) : max(size_t(maxlen)), entry(size_t(maxlen) + kHeader), units(size_t(maxlen)) {}
  size_t max;
  std::vector<uint8_t> entry;
  std::vector<uint8_t> units;
  size_t gathered = 0;
  bool something = false;

  void drop() {
    gathered = 0;
    something = false;
  }
  // Keeps a parameter-set frame for the next picture; drops everything when it would not fit.
  void add(const uint8_t* d, size_t n) {
    if (gathered + n > max) {
      drop();
      return;
    }
    std::memcpy(units.data() + gathered, d, n);
    gathered += n;
    something = true;
  }
  // Builds the entry: header, gathered units, payload. 0 when it would not fit.
  int build(uint32_t magic, uint32_t ts, uint32_t key, const uint8_t* d, size_t n) {
    // Sets and picture go together or not at all: with room for 100 bytes, 60 gathered and 50 new
    // ones drop both, and the caller queues nothing.
    if (gathered + n > max) {
      drop();
      return 0;
    }
    ZoFrameHeader h;
    h.magic = magic;
    // The length covers the gathered units and the payload, but not the header.
    h.length = uint32_t(gathered + n);
    h.timestamp = ts;
    h.keyFrame = key;
    h.encode(entry.data());
    if (gathered) std::memcpy(entry.data() + kHeader, units.data(), gathered);
    if (n) std::memcpy(entry.data() + kHeader + gathered, d, n);
    const int len = int(kHeader + gathered + n);
    // Only the counters are reset; the finished entry stays in its buffer for the caller to queue.
    drop();
    return len;
  }
};
}  // namespace

void ZoPlayer::DoRead264File(ZoThread& t) {
  Gather g(maxlen_);
  const int codec = videoType_;
  while (t.isRunning()) {
    while (!isPlaying_ && t.isRunning()) t.sleep(0.02);
    if (!t.isRunning()) break;
    applyPendingSeek(2);
    H264Frame f;
    int res;
    {
      std::lock_guard<std::mutex> r(readerLock_);
      res = H264_ReadFrame(h264Handle_, &f, 0);
    }
    if (res == REC264_SKIPPED) continue;
    // A frame without data also counts as the end of the file. A read error is remembered, so that
    // the run does not end as played to its end.
    if (res != 0 || f.length == 0) {
      if (res == REC264_ERR_READ) isReadBroken_ = true;
      endOfFile(t, 500);
      break;
    }
    // The index follows the frames, so reaching it is the normal end. During a seek the reader
    // waits here for the next target.
    if (f.magic == REC264_MAGIC_INDEX) {
      if (isSeekend_) {
        t.sleep(0.01);
        continue;
      }
      endOfFile(t, 50);
      break;
    }
    if (f.length > g.max || !f.data) continue;  // cannot be queued; skip it
    // From level 3 on only records flagged as key are used. Units gathered for a skipped picture
    // go with it, or they would end up in front of a later one.
    if (savespeed_ >= 3 && f.keyFlag != 1) {
      g.drop();
      continue;
    }
    if (f.magic == kMagicVideo) {
      if (isParameterFrame(f.data, int(f.length), codec)) {
        g.add(f.data, f.length);
        continue;
      }
      int len = g.build(kMagicVideo, uint32_t(f.timestamp), f.keyFlag, f.data, f.length);
      if (len) Save2Queue(g.entry.data(), len, kMagicVideo, f.keyFlag, t);
    } else if (f.magic == kMagicAudio) {
      if (f.length <= 4) continue;
      // build puts gathered units in front of whatever it is given, so they must not be there when
      // a sound entry is made.
      g.drop();
      // The first four bytes of a sound record are not part of the queued sound, so a record of
      // four bytes or fewer holds nothing.
      int len = g.build(kMagicAudio, uint32_t(f.timestamp), f.keyFlag, f.data + 4, f.length - 4);
      if (len) Save2Queue(g.entry.data(), len, kMagicAudio, f.keyFlag, t);
    }
    // Records of any other magic are passed over.
  }
}

void ZoPlayer::DoReadAVIFile(ZoThread& t) {
  Gather g(maxlen_);
  const int codec = videoType_;
  while (t.isRunning()) {
    while (!isPlaying_ && t.isRunning()) t.sleep(0.02);
    if (!t.isRunning()) break;
    applyPendingSeek(1);
    AviFrame f;
    int res;
    {
      std::lock_guard<std::mutex> r(readerLock_);
      res = AVI_ReadFrame(aviHandle_, &f, 0);
    }
    if (res == AVI_SKIPPED) continue;
    if (res == AVI_ERR_END && isSeekend_) {
      t.sleep(0.01);
      continue;
    }
    if (res != 0) {
      if (res == AVI_ERR_READ) isReadBroken_ = true;
      endOfFile(t, 50);
      break;
    }
    if (f.size > g.max || !f.data) continue;
    // Brings the file's time to the queue's milliseconds: 400000 becomes 40.
    const uint32_t ts = uint32_t(f.time / 10000);
    if (f.kind == 1) {
      // An H.265 chunk is examined only when it is flagged as key; H.264 chunks are examined in
      // any case.
      const bool examine = codec != 5 || f.keyFlag == 1;
      if (examine && isParameterFrame(f.data, int(f.size), codec)) {
        g.add(f.data, f.size);
        continue;
      }
      // Key: parameter sets were gathered in front, or the chunk carries them (or a key picture)
      // itself.
      const uint32_t key = (g.something || carriesKey(f.data, int(f.size), codec)) ? 1 : 0;
      if (savespeed_ > 2 && !key) {
        g.drop();
        continue;
      }
      int len = g.build(kMagicVideo, ts, key, f.data, f.size);
      // Types 1 and 2 are used here in place of the magic values. Save2Queue accepts 1 or the
      // video magic as video and treats the rest as sound.
      if (len) Save2Queue(g.entry.data(), len, 1, key, t);
    } else if (f.kind == 2) {
      if (savespeed_ > 2) continue;
      // Sound has a builder of its own, so units waiting in g for the next picture are left alone.
      Gather s(int(f.size));
      int len = s.build(kMagicAudio, ts, 0, f.data, f.size);
      if (len) Save2Queue(s.entry.data(), len, 2, 0, t);
    }
  }
}

void ZoPlayer::DoReadMp4File(ZoThread& t) {
  Gather g(maxlen_);
  uint32_t lastMagic = kMagicVideo, lastFlag = 0;
  int64_t lastSoundTs = -1;
  while (t.isRunning()) {
    // There is no pause test in this loop: during a pause it goes on until Save2Queue waits for
    // room in the queue.
    applyPendingSeek(0);
    Mp4Frame f;
    int res;
    {
      std::lock_guard<std::mutex> r(readerLock_);
      res = MP4_ReadFrame(ump4Handle_, &f);
    }
    if (res == MP4_ERR_SKIPPED) continue;
    if (res == MP4_ERR_END && isSeekend_) {
      t.sleep(0.01);
      continue;
    }
    if (res != 0) {
      // What was read still plays; then the file ends as broken, not as played to its end.
      if (res == MP4_ERR_SEEK) isReadBroken_ = true;
      endOfFile(t, 50);
      break;
    }
    // A sound frame that repeats the previous non-zero timestamp is taken as the end of the file,
    // except during a seek.
    if (f.magic == kMagicAudio && !isSeekend_ && f.timestamp != 0 && f.timestamp == lastSoundTs) {
      endOfFile(t, 50);
      break;
    }
    if (f.magic == kMagicAudio) lastSoundTs = f.timestamp;
    if (f.length > g.max || (f.length && !f.data)) continue;
    // Above level 2 only key records pass. Sound that passes is still dropped by Save2Queue, which
    // takes it at normal speed only.
    if (!(f.keyFlag == 1 || savespeed_ <= 2)) continue;
    int len;
    if (f.magic == kMagicVideo || f.magic == kMagicAudio) {
      lastMagic = f.magic;
      lastFlag = f.keyFlag;
      len = g.build(f.magic, uint32_t(f.timestamp), f.keyFlag, f.data, f.length);
    } else {
      // Any other record becomes an entry with a header and no payload, under the last kind seen.
      // The video thread then uses the previous timestamp in place of this one's.
      len = g.build(lastMagic, uint32_t(f.timestamp), lastFlag, nullptr, 0);
    }
    if (len) Save2Queue(g.entry.data(), len, lastMagic, lastFlag, t);
  }
}

void ZoPlayer::Save2Queue(const uint8_t* entry, int length, uint32_t type, uint32_t key, ZoThread& t) {
  const int limit = is2MP4_ ? kQueueLimitConvert : kQueueLimit;
  if (type == kMagicVideo || type == 1) {
    while (t.isRunning() && queueFrameVideo_->getNum() > limit) t.sleep(kQueueFullWait);
    // A full queue holds the reader back instead of losing pictures; a stop ends the wait, and the
    // entry is dropped.
    if (!t.isRunning()) return;
    std::lock_guard<std::mutex> g(speedLock_);
    // Pictures between the seek point and the next key frame refer to ones that were never
    // decoded, so they are left out. The key frame ends the seek state.
    if (isSeek_) {
      if (key == 1) {
        queueFrameVideo_->addCtrl(entry, length);
        isSeek_ = false;
      }
      return;
    }
    if (isSpeed_) {
      if (key != 1) return;
      isSpeed_ = false;
    }
    queueFrameVideo_->addCtrl(entry, length);
    return;
  }
  if (isSeek_ || savespeed_ != 0) return;
  // Nobody takes sound when the sound thread has ended (no decoder): do not wait for room.
  while (t.isRunning() && threadDecodeAudio_->isAlive() && queueFrameAudio_->getNum() > limit)
    t.sleep(kQueueFullWait);
  // The wait above runs without the lock, and speed, seek or the sound thread may have changed
  // meanwhile, so the conditions are tested again before adding.
  std::lock_guard<std::mutex> g(speedLock_);
  if (t.isRunning() && !isSeek_ && savespeed_ == 0 && threadDecodeAudio_->isAlive())
    queueFrameAudio_->addCtrl(entry, length);
}

// ---------------------------------------------------------------------------------------------
// Video thread

int ZoPlayer::doDecodeHEVC(VTDecode* vt, uint8_t* data, uint8_t* yuv, int len, int frameKey, int type) {
  VTPixelBufferRef pic;
  // A key frame carries parameter sets in front of its picture, and the units are handed over one
  // by one. Other frames go in one call.
  if (frameKey != 1) {
    pic = vt->decodeData(data, len, type);
  } else {
    auto unit = [&](int from, int to) {
      // Four bytes or fewer hold no more than a start code. pic keeps the result of the last unit
      // handed over, which is meant to be the picture.
      if (to - from > 4) pic = vt->decodeData(data + from, to - from, type);
    };
    const int p1 = VTDecode::FindHead(data, 5, std::min(64, len));
    // FindHead is given an upper limit, and a position at the limit means that no further unit was
    // found. Fewer than three units make the key frame unusable.
    if (p1 > 63 || p1 >= len) return -1;
    unit(0, p1 - 3);
    const int p2 = VTDecode::FindHead(data, p1 + 5, std::min(128, len));
    if (p2 > 127 || p2 >= len) return -1;
    unit(p1 - 3, p2 - 3);
    const int p3 = VTDecode::FindHead(data, p2 + 5, std::min(128, len));
    if (p3 > 127 || p3 >= len) {
      // The last unit runs to the end of the data.
      unit(p2 - 3, len);
    } else {
      unit(p2 - 3, p3 - 3);
      const int p4 = VTDecode::FindHead(data, p3 + 5, std::min(192, len));
      if (p4 >= std::min(192, len)) {
        unit(p3 - 3, len);
      } else {
        const int p5 = VTDecode::FindHead(data, p4 + 5, std::min(192, len));
        if (p5 >= std::min(192, len)) {
          unit(p4 - 3, len);
        } else {
          const int p6 = VTDecode::FindHead(data, p5 + 5, std::min(192, len));
          if (p6 >= std::min(192, len))
            unit(p5 - 3, len);
          else
            return -1;
        }
      }
    }
  }
  if (!pic) return -1;
  if (threadDecodeVideo_->isRunning() && Decode_Ing_) {
    VTCopyToDecodedPicture(*pic, yuv, int(width_), int(height_));
    // The caller holds yuvLock_ when play comes here, so code that holds handoffLock_ must not
    // wait for yuvLock_.
    std::lock_guard<std::mutex> handoff(handoffLock_);
    if (mplaychange_) mplaychange_->setYuvFrame(yuv, int(width_), int(height_));
  }
  return 0;
}

void ZoPlayer::doDecodeVideo() {
  ZoThread& t = *threadDecodeVideo_;
  ZO_NSLOG("", 1, 0);
  t.lock();
  const int codec = videoType_ == 5 ? 5 : 4;
  videoType_ = codec;
  if (DecodeVideoType_ != 1) DecodeVideoType_ = 0;
  const int w = int(width_), h = int(height_);
  // Three bytes for each pixel, 6,220,800 for 1920x1080; the same figure is passed to Decode as
  // the buffer's size.
  const size_t picBytes = size_t(w) * size_t(h) * 3;
  {
    std::lock_guard<std::mutex> g(yuvLock_);
    yuvBuffer_.assign(picBytes, 0);
    yuvWidth_ = yuvHeight_ = 0;
  }
  std::vector<uint8_t> frame(size_t(std::max(maxlen_, 0)));
  uint8_t header[kHeader] = {};
  ZoFrameHeader hdr;

  const bool useVT = DecodeVideoType_ == 1 && SystemVersion_ >= (codec == 5 ? 1013 : 109);
  DecoderHandle* dec = nullptr;
  std::unique_ptr<VTDecode> vt;
  if (useVT) {
    vt = std::make_unique<VTDecode>();
    vt->initWith();
  } else if (InitDecoder(&dec, codec) != 0) {
    ZO_NSLOG("InitDecoder", 1, 1);
    SetCallBack(LocalPlayDecoderFailed, 0);
    // Skips the loop but not the closing part below, so buffers and paths are still released and a
    // final state is sent.
    t.setIsRunning(false);
  }

  bool have = false;  // an entry waits in header/frame
  int32_t len = 0;
  auto take = [&]() -> bool {
    int res = queueFrameVideo_->getLast(header, frame.data(), &len, int32_t(frame.size()));
    if (res != 0) return false;
    hdr = ZoFrameHeader::decode(header);
    return true;
  };
  int64_t t0 = 0;
  uint32_t lastTs = 0;
  // When the frame in hand was due to be shown. Waits are measured from there, so that the time
  // spent decoding and a sleep that ends late are made up by the next wait instead of adding up.
  int64_t due = -1;
  while (t.isRunning()) {
    if (isWriteFailed_) break;  // a conversion whose output failed (video or sound) ends here
    if (!isPlaying_) {
      t.sleep(kPausedVideoWait);
      continue;
    }
    if (!have) {
      if (!take()) {
        // The flag is set after the last entry has been queued. Once it is seen, an empty queue
        // stays empty, so testing in this order loses nothing.
        if (isPlayEnd_ && queueFrameVideo_->isEmpty()) break;
        t.sleep(kEmptyQueueWait);
        continue;
      }
      have = true;
    }
    lastTs = hdr.timestamp;
    // A conversion copies the stored frames without decoding or pacing them, so it runs as fast as
    // the queue and the output allow.
    if (is2MP4_) {
      {
        std::lock_guard<std::mutex> g(myWritemp4Lock_);
        if (hdr.magic == kMagicVideo && mp4_handle_)
          noteWrite(MP4_WriteFrame(mp4_handle_, frame.data(), len,
                                   hdr.keyFrame == 1 ? MP4_FRAME_KEY : MP4_FRAME_VIDEO, hdr.timestamp));
      }
      SetCallBack(LocalConvertProgress, hdr.timestamp);
      have = false;
      continue;
    }
    if (due < 0) due = nowMs();
    // An entry of another kind is given up without touching the pacing.
    if (hdr.magic != kMagicVideo) {
      have = false;
      continue;
    }
    t0 = hdr.timestamp;
    if (useVT) {
      std::lock_guard<std::mutex> g(yuvLock_);
      if (doDecodeHEVC(vt.get(), frame.data(), yuvBuffer_.data(), len, hdr.keyFrame == 1 ? 1 : 2, codec) ==
          0) {
        yuvWidth_ = w;
        yuvHeight_ = h;
      }
    } else if (dec) {
      bool ok;
      {
        std::lock_guard<std::mutex> g(yuvLock_);
        ok = Decode(dec, frame.data(), len, w, h, yuvBuffer_.data(), int(picBytes)) == 0;
        if (ok) {
          yuvWidth_ = w;
          yuvHeight_ = h;
        }
      }
      // The hand-off copies the picture before it returns.
      if (ok && t.isRunning() && Decode_Ing_) {
        std::lock_guard<std::mutex> handoff(handoffLock_);
        if (mplaychange_) mplaychange_->setYuvFrame(yuvBuffer_.data(), w, h);
      }
    }
    if (!isFristIFrame_) {
      // Sent once in a run, after the first video entry has been through the decoder and before
      // its progress report.
      isFristIFrame_ = true;
      SetCallBack(LocalPlayFirstPicture, 0);
    }
    SetCallBack(LocalPlayProgress, uint64_t(t0));
    have = false;
    // The next entry, for its timestamp: waited for (the wait counts in the pacing) unless the
    // file has ended.
    while (t.isRunning() && !(have = take())) {
      if (isPlayEnd_ && queueFrameVideo_->isEmpty()) break;
      t.sleep(kEmptyQueueWait);
    }
    // Without a next entry there is nothing to pace against; the top of the loop then finds the
    // stop or the end of the file.
    if (!have || !t.isRunning()) continue;
    const int64_t t1 = hdr.length ? int64_t(hdr.timestamp) : t0;
    const int64_t now = nowMs();
    // Normal speed with stamps 1000 and 1040, due at 5000 and now 5012: 12 ms have gone, the wait
    // is 28 and the next due time is 5040. After a pause the elapsed time exceeds the gap, so a
    // normal gap gives no wait.
    const int wait = ZoPlayerPacingMs(savespeed_, saveInterval_, isSeek_, t0, t1, now - due);
    due = now + wait;  // a late frame starts a new schedule: nothing is made up by rushing
    if (wait > 0) t.sleep(wait / 1000.0);
  }

  {
    std::lock_guard<std::mutex> g(yuvLock_);
    // The swap gives the memory back; clear would keep the capacity.
    std::vector<uint8_t>().swap(yuvBuffer_);
    yuvWidth_ = yuvHeight_ = 0;
  }
  if (dec) UninitDecoder(dec);
  if (vt) vt->clearVTDeocder();
  int state;
  if (is2MP4_) {
    // The sound thread writes under the same lock, so it finds either a working writer or a null
    // handle, never one being destroyed.
    std::lock_guard<std::mutex> g(myWritemp4Lock_);
    if (mp4_handle_) {
      // An end that finds no room leaves a file without its index, which nothing can play: it
      // does not stay under the output's name.
      if (MP4_EndWriting(mp4_handle_) != MP4_OK) {
        isWriteFailed_ = true;
        std::error_code ec;
        std::filesystem::remove(outfilePath(), ec);
      }
      MP4_DestroyWriter(mp4_handle_);
      mp4_handle_ = nullptr;
    }
    // Released after the writer has finished or its file is removed, so no other conversion can
    // take the output before that.
    releaseOutput();
    // A failed write outranks everything else. The end flag is also set after a read error, so it
    // counts as a proper end only when nothing was broken.
    state = isWriteFailed_                 ? LocalConvertFailed
            : isPlayEnd_ && !isReadBroken_ ? LocalConvertEnded
            : isPlayStop_                  ? LocalConvertStopped
                                           : LocalConvertFailed;
  } else {
    state = isPlayEnd_ && !isReadBroken_ ? LocalPlayEnded : isPlayStop_ ? LocalPlayStopped : LocalPlayError;
  }
  {
    std::lock_guard<std::mutex> g(pathLock_);
    // Cleared before the final report, so a delegate that asks for the path then gets an empty
    // one.
    filePath_.clear();
    outfilePath_.clear();
  }
  t.unlock();
  SetCallBack(state, lastTs);
  ZO_NSLOG("", 1, 0);
}

// ---------------------------------------------------------------------------------------------
// Sound thread

void ZoPlayer::doDecodeAudio() {
  ZoThread& t = *threadDecodeAudio_;
  ZO_NSLOG("", 1, 0);
  t.lock();
  std::vector<uint8_t> payload(kSoundEntryBytes);
  std::vector<int16_t> pcm(kPcmBlockBytes / 2);
  std::vector<uint8_t> adts(kAdtsBytes);
  std::vector<int16_t> mono(kMonoSamples);
  uint8_t header[kHeader] = {};
  g726_state* g726 = nullptr;
  NeAACDecHandle aac = nullptr;
  bool aacReady = false;
  const int kind = video_type_;
  const int at = audioType_;
  // At 16 kbit/s G.726 uses 2 bits a sample, so 40 bytes decode to 160 samples.
  if (at == 1) g726_state_create(G726_16, AUDIO_ENCODING_LINEAR, &g726);
  if (kind == 0) {
    aac = NeAACDecOpen();
    if (!aac)
      t.setIsRunning(false);
    else {
      NeAACDecConfigurationPtr cfg = NeAACDecGetCurrentConfiguration(aac);
      // Keeps the decoder from doubling the output rate for streams that carry no explicit SBR
      // signalling.
      cfg->dontUpSampleImplicitSBR = 1;
      cfg->outputFormat = FAAD_FMT_16BIT;
      NeAACDecSetConfiguration(aac, cfg);
    }
  }

  // Hands one PCM block to the output (or the writer), then paces.
  auto output = [&](const int16_t* samples, int count, uint32_t ts, int waitMs) {
    if (count <= 0) return;
    if (is2MP4_) {
      // The writer takes whole 20-ms blocks; a shorter one at the end of an entry is not written.
      if (count * 2 == kPcmBlockBytes) {
        std::lock_guard<std::mutex> g(myWritemp4Lock_);
        if (mp4_handle_)
          noteWrite(MP4_WriteFrame(mp4_handle_, reinterpret_cast<uint8_t*>(const_cast<int16_t*>(samples)),
                                   kPcmBlockBytes, MP4_FRAME_PCM, ts));
      }
      t.sleep(0.001);
      return;
    }
    // With sound off the entries are still taken and decoded, so the sound queue keeps moving and
    // does not hold up the reader.
    if (!isPlayAudio_) return;
    int queued = 0;
    bool lost = false;
    {
      std::lock_guard<std::mutex> g(mplayerLock_);
      if (mplayer_) {
        float gain = soundGain_.load();
        if (gain != mplayer_->gain()) mplayer_->setGain(gain);
        mplayer_->openAudioFromQueue(reinterpret_cast<const uint8_t*>(samples), size_t(count) * 2);
        queued = mplayer_->queuedMs();
        // An output that went away plays nothing more: let go of it at once, so that it closes
        // and the next sound on (ResumePlayAudio) opens the output there is then. The pictures
        // go on; they never wait for the sound.
        if (mplayer_->deviceLost()) {
          mplayer_->cleanUpOpenAL();
          mplayer_.reset();
          lost = true;
        }
      }
    }
    if (lost) {
      ZO_NSLOG("sound output lost", 1, 1);
      // Reported after mplayerLock_ is released, so the delegate may call ResumePlayAudio, which
      // needs that lock.
      SetCallBack(LocalPlaySoundLost, 0);
      return;
    }
    // A 20-ms block waits only 17 ms, so the output gains about 3 ms a block and does not run dry.
    // The loop below stops that growth at kSoundAheadMs.
    t.sleep(waitMs / 1000.0);
    // Keep the output's queue short: wait while it holds more than kSoundAheadMs (bounded, so a
    // device that does not play cannot hold the thread).
    for (int waited = 0; queued > kSoundAheadMs && waited < kSoundDrainWaitMs && t.isRunning();
         waited += 10) {
      t.sleep(0.01);
      std::lock_guard<std::mutex> g(mplayerLock_);
      // An output dropped meanwhile counts as empty, which ends the wait.
      queued = mplayer_ ? mplayer_->queuedMs() : 0;
    }
  };

  while (t.isRunning()) {
    if (!isPlaying_) {
      t.sleep(0.2);
      continue;
    }
    int32_t len = 0;
    const int res = queueFrameAudio_->getLast(header, payload.data(), &len, int32_t(payload.size()));
    if (res == -1) {
      // Nothing queued. After the end of the file the sound already handed on still plays out;
      // the thread waits for the stop.
      t.sleep(kEmptyQueueWait);
      continue;
    }
    if (is2MP4_) {
      std::lock_guard<std::mutex> g(myWritemp4Lock_);
      // The video thread has closed the output or it was never opened, so there is nothing left to
      // write to.
      if (!mp4_handle_) break;
    }
    if (res != 0) continue;  // larger than any sound entry: dropped
    const ZoFrameHeader hdr = ZoFrameHeader::decode(header);
    if (hdr.magic != kMagicAudio) continue;
    if (len < 0 || len > int32_t(payload.size())) continue;
    // AAC entries are counted further down, after they have been decoded without an error.
    if (kind != 0) ++soundEntries_;
    const uint8_t* d = payload.data();
    int n = len;
    if (kind != 0) {
      // G.711 / G.726: 20-ms blocks, each handed on by itself.
      if (at == 1) {
        // 44 bytes are one 40-byte block behind four extra bytes, which are skipped. An entry of
        // 80 bytes gives two blocks.
        if (n == 44) d += 4, n -= 4;
        for (int off = 0; off < n && t.isRunning(); off += 40) {
          const int chunk = std::min(40, n - off);
          uint64_t outLen = 0;
          g726_decode(g726, d + off, chunk, reinterpret_cast<uint8_t*>(pcm.data()), &outLen);
          // The decoder reports bytes; they are limited to one block and halved to give samples.
          output(pcm.data(), int(std::min<uint64_t>(outLen, kPcmBlockBytes) / 2), hdr.timestamp, 17);
        }
      } else if (at == 0) {
        // The same for G.711, where one byte is one sample: 164 is 4 + 160, and 160 samples are 20
        // ms.
        if (n == 164) d += 4, n -= 4;
        for (int off = 0; off < n && t.isRunning(); off += 160) {
          const int chunk = std::min(160, n - off);
          g711_decode(pcm.data(), d + off, chunk, G711_ALAW);
          output(pcm.data(), chunk, hdr.timestamp, 17);
        }
      } else {
        std::fill(pcm.begin(), pcm.end(), 0);  // a sound type we cannot decode plays silence
        output(pcm.data(), int(pcm.size()), hdr.timestamp, 17);
      }
      continue;
    }
    // MP4: AAC in ADTS frames.
    if (!aacReady) {
      unsigned long rate = 0;
      unsigned char channels = 0;
      // The first entry sets up the decoder and tells the rate. A failure ends this thread, and
      // Save2Queue then stops waiting for room in the sound queue.
      if (NeAACDecInit(aac, const_cast<uint8_t*>(d), static_cast<unsigned long>(n), &rate, &channels) < 0) {
        ZO_NSLOG("NeAACDecInit", 1, 1);
        break;
      }
      aacReady = true;
      std::lock_guard<std::mutex> g(mplayerLock_);
      nSamplingRate_ = unsigned(rate);
      // The output was opened for 8000 Hz before the file's rate was known.
      if (mplayer_) mplayer_->initOpenAL(format_, int(rate));
    }
    int frameLen = 0;
    // Only the first ADTS frame of an entry is decoded; an entry without a whole one is skipped.
    if (ADTS_GetFrame(d, n, adts.data(), int(adts.size()), &frameLen) != 0) continue;
    NeAACDecFrameInfo info;
    auto* out =
        static_cast<int16_t*>(NeAACDecDecode(aac, &info, adts.data(), static_cast<unsigned long>(frameLen)));
    if (info.error != 0 || !out) {
      ZO_NSLOG("NeAACDecDecode", 1, 1);
      continue;
    }
    ++soundEntries_;
    // A decoder may accept a frame and give no samples yet; this also keeps the division below
    // from dividing by zero.
    if (info.samples == 0 || info.channels == 0) continue;
    // The first channel of the decoder's interleaved output, as many samples as it gave.
    const int perChannel = std::min<int>(int(info.samples / info.channels), kMonoSamples);
    // With two channels this takes out[0], out[2], out[4] and so on.
    for (int i = 0; i < perChannel; ++i) mono[size_t(i)] = out[size_t(i) * info.channels];
    if (!is2MP4_) {
      // The length of the sound itself: 1024 samples at 16000 Hz are 64 ms. Without a rate 128 ms
      // is used, which is 1024 samples at 8000 Hz.
      const int ms = info.samplerate ? int(int64_t(perChannel) * 1000 / info.samplerate) : 128;
      output(mono.data(), perChannel, hdr.timestamp, ms);
    }
  }

  // Reached from every way out of the loop, so each decoder is closed only if it was opened.
  if (aac) NeAACDecClose(aac);
  if (g726) g726_state_destroy(&g726);
  dropSoundOutput();
  t.unlock();
  ZO_NSLOG("", 1, 0);
}
