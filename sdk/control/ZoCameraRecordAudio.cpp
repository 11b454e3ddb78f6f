// ZoCamera: recorded audio. A talk-audio file (A-law, 8000 Hz, as startRecordingAudio writes it)
// is either played here in 20 ms blocks or sent to the device on channel 1 in chunks of up to
// 8176 bytes behind a 32-byte header. Progress goes to the delegates through
// CallBackAudioSendState (0 started, 1 progress, 2 done, 3 failed).
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "sdk/audio/OpenALPlayer.h"
#include "sdk/audio/g711.h"
#include "sdk/control/ZoCamera.h"
#include "sdk/control/ZoCameraImpl.h"
#include "sdk/control/ZoFraming.h"
#include "sdk/p2p/ZoP2P.h"
#include "sdk/tools/Zo_Log.h"

namespace {

constexpr int kCmdSendRecordAudio = 0x418C;
// A chunk: 32-byte header, then up to 8176 file bytes (8208 bytes on the channel).
constexpr int kChunkHeader = 32;
constexpr int kChunkData = 8176;
constexpr double kChunkGap = 0.02;
// A write the channel's window refused is tried again after this wait.
constexpr double kWindowWait = 0.02;
constexpr int kAlawBlock = 160;
constexpr double kBlockGap = 0.015;

enum RecordAudioState : int { kStarted = 0, kProgress = 1, kDone = 2, kFailed = 3 };

}  // namespace

void ZoCamera::startPlayRecordAudio(const std::string& path) {
  // A file already playing or being sent ends first; the new run always takes this path.
  d_->stopPlayrecAudioThread();
  int generation;
  {
    std::lock_guard<std::mutex> g(d_->recordAudioMutex);
    d_->recordAudioPath = path;
    d_->sendRecordAudioWanted = false;
    d_->play_sendAudio = 0;
    generation = ++d_->recordAudioGeneration;
  }
  d_->startPlayrecAudioThread(generation);
  ZoNSLog::Zo_NSLogEstr(__FILE__, __func__, __LINE__, uid(), path, 1, 0);
}

void ZoCamera::stopPlayRecordAudio() {
  {
    std::lock_guard<std::mutex> g(d_->recordAudioMutex);
    d_->recordAudioPath.clear();
    d_->sendRecordAudioWanted = false;
    ++d_->recordAudioGeneration;
  }
  d_->stopPlayrecAudioThread();
  ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__, uid(), 1, 0);
}

void ZoCamera::startSendRecordAudio(const std::string& path) {
  d_->stopPlayrecAudioThread();
  {
    std::lock_guard<std::mutex> g(d_->recordAudioMutex);
    d_->play_sendAudio = 1;
    d_->recordAudioPath = path;
    d_->sendRecordAudioWanted = true;
    ++d_->recordAudioGeneration;
  }
  // The device's reply starts the sending.
  sendIOCtrl(kCmdSendRecordAudio, nullptr, 0);
  ZoNSLog::Zo_NSLogEstr(__FILE__, __func__, __LINE__, uid(), path, 1, 0);
}

void ZoCamera::stopSendRecordAudio() { stopPlayRecordAudio(); }

bool ZoCamera::Impl::chechCommandRecordAudio(int command, const uint8_t*, int, int result) {
  if (command != kCmdSendRecordAudio || result < 0) return false;
  bool wanted;
  int generation;
  {
    std::lock_guard<std::mutex> g(recordAudioMutex);
    wanted = sendRecordAudioWanted && play_sendAudio == 1;
    sendRecordAudioWanted = false;
    generation = recordAudioGeneration;
  }
  // A reply after the sending was stopped (or a second one) starts nothing.
  if (wanted) startPlayrecAudioThread(generation);
  return true;
}

void ZoCamera::Impl::startPlayrecAudioThread(int generation) {
  std::lock_guard<std::mutex> op(playRecAudioOpMutex);
  {
    // A stop (or a newer start) after this start was decided wins.
    std::lock_guard<std::mutex> g(recordAudioMutex);
    if (generation != recordAudioGeneration) return;
  }
  if (!threadPlayRecAudio)
    threadPlayRecAudio = std::make_unique<ZoThread>([this] { doPlay_SendRecordAudio(); }, "zo-rec-audio");
  threadPlayRecAudio->start();
}

void ZoCamera::Impl::stopPlayrecAudioThread() {
  std::lock_guard<std::mutex> op(playRecAudioOpMutex);
  if (!threadPlayRecAudio) return;
  threadPlayRecAudio->setIsRunning(false);
  threadPlayRecAudio->weakup();
  threadPlayRecAudio->stop();
}

