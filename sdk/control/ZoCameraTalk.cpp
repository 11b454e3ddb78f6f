// ZoCamera: talk. The talk reply starts the send thread, which holds the encoder for the length
// of the talk, and the microphone capture, whose 20 ms blocks are encoded and written on
// channel 1 in the sizes the transport takes.
#include <algorithm>
#include <cstring>
#include <memory>

#include "sdk/audio/AudioRecorder.h"
#include "sdk/audio/g711.h"
#include "sdk/control/ZoCameraAudio.h"
#include "sdk/control/ZoCameraImpl.h"
#include "sdk/control/ZoFraming.h"
#include "sdk/p2p/ZoP2P.h"
#include "sdk/tools/Zo_Log.h"

namespace {
constexpr int kCmdTalkStart = 0x1011;
constexpr int kCmdTalkStop = 0x1012;
constexpr int kCaptureBlockBytes = 320;  // 20 ms of 8000 Hz 16-bit mono
constexpr double kNoSessionWait = 1.0;
constexpr double kTalkWait = 1000.0;
}  // namespace

// Hands the recorder's blocks to the camera; lives as long as the recorder.
class ZoTalkCapture : public AudioRecordDelegate {
 public:
  explicit ZoTalkCapture(ZoCamera::Impl* d) : d_(d) {}
  void recvRecording(const uint8_t* data, int64_t length) override { d_->recvRecording(data, length); }
  void recordingLost() override { d_->self->callbackSoundDeviceLost(true); }

 private:
  ZoCamera::Impl* d_;
};

bool ZoCamera::startTalk() {
  ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__, uid(), 1, 0);
  if (!canTalk()) {
    ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__, "no microphone: not talking", 1, 1);
    return false;
  }
  d_->talkAudioType = 0;
  d_->isTalk = true;
  uint8_t zero[8] = {};
  sendIOCtrl(kCmdTalkStart, zero, sizeof zero);
  return true;
}

bool ZoCamera::canTalk() const { return ZoCaptureAvailable(); }

bool ZoCamera::isTalkOn() const { return d_->isTalk; }

void ZoCamera::stopTalk() {
  ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__, uid(), 1, 0);
  {
    // Cleared under the talk lock: a talk reply handled meanwhile has either started the threads
    // already (they are stopped below) or finds talk off and starts nothing.
    std::lock_guard<std::mutex> run(d_->talkThreadMutex);
    d_->isTalk = false;
  }
  sendIOCtrl(kCmdTalkStop, nullptr, 0);
  d_->stopTalkThreads();
}

ZoCamera::TalkStatistics ZoCamera::talkStatistics() const {
  return {d_->talkBlocksCaptured.load(), d_->talkWrites.load(), d_->talkBytesWritten.load()};
}

bool ZoCamera::Impl::chechCommandTalk(int command, const uint8_t*, int, int result) {
  if (command != kCmdTalkStart || result < 0) return false;
  startTalkThreads();
  return true;
}

void ZoCamera::Impl::startTalkThreads() {
  std::lock_guard<std::mutex> run(talkThreadMutex);
  // Tested under the lock that stopTalk clears it under, so a late reply never restarts talk.
  if (!isTalk) return;
  if (!threadSendAudio)
    threadSendAudio = std::make_unique<ZoThread>([this] { doSendAudio(); }, "zo-talk-send");
  threadSendAudio->start();
  if (!talkCapture) talkCapture = std::make_shared<ZoTalkCapture>(this);
  if (!recorder) recorder = std::make_shared<AudioRecorder>(talkCapture.get());
  recorder->start(kCaptureBlockBytes);
}

void ZoCamera::Impl::stopTalkThreads() {
  std::lock_guard<std::mutex> run(talkThreadMutex);
  // The capture ends first, so no block is being encoded when the encoder goes.
  if (recorder) recorder->stop();
  recorder.reset();
  if (threadSendAudio) {
    threadSendAudio->setIsRunning(false);
    threadSendAudio->weakup();
    threadSendAudio->stop();
  }
}

void ZoCamera::Impl::doSendAudio() {
  ZoThread& thread = *threadSendAudio;
  ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__,
                     "=============threadSendAudio start====================", 1, 0);
  thread.lock();
  bool created = false;
  while (thread.isRunning()) {
    if (sessionHandle < 0) {
      thread.sleep(kNoSessionWait);
      continue;
    }
    if (!created) {
      std::lock_guard<std::mutex> g(talkMutex);
      talkEncoder = std::make_unique<ZoTalkEncoder>(p2pSDKVersion.load(), talkAudioType.load());
      created = true;
    }
    thread.sleep(kTalkWait);
  }
  {
    std::lock_guard<std::mutex> g(talkMutex);
    talkEncoder.reset();
  }
  isTalk = false;
  thread.unlock();
  ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__, "=============threadSendAudio end====================\n",
                     1, 0);
}

void ZoCamera::Impl::recvRecording(const uint8_t* data, int64_t length) {
  ++talkBlocksCaptured;
  std::lock_guard<std::mutex> g(talkMutex);
  if (!talkEncoder) {
    // Not talking: with a talk-audio file open the block is kept there as A-law.
    if (talkAudioFile) {
      int16_t samples[160] = {};
      if (data && length > 0) std::memcpy(samples, data, size_t(std::min<int64_t>(length, sizeof samples)));
      uint8_t codes[160];
      g711_encode(samples, codes, 160, G711_ALAW);
      std::fwrite(codes, 1, sizeof codes, talkAudioFile);
      std::fflush(talkAudioFile);
    }
    return;  // not talking (yet, or any more): the block is not sent
  }
  std::vector<uint8_t> frame =
      talkEncoder->addBlock(data, int(std::min<int64_t>(length, kCaptureBlockBytes)));
  int handle = sessionHandle;
  if (frame.empty() || handle < 0) return;
  // A refused write loses the block; it is not retried.
  if (ZO_P2P_WriteFrame(p2pSDKVersion, handle, kZoChannelTalk, frame.data(), int(frame.size())) >= 0) {
    ++talkWrites;
    talkBytesWritten += frame.size();
  }
}

int ZoCamera::startRecordingAudio(const std::string& path) {
  ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__, path, 1, 0);
  std::lock_guard<std::mutex> run(d_->talkThreadMutex);
  {
    std::lock_guard<std::mutex> g(d_->talkMutex);
    if (d_->talkAudioFile) return -1;  // one file at a time; the open one is never truncated
    std::FILE* f = std::fopen(path.c_str(), "wb+");
    if (!f) return -1;
    d_->talkAudioFile = f;
  }
  if (!d_->talkCapture) d_->talkCapture = std::make_shared<ZoTalkCapture>(d_.get());
  d_->fileRecorder = std::make_shared<AudioRecorder>(d_->talkCapture.get());
  d_->fileRecorder->start(kCaptureBlockBytes);
  return 1;
}

int ZoCamera::stopRecordingAudio() {
  ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__, uid(), 1, 0);
  std::lock_guard<std::mutex> run(d_->talkThreadMutex);
  if (d_->fileRecorder) d_->fileRecorder->stop();
  d_->fileRecorder.reset();
  std::lock_guard<std::mutex> g(d_->talkMutex);
  if (!d_->talkAudioFile) return 0;
  std::fseek(d_->talkAudioFile, 0, SEEK_END);
  long size = std::ftell(d_->talkAudioFile);
  std::fclose(d_->talkAudioFile);
  d_->talkAudioFile = nullptr;
  return size < 0 ? 0 : int(size);
}
