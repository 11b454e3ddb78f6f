// ZoCamera: listening. The frame receive thread queues the device's sound frames; the audio
// decode thread decodes them into 20 ms PCM blocks and plays them through OpenAL.
#include "sdk/control/ZoCameraAudio.h"

#include <algorithm>
#include <cstring>

#include "sdk/audio/OpenALPlayer.h"
#include "sdk/audio/g711.h"
#include "sdk/audio/g726/codec_g726.h"
#include "sdk/control/ZoCameraImpl.h"
#include "sdk/control/ZoFraming.h"
#include "sdk/tools/Zo_Log.h"

namespace {
constexpr int kG711BlockCodes = 160;  // one 20 ms block of A-law codes
constexpr int kG726BlockBytes = 40;   // one 20 ms block at 16 kbit/s
constexpr int kPrefixedG711 = 164;    // a transport-0 payload with a 4-byte prefix
constexpr int kPrefixedG726 = 44;
constexpr int kBlocksPerTransport1 = 5;  // transport 1 carries 100 ms per frame
constexpr int32_t kAudioQueueBytes = 32768;
constexpr int kAudioFrameBytes = 1024;
constexpr double kPausedWait = 0.05, kIdleWait = 0.1, kEmptyWait = 0.02, kBlockGap = 0.02;
}  // namespace

// --- framing ---

ZoSoundDecoder::ZoSoundDecoder(int audioType) : audioType_(audioType) {
  if (audioType_ == 1) g726_state_create(G726_16, AUDIO_ENCODING_LINEAR, &g726_);
}

ZoSoundDecoder::~ZoSoundDecoder() {
  if (g726_) g726_state_destroy(&g726_);
}

void ZoSoundDecoder::decodeBlock(const uint8_t* codes, int length, bool prefixed, uint32_t timestamp,
                                 std::vector<ZoSoundBlock>* out) {
  if (length <= 0) return;
  if (audioType_ == 0) {
    if (prefixed && length == kPrefixedG711) codes += 4, length -= 4;
    // More codes than one block holds become further blocks, never an overrun.
    for (int at = 0; at < length; at += kG711BlockCodes) {
      int n = std::min(kG711BlockCodes, length - at);
      ZoSoundBlock b;
      b.pcm.resize(size_t(n) * 2);
      int16_t samples[kG711BlockCodes];
      g711_decode(samples, codes + at, n, G711_ALAW);
      std::memcpy(b.pcm.data(), samples, b.pcm.size());
      b.timestamp = timestamp;
      last_ = b.pcm;
      out->push_back(std::move(b));
    }
  } else if (audioType_ == 1 && g726_) {
    if (prefixed && length == kPrefixedG726) codes += 4, length -= 4;
    for (int at = 0; at < length; at += kG726BlockBytes) {
      int n = std::min(kG726BlockBytes, length - at);
      ZoSoundBlock b;
      b.pcm.resize(size_t(n) * 8);
      uint64_t written = 0;
      g726_decode(g726_, codes + at, n, b.pcm.data(), &written);
      b.pcm.resize(std::min<size_t>(b.pcm.size(), size_t(written)));
      b.timestamp = timestamp;
      last_ = b.pcm;
      out->push_back(std::move(b));
    }
  } else {
    // Not decoded: the last block is played again.
    out->push_back({last_, timestamp});
  }
}

std::vector<ZoSoundBlock> ZoSoundDecoder::decodeFrame(int transport, const uint8_t* payload, int length,
                                                      uint32_t timestamp) {
  std::vector<ZoSoundBlock> out;
  if (!payload || length <= 0) return out;
  if (transport == 0) {
    decodeBlock(payload, length, true, timestamp, &out);
  } else if (transport == 1) {
    int each = length / kBlocksPerTransport1;
    bool prefixed = length == kPrefixedG711 || length == kPrefixedG726;
    for (int k = 1; k <= kBlocksPerTransport1 && each > 0; ++k) {
      const uint8_t* block = payload + (k - 1) * each;
      int n = each;
      if (prefixed) block += 4, n -= 4;
      decodeBlock(block, n, false, timestamp - 100 + 20 * uint32_t(k), &out);
    }
  }
  return out;
}

