// ZoCamera: download of SD-card recordings on channel 5. The start operations ask with 0x4131; its
// 16-byte reply starts the download thread, which reads the packets and hands them to the
// download writer: an AVI file is stored as sent, a frame stream raw (.h264/.h265) or converted
// to MP4. Progress goes to the delegates as download states (0 started, 1 progress, 2 done,
// 3 local file or writer failed, 4 stream lost or foreign data).
#include "sdk/control/ZoCameraDownload.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "sdk/audio/g711.h"
#include "sdk/audio/g726/codec_g726.h"
#include "sdk/control/ZoCamera.h"
#include "sdk/control/ZoCameraImpl.h"
#include "sdk/control/ZoFraming.h"
#include "sdk/control/ZoRingBuffer.h"
#include "sdk/data/ZoAnnexB.h"
#include "sdk/data/zo_rec_mp4old.h"
#include "sdk/p2p/ZoP2P.h"
#include "sdk/tools/Zo_Log.h"

namespace {

constexpr int kCmdDownloadStart = 0x4131;
constexpr int kCmdDownloadStop = 0x4123;
constexpr int kDownloadWaitMs = 100;
constexpr int kDrainCount = 10;
constexpr double kEmptyReadWait = 0.01;
// The frame that ends a downloaded frame stream.
constexpr uint32_t kStreamEndMagic = 0x49465848u;
// Stream-description packet of a frame stream: 16 bytes of stream information after the header
// (width at packet offset 16, height at 20), stream data from offset 28.
constexpr int kDescriptionDataOffset = 28;
constexpr int kConvertMargin = 512;
constexpr int kPcmBlock = 320;
constexpr int kG711Block = 160, kG711BlockLong = 164;
constexpr int kG726Block = 40, kG726BlockLong = 44;
constexpr int kMinSide = 16, kMaxSide = 5000;

int clampInt(int64_t v) { return int(std::clamp<int64_t>(v, 0, INT_MAX)); }

// The unit type after an Annex-B start code; -1 without one.
int unitType(const uint8_t* p, int length, int codec) {
  int at;
  if (length >= 5 && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1)
    at = 4;
  else if (length >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 1)
    at = 3;
  else
    return -1;
  return codec == 5 ? (p[at] & 0x7E) >> 1 : p[at] & 0x1F;
}

bool isParameterUnit(int type, int codec) {
  if (codec == 5) return type == 32 || type == 33 || type == 34 || type == 39;
  return type == 6 || type == 7 || type == 8;
}

// Random-access pictures, as the MP4 writer takes them.
bool isKeyPicture(int type, int codec) { return ZoIsKeyNalType(type, codec); }

// The MP4 writer could not take a frame for want of room (the disk, memory, or its 4 GiB).
bool writeFailed(int rc) { return rc == MP4_ERR_WRITE || rc == MP4_ERR_FULL || rc == MP4_ERR_NOMEM; }

}  // namespace

// --- the reply ---

ZoDownloadResp ZoDownloadResp::decode(const uint8_t in[kSize]) {
  ZoDownloadResp r;
  std::memcpy(r.bytes, in, kSize);
  r.sizeMiB = zoLoad32(in);
  r.soundType = in[8];
  r.fileKind = in[12];
  r.codec = in[13] == 5 ? 5 : 4;
  return r;
}

int64_t ZoDownloadResp::total() const {
  if (sizeMiB > kMaxSizeMiB) return -1;
  return int64_t(std::max<uint32_t>(sizeMiB, 1)) * 1048576;
}

// --- the writer ---

ZoDownloadWriter::ZoDownloadWriter(const ZoDownloadResp& resp, bool keepRaw, int chipVersion)
    : resp_(resp), keepRaw_(keepRaw), chipVersion_(chipVersion) {}

ZoDownloadWriter::~ZoDownloadWriter() { finish(); }

