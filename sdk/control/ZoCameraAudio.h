// Sound of a camera: device sound frames to 20 ms PCM blocks (listen), and 20 ms microphone
// blocks to the talk frames written on channel 1. Kept apart from the threads so the framing is
// testable on its own.
#pragma once

#include <cstdint>
#include <vector>

struct g726_state;

// One decoded block: at most 320 bytes of 16-bit 8000 Hz mono PCM and its play time.
struct ZoSoundBlock {
  std::vector<uint8_t> pcm;
  uint32_t timestamp = 0;
};

// Decodes the payloads of sound frames (audio type 0 G.711 A-law, 1 G.726 16 kbit/s, anything
// else not decoded: the previous block is repeated, as a silent block at first).
class ZoSoundDecoder {
 public:
  static constexpr int kBlockBytes = 320;  // 160 samples, 20 ms
  explicit ZoSoundDecoder(int audioType);
  ~ZoSoundDecoder();
  ZoSoundDecoder(const ZoSoundDecoder&) = delete;
  ZoSoundDecoder& operator=(const ZoSoundDecoder&) = delete;

  // Transport 0: the payload is one block (a 164-byte G.711 or 44-byte G.726 payload carries a
  // 4-byte prefix that is skipped). Transport 1: the payload holds five blocks of length / 5
  // bytes, timed frame time - 100 + 20 k. A block that holds more codes than 320 PCM bytes is
  // split into several blocks rather than overrunning one. Other transports give nothing.
  std::vector<ZoSoundBlock> decodeFrame(int transport, const uint8_t* payload, int length,
                                        uint32_t timestamp);

 private:
  void decodeBlock(const uint8_t* codes, int length, bool wholeFramePrefixed, uint32_t timestamp,
                   std::vector<ZoSoundBlock>* out);

  int audioType_;
  g726_state* g726_ = nullptr;
  std::vector<uint8_t> last_ = std::vector<uint8_t>(kBlockBytes, 0);
};

// Encodes 20 ms microphone blocks into talk frames for channel 1 (header {0x46415848, n, 0,
// key}: key 0 for G.711, 1 for G.726). Transport 0 writes one frame per block; transport 1
// gathers five blocks: one 816-byte G.711 frame, or five G.726 units, per write.
class ZoTalkEncoder {
 public:
  ZoTalkEncoder(int transport, int talkAudioType);
  ~ZoTalkEncoder();
  ZoTalkEncoder(const ZoTalkEncoder&) = delete;
  ZoTalkEncoder& operator=(const ZoTalkEncoder&) = delete;

  // One capture block of 16-bit PCM (the first 160 samples are used; a shorter block is padded
  // with silence). Returns the bytes to write now (empty while gathering or for an unknown
  // transport or sound type).
  std::vector<uint8_t> addBlock(const uint8_t* pcm, int length);

 private:
  int transport_;
  int type_;
  g726_state* g726_ = nullptr;
  std::vector<uint8_t> pending_;
  int units_ = 0;
};