void ZoCamera::Impl::doPlay_SendRecordAudio() {
  ZoThread& thread = *threadPlayRecAudio;
  ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__,
                     "=============threadPlayRecAudio start====================", 1, 0);
  thread.lock();
  std::string path;
  {
    std::lock_guard<std::mutex> g(recordAudioMutex);
    path = recordAudioPath;
  }
  const bool sending = play_sendAudio == 1;
  std::FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "rb");
  long long length = -1;
  if (file && std::fseek(file, 0, SEEK_END) == 0) {
    length = std::ftell(file);
    if (std::fseek(file, 0, SEEK_SET) != 0) length = -1;
  }
  // The chunk header and the reports carry the length in 32 bits (signed in the reports).
  if (!file || length < 0 || length > INT_MAX) {
    ZoNSLog::Zo_NSLogEstr(__FILE__, __func__, __LINE__, path, "talk-audio file cannot be read", 1, 1);
    self->callbackAudioSendState(0, 0, kFailed, path);
  } else {
    const int total = int(length);
    self->callbackAudioSendState(total, 0, kStarted, path);
    if (sending) {
      // The file is read chunk by chunk, so its size never decides how much memory is taken.
      const int handle = sessionHandle;
      std::vector<uint8_t> chunk(size_t(kChunkHeader + kChunkData));
      int sent = 0;
      bool failed = false;
      while (thread.isRunning()) {
        const int n = std::min(kChunkData, total - sent);
        const bool last = sent + n == total;
        if (n > 0 && std::fread(chunk.data() + kChunkHeader, 1, size_t(n), file) != size_t(n)) {
          failed = true;  // the file got shorter while it was sent
          break;
        }
        std::memset(chunk.data(), 0, kChunkHeader);
        zoStore32(chunk.data() + 0, kZoFrameMagicAudio);
        zoStore32(chunk.data() + 4, uint32_t(n + 16));
        zoStore32(chunk.data() + 8, 100);
        zoStore32(chunk.data() + 12, 1000);
        zoStore32(chunk.data() + 16, uint32_t(total));
        zoStore32(chunk.data() + 20, uint32_t(n));
        // The final chunk always says so, also when it is a full one (or an empty file's only one).
        zoStore32(chunk.data() + 24, last ? 1 : 0);
        int r = kZoErrRequest;
        while (thread.isRunning()) {
          if (handle < 0 || sessionHandle != handle) break;
          r = ZO_P2P_WriteFrame(p2pSDKVersion, handle, kZoChannelTalk, chunk.data(), kChunkHeader + n);
          if (r != kZoErrRequest) break;
          // The device has not taken the earlier chunks yet: this one waits, it is never skipped.
          thread.sleep(kWindowWait);
        }
        if (!thread.isRunning()) break;
        if (r < 0) {
          ZoNSLog::Zo_NSLogE1(__FILE__, __func__, __LINE__, uidCopy(), r, 0, 1, 1);
          failed = true;
          break;
        }
        sent += n;
        ++recordAudioChunksSent;
        if (last) {
          self->callbackAudioSendState(total, sent, kDone, path);
          thread.setIsRunning(false);  // the whole file is sent: the thread ends itself
          break;
        }
        self->callbackAudioSendState(total, sent, kProgress, path);
        thread.sleep(kChunkGap);
      }
      if (failed) self->callbackAudioSendState(total, sent, kFailed, path);
    } else {
      OpenALPlayer player;
      player.initOpenAL(OpenALPlayer::kFormatMono16, 8000);
      uint8_t block[kAlawBlock];
      int16_t pcm[kAlawBlock];
      int played = 0;
      while (thread.isRunning()) {
        size_t n = std::fread(block, 1, sizeof block, file);
        if (n == 0) {
          self->callbackAudioSendState(total, played, kDone, path);
          break;
        }
        if (n < sizeof block) {
          self->callbackAudioSendState(total, played, kFailed, path);  // a cut block at the end
          break;
        }
        g711_decode(pcm, block, kAlawBlock, G711_ALAW);
        std::function<void(const ZoSoundBlock&)> sink;
        {
          std::lock_guard<std::mutex> g(soundSinkMutex);
          sink = soundSink;
        }
        if (sink) {
          ZoSoundBlock b;
          b.pcm.assign(reinterpret_cast<uint8_t*>(pcm), reinterpret_cast<uint8_t*>(pcm) + sizeof pcm);
          b.timestamp = uint32_t(played / kAlawBlock) * 20;
          sink(b);
        } else {
          if (float gain = soundGain.load(); gain != player.gain()) player.setGain(gain);
          player.openAudioFromQueue(reinterpret_cast<uint8_t*>(pcm), sizeof pcm);
        }
        played += int(n);
        thread.sleep(kBlockGap);
      }
      player.stopSound();
      player.cleanUpOpenAL();
    }
  }
  if (file) std::fclose(file);
  ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__,
                     "=============threadPlayRecAudio end====================", 1, 0);
  thread.unlock();
}