std::string ZoDownloadWriter::outputPath(const std::string& dir, const std::string& file,
                                         const ZoDownloadResp& resp, bool keepRaw) {
  // The name stays inside the folder: no separators, no "." or "..".
  if (file.empty() || file == "." || file == ".." || file.find('/') != std::string::npos ||
      file.find('\0') != std::string::npos)
    return "";
  const char* ext;
  if (resp.fileKind == 1)
    ext = ".avi";
  else if (resp.fileKind != 0)
    return "";
  else if (keepRaw)
    ext = resp.codec == 5 ? ".h265" : ".h264";
  else
    ext = ".mp4";
  std::string path = dir;
  if (!path.empty() && path.back() != '/') path += '/';
  return path + file + ext;
}

bool ZoDownloadWriter::open(const std::string& path) {
  if (path.empty() || file_ || mp4_) return false;
  // Created only when no file of that name exists: a download never truncates an earlier file.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  path_ = path;
  if (resp_.fileKind == 0 && !keepRaw_) {
    // The MP4 writer opens the file itself once the stream description comes.
    ::close(fd);
    frame_.resize(size_t(kMaxFrameBytes));
    gathered_.reserve(size_t(kMaxFrameBytes));
    if (RingBuffer_Create(&ring_, kRingBytes) != 0) return false;
    if (resp_.soundType == 1 && g726_state_create(G726_16, AUDIO_ENCODING_LINEAR, &g726_) != 1) return false;
    return true;
  }
  file_ = ::fdopen(fd, "wb");
  if (!file_) {
    ::close(fd);
    return false;
  }
  return true;
}

ZoDownloadStep ZoDownloadWriter::appendFile(const uint8_t* data, size_t n) {
  if (n > 0 && (std::fwrite(data, 1, n, file_) != n || std::fflush(file_) != 0))
    return ZoDownloadStep::SetupFailed;
  return ZoDownloadStep::Progress;
}

ZoDownloadStep ZoDownloadWriter::packet(const uint8_t* data, int length) {
  if (ended_ || !data || length < int(kZoDownloadHeaderSize)) return ZoDownloadStep::Ignored;
  if (!file_ && !ring_) return ZoDownloadStep::SetupFailed;
  uint8_t part = data[8];
  if (!described_) {
    if (part != kZoDownloadPartDescription) return ZoDownloadStep::Ignored;
    described_ = true;
  }
  const bool last = part == kZoDownloadPartLast;
  const int payload = length - int(kZoDownloadHeaderSize);

  if (resp_.fileKind == 1 || keepRaw_) {
    // AVI file and raw stream: every payload byte is kept, the last part's too.
    ZoDownloadStep s = appendFile(data + kZoDownloadHeaderSize, size_t(payload));
    if (s != ZoDownloadStep::Progress) return s;
    bytes_ += payload;
    if (last) {
      ended_ = true;
      return ZoDownloadStep::Done;
    }
    return ZoDownloadStep::Progress;
  }

  // MP4 conversion.
  if (part == kZoDownloadPartDescription)
    dataOffset_ = kDescriptionDataOffset;
  else if (part == kZoDownloadPartData || last)
    dataOffset_ = int(kZoDownloadHeaderSize);
  if (part == kZoDownloadPartDescription && !mp4_) {
    ZoDownloadStep s = describeMp4(data, length);
    if (s != ZoDownloadStep::Progress) return s;
  }
  int n = std::max(0, length - dataOffset_);
  if (!last && RingBuffer_FreeSpace(ring_) < uint32_t(n + kConvertMargin)) {
    ZoDownloadStep s = convert();
    if (s == ZoDownloadStep::Done) ended_ = true;
    if (s != ZoDownloadStep::Progress) return s;
  }
  if (n > 0 && RingBuffer_Write(ring_, data + dataOffset_, uint32_t(n)) != 0) {
    // Cannot happen with frames bounded by kMaxFrameBytes; never a silent end.
    ZoNSLog::Zo_NSLogE1(__FILE__, __func__, __LINE__, "download ring refused a packet", n, 1, 1, 1);
    return ZoDownloadStep::DataFailed;
  }
  bytes_ += payload;
  if (last) {
    // The last part's frames are converted too, then the file is complete.
    ZoDownloadStep s = convert();
    if (s == ZoDownloadStep::Progress || s == ZoDownloadStep::Done) {
      ended_ = true;
      return ZoDownloadStep::Done;
    }
    return s;
  }
  return ZoDownloadStep::Progress;
}

