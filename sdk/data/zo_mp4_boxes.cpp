#include "sdk/data/zo_mp4_boxes.h"

namespace zo::mp4 {

std::vector<uint8_t> unescapeRbsp(const uint8_t* p, size_t n) {
  std::vector<uint8_t> out;
  out.reserve(n);
  int zeros = 0;
  for (size_t i = 0; i < n; ++i) {
    if (zeros >= 2 && p[i] == 3) {
      zeros = 0;
      continue;
    }
    zeros = p[i] == 0 ? zeros + 1 : 0;
    out.push_back(p[i]);
  }
  return out;
}

namespace {

class BitReader {
 public:
  BitReader(const std::vector<uint8_t>& d, size_t bitPos) : d_(d), pos_(bitPos) {}
  bool ok() const { return !overrun_; }
  uint32_t bit() {
    if (pos_ >= d_.size() * 8) {
      overrun_ = true;
      return 0;
    }
    uint32_t b = (d_[pos_ / 8] >> (7 - pos_ % 8)) & 1;
    ++pos_;
    return b;
  }
  uint32_t bits(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 1) | bit();
    return v;
  }
  void skip(size_t n) { pos_ += n; }
  void seek(size_t bitPos) { pos_ = bitPos; }
  uint32_t ue() {
    int zeros = 0;
    while (bit() == 0 && ok() && zeros < 32) ++zeros;
    if (zeros >= 32) {
      overrun_ = true;
      return 0;
    }
    return static_cast<uint32_t>((1ull << zeros) - 1 + bits(zeros));
  }

 private:
  const std::vector<uint8_t>& d_;
  size_t pos_;
  bool overrun_ = false;
};

}  // namespace

bool parseHevcConfig(const std::vector<uint8_t>& vpsRaw, const std::vector<uint8_t>& spsRaw,
                     HevcConfig* out) {
  const std::vector<uint8_t> vps = unescapeRbsp(vpsRaw.data(), vpsRaw.size());
  const std::vector<uint8_t> sps = unescapeRbsp(spsRaw.data(), spsRaw.size());
  if (vps.size() < 18 || sps.size() < 15) return false;
  // The VPS's general profile-tier-level starts at byte 6.
  out->profileSpaceTierIdc = vps[6];
  std::memcpy(out->compatibility, &vps[7], 4);
  std::memcpy(out->constraints, &vps[11], 6);
  out->levelIdc = vps[17];
  const int maxSubLayersMinus1 = (sps[2] >> 1) & 7;
  out->temporalIdNested = sps[2] & 1;
  out->numTemporalLayers = static_cast<uint8_t>(maxSubLayersMinus1 + 1);
  // After the NAL header (16 bits), byte 2 (8 bits) and the 12-byte general profile-tier-level.
  BitReader br(sps, 120);
  if (maxSubLayersMinus1 > 0) {
    uint32_t profilePresent[8] = {0}, levelPresent[8] = {0};
    for (int i = 0; i < maxSubLayersMinus1; ++i) {
      profilePresent[i] = br.bit();
      levelPresent[i] = br.bit();
    }
    br.seek(136);
    for (int i = 0; i < maxSubLayersMinus1; ++i) {
      if (profilePresent[i]) br.skip(88);
      if (levelPresent[i]) br.skip(8);
    }
  }
  br.ue();  // seq_parameter_set_id
  const uint32_t chroma = br.ue();
  if (chroma == 3) br.bit();
  out->chromaFormatIdc = static_cast<uint8_t>(chroma & 3);
  out->width = br.ue();
  out->height = br.ue();
  if (br.bit()) {
    for (int i = 0; i < 4; ++i) br.ue();
  }
  out->lumaBitDepthMinus8 = static_cast<uint8_t>(br.ue() & 7);
  out->chromaBitDepthMinus8 = static_cast<uint8_t>(br.ue() & 7);
  return br.ok();
}

}  // namespace zo::mp4
