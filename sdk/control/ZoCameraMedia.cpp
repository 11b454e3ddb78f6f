// ZoCamera: live view (set-video-param, live start, frame receive and video decode threads, render
// hand-off), snapshots and the decoding switches. The frame threads also carry remote playback
// (ZoCameraPlayback.cpp); sound, talk, recording and download live in their own files.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "platform/dispatch.h"
#include "sdk/control/ZoCamera.h"
#include "sdk/control/ZoCameraImpl.h"
#include "sdk/control/ZoQosParam.h"
#include "sdk/data/DecodeJPG.h"
#include "sdk/data/DecodeSdk.h"
#include "sdk/metalview/ZoPlayChange.h"
#include "sdk/p2p/ZoP2P.h"
#include "sdk/tools/Zo_Log.h"
#include "sdk/video/zo_rec_file.h"

namespace {

constexpr int kFrameWaitMs = 500;
constexpr double kIdleSeconds = 0.1;
constexpr double kReadRetrySeconds = 0.015;
constexpr double kQueueWaitSeconds = 0.025;
// 2 MiB of frames between the receive and the decode thread: about 3 s of 720p.
constexpr int32_t kVideoQueueBytes = 2097152;
// Backlog limits (entries): the receive thread drops non-key frames from 11 queued, the decode
// thread from 21 (31 for H.265).
constexpr int kReceiveBacklog = 11;
constexpr int kDecodeBacklog = 21;
constexpr int kDecodeBacklogHevc = 31;
// Only this many leading bytes of a key frame are enciphered.
constexpr int kKeyFrameCipherBytes = 96;
// The decoder's own limits for a picture side.
constexpr int kMinSide = 16;
constexpr int kMaxSide = 5000;
constexpr int kFirstPictureDelayMs = 20;
// Decoding recovers from a picture it cannot decode: the frames after a failure, up to the next key
// picture, refer to what failed and are skipped; this many failures in a row (a key picture that
// fails too, again and again) make the decoder afresh, dropping whatever state it was left in.
constexpr int kDecodeFailuresBeforeReset = 3;
constexpr int64_t kDecodeFailureLogIntervalMs = 1000;
constexpr int kDrainCount = 5;

// Frame buffer by picture width: the same sizes the recording readers use.
int Max_getbufsize(int width) {
  return int(zo::rec::frameBufferSizeForWidth(width < 0 ? 0u : uint32_t(width)));
}

bool sizeOk(int w, int h) { return w >= kMinSide && h >= kMinSide && w <= kMaxSide && h <= kMaxSide; }

}  // namespace

void ZoCamera::Impl::stopMediaThreads(bool) {
  self->stopRecording();
  stopLiveShowThread();
  stopTalkThreads();
  stopDownloadThread();
  stopPlayrecAudioThread();
}

ZoCamera::LiveStatistics ZoCamera::liveStatistics() const {
  LiveStatistics s{d_->framesReceived.load(), d_->framesDecoded.load(), d_->framesDropped.load(),
                   d_->decodeFailures.load(), d_->decoderResets.load()};
  std::lock_guard<std::mutex> g(d_->mediaMutex);
  s.handOffDropped =
      d_->handOffDroppedBefore.load() + (d_->mplaychange ? d_->mplaychange->droppedCount() : 0);
  return s;
}

bool ZoCamera::Impl::noteDecodeFailure(int result, int inRow) {
  const uint64_t total = ++decodeFailures;
  const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::steady_clock::now().time_since_epoch())
                          .count();
  int64_t last = decodeFailureLoggedMs.load();
  if (now - last >= kDecodeFailureLogIntervalMs && decodeFailureLoggedMs.compare_exchange_strong(last, now))
    ZoNSLog::Zo_NSLogE3(__FILE__, __func__, __LINE__, "decode failed (result, total, in a row) " + uidCopy(),
                        result, int(std::min<uint64_t>(total, INT32_MAX)), inRow, 0, 1, 1);
  return inRow >= kDecodeFailuresBeforeReset;
}

void ZoCamera::Impl::retireDecoder(DecoderHandle* decoder) {
  std::lock_guard<std::mutex> g(pictureMutex);
  if (!decoder || liveDecoder != decoder) return;
  DecodeCopyKept(decoder, pictureWidth, pictureHeight, yuvBuffer.data(), int(yuvBuffer.size()));
  liveDecoder = nullptr;
}

