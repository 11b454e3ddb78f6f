// Big-endian box building and reading helpers of the MP4 unit, and the parameter-set parsing
// that the hvcC box needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zo::mp4 {

class BoxWriter {
 public:
  std::vector<uint8_t> buf;
  void u8(uint32_t v) { buf.push_back(static_cast<uint8_t>(v)); }
  void u16(uint32_t v) {
    u8(v >> 8);
    u8(v);
  }
  void u24(uint32_t v) {
    u8(v >> 16);
    u16(v);
  }
  void u32(uint32_t v) {
    u16(v >> 16);
    u16(v);
  }
  void zeros(size_t n) { buf.insert(buf.end(), n, 0); }
  void bytes(const uint8_t* p, size_t n) { buf.insert(buf.end(), p, p + n); }
  void bytes(const std::vector<uint8_t>& v) { bytes(v.data(), v.size()); }
  void fourcc(const char* t) { bytes(reinterpret_cast<const uint8_t*>(t), 4); }
  // Starts a box; returns its offset for end().
  size_t begin(const char* type) {
    size_t at = buf.size();
    u32(0);
    fourcc(type);
    return at;
  }
  size_t beginFull(const char* type, uint8_t version, uint32_t flags) {
    size_t at = begin(type);
    u8(version);
    u24(flags);
    return at;
  }
  void end(size_t at) { put32(at, static_cast<uint32_t>(buf.size() - at)); }
  void put32(size_t at, uint32_t v) {
    buf[at] = static_cast<uint8_t>(v >> 24);
    buf[at + 1] = static_cast<uint8_t>(v >> 16);
    buf[at + 2] = static_cast<uint8_t>(v >> 8);
    buf[at + 3] = static_cast<uint8_t>(v);
  }
};

// The AAC sampling frequencies by their index (ISO/IEC 14496-3), as ADTS headers and the esds box
// give them.
inline constexpr int kAacRates[13] = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                      22050, 16000, 12000, 11025, 8000,  7350};

inline uint32_t rd32(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
inline uint16_t rd16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// The NAL unit without its emulation-prevention bytes (00 00 03 -> 00 00).
std::vector<uint8_t> unescapeRbsp(const uint8_t* p, size_t n);

// Fields of an HEVC parameter-set pair that the hvcC box carries.
struct HevcConfig {
  uint8_t profileSpaceTierIdc = 0;  // profile space << 6 | tier << 5 | profile idc
  uint8_t compatibility[4] = {0, 0, 0, 0};
  uint8_t constraints[6] = {0, 0, 0, 0, 0, 0};
  uint8_t levelIdc = 0;
  uint8_t chromaFormatIdc = 1;
  uint8_t lumaBitDepthMinus8 = 0;
  uint8_t chromaBitDepthMinus8 = 0;
  uint8_t numTemporalLayers = 1;
  uint8_t temporalIdNested = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};

// Parses the VPS and SPS (each from its 2-byte NAL header on); false when they are too short.
bool parseHevcConfig(const std::vector<uint8_t>& vps, const std::vector<uint8_t>& sps, HevcConfig* out);

}  // namespace zo::mp4
