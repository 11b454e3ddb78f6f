// The preset video parameters a live start sends first: the 28-byte ZoVideoParam (seven u32
// words: 0 carried, 1 stream, 2 carried, 3 frame rate, 4 bit rate kbit/s, 5 level, 6 key-frame
// interval in frames), chosen by quality (0 best .. 2), connect type (0 P2P, 1 relay, 2 private
// network) and the QoS form (1 when the device offers the newer QoS command).
#pragma once

#include <cstdint>

struct ZoVideoParam {
  uint32_t words[7] = {};
  void encode(uint8_t out[28]) const;
  static ZoVideoParam decode(const uint8_t in[28]);
};

class ZoQosParam {
 public:
  // 1 with words 1, 3, 4, 5 and 6 filled (other quality or connect values write nothing);
  // -1 without an out record.
  static int getParamWithQuality(int quality, int connectType, ZoVideoParam* out, int qosType);
  // The same for the device variants of getDevtype35m (3 or 5).
  static int getParamWithQuality3_5M(int quality, int connectType, int variant, ZoVideoParam* out,
                                     int qosType);
};
