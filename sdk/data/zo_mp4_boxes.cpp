/*
 * Strips the escape bytes from HEVC parameter sets and picks out the fields for the hvcC box. Both
 * units are unescaped first, because the fixed byte and bit positions used afterwards count
 * payload bytes only. Profile, constraints and level come from the VPS; layers, picture size,
 * chroma format and bit depths come from the SPS.
 */
#include "sdk/data/zo_mp4_boxes.h"

#include "sdk/data/ZoBitReader.h"

namespace zo::mp4 {

std::vector<uint8_t> unescapeRbsp(const uint8_t* p, size_t n) {
  std::vector<uint8_t> out;
  out.reserve(n);
  int zeros = 0;
  for (size_t i = 0; i < n; ++i) {
    // 00 00 03 01 becomes 00 00 01; the count restarts, so a second escape needs two new zeros.
    if (zeros >= 2 && p[i] == 3) {
      zeros = 0;
      continue;
    }
    zeros = p[i] == 0 ? zeros + 1 : 0;
    out.push_back(p[i]);
  }
  return out;
}

bool parseHevcConfig(const std::vector<uint8_t>& vpsRaw, const std::vector<uint8_t>& spsRaw,
                     HevcConfig* out) {
  const std::vector<uint8_t> vps = unescapeRbsp(vpsRaw.data(), vpsRaw.size());
  const std::vector<uint8_t> sps = unescapeRbsp(spsRaw.data(), spsRaw.size());
  // vps[17] is the last byte read directly, and 15 SPS bytes are the 120 bits skipped below.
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
  ZoBitReader br(sps, 120);
  if (maxSubLayersMinus1 > 0) {
    uint32_t profilePresent[8] = {0}, levelPresent[8] = {0};
    for (int i = 0; i < maxSubLayersMinus1; ++i) {
      profilePresent[i] = br.bit();
      levelPresent[i] = br.bit();
    }
    // The flag pairs fill 16 bits whatever the layer count: 120 + 16 = 136.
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