ZoTalkEncoder::ZoTalkEncoder(int transport, int talkAudioType) : transport_(transport), type_(talkAudioType) {
  if (type_ == 1) g726_state_create(G726_16, AUDIO_ENCODING_LINEAR, &g726_);
}

ZoTalkEncoder::~ZoTalkEncoder() {
  if (g726_) g726_state_destroy(&g726_);
}

std::vector<uint8_t> ZoTalkEncoder::addBlock(const uint8_t* pcm, int length) {
  std::vector<uint8_t> out;
  if ((transport_ != 0 && transport_ != 1) || (type_ != 0 && type_ != 1) || (type_ == 1 && !g726_))
    return out;
  int16_t samples[kG711BlockCodes] = {};
  if (pcm && length > 0) std::memcpy(samples, pcm, size_t(std::min(length, int(sizeof samples))));
  uint8_t codes[kG711BlockCodes * 2];
  int n = 0;
  if (type_ == 0) {
    g711_encode(samples, codes, kG711BlockCodes, G711_ALAW);
    n = kG711BlockCodes;
  } else {
    uint64_t written = 0;
    g726_encode(g726_, reinterpret_cast<const uint8_t*>(samples), int(sizeof samples), codes, &written);
    n = int(std::min<uint64_t>(written, sizeof codes));
  }
  // Encoded in place in the grown vector: inserting a local copy made -O3 report an overflow that
  // cannot happen.
  auto header = [&](uint32_t len) {
    const size_t at = pending_.size();
    pending_.resize(at + kZoFrameHeaderSize);
    ZoFrameHeader{kZoFrameMagicAudio, len, 0, uint32_t(type_)}.encode(pending_.data() + at);
  };
  if (transport_ == 0) {
    header(uint32_t(n));
    pending_.insert(pending_.end(), codes, codes + n);
    out.swap(pending_);
    return out;
  }
  if (type_ == 0) {
    if (pending_.empty()) header(uint32_t(kG711BlockCodes * kBlocksPerTransport1));
  } else {
    header(uint32_t(n));
  }
  pending_.insert(pending_.end(), codes, codes + n);
  if (++units_ == kBlocksPerTransport1) {
    units_ = 0;
    out.swap(pending_);
  }
  return out;
}

// --- listening ---

uint64_t ZoCamera::soundBlocksPlayed() const { return d_->soundBlocksPlayed.load(); }

bool ZoCamera::startListening() {
  ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__, uid(), 1, 0);
  if (!canListen()) {
    ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__, "no sound output: not listening", 1, 1);
    return false;
  }
  d_->startAudioThread();
  sendIOCtrl(kCmdListenOn, nullptr, 0);
  d_->isPlayAudio = true;
  return true;
}

bool ZoCamera::canListen() const {
  {
    std::lock_guard<std::mutex> g(d_->soundSinkMutex);
    if (d_->soundSink) return true;  // blocks taken by a sink need no device
  }
  return zo::openal::outputAvailable();
}

bool ZoCamera::isListeningOn() const { return d_->isPlayAudio; }

void ZoCamera::setSoundGain(float gain) { d_->soundGain = gain; }

float ZoCamera::soundGain() const { return d_->soundGain.load(); }

void ZoCamera::stopListening() {
  ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__, uid(), 1, 0);
  sendIOCtrl(kCmdListenOff, nullptr, 0);
  d_->isPlayAudio = false;
  d_->stopAudioThread();
}

void ZoCamera::Impl::startAudioThread() {
  std::lock_guard<std::mutex> run(audioThreadMutex);
  {
    std::lock_guard<std::mutex> g(mediaMutex);
    if (queueFrameAudio)
      queueFrameAudio->Enpty();
    else
      queueFrameAudio = std::make_shared<ZoFrameQueue>(kAudioQueueBytes);
  }
  if (!threadDecodeAudio)
    threadDecodeAudio = std::make_unique<ZoThread>([this] { doDecodeAudio(); }, "zo-audio-dec");
  threadDecodeAudio->start();
}

void ZoCamera::Impl::stopAudioThread() {
  std::lock_guard<std::mutex> run(audioThreadMutex);
  if (threadDecodeAudio) {
    threadDecodeAudio->setIsRunning(false);
    threadDecodeAudio->weakup();
    threadDecodeAudio->stop();
  }
  // Dropped only once the thread that reads it has ended.
  std::lock_guard<std::mutex> g(mediaMutex);
  if (queueFrameAudio && !(threadDecodeAudio && threadDecodeAudio->isAlive())) {
    queueFrameAudio->removeAll();
    queueFrameAudio.reset();
  }
}

