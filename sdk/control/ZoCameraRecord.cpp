// ZoCamera: local recording of the live stream to an MP4 file. The frame receive thread copies
// each video frame it keeps (and each received sound block, decoded to PCM) into the recording
// queue; the recording thread writes them: video as received, sound encoded to AAC by the writer.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "sdk/audio/g711.h"
#include "sdk/control/ZoCamera.h"
#include "sdk/control/ZoCameraImpl.h"
#include "sdk/control/ZoDeviceInfo.h"
#include "sdk/control/ZoFraming.h"
#include "sdk/data/zo_rec_mp4old.h"
#include "sdk/p2p/ZoP2P.h"
#include "sdk/tools/Zo_Log.h"

namespace {

// 2 MiB of frames between the receive thread and the recording thread.
constexpr int32_t kRecordQueueBytes = 2097152;
constexpr double kRecordWaitSeconds = 0.01;
constexpr int kKeyFrameCipherBytes = 96;
constexpr int kPcmBlock = 320;
constexpr int kAlawBlock = 160;
// Some devices put 4 bytes before the sound block.
constexpr int kAlawBlockLong = 164;
constexpr int kBlocksPerNativeFrame = 5;

// Creates `path` only when no file of that name exists, so a recording never overwrites or
// truncates an earlier one.
bool createNewFile(const std::string& path) {
  if (path.empty()) return false;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

// The writer's results after which nothing more goes into the file.
bool endsFile(int rc) { return rc == MP4_ERR_WRITE || rc == MP4_ERR_NOMEM || rc == MP4_ERR_FULL; }

}  // namespace

void ZoCamera::startRecording(const std::string& path) {
  ZoNSLog::Zo_NSLogEstr(__FILE__, __func__, __LINE__, uid(), path, 1, 0);
  // Only live video records; during remote playback nothing happens.
  if (d_->receiveChannel != kZoChannelLive) return;
  std::lock_guard<std::mutex> op(d_->recordOpMutex);
  // A running recording ends first: its thread is joined and its queue dropped before the new
  // one starts, and the new recording always takes the path given now.
  d_->isRecording = false;
  d_->stopRecordingThread();
  {
    std::lock_guard<std::mutex> g(d_->recordMutex);
    d_->recordingPath = path;
    if (d_->queueFrameRecord)
      d_->queueFrameRecord->Enpty();
    else
      d_->queueFrameRecord = std::make_shared<ZoFrameQueue>(kRecordQueueBytes);
  }
  d_->recordingFailed = false;
  d_->isRecording = true;
  d_->startRecordingThread();
}

bool ZoCamera::stopRecording() {
  std::lock_guard<std::mutex> op(d_->recordOpMutex);
  d_->isRecording = false;
  d_->stopRecordingThread();
  return !d_->recordingFailed;
}

void ZoCamera::Impl::startRecordingThread() {
  if (!threadRecording)
    threadRecording = std::make_unique<ZoThread>([this] { doRecording(); }, "zo-recording");
  threadRecording->start();
}

void ZoCamera::Impl::stopRecordingThread() {
  if (threadRecording) {
    threadRecording->setIsRunning(false);
    threadRecording->weakup();
    threadRecording->stop();
  }
  // The queue goes only once the thread that reads it has returned.
  std::lock_guard<std::mutex> g(recordMutex);
  if (!(threadRecording && threadRecording->isAlive())) {
    if (queueFrameRecord) queueFrameRecord->removeAll();
    queueFrameRecord.reset();
    recordingPath.clear();
  }
}

void ZoCamera::Impl::recordFrame(const uint8_t* frame, int length) {
  if (!isRecording || length < int(kZoFrameHeaderSize)) return;
  std::lock_guard<std::mutex> g(recordMutex);
  // A full queue refuses the whole frame; it is never cut.
  if (queueFrameRecord) queueFrameRecord->addCtrl(frame, length);
}

void ZoCamera::Impl::recordSoundFrame(const uint8_t* frame, int length) {
  if (!isRecording || length < int(kZoFrameHeaderSize)) return;
  int n = length - int(kZoFrameHeaderSize);
  const uint8_t* codes = frame + kZoFrameHeaderSize;
  uint32_t timestamp = zoLoad32(frame + 8);
  // The native transport carries five 20 ms blocks per frame, stamped with the last one's time.
  int blocks = 1;
  if (p2pSDKVersion == 1 && n == kAlawBlock * kBlocksPerNativeFrame) {
    blocks = kBlocksPerNativeFrame;
  } else if (n == kAlawBlockLong) {
    codes += 4;
    n = kAlawBlock;
  }
  // Only whole A-law blocks become PCM; other lengths and sound types are not recorded.
  if (audoiType != 0 || n != kAlawBlock * blocks) return;
  for (int k = 0; k < blocks; ++k) {
    uint8_t entry[kZoFrameHeaderSize + kPcmBlock];
    zoStore32(entry, kZoFrameMagicAudio);
    zoStore32(entry + 4, kPcmBlock);
    zoStore32(entry + 8, timestamp - uint32_t(20 * (blocks - 1 - k)));
    std::memcpy(entry + 12, frame + 12, 4);  // the key word of the sound frame
    int16_t pcm[kAlawBlock];
    g711_decode(pcm, codes + k * kAlawBlock, kAlawBlock, G711_ALAW);
    std::memcpy(entry + kZoFrameHeaderSize, pcm, kPcmBlock);
    std::lock_guard<std::mutex> g(recordMutex);
    if (queueFrameRecord) queueFrameRecord->addCtrl(entry, int32_t(sizeof entry));
  }
}

void ZoCamera::Impl::doRecording() {
  ZoThread& thread = *threadRecording;
  ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__, "=============threadRecording start====================\n",
                     1, 0);
  thread.lock();
  int chip = 1;
  {
    std::lock_guard<std::mutex> g(infoMutex);
    if (deviceInfo && deviceInfo->getChipVersion() >= 0) chip = deviceInfo->getChipVersion();
  }
  std::shared_ptr<ZoFrameQueue> queue;
  std::string path;
  {
    std::lock_guard<std::mutex> g(recordMutex);
    queue = queueFrameRecord;
    path = recordingPath;
  }
  // The picture size comes with the live start reply; a recording asked for before it waits.
  while (thread.isRunning() && (videoWidth <= 0 || videoHeight <= 0)) thread.sleep(kRecordWaitSeconds);
  if (!thread.isRunning()) {
    thread.unlock();
    return;
  }
  int width = videoWidth, height = videoHeight;
  Mp4Writer* writer = nullptr;
  bool created = queue && createNewFile(path);
  bool ok = created && MP4_CreateWriter(&writer, path.c_str(), chip) == MP4_OK &&
            MP4_SetAudioStream(writer, Mp4AudioStream{2, 8000}) == MP4_OK &&
            MP4_SetVideoStream(writer, Mp4VideoStream{0, 25, uint32_t(width), uint32_t(height)}) == MP4_OK &&
            MP4_SetJournal(writer, (path + MP4_JOURNAL_SUFFIX).c_str()) == MP4_OK &&
            MP4_BeginWriting(writer) == MP4_OK;
  if (!ok) {
    ZoNSLog::Zo_NSLogEstr(
        __FILE__, __func__, __LINE__, path,
        created ? "recording writer could not be set up" : "recording file exists or cannot be created", 1,
        1);
    if (writer) MP4_DestroyWriter(writer);
    // Only the empty file this run created goes; an earlier recording of that name stays.
    if (created) ::unlink(path.c_str());
    recordingFailed = true;
    self->callbackPlayState(ZO_PLAY_LOCAL_RECORD_FAILED, width, height);
  } else {
    // The buffer holds anything the queue can: no frame is ever cut to fit.
    std::vector<uint8_t> payload(size_t(queue->capacity()));
    std::vector<uint8_t> retry;
    uint8_t header[kZoFrameHeaderSize];
    bool started = false, inStep = false, failed = false, full = false;
    // A failed write ends the recording; a full file (4 GiB) keeps what it has and is ended as
    // usual when the recording stops.
    auto note = [&](int rc) {
      failed = rc == MP4_ERR_WRITE || rc == MP4_ERR_NOMEM;
      if (rc == MP4_ERR_FULL && !full)
        ZoNSLog::Zo_NSLogEstr(__FILE__, __func__, __LINE__, path, "recording file full", 1, 1);
      full = full || rc == MP4_ERR_FULL;
    };
    while (thread.isRunning() && !failed) {
      if (queue->isEmpty()) {
        thread.sleep(kRecordWaitSeconds);
        continue;
      }
      int32_t length = 0;
      if (queue->getLast(header, payload.data(), &length, int32_t(payload.size())) != 0 || length <= 0)
        continue;
      uint32_t magic = zoLoad32(header);
      uint32_t timestamp = zoLoad32(header + 8);
      uint32_t key = zoLoad32(header + 12);
      bool video = magic == kZoFrameMagicVideo;
      if (!started && !(video && key == 1)) continue;
      if (video) {
        int type;
        if (key == 1) {
          if (!started) {
            started = true;
            self->callbackPlayState(ZO_PLAY_LOCAL_RECORD_STARTED, width, height);
          }
          inStep = true;
          if (loginEXT == 1) {
            int n = std::min(int(length), kKeyFrameCipherBytes);
            if (loginNewEXT == 1)
              ZO_P2P_Aes_DecryptExt(&aes, payload.data(), n);
            else
              ZO_P2P_Aes_Decrypt(&aes, payload.data(), n);
          }
          type = MP4_FRAME_KEY;
        } else {
          if (!inStep) continue;
          type = MP4_FRAME_VIDEO;
        }
        if (full) continue;
        // The writer may change the bytes it is given, so a retry starts from a copy.
        retry.assign(payload.begin(), payload.begin() + length);
        int rc = MP4_WriteFrame(writer, payload.data(), length, type, timestamp);
        if (rc != 1 && !endsFile(rc)) {
          ZoNSLog::Zo_NSLogE1(__FILE__, __func__, __LINE__, "recording write failed", type, 1, 1, 0);
          rc = MP4_WriteFrame(writer, retry.data(), length, type, timestamp);
          if (rc != 1) inStep = false;
        }
        note(rc);
      } else if (magic == kZoFrameMagicAudio && length == kPcmBlock && !full) {
        note(MP4_WriteFrame(writer, payload.data(), length, MP4_FRAME_PCM, timestamp));
      }
    }
    // A failed write or a failed end (no room for the index) leaves no playable file: the
    // recording is reported failed, not ended, and writes nothing more.
    if (MP4_EndWriting(writer) != MP4_OK) failed = true;
    MP4_DestroyWriter(writer);
    if (failed) {
      ZoNSLog::Zo_NSLogEstr(__FILE__, __func__, __LINE__, path, "recording write or file end failed", 1, 1);
      recordingFailed = true;
      self->callbackPlayState(ZO_PLAY_LOCAL_RECORD_FAILED, width, height);
    } else if (started) {
      self->callbackPlayState(ZO_PLAY_LOCAL_RECORD_ENDED, width, height);
    }
  }
  thread.unlock();
  ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__, "=============threadRecording end====================\n",
                     1, 0);
}