ZoDownloadStep ZoDownloadWriter::describeMp4(const uint8_t* data, int length) {
  if (length < kDescriptionDataOffset) return ZoDownloadStep::DataFailed;
  uint32_t w = zoLoad32(data + 16), h = zoLoad32(data + 20);
  if (w < kMinSide || h < kMinSide || w > kMaxSide || h > kMaxSide) return ZoDownloadStep::DataFailed;
  bool ok = MP4_CreateWriter(&mp4_, path_.c_str(), chipVersion_) == MP4_OK &&
            MP4_SetAudioStream(mp4_, Mp4AudioStream{2, 8000}) == MP4_OK &&
            MP4_SetVideoStream(mp4_, Mp4VideoStream{0, 25, w, h}) == MP4_OK &&
            MP4_BeginWriting(mp4_) == MP4_OK;
  if (!ok) {
    ZoNSLog::Zo_NSLogEstr(__FILE__, __func__, __LINE__, path_, "download MP4 writer could not be set up", 1,
                          1);
    if (mp4_) MP4_DestroyWriter(mp4_);
    mp4_ = nullptr;
    return ZoDownloadStep::SetupFailed;
  }
  return ZoDownloadStep::Progress;
}

// Converts every whole frame the ring holds. Progress when more data is needed, Done at the
// stream's end frame.
ZoDownloadStep ZoDownloadWriter::convert() {
  if (!mp4_) return ZoDownloadStep::Progress;
  for (;;) {
    if (!haveHeader_) {
      if (RingBuffer_DataSize(ring_) < sizeof header_) return ZoDownloadStep::Progress;
      if (RingBuffer_Read(ring_, header_, sizeof header_) != 0) return ZoDownloadStep::DataFailed;
      haveHeader_ = true;
      uint32_t magic = zoLoad32(header_);
      if (magic == kStreamEndMagic) return ZoDownloadStep::Done;
      if (magic != kZoFrameMagicVideo && magic != kZoFrameMagicAudio) {
        ZoNSLog::Zo_NSLogE1(__FILE__, __func__, __LINE__, "download frame with a foreign magic", int(magic),
                            1, 1, 1);
        return ZoDownloadStep::DataFailed;
      }
      // A frame that could never be gathered is foreign data, not a reason to wait forever.
      if (zoLoad32(header_ + 4) > uint32_t(kMaxFrameBytes)) {
        ZoNSLog::Zo_NSLogE1(__FILE__, __func__, __LINE__, "download frame too long",
                            int(zoLoad32(header_ + 4)), 1, 1, 1);
        return ZoDownloadStep::DataFailed;
      }
    }
    uint32_t length = zoLoad32(header_ + 4);
    if (RingBuffer_DataSize(ring_) < length) return ZoDownloadStep::Progress;
    if (length > 0 && RingBuffer_Read(ring_, frame_.data(), length) != 0) return ZoDownloadStep::DataFailed;
    haveHeader_ = false;
    ZoDownloadStep s = convertFrame(zoLoad32(header_), zoLoad32(header_ + 8), zoLoad32(header_ + 12),
                                    frame_.data(), int(length));
    if (s != ZoDownloadStep::Progress) return s;
  }
}

ZoDownloadStep ZoDownloadWriter::convertFrame(uint32_t magic, uint32_t timestamp, uint32_t key,
                                              uint8_t* payload, int length) {
  if (magic == kZoFrameMagicAudio) return convertSound(payload, length, timestamp);
  if (key == 1) {
    return convertKeyUnit(payload, length, timestamp);
  } else if (key == 2 && keySeen_ && length > 0) {
    if (writeFailed(MP4_WriteFrame(mp4_, payload, length, MP4_FRAME_VIDEO, timestamp)))
      return ZoDownloadStep::SetupFailed;
    ++counts_.frames;
  } else {
    ++counts_.dropped;  // before the first key frame, or another key word
  }
  return ZoDownloadStep::Progress;
}

