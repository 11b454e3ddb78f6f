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

  // One ladder row: bit rate kbit/s, frame rate, level, key-frame interval.
  struct LadderRow {
    uint32_t bitRate, frameRate, level, keyInterval;
  };
  // The ladder (1..17) for a picture size, chip version (1 or other) and QoS form (1 or other);
  // *rows gets its rows and *used how many from the bottom may be taken.
  static int ladderFor(int height, int width, int chipType, int qosType, const LadderRow** rows, int* used);
  // Steps down to the first usable row below the current bit rate: 1 (out written only when
  // there is one), -1 without param or out. bitRate and frameCount do not change the result.
  static int reduce(const ZoVideoParam* param, int bitRate, int frameCount, int height, int width,
                    int chipType, ZoVideoParam* out, int qosType);
  // Steps the bit rate up by 32, 64 or 128 kbit/s within the connect mode's caps: 1 (out written
  // only when the step is allowed), -1 without param or out or beyond 2048 kbit/s.
  static int improve(const ZoVideoParam* param, int connectType, int height, int width, int chipType,
                     bool maxBitLimit, ZoVideoParam* out, int qosType, int u4gType, int isLite);

  // What the link and the device offer a QoS pass.
  struct Link {
    int connectMode = 0;  // 0 P2P, 1 relay, 2 private network
    int height = 0, width = 0;
    int chipType = 0;
    bool maxBitLimit = false;  // old firmware caps the bit rate
    int qosType = 0;           // 1 for the newer QoS form
    int u4gType = 0, isLite = 0;
  };
  // One 2 s interval: `frames` live frames, `bytes` payload bytes, spanning `spanMs` device
  // milliseconds. Steps `current` up when the link keeps up, down when it falls behind: 1 up,
  // -1 down, 0 no change; *next gets the new parameter (left as it is when no step exists).
  // *frames is doubled when the interval matched the frame rate exactly (frames then count twice).
  static int decide(const ZoVideoParam& current, int* frames, int bytes, int spanMs, const Link& link,
                    ZoVideoParam* next);
};
