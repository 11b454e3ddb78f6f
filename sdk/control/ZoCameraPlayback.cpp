// ZoCamera: remote playback of the device's SD-card recordings. The start request goes out as
// 0x4180, 0x415D or 0x2003 (whichever the device offers first); its reply starts the frame
// receive thread on channel 3, the video and the audio decode threads. Pictures are paced by their
// own timestamps on a monotonic clock; the end marker 0x46000000 ends the recording (play state 1).
#include <algorithm>
#include <chrono>
#include <cstring>

#include "sdk/control/ZoCamera.h"
#include "sdk/control/ZoCameraImpl.h"
#include "sdk/control/ZoFraming.h"
#include "sdk/p2p/ZoP2P.h"
#include "sdk/tools/Zo_Log.h"

namespace {

constexpr int kCmdPlayNew = 0x4180, kCmdPlay2 = 0x415D, kCmdPlayOld = 0x2003;
constexpr int kCmdPlayRange = 0x418A;
constexpr int kCmdPlayAck = 0x7117;
constexpr int kPlaybackDrainCount = 10;
constexpr size_t kCtrlReqBytes = 16;
constexpr size_t kRangeReqBytes = 40;
constexpr uint16_t kActionStart = 1, kActionStop = 2;
// The picture size a time-range playback starts with; the device's stream-size frame corrects it.
constexpr int kRangeWidth = 1920, kRangeHeight = 1080;
// Longest single sleep while pacing, so a stop or pause is seen promptly.
constexpr int64_t kPaceSliceUs = 50000;
constexpr int kMinSide = 16, kMaxSide = 5000;

bool sizeOk(int w, int h) { return w >= kMinSide && h >= kMinSide && w <= kMaxSide && h <= kMaxSide; }

std::vector<uint8_t> ctrlRequest(uint16_t action, const ZoTimeDay& time) {
  std::vector<uint8_t> req(kCtrlReqBytes, 0);
  zoStore16(req.data() + 4, action);
  time.encode(req.data() + 6);
  return req;
}

int64_t monotonicUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

int ZoCamera::Impl::playbackCommandId() const {
  if (self->getCommandFunction(kCmdPlayNew)) return kCmdPlayNew;
  if (self->getCommandFunction(kCmdPlay2)) return kCmdPlay2;
  return kCmdPlayOld;
}

void ZoCamera::startPlayback(const ZoTimeDay* time) {
  if (time) startPlayback2(*time);
}

void ZoCamera::startPlayback2(const ZoTimeDay& time) {
  ZoNSLog::Zo_NSLogE3(__FILE__, __func__, __LINE__, uid(), time.year, time.month, time.day, 0, 1, 0);
  // Whatever frame threads still run (an earlier playback or live view) are joined first, so the
  // reply starts fresh threads at the new recording's size.
  d_->stopPlaybackThread();
  d_->isStart = true;
  d_->isPlayAudio = true;
  d_->Decode_Ing = 1;
  d_->isOnLinePause = false;
  d_->Playbackonline = 0;
  d_->savesetpos = 0;
  d_->blsetpos = false;
  {
    std::lock_guard<std::mutex> g(d_->playbackMutex);
    d_->playbackStartTime = time;
    d_->hasPlaybackStartTime = true;
    d_->playbackAwaiting = true;
  }
  d_->receiveChannel = kZoChannelPlayback;
  std::vector<uint8_t> req = ctrlRequest(kActionStart, time);
  int handle = d_->sessionHandle;
  if (handle >= 0) ZO_P2P_StartChannel(d_->p2pSDKVersion, handle, kZoChannelPlayback, kPlaybackDrainCount);
  d_->isListening = true;
  sendIOCtrl(d_->playbackCommandId(), req.data(), int(req.size()));
}

void ZoCamera::stopPlayback() {
  ZoTimeDay time;
  {
    std::lock_guard<std::mutex> g(d_->playbackMutex);
    if (!d_->hasPlaybackStartTime || !d_->isStart) return;
    time = d_->playbackStartTime;
    d_->hasPlaybackStartTime = false;
    d_->playbackAwaiting = false;
  }
  d_->isStart = false;
  std::vector<uint8_t> req = ctrlRequest(kActionStop, time);
  sendIOCtrl(d_->playbackCommandId(), req.data(), int(req.size()));
  d_->stopPlaybackThread();
  ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__, uid(), 1, 0);
  d_->isListening = false;
}