ZoDownloadStep ZoDownloadWriter::convertKeyUnit(uint8_t* unit, int length, uint32_t timestamp) {
  const int codec = resp_.codec;
  int type = unitType(unit, length, codec);
  if (isParameterUnit(type, codec)) {
    // Gathered units never grow past one frame's room: an overflow starts the gathering afresh.
    if (gathered_.size() + size_t(length) > size_t(kMaxFrameBytes)) {
      counts_.dropped += gathered_.empty() ? 0 : 1;
      gathered_.clear();
    }
    gathered_.insert(gathered_.end(), unit, unit + length);
    return ZoDownloadStep::Progress;
  }
  if (!isKeyPicture(type, codec) || gathered_.empty() ||
      gathered_.size() + size_t(length) > size_t(kMaxFrameBytes)) {
    ++counts_.dropped;  // a key picture without its parameter sets cannot start a file
    if (isKeyPicture(type, codec)) gathered_.clear();
    return ZoDownloadStep::Progress;
  }
  gathered_.insert(gathered_.end(), unit, unit + length);
  const int r = MP4_WriteFrame(mp4_, gathered_.data(), int(gathered_.size()), MP4_FRAME_KEY, timestamp);
  gathered_.clear();
  if (writeFailed(r)) return ZoDownloadStep::SetupFailed;
  if (r == 1) {
    keySeen_ = true;
    ++counts_.keyFrames;
  } else {
    ++counts_.dropped;  // a key frame the writer refused
  }
  return ZoDownloadStep::Progress;
}

ZoDownloadStep ZoDownloadWriter::convertSound(const uint8_t* payload, int length, uint32_t timestamp) {
  uint8_t pcm[kPcmBlock];
  if (resp_.soundType == 0 && (length == kG711Block || length == kG711BlockLong)) {
    int16_t samples[kG711Block];
    g711_decode(samples, payload + (length - kG711Block), kG711Block, G711_ALAW);
    std::memcpy(pcm, samples, kPcmBlock);
  } else if (resp_.soundType == 1 && g726_ && (length == kG726Block || length == kG726BlockLong)) {
    // 40 bytes of 2-bit codes are 160 samples: exactly one block.
    uint8_t out[kG726Block * 8];
    uint64_t written = 0;
    g726_decode(g726_, payload + (length - kG726Block), kG726Block, out, &written);
    if (written != kPcmBlock) {
      ++counts_.dropped;
      return ZoDownloadStep::Progress;
    }
    std::memcpy(pcm, out, kPcmBlock);
  } else {
    ++counts_.dropped;  // other lengths and sound types are not recorded
    return ZoDownloadStep::Progress;
  }
  if (writeFailed(MP4_WriteFrame(mp4_, pcm, kPcmBlock, MP4_FRAME_PCM, timestamp)))
    return ZoDownloadStep::SetupFailed;
  ++counts_.soundBlocks;
  return ZoDownloadStep::Progress;
}

bool ZoDownloadWriter::finish() {
  bool ok = true;
  if (file_) {
    ok = std::fclose(file_) == 0;
    file_ = nullptr;
  }
  if (mp4_) {
    ok = MP4_EndWriting(mp4_) == MP4_OK && ok;
    MP4_DestroyWriter(mp4_);
    mp4_ = nullptr;
  }
  if (g726_) g726_state_destroy(&g726_);
  if (ring_) {
    RingBuffer_Destroy(ring_);
    ring_ = nullptr;
  }
  return ok;
}

// --- operations ---

