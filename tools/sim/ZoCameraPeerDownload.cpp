// The simulated camera's downloads and recorded audio. 0x4131 names a recording of the SD card by
// its start; the camera answers with the 16-byte download reply and sends the recording on
// channel 5: a stream-description packet, data packets and a last-part packet. An AVI recording
// goes as its file; an Annex-B recording as a frame stream (one NAL unit per frame, sound frames
// from the live sound, the end frame). 0x4123 stops the sending. After 0x418C the camera reads the
// recorded-audio chunks on channel 1 and keeps their bytes.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "sdk/control/ZoFraming.h"
#include "sdk/data/ZoAnnexB.h"
#include "tools/sim/ZoCameraPeer.h"

namespace {

constexpr int kCmdDownloadStart = 0x4131;
constexpr int kCmdDownloadStop = 0x4123;
constexpr int kCmdSendRecordAudio = 0x418C;
constexpr uint32_t kStreamEndMagic = 0x49465848u;
// A packet fills the client's 131072-byte buffer at most.
constexpr int kMaxPacketPayload = 131072 - int(kZoDownloadHeaderSize);
constexpr int kInfoBytes = 16;
// Writes wait while this much is still unacknowledged on the channel, and go in pieces of at
// most kWritePiece, so a stack's write never has to take more than it has room for.
constexpr uint32_t kSendWindow = 262144;
constexpr int kWritePiece = 32768;
constexpr int kSoundFrameBytes = 160;
constexpr uint32_t kSoundFrameMs = 20;
constexpr int kTimeOut = -3;
// A recorded-audio chunk: ZoFrameHeader-like 16 bytes {magic, n + 16, 100, 1000}, then total
// length, data length, last flag and a zero word, then the data.
constexpr size_t kChunkHeader = 32;
constexpr uint32_t kMaxChunkData = 8176;

void appendFrame(std::vector<uint8_t>* out, uint32_t magic, uint32_t timestamp, uint32_t key,
                 const uint8_t* a, size_t an, const uint8_t* b = nullptr, size_t bn = 0) {
  uint8_t h[kZoFrameHeaderSize];
  ZoFrameHeader fh;
  fh.magic = magic;
  fh.length = uint32_t(an + bn);
  fh.timestamp = timestamp;
  fh.keyFrame = key;
  fh.encode(h);
  out->insert(out->end(), h, h + sizeof h);
  if (an) out->insert(out->end(), a, a + an);
  if (bn) out->insert(out->end(), b, b + bn);
}

bool readWhole(const std::string& path, std::vector<uint8_t>* out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  uint8_t chunk[65536];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out->insert(out->end(), chunk, chunk + n);
  bool ok = !std::ferror(f);
  std::fclose(f);
  return ok;
}

}  // namespace

struct ZoCameraPeer::DownloadWork {
  ~DownloadWork() {
    stopSending();
    // The session is ending: chunks the client wrote before it closed are still readable, and a
    // camera takes them all (the transport acknowledged them, so the client is done with them).
    audioDrain = true;
    if (audio.joinable()) audio.join();
  }
  void stopSending() {
    sendStop = true;
    if (sender.joinable()) sender.join();
    sendStop = false;
  }
  void stopAudio() {
    audioStop = true;
    if (audio.joinable()) audio.join();
    audioStop = false;
  }
  std::atomic<bool> sendStop{false}, audioStop{false}, audioDrain{false};
  std::thread sender, audio;
};

std::shared_ptr<ZoCameraPeer::DownloadWork> ZoCameraPeer::newDownloadWork(Session&) {
  return std::make_shared<DownloadWork>();
}

std::vector<uint8_t> ZoCameraPeer::recordAudioReceived() const {
  std::lock_guard<std::mutex> g(recordAudioMutex_);
  return recordAudio_;
}

std::vector<uint8_t> ZoCameraPeer::downloadStream(const ZoSimRecording& recording) const {
  std::vector<uint8_t> out;
  std::vector<ZoSimFrame> frames;
  if (recording.avi || !ZoSimReadFrames(recording, &frames)) return out;
  static const uint8_t kStartCode[4] = {0, 0, 0, 1};
  const std::vector<uint8_t>& sound = config_.liveAudio;
  uint32_t soundTime = 0, lastTime = 0;
  size_t soundAt = 0;
  for (const ZoSimFrame& f : frames) {
    if (f.audio) continue;
    // Sound up to this picture's time, in 20 ms A-law frames.
    while (sound.size() >= size_t(kSoundFrameBytes) && soundTime <= f.timeMs) {
      uint8_t block[kSoundFrameBytes];
      for (int k = 0; k < kSoundFrameBytes; ++k) block[k] = sound[(soundAt + size_t(k)) % sound.size()];
      soundAt = (soundAt + kSoundFrameBytes) % sound.size();
      appendFrame(&out, kZoFrameMagicAudio, soundTime, 0, block, sizeof block);
      soundTime += kSoundFrameMs;
    }
    for (const ZoNalUnit& u : ZoSplitNalUnits(f.data.data(), f.data.size()))
      appendFrame(&out, kZoFrameMagicVideo, f.timeMs, f.key ? 1 : 2, kStartCode, sizeof kStartCode,
                  f.data.data() + u.start, u.size);
    lastTime = f.timeMs;
  }
  appendFrame(&out, kStreamEndMagic, lastTime, 0, nullptr, 0);
  return out;
}

