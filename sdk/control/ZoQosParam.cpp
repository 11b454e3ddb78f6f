#include "sdk/control/ZoQosParam.h"

#include "sdk/control/ZoFraming.h"

namespace {

// One preset: stream, frame rate (form 1, other), bit rate, level (form 1, other), key-frame
// interval (form 1, other).
struct Preset {
  uint32_t stream;
  uint32_t fps1, fps;
  uint32_t bitRate;
  uint32_t level1, level;
  uint32_t key1, key;
};

// [connect type][quality]
constexpr Preset kPresets[3][3] = {
    {{1, 5, 5, 256, 2, 2, 20, 10}, {0, 12, 12, 256, 2, 2, 48, 24}, {0, 10, 10, 128, 3, 3, 20, 10}},
    {{1, 4, 4, 128, 2, 2, 16, 8}, {0, 6, 6, 128, 2, 2, 24, 12}, {0, 6, 6, 128, 3, 3, 12, 6}},
    {{1, 12, 12, 1024, 1, 1, 48, 24}, {0, 15, 15, 400, 1, 1, 30, 15}, {0, 10, 10, 256, 1, 1, 20, 10}},
};

// [connect type][0 quality 0 variant 5, 1 quality 0 other variant, 2 quality 1, 3 quality 2]
constexpr Preset kPresets35M[3][4] = {
    {{1, 6, 5, 640, 2, 3, 24, 10},
     {1, 6, 6, 896, 1, 1, 24, 12},
     {0, 12, 12, 256, 2, 2, 48, 24},
     {0, 10, 10, 128, 3, 3, 40, 10}},
    {{1, 4, 4, 384, 2, 4, 16, 8},
     {1, 4, 4, 256, 4, 4, 16, 8},
     {0, 6, 6, 128, 2, 2, 24, 12},
     {0, 6, 6, 128, 3, 3, 24, 6}},
    {{1, 11, 10, 1536, 1, 1, 44, 20},
     {1, 12, 12, 1792, 1, 1, 48, 24},
     {0, 15, 15, 400, 1, 1, 60, 15},
     {0, 10, 10, 256, 1, 1, 40, 10}},
};

void apply(const Preset& p, int qosType, ZoVideoParam* out) {
  bool form1 = qosType == 1;
  out->words[1] = p.stream;
  out->words[3] = form1 ? p.fps1 : p.fps;
  out->words[4] = p.bitRate;
  out->words[5] = form1 ? p.level1 : p.level;
  out->words[6] = form1 ? p.key1 : p.key;
}

}  // namespace

void ZoVideoParam::encode(uint8_t out[28]) const {
  for (int i = 0; i < 7; ++i) zoStore32(out + 4 * i, words[i]);
}

ZoVideoParam ZoVideoParam::decode(const uint8_t in[28]) {
  ZoVideoParam p;
  for (int i = 0; i < 7; ++i) p.words[i] = zoLoad32(in + 4 * i);
  return p;
}

int ZoQosParam::getParamWithQuality(int quality, int connectType, ZoVideoParam* out, int qosType) {
  if (!out) return -1;
  if (quality < 0 || quality > 2 || connectType < 0 || connectType > 2) return 1;
  apply(kPresets[connectType][quality], qosType, out);
  return 1;
}

int ZoQosParam::getParamWithQuality3_5M(int quality, int connectType, int variant, ZoVideoParam* out,
                                        int qosType) {
  if (!out) return -1;
  if (quality < 0 || quality > 2 || connectType < 0 || connectType > 2) return 1;
  int column = quality == 0 ? (variant == 5 ? 0 : 1) : quality + 1;
  apply(kPresets35M[connectType][column], qosType, out);
  return 1;
}
