// Annex-B byte-stream helpers shared by the decoders, the containers and the tools: finding NAL
// units by their start codes, and cutting an elementary stream file into access units.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct ZoNalUnit {
  size_t start = 0;       // offset of the first byte after the start code (the NAL header)
  size_t size = 0;        // bytes up to the next start code (trailing zero bytes excluded)
  size_t prefixSize = 0;  // 3 or 4
};

// Every NAL unit of an Annex-B buffer, in order. Bytes before the first start code are ignored.
std::vector<ZoNalUnit> ZoSplitNalUnits(const uint8_t* data, size_t length);

// NAL unit type from the header byte(s): H.264 (codec 4) header & 0x1F, H.265 (5) (header >> 1) & 0x3F.
int ZoNalType(const uint8_t* nal, size_t size, int codec);

// A random-access picture's unit type: H.264 IDR (5); H.265 BLA, IDR and CRA (16-21).
inline bool ZoIsKeyNalType(int type, int codec) { return codec == 5 ? type >= 16 && type <= 21 : type == 5; }

// True when the access unit holds an IDR picture (H.264 type 5; H.265 types 16-21).
bool ZoIsKeyAccessUnit(const uint8_t* data, size_t length, int codec);

// Cuts an elementary stream (Annex-B) into access units, with FFmpeg's parser.
class ZoAccessUnitSplitter {
 public:
  explicit ZoAccessUnitSplitter(int codec);
  ~ZoAccessUnitSplitter();
  // Feeds bytes; each complete access unit is appended to `out`. At the end call with
  // length 0 to get the last one.
  bool feed(const uint8_t* data, size_t length, std::vector<std::vector<uint8_t>>* out);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Whole file to access units; false when the file cannot be read.
bool ZoReadAccessUnits(const char* path, int codec, std::vector<std::vector<uint8_t>>* out);