int ZoCameraPeer::downloadCommand(Session& s, DownloadWork& work, int command,
                                  const std::vector<uint8_t>& payload) {
  if (command == kCmdSendRecordAudio) {
    work.stopAudio();
    int r = reply(s, uint32_t(command), 0, {});
    work.audio = std::thread([this, &s, &work] {
      // Chunks as the client writes them; a foreign header ends the reading.
      std::vector<uint8_t> pending;
      uint8_t buffer[16384];
      while (!work.audioStop) {
        int len = int(sizeof buffer);
        int rr = stack_.read(s.handle, kZoChannelTalk, buffer, &len, 50);
        if (len > 0) pending.insert(pending.end(), buffer, buffer + len);
        while (pending.size() >= kChunkHeader) {
          uint32_t magic = zoLoad32(pending.data()), length = zoLoad32(pending.data() + 4);
          uint32_t data = zoLoad32(pending.data() + 20);
          if (magic != kZoFrameMagicAudio || length < 16 || data > kMaxChunkData || length != data + 16)
            return;
          if (pending.size() < kChunkHeader + data) break;
          {
            std::lock_guard<std::mutex> g(recordAudioMutex_);
            recordAudio_.insert(recordAudio_.end(), pending.begin() + long(kChunkHeader),
                                pending.begin() + long(kChunkHeader + data));
          }
          if (stats_) {
            ++stats_->recordAudioChunks;
            stats_->recordAudioBytes += data;
            if (zoLoad32(pending.data() + 24) == 1) ++stats_->recordAudioLastFlags;
          }
          pending.erase(pending.begin(), pending.begin() + long(kChunkHeader + data));
        }
        // Bytes that came with the session's end were taken above; then the reading ends.
        if (rr != 0 && rr != kTimeOut) return;
        if (work.audioDrain && len <= 0) return;  // drained
      }
    });
    return r;
  }
  if (command == kCmdDownloadStop) {
    work.stopSending();
    if (stats_) ++stats_->downloadStops;
    return reply(s, uint32_t(command), 0, {});
  }
  if (command != kCmdDownloadStart) return reply(s, uint32_t(command), 0, {});

  // 0x4131: u32 0, the recording's start at 4, u32 2 at 12.
  const ZoSimRecording* rec =
      payload.size() >= 12 ? sdCard_.find(ZoTimeDay::decode(payload.data() + 4)) : nullptr;
  std::vector<uint8_t> bytes;
  if (rec) {
    if (rec->avi)
      readWhole(rec->path, &bytes);
    else
      bytes = downloadStream(*rec);
  }
  if (!rec || bytes.empty()) return reply(s, uint32_t(command), -1, {});
  work.stopSending();
  const uint8_t kind = rec->avi ? 1 : 0;
  std::vector<uint8_t> resp(16, 0);
  int64_t mib =
      config_.downloadSizeMiB >= 0 ? config_.downloadSizeMiB : int64_t((bytes.size() + 1048575) / 1048576);
  zoStore32(resp.data(), uint32_t(mib));
  resp[8] = 0;  // G.711 A-law
  resp[12] = kind;
  resp[13] = uint8_t(rec->codec);
  int r = reply(s, uint32_t(command), 0, resp);
  if (r < 0) return r;
  if (stats_) ++stats_->downloads;

  // A frame stream's description carries the stream information first.
  std::vector<uint8_t> info;
  if (kind == 0) {
    info.resize(kInfoBytes);
    zoStore32(info.data() + 0, uint32_t(rec->codec));
    // The recording's picture size (the live size when its parameter sets did not tell).
    zoStore32(info.data() + 4, uint32_t(rec->width > 0 ? rec->width : config_.liveWidth));
    zoStore32(info.data() + 8, uint32_t(rec->height > 0 ? rec->height : config_.liveHeight));
    zoStore32(info.data() + 12, uint32_t(ZoSimSdCard::kFrameRate));
  }
  work.sender = std::thread([this, &s, &work, bytes = std::move(bytes), info = std::move(info)] {
    const int chunk =
        config_.downloadChunk > 0 ? std::min(config_.downloadChunk, kMaxPacketPayload) : kMaxPacketPayload;
    auto send = [&](const uint8_t* data, size_t n) {
      for (size_t off = 0; off < n;) {
        if (work.sendStop) return false;
        uint32_t written = 0, readable = 0;
        if (stack_.bufferCheck(s.handle, kZoChannelDownload, &written, &readable) < 0) return false;
        if (written > kSendWindow) {
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
          continue;
        }
        int piece = int(std::min<size_t>(kWritePiece, n - off));
        if (stack_.write(s.handle, kZoChannelDownload, data + off, piece) < 0) return false;
        off += size_t(piece);
      }
      return true;
    };
    size_t at = 0;
    for (int index = 0; !work.sendStop; ++index) {
      if (index == config_.downloadCloseAfter) {
        stack_.forceClose(s.handle);
        return;
      }
      ZoDownloadHeader h;
      std::vector<uint8_t> packet(kZoDownloadHeaderSize);
      if (index == config_.downloadCorruptAfter) h.magic = 0x12345678u;
      size_t room = size_t(chunk);
      if (index == 0) {
        h.partType = kZoDownloadPartDescription;
        packet.insert(packet.end(), info.begin(), info.end());
        room -= info.size();
      }
      size_t n = std::min(room, bytes.size() - at);
      // The final piece of the recording travels in the last-part packet.
      bool last = index > 0 && at + n == bytes.size();
      if (last)
        h.partType = kZoDownloadPartLast;
      else if (index > 0)
        h.partType = kZoDownloadPartData;
      packet.insert(packet.end(), bytes.begin() + long(at), bytes.begin() + long(at + n));
      h.length = uint32_t(packet.size() - kZoDownloadHeaderSize);
      h.encode(packet.data());
      if (!send(packet.data(), packet.size())) return;
      at += n;
      if (stats_) {
        ++stats_->downloadPackets;
        stats_->downloadBytes += int64_t(n);
      }
      if (last) return;
    }
  });
  return 0;
}