// --- live view ---
void ZoCamera::startLiveShow(int quality) {
  ZoNSLog::Zo_NSLogE1(__FILE__, __func__, __LINE__, uid(), quality, 0, 1, 0);
  int handle = d_->sessionHandle;
  if (d_->isStart || handle < 0) return;
  d_->isOnLinePause = false;
  uint32_t start;
  {
    std::lock_guard<std::mutex> g(d_->requestMutex);
    start = ++d_->liveStartNumber;
    d_->isStart = true;
  }
  d_->Playbackonline = 0;
  d_->Decode_Ing = 1;
  uint8_t param[28];
  bool drain;
  {
    std::lock_guard<std::mutex> g(d_->mediaMutex);
    drain = d_->hasVideoParam;
  }
  // The drain waits for the channel to fall quiet; the reply handlers need mediaMutex meanwhile.
  if (drain) ZO_P2P_StartChannel(d_->p2pSDKVersion, handle, kZoChannelLive, kDrainCount);
  {
    std::lock_guard<std::mutex> g(d_->mediaMutex);
    // The preset for quality, link and QoS form; words 0 and 2 are carried over (2 cleared).
    ZoVideoParam vp = ZoVideoParam::decode(d_->videoParam);
    int qosForm = (getCommandFunction(0x419F) && d_->mconnecttype != 1) ? 1 : 0;
    int mode = d_->connectMode;
    if (getDevtype35m() != 0)
      ZoQosParam::getParamWithQuality3_5M(quality, mode, getDevtype35m(), &vp, qosForm);
    else
      ZoQosParam::getParamWithQuality(quality, mode, &vp, qosForm);
    vp.words[2] = 0;
    vp.encode(d_->videoParam);
    if (getmold() == 1) zoStore32(d_->videoParam + 20, 1);
    d_->hasVideoParam = true;
    std::memcpy(param, d_->videoParam, 28);
  }
  d_->receiveChannel = kZoChannelLive;
  d_->isListening = false;
  d_->isQosSetVideo = false;
  std::lock_guard<std::mutex> g(d_->requestMutex);
  d_->queueRequestLocked(d_->cmdSetVideoParam, param, sizeof param, start);
}

void ZoCamera::stopLiveShow() {
  ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__, uid(), 1, 0);
  if (!d_->isStart) return;
  {
    // Replies still on their way for this start start nothing from here on, and no live start
    // request of it can follow the stop.
    std::lock_guard<std::mutex> g(d_->requestMutex);
    d_->isStart = false;
    ++d_->liveStartNumber;
    d_->queueRequestLocked(kCmdLiveStop, nullptr, 0, 0);
  }
  stopRecording();
  d_->stopLiveShowThread();
}

bool ZoCamera::Impl::chechCommandLiveShow(int command, const uint8_t* data, int size, int result) {
  uint32_t start = 0;  // the live start this reply answers (0: none)
  if (command == cmdSetVideoParam || command == kCmdLiveStart) {
    std::lock_guard<std::mutex> g(requestMutex);
    start = liveReplies.answered(command);
  }
  if (result < 0) return false;
  bool haveParam;
  uint8_t param[28];
  {
    std::lock_guard<std::mutex> g(mediaMutex);
    haveParam = hasVideoParam;
    std::memcpy(param, videoParam, 28);
  }
  // Only the reply to the set-video request of the start in force asks for the stream: one that
  // answers a start stopped since (or the QoS thread's) starts none.
  if (command == cmdSetVideoParam && haveParam && !isQosSetVideo && start != 0) {
    std::lock_guard<std::mutex> g(requestMutex);
    if (isStart && start == liveStartNumber) {
      uint8_t request[20] = {};
      zoStore32(request + 0, zoLoad32(param + 4));
      zoStore32(request + 4, 1);
      zoStore32(request + 12, zoLoad32(param + 20));
      queueRequestLocked(kCmdLiveStart, request, sizeof request, start);
      return true;
    }
  }
  if (command == kCmdLiveStart) {
    if (data && size >= 16) {
      audoiType = int(zoLoad32(data + 12));
      int w = int(zoLoad32(data + 4)), h = int(zoLoad32(data + 8));
      videoType = data[0] == 5 ? 5 : 4;
      ZoNSLog::Zo_NSLogE3(__FILE__, __func__, __LINE__, uidCopy(), w, h, videoType, 0, 1, 0);
      // A size outside what the decoder takes never sizes a buffer.
      if (sizeOk(w, h)) {
        videoWidth = w;
        videoHeight = h;
        startLiveShowThreadFor(start);
      }
    }
    return false;
  }
  if ((command == kCmdListenOn || command == kCmdListenOff) && haveParam) {
    isListening = command == kCmdListenOn;
    return true;
  }
  return false;
}