void ZoCamera::startPlaybackNew(const ZoTimeDay& start, const ZoTimeDay& end, int movT, int num, int pos,
                                int devition) {
  bool jump = pos > 0;
  // A new playback joins whatever frame threads still run before it drains the channel.
  if (!jump) d_->stopPlaybackThread();
  d_->savesetpos = pos;
  d_->isStart = true;
  d_->isPlayAudio = true;
  d_->isListening = true;
  d_->receiveChannel = kZoChannelPlayback;
  d_->isOnLinePause = false;
  int handle = d_->sessionHandle;
  if (!jump && handle >= 0)
    ZO_P2P_StartChannel(d_->p2pSDKVersion, handle, kZoChannelPlayback, kPlaybackDrainCount);
  ZoNSLog::Zo_NSLogE3(__FILE__, __func__, __LINE__, uid(), movT, num, pos, 0, 1, 0);
  if (getCommandFunction(kCmdPlayRange)) {
    std::vector<uint8_t> req(kRangeReqBytes, 0);
    zoStore32(req.data() + 4, kActionStart);
    start.encode(req.data() + 8);
    end.encode(req.data() + 16);
    zoStore32(req.data() + 24, uint32_t(movT));
    zoStore32(req.data() + 28, uint32_t(num));
    zoStore32(req.data() + 32, uint32_t(pos));
    req[36] = uint8_t(devition);
    sendIOCtrl(kCmdPlayRange, req.data(), int(req.size()));
  }
  if (jump) {
    // The frames before the jump are dropped; decoding resumes at the next key frame.
    d_->blsetpos = true;
    std::lock_guard<std::mutex> g(d_->mediaMutex);
    if (d_->queueFrameVideo) d_->queueFrameVideo->Enpty();
    if (d_->queueFrameAudio) d_->queueFrameAudio->Enpty();
    return;
  }
  // A time-range stream comes in the 16-byte frame form.
  d_->Playbackonline = 0;
  d_->videoWidth = kRangeWidth;
  d_->videoHeight = kRangeHeight;
  d_->startPlaybackThread();
}

void ZoCamera::stopPlaybackNew() {
  if (!d_->isStart) return;
  d_->isStart = false;
  if (getCommandFunction(kCmdPlayRange)) {
    std::vector<uint8_t> req(kRangeReqBytes, 0);
    zoStore32(req.data() + 4, kActionStop);
    sendIOCtrl(kCmdPlayRange, req.data(), int(req.size()));
  }
  d_->stopPlaybackThread();
  ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__, uid(), 1, 0);
  d_->isListening = false;
}

bool ZoCamera::Impl::chechCommandPlackback(int command, const uint8_t* data, int size, int result) {
  if (command == kCmdPlayAck) {
    std::lock_guard<std::mutex> g(playbackMutex);
    return result == 12 && hasPlaybackStartTime;
  }
  if (command != kCmdPlayNew && command != kCmdPlay2 && command != kCmdPlayOld) return false;
  if (result < 12 || !data || size < 12) return false;
  int w = int(zoLoad32(data)), h = int(zoLoad32(data + 4)), audio = int(zoLoad32(data + 8));
  {
    // Stop and pause requests go under the same id and are acknowledged without a picture size;
    // only the first reply with a size after a start answers that start.
    std::lock_guard<std::mutex> g(playbackMutex);
    if (!hasPlaybackStartTime || !playbackAwaiting || (w == 0 && h == 0)) return false;
    playbackAwaiting = false;
  }
  bool accepted = size == 12 || (size >= 16 && zoLoad32(data + 12) == 1);
  ZoNSLog::Zo_NSLogE3(__FILE__, __func__, __LINE__, uidCopy(), w, h, accepted ? 1 : 0, 0, 1, 0);
  if (!accepted) return false;
  if (command != kCmdPlayOld && size >= 20) videoType = zoLoad32(data + 16) == 5 ? 5 : 4;
  // A size outside what the decoder takes never sizes a buffer.
  if (audio >= 0 && sizeOk(w, h) && isStart) {
    videoWidth = w;
    videoHeight = h;
    audoiType = audio;
    Playbackonline = command == kCmdPlayNew ? 1 : 0;
    startPlaybackThread();
  }
  return false;  // the reply goes on to the delegates
}

void ZoCamera::Impl::startPlaybackThread() {
  startAudioThread();  // its queue exists before the receive thread reads the first sound frame
  startLiveShowThread();
}

void ZoCamera::Impl::stopPlaybackThread() {
  stopLiveShowThread();  // joins the frame, video and audio threads, then drops their queues
}

bool ZoCamera::Impl::playbackGate(ZoPlaybackGate& gate, const uint8_t* header, bool newForm, int behind,
                                  ZoThread& thread) {
  if (newForm && !gate.started) {
    if (zoLoad32(header + 16) != 1) return false;
    gate.started = true;
  }
  if (receiveChannel != kZoChannelPlayback) return true;
  uint32_t timestamp = zoLoad32(header + 8);
  bool key = zoLoad32(header + 12) == 1;
  if (blsetpos) {
    if (!key) return false;
    blsetpos = false;
    gate.pacer.reset();
  }
  const int64_t now = monotonicUs();
  const int64_t due = now + gate.pacer.wait(timestamp, now, behind);
  for (int64_t left; (left = due - monotonicUs()) > 0 && thread.isRunning() && !isOnLinePause;)
    thread.sleep(double(std::min(left, kPaceSliceUs)) / 1e6);
  return thread.isRunning();
}
