// Sound output: plays a stream of PCM blocks through OpenAL (OpenAL Soft). Each player has its own
// source on one device and context that all players of the process share, so several players
// (cameras listening, local files) never send their calls to each other's context. Each block is
// queued as a buffer; finished buffers are recycled as new blocks come.
//
// Sound behaviour beyond the plain queue:
//  - the sound queued and not yet heard is capped at kMaxQueuedMs: a block that would go beyond
//    it is dropped, so latency and memory cannot grow when the producer runs faster than the
//    sound card;
//  - after an underrun (the source ran dry and stopped) the finished buffers are taken off before
//    the source starts again, so old sound is never heard twice;
//  - a device that went away stops its sources for good (OpenAL Soft's ALC_EXT_disconnect); the
//    calls go on doing nothing harmful, and deviceLost() tells the owner so it can let go.
//
// Threads: one player is used by one thread at a time (its owner's audio thread); different
// players may be used from different threads. Without a sound device every call does nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

class OpenALPlayer {
 public:
  // OpenAL buffer formats the owners use.
  static constexpr int kFormatMono16 = 0x1101;
  // Most sound kept queued on the source.
  static constexpr int kMaxQueuedMs = 500;

  OpenALPlayer() = default;
  // Releases the source (cleanUpOpenAL) if the owner has not.
  ~OpenALPlayer();
  OpenALPlayer(const OpenALPlayer&) = delete;
  OpenALPlayer& operator=(const OpenALPlayer&) = delete;

  // Stores format and sample rate, joins the shared device and context (opening them for the
  // first player) and makes this player's source: pitch 1, gain 1, no looping, streaming. A
  // second call only changes format and sample rate for the blocks that follow.
  void initOpenAL(int format, int sampleRate);
  // Queues one block of PCM in the stored format and keeps the source playing.
  void openAudioFromQueue(const uint8_t* data, size_t size);
  void openAudioFromQueue(const std::vector<uint8_t>& block) {
    openAudioFromQueue(block.data(), block.size());
  }
  // Recycles finished buffers; after an underrun restarts the source. false when it restarted.
  bool updateQueueBuffer();
  void playSound();
  void stopSound();
  // The client's own output level for this player, 0 to 1 (values outside are clamped); kept for
  // a source made later. Called on the player's own thread like every other call.
  void setGain(float gain);
  float gain() const { return gain_; }
  // Releases buffers and source and leaves the shared device (closed with the last player).
  void cleanUpOpenAL();

  // The sound-effect interface over stored sources; nothing stores any, so these find nothing.
  void playSound(const std::string& key);
  void stopSound(const std::string& key);
  void cleanUpOpenALEffects();

  int audioFormat() const { return audioFormat_; }
  int sampleRate() const { return sampleRate_; }
  // True once initOpenAL found a device and made a source.
  bool isOpen() const { return source_ != 0; }
  // The output this player plays on went away (a headset unplugged, the sound server ended). It
  // does not come back: the owner cleans up, and a player opened once every player has let go of
  // the lost device finds the output that is there then. False for a player that is not open.
  bool deviceLost() const;
  unsigned sourceId() const { return source_; }
  // Sound queued and not yet heard, in milliseconds; buffers in use; blocks dropped by the cap.
  int queuedMs();
  int buffersInUse() const { return int(queuedBytes_.size()); }
  uint64_t droppedBlocks() const { return dropped_; }

 private:
  int bytesPerSecond() const;
  void unqueueProcessed();

  int audioFormat_ = kFormatMono16;
  int sampleRate_ = 8000;
  bool joined_ = false;  // holds a reference on the shared device
  unsigned source_ = 0;
  std::vector<unsigned> free_;       // recycled buffer names
  std::vector<size_t> queuedBytes_;  // sizes of the queued buffers, oldest first
  uint64_t dropped_ = 0;
  float gain_ = 1.0f;
  std::map<std::string, unsigned> soundDictionary_;
};

// The device all players share. By default the system's default output (OpenAL Soft picks its
// backend; ALSOFT_DRIVERS=null or wave work without a sound card). Tests can ask for a loopback
// device instead, whose output they render themselves.
namespace zo::openal {
enum class Output {
  Default,   // the system's default output device
  Loopback,  // a loopback device at the given rate, mono, 16-bit, rendered by renderLoopback()
  None,      // no device at all (as on a machine without sound)
};
// Chooses the device for players opened from now on. false (and nothing changes) while a player
// holds the current device.
bool useOutput(Output output, int sampleRate = 8000);
// Renders `frames` samples of the loopback device into `out` (mono 16-bit); false when the
// device is not a loopback device or is not open.
bool renderLoopback(int16_t* out, int frames);
// Players holding the shared device.
int users();
// Whether a player opened now would find an output device: while players hold it, whether it is
// still there; otherwise the device is opened and closed again to find out.
bool outputAvailable();
}  // namespace zo::openal