void ZoCamera::Impl::startLiveShowThreadFor(uint32_t start) {
  // Under liveThreadMutex: a stop that cleared isStart before this check joins no thread started
  // after it, and one that comes later finds the threads and joins them.
  std::lock_guard<std::mutex> live(liveThreadMutex);
  {
    std::lock_guard<std::mutex> g(requestMutex);
    if (start == 0 || !isStart || start != liveStartNumber) return;
  }
  startLiveShowThreadLocked();
}

void ZoCamera::Impl::startLiveShowThread() {
  std::lock_guard<std::mutex> live(liveThreadMutex);
  startLiveShowThreadLocked();
}

void ZoCamera::Impl::startLiveShowThreadLocked() {
  {
    std::lock_guard<std::mutex> g(mediaMutex);
    if (queueFrameVideo)
      queueFrameVideo->Enpty();
    else
      queueFrameVideo = std::make_shared<ZoFrameQueue>(kVideoQueueBytes);
  }
  if (!threadReceiveFrame)
    threadReceiveFrame = std::make_unique<ZoThread>([this] { doReceiveFrame(); }, "zo-frame-recv");
  if (!threadDecodeVideo)
    threadDecodeVideo = std::make_unique<ZoThread>([this] { doDecodeVideo(); }, "zo-video-dec");
  threadReceiveFrame->start();
  threadDecodeVideo->start();
}

void ZoCamera::Impl::stopLiveShowThread() {
  // A read blocked in a long payload ends at once; both threads are joined before their queue
  // goes, so a quick restart always starts afresh.
  std::lock_guard<std::mutex> live(liveThreadMutex);
  int handle = sessionHandle;
  if (handle >= 0) ZO_P2P_AbortRead(p2pSDKVersion, handle);
  if (threadDecodeVideo) {
    threadDecodeVideo->setIsRunning(false);
    threadDecodeVideo->weakup();
  }
  if (threadReceiveFrame) threadReceiveFrame->stop();
  if (threadDecodeVideo) threadDecodeVideo->stop();
  stopAudioThread();
  stopQosThread();
  std::lock_guard<std::mutex> g(mediaMutex);
  if (queueFrameVideo && !(threadReceiveFrame && threadReceiveFrame->isAlive()) &&
      !(threadDecodeVideo && threadDecodeVideo->isAlive()))
    queueFrameVideo.reset();
}

