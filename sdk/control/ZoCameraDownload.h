// SD-card downloads: what the 0x4131 reply announces, and the writer that turns the packets read
// on channel 5 into the local file: an AVI file kept as sent, a frame stream kept raw, or a frame
// stream converted to MP4 (video as received, sound decoded to PCM and encoded by the MP4 writer).
// The writer has no thread and no session of its own; the camera's download thread reads the
// packets and reports what the writer says.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct Mp4Writer;
struct RingBuffer;
struct g726_state;

// The 16-byte reply to 0x4131.
struct ZoDownloadResp {
  static constexpr int kSize = 16;
  // Largest size the progress reports (int bytes) can carry: 2047 MiB.
  static constexpr uint32_t kMaxSizeMiB = 2047;

  uint32_t sizeMiB = 0;   // u32 at 0
  uint8_t soundType = 0;  // byte 8: 0 G.711 A-law, 1 G.726 16 kbit/s
  uint8_t fileKind = 0;   // byte 12: 0 frame stream, 1 AVI file, other values: not a download
  uint8_t codec = 4;      // byte 13: 5 H.265, anything else H.264
  uint8_t bytes[kSize] = {};

  static ZoDownloadResp decode(const uint8_t in[kSize]);
  // Announced bytes: sizeMiB MiB, where 0 and 1 both count as 1 MiB; -1 above kMaxSizeMiB.
  int64_t total() const;
};

// What one packet did to the download.
enum class ZoDownloadStep {
  Ignored,      // nothing stored (before the stream description, or an empty packet)
  Progress,     // stored; bytesSoFar() grew
  Done,         // the stream is complete: state 2
  SetupFailed,  // the local file or the MP4 writer failed: state 3
  DataFailed,   // foreign data in the stream: state 4
};

class ZoDownloadWriter {
 public:
  // Room for one channel-5 packet, header included.
  static constexpr int kPacketBytes = 131072;
  // Largest frame the MP4 conversion takes (a 1920x1080 picture's bytes); a larger one is foreign
  // data. The gathered key-frame units never grow beyond it either.
  static constexpr int kMaxFrameBytes = 2073600;
  // The conversion ring holds 2 MiB of stream plus one packet, so a frame of kMaxFrameBytes that
  // is still incomplete always leaves room for the next packet.
  static constexpr uint32_t kRingBytes = 2097152 + kPacketBytes;

  ZoDownloadWriter(const ZoDownloadResp& resp, bool keepRaw, int chipVersion);
  ~ZoDownloadWriter();
  ZoDownloadWriter(const ZoDownloadWriter&) = delete;
  ZoDownloadWriter& operator=(const ZoDownloadWriter&) = delete;

  // The local file for folder `dir` and name `file`: the name plus ".avi", ".h264", ".h265" or
  // ".mp4" by the reply's kind, codec and `keepRaw`. Empty when the name is empty, holds a path
  // separator or is "." or "..", or when the kind is not a download.
  static std::string outputPath(const std::string& dir, const std::string& file, const ZoDownloadResp& resp,
                                bool keepRaw);
  // Creates `path`; an existing file is never overwritten (false, as for any other failure).
  bool open(const std::string& path);
  // One packet as read from channel 5: the 12-byte header and its payload, `length` bytes.
  ZoDownloadStep packet(const uint8_t* data, int length);
  // Closes the file and ends the MP4 file; idempotent. False when this call could not complete
  // the file (no room for the MP4's index): the download is then not whole.
  bool finish();

  int64_t bytesSoFar() const { return bytes_; }
  const std::string& path() const { return path_; }

  // What the MP4 conversion wrote and dropped.
  struct Counts {
    uint64_t keyFrames = 0, frames = 0, soundBlocks = 0, dropped = 0;
  };
  Counts counts() const { return counts_; }

 private:
  ZoDownloadStep appendFile(const uint8_t* data, size_t n);
  ZoDownloadStep describeMp4(const uint8_t* data, int length);
  ZoDownloadStep convert();
  ZoDownloadStep convertFrame(uint32_t magic, uint32_t timestamp, uint32_t key, uint8_t* payload, int length);
  // Progress, or SetupFailed where the MP4 writer could not write (no room).
  ZoDownloadStep convertSound(const uint8_t* payload, int length, uint32_t timestamp);
  ZoDownloadStep convertKeyUnit(uint8_t* unit, int length, uint32_t timestamp);

  ZoDownloadResp resp_;
  bool keepRaw_;
  int chipVersion_;
  std::string path_;
  std::FILE* file_ = nullptr;
  bool described_ = false;
  int dataOffset_ = 28;
  int64_t bytes_ = 0;
  bool ended_ = false;

  // MP4 conversion.
  Mp4Writer* mp4_ = nullptr;
  RingBuffer* ring_ = nullptr;
  g726_state* g726_ = nullptr;
  bool haveHeader_ = false;
  uint8_t header_[16] = {};
  std::vector<uint8_t> frame_;
  std::vector<uint8_t> gathered_;
  bool keySeen_ = false;
  Counts counts_;
};