namespace {
void startDownload(ZoCamera& camera, ZoCamera::Impl& d, const ZoTimeDay& time, const std::string& dir,
                   const std::string& file, int keepRaw) {
  d.isStart = true;
  if (keepRaw >= 0) d.isdownH264file = keepRaw == 1;
  ZoNSLog::Zo_NSLogEstr(__FILE__, __func__, __LINE__, dir, file, 1, 0);
  // A download still running ends first; the new one always takes the names given now.
  d.stopDownloadThread();
  {
    std::lock_guard<std::mutex> g(d.downloadMutex);
    d.download_path = dir;
    d.download_file = file;
    d.downloadWanted = true;
    ++d.downloadGeneration;
    if (d.downloadAwaitHandle != d.sessionHandle)
      d.downloadAwaited = 0;  // earlier replies died with their session
    d.downloadAwaitHandle = d.sessionHandle;
    ++d.downloadAwaited;
  }
  int handle = d.sessionHandle;
  if (handle >= 0) ZO_P2P_StartChannel(d.p2pSDKVersion, handle, kZoChannelDownload, kDrainCount);
  uint8_t request[20] = {};
  time.encode(request + 4);
  zoStore32(request + 12, 2);
  camera.sendIOCtrl(kCmdDownloadStart, request, sizeof request);
}
}  // namespace

void ZoCamera::startDownloadRecording(const ZoTimeDay* time, const std::string& dir,
                                      const std::string& file) {
  if (!time) return;
  startDownload(*this, *d_, *time, dir, file, -1);
}

void ZoCamera::startDownloadRecording2(const ZoTimeDay& time, const std::string& dir,
                                       const std::string& file) {
  startDownload(*this, *d_, time, dir, file, 0);
}

void ZoCamera::startDownloadRecording3(const ZoTimeDay& time, const std::string& dir, const std::string& file,
                                       int localType) {
  startDownload(*this, *d_, time, dir, file, localType == 2 ? 1 : 0);
}

void ZoCamera::stopDownloadRecording() {
  d_->isStart = false;
  {
    std::lock_guard<std::mutex> g(d_->downloadMutex);
    d_->download_path.clear();
    d_->download_file.clear();
    d_->downloadWanted = false;
    ++d_->downloadGeneration;
  }
  uint8_t zero[8] = {};
  sendIOCtrl(kCmdDownloadStop, zero, sizeof zero);
  d_->stopDownloadThread();
}

bool ZoCamera::Impl::chechCommandDownload(int command, const uint8_t* data, int size, int result) {
  if (command != kCmdDownloadStart) return false;
  bool newest;
  {
    std::lock_guard<std::mutex> g(downloadMutex);
    if (downloadAwaited > 0) --downloadAwaited;
    // A reply to an earlier request (stopped or replaced since) starts nothing.
    newest = downloadAwaited == 0;
  }
  if (result != ZoDownloadResp::kSize || !data || size != ZoDownloadResp::kSize) return false;
  ZoDownloadResp resp = ZoDownloadResp::decode(data);
  ZoNSLog::Zo_NSLogE3(__FILE__, __func__, __LINE__, uidCopy(), int(resp.sizeMiB), resp.fileKind, resp.codec,
                      0, 1, 0);
  bool wanted;
  int generation;
  {
    std::lock_guard<std::mutex> g(downloadMutex);
    wanted = downloadWanted && newest;
    generation = downloadGeneration;
    if (wanted) {
      download_resp = resp;
      hasDownloadResp = true;
    }
  }
  if (isStart && wanted) startDownloadThread(generation);
  return false;  // the reply goes on to the delegates
}

void ZoCamera::Impl::startDownloadThread(int generation) {
  std::lock_guard<std::mutex> op(downloadOpMutex);
  {
    // A stop (or a newer start) after the reply was taken wins: nothing starts behind it.
    std::lock_guard<std::mutex> g(downloadMutex);
    if (generation != downloadGeneration || !downloadWanted) return;
  }
  if (!threadDownload)
    threadDownload = std::make_unique<ZoThread>([this] { doDownloadRecording(); }, "zo-download");
  threadDownload->start();
}