void ZoCamera::Impl::doReceiveFrame() {
  ZoThread& thread = *threadReceiveFrame;
  ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__, "doReceiveFrame  start ", 1, 0);
  thread.lock();
  std::vector<uint8_t> buffer(size_t(Max_getbufsize(videoWidth)));
  std::shared_ptr<ZoFrameQueue> queue;
  {
    std::lock_guard<std::mutex> g(mediaMutex);
    queue = queueFrameVideo;
  }
  bool dropping = false;
  bool firstFrame = true;
  while (thread.isRunning() && queue) {
    int handle = sessionHandle;
    if (handle < 0 || isOnLinePause) {
      thread.sleep(kIdleSeconds);
      continue;
    }
    bool newForm = Playbackonline == 1;
    int headerSize = newForm ? int(kZoFrameHeaderNewSize) : int(kZoFrameHeaderSize);
    int r = newForm ? ZO_P2P_ReadFrame_New(p2pSDKVersion, handle, receiveChannel, buffer.data(),
                                           int(buffer.size()), kFrameWaitMs)
                    : ZO_P2P_ReadFrame(p2pSDKVersion, handle, receiveChannel, buffer.data(),
                                       int(buffer.size()), kFrameWaitMs);
    if (r == kZoErrBadFrame) {
      closeSession();
      thread.setIsRunning(false);
      self->setConnectState(ZO_CONNECT_STREAM_LOST);
      break;
    }
    if (zoIsFrameMarker(uint32_t(r))) {
      newForm ? queue->addCtrl_New(buffer.data(), headerSize) : queue->addCtrl(buffer.data(), headerSize);
      continue;
    }
    if (r <= 0) {
      if (r != kZoErrAborted) thread.sleep(kReadRetrySeconds);
      continue;
    }
    if (firstFrame) {
      firstFrame = false;
      if (isQos && receiveChannel == kZoChannelLive) startQosThread();
    }
    if (r < headerSize) continue;
    uint32_t magic = zoLoad32(buffer.data());
    uint32_t key = zoLoad32(buffer.data() + 12);
    auto add = [&] {
      return newForm ? queue->addCtrl_New(buffer.data(), r) : queue->addCtrl(buffer.data(), r);
    };
    if (magic == kZoFrameMagicInfo) {
      add();
    } else if (magic == kZoFrameMagicVideo) {
      ++framesReceived;
      if ((queue->getNum() >= kReceiveBacklog || dropping) && key != 1) {
        thread.sleep(0.002);
        dropping = true;
        ++framesDropped;
        continue;
      }
      bool queued = add() == 0;
      if (!queued)
        ++framesDropped;  // no room: the frame is dropped whole, never cut
      else if (!newForm)
        recordFrame(buffer.data(), r);
      if (queued && receiveChannel == kZoChannelLive)
        countLiveFrame(zoLoad32(buffer.data() + 4), zoLoad32(buffer.data() + 8));
      dropping = false;
    }
    // Without listening no sound thread runs, so the recording decodes its own sound blocks.
    if (magic == kZoFrameMagicAudio && !newForm && !isListening) recordSoundFrame(buffer.data(), r);
    if ((magic == kZoFrameMagicAudio || magic == kZoFrameMagicAudio2) && !dropping)
      queueSoundFrame(buffer.data(), r, newForm);
  }
  thread.unlock();
  ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__,
                     "=============threadReceiveFrame end====================", 1, 0);
}