void ZoCamera::Impl::queueSoundFrame(const uint8_t* frame, int length, bool newForm) {
  std::shared_ptr<ZoFrameQueue> queue;
  {
    std::lock_guard<std::mutex> g(mediaMutex);
    queue = queueFrameAudio;
  }
  if (queue) newForm ? queue->addCtrl_New(frame, length) : queue->addCtrl(frame, length);
}

void ZoCamera::Impl::doDecodeAudio() {
  ZoThread& thread = *threadDecodeAudio;
  ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__,
                     "=============threadDecodeAudio start====================", 1, 0);
  thread.lock();
  std::shared_ptr<ZoFrameQueue> queue;
  {
    std::lock_guard<std::mutex> g(mediaMutex);
    queue = queueFrameAudio;
  }
  OpenALPlayer player;
  player.initOpenAL(OpenALPlayer::kFormatMono16, 8000);
  bool outputMissingTold = false;  // the missing output was told since the last sound on
  ZoSoundDecoder decoder(audoiType);
  std::vector<uint8_t> frame(kAudioFrameBytes);
  uint8_t header[kZoFrameHeaderNewSize];
  while (queue && thread.isRunning()) {
    if (!isShowVideo) {
      thread.sleep(kPausedWait);
      continue;
    }
    if (sessionHandle < 0 || !isListening || isOnLinePause) {
      thread.sleep(kIdleWait);
      continue;
    }
    if (queue->isEmpty() || avStartPl != 1) {
      thread.sleep(kEmptyWait);
      continue;
    }
    bool newForm = Playbackonline == 1;
    int32_t length = 0;
    int t = newForm ? queue->getLast_New(header, frame.data(), &length, int32_t(frame.size()))
                    : queue->getLast(header, frame.data(), &length, int32_t(frame.size()));
    if (t != 0) {
      if (t == ZoFrameQueue::kDropped) ++soundFramesDropped;
      continue;
    }
    // While listening, the recording takes its sound from here.
    if (isRecording && !newForm && zoLoad32(header) == kZoFrameMagicAudio) {
      std::vector<uint8_t> whole(header, header + kZoFrameHeaderSize);
      whole.insert(whole.end(), frame.begin(), frame.begin() + length);
      recordSoundFrame(whole.data(), int(whole.size()));
    }
    int transport = p2pSDKVersion;
    auto blocks = decoder.decodeFrame(transport, frame.data(), length, zoLoad32(header + 8));
    for (size_t k = 0; k < blocks.size() && thread.isRunning(); ++k) {
      if (k > 0 && transport == 1) thread.sleep(kBlockGap);
      if (!isPlayAudio) continue;
      std::function<void(const ZoSoundBlock&)> sink;
      {
        std::lock_guard<std::mutex> g(soundSinkMutex);
        sink = soundSink;
      }
      if (sink) {
        sink(blocks[k]);
      } else {
        // The sound turned on again after its output went away plays on the output there is now.
        if (reopenSound.exchange(false) && !player.isOpen()) {
          player.initOpenAL(OpenALPlayer::kFormatMono16, 8000);
          outputMissingTold = false;
        }
        // No output to play on (none at the start, or none at this sound on): the sound would go
        // unheard while the page shows it on. Said once for each sound on, like an output lost.
        if (!player.isOpen() && !outputMissingTold) {
          outputMissingTold = true;
          ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__, "no sound output", 1, 1);
          self->callbackSoundDeviceLost(false);
        }
        if (float gain = soundGain.load(); gain != player.gain()) player.setGain(gain);
        player.openAudioFromQueue(blocks[k].pcm);
        // An output that went away plays nothing more: let go of it (so that it closes and a
        // later listen opens the output there is then) and say so once.
        if (player.deviceLost()) {
          player.cleanUpOpenAL();
          outputMissingTold = true;
          ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__, "sound output lost", 1, 1);
          self->callbackSoundDeviceLost(false);
        }
      }
      ++soundBlocksPlayed;
    }
  }
  player.stopSound();
  player.cleanUpOpenAL();
  thread.unlock();
  ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__,
                     "=============threadDecodeAudio end====================", 1, 0);
}