void ZoCamera::Impl::stopDownloadThread() {
  std::lock_guard<std::mutex> op(downloadOpMutex);
  if (!threadDownload) return;
  // A read blocked in a long payload ends at once; the thread is joined before anything goes.
  threadDownload->setIsRunning(false);
  int handle = sessionHandle;
  if (handle >= 0 && threadDownload->isAlive()) ZO_P2P_AbortRead(p2pSDKVersion, handle);
  threadDownload->weakup();
  threadDownload->stop();
}

void ZoCamera::Impl::doDownloadRecording() {
  ZoThread& thread = *threadDownload;
  ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__, "=============threadDownload start====================\n",
                     1, 0);
  thread.lock();
  ZoDownloadResp resp;
  std::string dir, file;
  {
    std::lock_guard<std::mutex> g(downloadMutex);
    resp = download_resp;
    dir = download_path;
    file = download_file;
  }
  int chip = 1;
  {
    std::lock_guard<std::mutex> g(infoMutex);
    if (deviceInfo && deviceInfo->getChipVersion() >= 0) chip = deviceInfo->getChipVersion();
  }
  const bool keepRaw = isdownH264file;
  const int64_t total64 = resp.total();
  const std::string path = ZoDownloadWriter::outputPath(dir, file, resp, keepRaw);
  ZoDownloadWriter writer(resp, keepRaw, chip);
  const int handle = sessionHandle;
  auto report = [&](int state) {
    self->callbackDownloadState(clampInt(total64), clampInt(writer.bytesSoFar()), state, path);
  };
  if (total64 < 0 || resp.fileKind > 1) {
    // A size the reports cannot carry, or a kind that is not a download: nothing is stored.
    ZoNSLog::Zo_NSLogE2(__FILE__, __func__, __LINE__, "download reply refused", int(resp.sizeMiB),
                        resp.fileKind, 1, 1, 1);
    report(ZO_DOWNLOAD_FAILED_DATA);
  } else if (!writer.open(path)) {
    ZoNSLog::Zo_NSLogEstr(__FILE__, __func__, __LINE__, path, "download file cannot be created", 1, 1);
    report(ZO_DOWNLOAD_FAILED);
  } else {
    report(ZO_DOWNLOAD_STARTED);
    std::vector<uint8_t> packet(static_cast<size_t>(ZoDownloadWriter::kPacketBytes));
    bool done = false;
    while (thread.isRunning()) {
      // The download belongs to the session it was asked on; without it the stream is lost.
      if (handle < 0 || sessionHandle != handle) {
        report(ZO_DOWNLOAD_FAILED_DATA);
        break;
      }
      int r = ZO_P2P_ReadDownLoad(p2pSDKVersion, handle, kZoChannelDownload, packet.data(),
                                  int(packet.size()), kDownloadWaitMs);
      if (r == kZoErrAborted) continue;
      if (r < 0) {
        ZoNSLog::Zo_NSLogE1(__FILE__, __func__, __LINE__, uidCopy(), r, 0, 1, 1);
        report(ZO_DOWNLOAD_FAILED_DATA);
        break;
      }
      if (r < int(kZoDownloadHeaderSize)) {
        thread.sleep(kEmptyReadWait);
        continue;
      }
      ZoDownloadStep step = writer.packet(packet.data(), r);
      if (step == ZoDownloadStep::Progress) {
        report(ZO_DOWNLOAD_PROGRESS);
      } else if (step == ZoDownloadStep::Done) {
        done = true;
        break;
      } else if (step == ZoDownloadStep::SetupFailed) {
        report(ZO_DOWNLOAD_FAILED);
        break;
      } else if (step == ZoDownloadStep::DataFailed) {
        report(ZO_DOWNLOAD_FAILED_DATA);
        break;
      }
    }
    // A file whose end finds no room (the MP4's index) is no download.
    const bool complete = writer.finish();
    if (done) report(complete ? ZO_DOWNLOAD_FINISHED : ZO_DOWNLOAD_FAILED);
  }
  thread.unlock();
  ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__, "=============threadDownload end==================== ", 1,
                     0);
}