void ZoCamera::Impl::doDecodeVideo() {
  ZoThread& thread = *threadDecodeVideo;
  ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__,
                     "=============threadDecodeVideo start==================== ", 1, 0);
  thread.lock();
  std::shared_ptr<ZoFrameQueue> queue;
  {
    std::lock_guard<std::mutex> g(mediaMutex);
    queue = queueFrameVideo;
  }
  int width = videoWidth, height = videoHeight;
  int codec = videoType == 5 ? 5 : 4;
  videoType = codec;
  DecoderHandle* decoder = nullptr;
  if (!queue || !sizeOk(width, height) || InitDecoder(&decoder, codec) != 0) {
    if (queue && sizeOk(width, height))
      self->callbackPlayState(codec == 5 ? ZO_PLAY_H265_DECODER_FAILED : ZO_PLAY_H264_DECODER_FAILED, width,
                              height);
    thread.unlock();
    return;
  }
  std::vector<uint8_t> frame(size_t(Max_getbufsize(width)));
  std::vector<uint8_t> picture(size_t(width) * size_t(height) * 3 / 2);
  {
    std::lock_guard<std::mutex> g(pictureMutex);
    yuvBuffer.assign(picture.size(), 0);
    pictureWidth = width;
    pictureHeight = height;
  }
  uint8_t header[kZoFrameHeaderNewSize];
  ZoPlaybackGate gate;  // a playback's start flag, jump and pacing state
  bool dropping = false, firstSignalled = false;
  // A decode failed, or pictures were not decoded: frames are skipped up to the next key picture.
  bool awaitingKey = false;
  int failuresInRow = 0;
  while (thread.isRunning()) {
    if (queue->isEmpty()) {
      if (sessionHandle < 0 && isStart) break;
      thread.sleep(kQueueWaitSeconds);
      continue;
    }
    if (isOnLinePause) {
      thread.sleep(kIdleSeconds);
      continue;
    }
    avStartPl = 1;
    bool newForm = Playbackonline == 1;
    int32_t length = 0;
    int t = newForm ? queue->getLast_New(header, frame.data(), &length, int32_t(frame.size()))
                    : queue->getLast(header, frame.data(), &length, int32_t(frame.size()));
    if (t != 0) {
      if (t != ZoFrameQueue::kDropped) thread.sleep(kQueueWaitSeconds);
      continue;
    }
    uint32_t magic = zoLoad32(header);
    uint32_t timestamp = zoLoad32(header + 8);
    uint32_t key = zoLoad32(header + 12);
    bool passes = magic == kZoFrameMarkerEnd || magic == kZoFrameMarker2 || magic == kZoFrameMagicInfo;
    int backlog = queue->getNum();
    if ((dropping || backlog >= kDecodeBacklog || (codec == 5 && backlog >= kDecodeBacklogHevc)) &&
        key != 1 && !passes) {
      dropping = true;
      ++framesDropped;
      continue;
    }
    dropping = false;
    if (!isShowVideo || Decode_Ing == 0) {
      // A picture nobody sees is not decoded. The decoder's references are then older than the
      // frames that follow, so decoding starts again at the next key picture.
      if (magic == kZoFrameMagicVideo) {
        awaitingKey = true;
        ++framesDropped;
      }
      continue;
    }

    if (magic == kZoFrameMarkerEnd) {
      isPlayAudio = false;
      self->callbackPlayState(ZO_PLAY_PLAYBACK_END, width, height);
    } else if (magic == kZoFrameMarker2) {
      self->callbackPlayState(ZO_PLAY_MARKER2, width, height);
    } else if (magic == kZoFrameMagicInfo) {
      gate.pacer.reset();
      if (length >= 8) {
        int w = int(zoLoad32(frame.data())), h = int(zoLoad32(frame.data() + 4));
        if ((w != width || h != height) && sizeOk(w, h)) {
          width = w;
          height = h;
          videoWidth = w;
          videoHeight = h;
          picture.assign(size_t(w) * size_t(h) * 3 / 2, 0);
          std::lock_guard<std::mutex> g(pictureMutex);
          liveDecoder = nullptr;  // its picture is of the old size
          yuvBuffer.assign(picture.size(), 0);
          pictureWidth = w;
          pictureHeight = h;
        }
      }
      self->callbackIOCtrl(int(kZoFrameMagicInfo), frame.data(), length, 0);
    } else if (magic == kZoFrameMagicVideo && length > 0) {
      if (!playbackGate(gate, header, newForm, backlog, thread)) continue;
      if (awaitingKey && key != 1) {
        ++framesDropped;
        continue;
      }
      if (loginEXT == 1 && key == 1) {
        // Only the key frame's first bytes are enciphered, and never more than it holds.
        int n = std::min(length, kKeyFrameCipherBytes);
        if (loginNewEXT == 1)
          ZO_P2P_Aes_DecryptExt(&aes, frame.data(), n);
        else
          ZO_P2P_Aes_Decrypt(&aes, frame.data(), n);
      }
      ZoDecodedPlanes planes;
      int r = DecodeKeep(decoder, frame.data(), length, width, height, &planes);
      if (r != 0 && r != ZO_DECODE_NO_PICTURE) {
        awaitingKey = true;
        if (noteDecodeFailure(r, ++failuresInRow)) {
          failuresInRow = 0;
          ++decoderResets;
          retireDecoder(decoder);
          UninitDecoder(decoder);
          decoder = nullptr;
          if (InitDecoder(&decoder, codec) != 0) {
            self->callbackPlayState(codec == 5 ? ZO_PLAY_H265_DECODER_FAILED : ZO_PLAY_H264_DECODER_FAILED,
                                    width, height);
            break;
          }
        }
      } else {
        awaitingKey = false;
        failuresInRow = 0;
      }
      if (r == 0) {
        ++framesDecoded;
        std::shared_ptr<ZoPlayChange> handOff;
        {
          std::lock_guard<std::mutex> g(mediaMutex);
          handOff = mplaychange;
        }
        // The picture stays in the decoder: the hand-off reads it from there, and only a picture
        // of another size than the stream's, or one somebody wants whole, is copied out (once).
        bool copied = false;
        auto copyOut = [&] {
          return copied ||
                 (copied = DecodeCopyKept(decoder, width, height, picture.data(), int(picture.size())) == 0);
        };
        if (handOff && Decode_Ing != 0 && thread.isRunning()) {
          // The play time goes before the picture in the 16-byte form, after it in the 36-byte one.
          if (!newForm) self->callbackUTCTime(int(timestamp));
          const bool whole = planes.width == width && planes.height == height;
          if (!whole || !handOff->setYuvPlanes(planes.plane, planes.stride, width, height)) {
            copyOut();
            handOff->setYuvFrame(picture.data(), width, height);
          }
          if (newForm) self->callbackUTCTime(int(timestamp));
        }
        if (s_bCallBackFlag && copyOut()) self->callbackYUVData(picture.data(), int(picture.size()));
        // Snapshots copy the newest picture out of the decoder when they need it.
        std::lock_guard<std::mutex> g(pictureMutex);
        liveDecoder = decoder;
      }
      if (!firstSignalled && key == 1) {
        firstSignalled = true;
        std::weak_ptr<int> token = alive;
        ZoCamera* cam = self;
        int w = width, h = height;
        zo::dispatch::after(std::chrono::milliseconds(kFirstPictureDelayMs), zo::dispatch::mainQueue(),
                            [token, cam, w, h] {
                              if (token.lock()) cam->callbackPlayState(ZO_PLAY_FIRST_PICTURE, w, h);
                            });
      }
    }
  }
  retireDecoder(decoder);
  UninitDecoder(decoder);
  thread.unlock();
  ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__,
                     "=============threadDecodeVideo end====================", 1, 0);
}

// --- render hand-off and switches ---
void ZoCamera::SetEnable2CVPBR() {
  std::lock_guard<std::mutex> g(d_->mediaMutex);
  // Starts with an empty list; it gets the delegates at the next registration.
  if (!d_->mplaychange) d_->mplaychange = std::make_shared<ZoPlayChange>(this);
}
void ZoCamera::SetDisable2CVPBR() {
  std::shared_ptr<ZoPlayChange> handOff;
  {
    std::lock_guard<std::mutex> g(d_->mediaMutex);
    handOff = std::move(d_->mplaychange);
  }
  if (handOff) {
    handOff->clearFrame();
    d_->handOffDroppedBefore += handOff->droppedCount();
  }
}
void ZoCamera::RemImgview() {
  std::lock_guard<std::mutex> g(d_->mediaMutex);
  if (d_->mplaychange) d_->mplaychange->clearFrame();
}
void ZoCamera::ResumeLiveShow() { d_->isShowVideo = true; }
void ZoCamera::PauseLiveShow() { d_->isShowVideo = false; }
void ZoCamera::PausePlayAudio() { d_->isPlayAudio = false; }
void ZoCamera::ResumePlayAudio() {
  d_->reopenSound = true;
  d_->isPlayAudio = true;
}
void ZoCamera::SetPauseOnLine(bool paused) { d_->isOnLinePause = paused; }
void ZoCamera::SetCallBackYUV(bool on) { d_->s_bCallBackFlag = on; }
void ZoCamera::SetDecodeVidtoType(int, int) {}  // the software decoder is the only one here
void ZoCamera::SetDecode_Ing(int on) { d_->Decode_Ing = on; }

// --- snapshots of the last decoded picture ---
namespace {
std::shared_ptr<ZoRgbImage> snapshotOf(ZoCamera::Impl& d, int type, int ow, int oh) {
  // The picture is converted under its lock, so the decode thread never resizes it meanwhile.
  std::lock_guard<std::mutex> g(d.pictureMutex);
  int w = d.pictureWidth, h = d.pictureHeight;
  if (w <= 0 || h <= 0 || d.yuvBuffer.size() < size_t(w) * size_t(h) * 3 / 2) return nullptr;
  if (d.liveDecoder) DecodeCopyKept(d.liveDecoder, w, h, d.yuvBuffer.data(), int(d.yuvBuffer.size()));
  int tw = w, th = h;
  if (ow > 0 && oh > 0 && ((type == 1 && (w > ow || h > oh)) || type == 2)) {
    tw = ow;
    th = oh;
  }
  uint8_t* rgb = sws_scaleYUVToRGB24(d.yuvBuffer.data(), w, h, tw, th);
  if (!rgb) return nullptr;
  auto image = std::make_shared<ZoRgbImage>();
  image->width = tw;
  image->height = th;
  image->rgb.assign(rgb, rgb + size_t(tw) * size_t(th) * 3);
  std::free(rgb);
  return image;
}
}  // namespace

std::shared_ptr<ZoRgbImage> ZoCamera::getSnapshot() { return snapshotOf(*d_, 0, 0, 0); }
std::shared_ptr<ZoRgbImage> ZoCamera::getSnapshot_EXT(int type, int width, int height) {
  return snapshotOf(*d_, type, width, height);
}
