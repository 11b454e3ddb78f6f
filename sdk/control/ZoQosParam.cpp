/*
 * Chooses video stream settings, from fixed presets by quality and connection or by moving along
 * ladders of bit-rate rows. decide weighs one measured frame count and time span and calls improve
 * or reduce; both get their ladder from ladderFor, which goes by picture size, chip type and form.
 * Settings are seven 32-bit words, of which the choices here set 1 (stream), 3 (frame rate), 4
 * (bit rate), 5 (level) and 6 (key-frame interval). No state is kept between calls. When no choice
 * applies the output is left untouched, so callers need to fill it beforehand.
 */
#include "sdk/control/ZoQosParam.h"

#include <algorithm>
#include <cstdlib>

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

// Words 0 and 2 stay as the caller had them, so out must already hold usable values there. For
// connect type 0 and quality 0, both forms get 5 frames per second and 256 in word 4, but the
// key-frame interval is 20 in form 1 and 10 otherwise.
void apply(const Preset& p, int qosType, ZoVideoParam* out) {
  bool form1 = qosType == 1;
  out->words[1] = p.stream;
  out->words[3] = form1 ? p.fps1 : p.fps;
  out->words[4] = p.bitRate;
  out->words[5] = form1 ? p.level1 : p.level;
  out->words[6] = form1 ? p.key1 : p.key;
}

}  // namespace

// Word i lies at byte 4 * i, little-endian on any host, so the seven words fill the 28 bytes
// exactly. decode reads the same layout back.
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
  // An out-of-range quality or connect type returns 1, just like a filled preset, and leaves *out
  // alone; the result does not tell the two apart. The check also keeps the table indexes within
  // 0..2.
  if (quality < 0 || quality > 2 || connectType < 0 || connectType > 2) return 1;
  apply(kPresets[connectType][quality], qosType, out);
  return 1;
}

int ZoQosParam::getParamWithQuality3_5M(int quality, int connectType, int variant, ZoVideoParam* out,
                                        int qosType) {
  if (!out) return -1;
  if (quality < 0 || quality > 2 || connectType < 0 || connectType > 2) return 1;
  // Quality 0 occupies two columns, split by variant, so qualities 1 and 2 shift to columns 2 and
  // 3, where variant has no effect.
  int column = quality == 0 ? (variant == 5 ? 0 : 1) : quality + 1;
  apply(kPresets35M[connectType][column], qosType, out);
  return 1;
}

// --- QoS ladders ---

namespace {

// Rows in rising bit rate; every key-frame interval is a whole multiple of its frame rate.
constexpr ZoQosParam::LadderRow kL1[] = {
    {64, 2, 2, 4},     {96, 2, 2, 4},     {128, 2, 2, 4},   {160, 3, 2, 6},   {192, 3, 2, 6},
    {224, 4, 2, 8},    {256, 5, 1, 10},   {288, 6, 1, 12},  {320, 7, 1, 14},  {352, 8, 1, 16},
    {416, 10, 1, 20},  {512, 12, 1, 24},  {608, 13, 1, 26}, {736, 15, 1, 30}, {864, 18, 1, 36},
    {1056, 20, 1, 40}, {1280, 22, 1, 44}, {1536, 25, 1, 50}};
// Serves size class kB for every chip type and form. Its key-frame interval is four times the
// frame rate, as in ladders 7 to 11 and 15 to 17, which are picked for form 1; the other ladders
// use twice the frame rate.
constexpr ZoQosParam::LadderRow kL2[] = {
    {96, 4, 2, 16},    {128, 4, 2, 16},   {160, 4, 2, 16},  {192, 5, 2, 20},  {224, 5, 2, 20},
    {256, 6, 1, 24},   {288, 7, 1, 28},   {320, 8, 1, 32},  {384, 9, 1, 36},  {448, 11, 1, 44},
    {544, 12, 1, 48},  {640, 14, 1, 56},  {768, 16, 1, 64}, {928, 18, 1, 72}, {1088, 20, 1, 80},
    {1280, 22, 1, 88}, {1536, 25, 1, 100}};
constexpr ZoQosParam::LadderRow kL3[] = {
    {96, 2, 2, 4},     {128, 2, 2, 4},   {160, 2, 2, 4},   {192, 3, 2, 6},    {224, 3, 2, 6},
    {256, 4, 1, 8},    {288, 5, 1, 10},  {352, 5, 1, 10},  {448, 6, 1, 12},   {544, 8, 1, 16},
    {640, 9, 1, 18},   {800, 11, 1, 22}, {960, 12, 1, 24}, {1152, 14, 1, 28}, {1408, 16, 1, 32},
    {1696, 18, 1, 36}, {2048, 20, 1, 40}};
// The 2176 row lies above kMaxBitRate, so improve cannot pick it; reduce lands on it only when
// coming from a still higher bit rate.
constexpr ZoQosParam::LadderRow kL4[] = {
    {150, 2, 2, 4},    {192, 4, 2, 8},    {256, 4, 2, 8},    {384, 4, 2, 8},    {512, 4, 1, 8},
    {640, 5, 1, 10},   {768, 5, 1, 10},   {896, 6, 1, 12},   {1024, 6, 1, 12},  {1280, 6, 1, 12},
    {1536, 10, 1, 20}, {1664, 10, 1, 20}, {1792, 12, 1, 24}, {1920, 13, 1, 26}, {2176, 14, 1, 28}};
constexpr ZoQosParam::LadderRow kL5[] = {
    {192, 4, 3, 8},    {224, 4, 3, 8},    {288, 4, 3, 8},    {320, 5, 3, 10},  {384, 5, 1, 10},
    {480, 6, 1, 12},   {576, 6, 1, 12},   {672, 7, 1, 14},   {832, 8, 1, 16},  {992, 9, 1, 18},
    {1184, 11, 1, 22}, {1408, 12, 1, 24}, {1696, 13, 1, 26}, {2048, 15, 1, 30}};
constexpr ZoQosParam::LadderRow kL6[] = {
    {256, 4, 3, 8},    {320, 4, 3, 8},    {352, 4, 3, 8},   {416, 5, 3, 10},  {512, 5, 1, 10},
    {608, 6, 1, 12},   {736, 7, 1, 14},   {864, 8, 1, 16},  {1024, 9, 1, 18}, {1216, 10, 1, 20},
    {1440, 12, 1, 24}, {1728, 13, 1, 26}, {2048, 15, 1, 30}};
constexpr ZoQosParam::LadderRow kL7[] = {
    {64, 4, 2, 16},    {96, 4, 2, 16},    {128, 4, 2, 16},   {160, 5, 2, 20},  {192, 5, 2, 20},
    {224, 6, 2, 24},   {256, 7, 1, 28},   {288, 8, 1, 32},   {320, 9, 1, 36},  {352, 10, 1, 40},
    {416, 11, 1, 44},  {512, 13, 1, 52},  {608, 14, 1, 56},  {736, 16, 1, 64}, {864, 18, 1, 72},
    {1056, 20, 1, 80}, {1280, 23, 1, 92}, {1536, 25, 1, 100}};
constexpr ZoQosParam::LadderRow kL8[] = {
    {96, 4, 2, 16},    {128, 4, 2, 16},   {160, 4, 2, 16},  {192, 5, 2, 20},   {224, 5, 2, 20},
    {256, 6, 1, 24},   {288, 7, 1, 28},   {352, 8, 1, 32},  {448, 9, 1, 36},   {544, 11, 1, 44},
    {640, 12, 1, 48},  {800, 14, 1, 56},  {960, 16, 1, 64}, {1152, 18, 1, 72}, {1408, 20, 1, 80},
    {1696, 22, 1, 88}, {2048, 25, 1, 100}};
// The 2048 row is the sixteenth, and the classes that use this ladder are limited to 15 rows, so
// the usable top is 1920. The same holds for kL14.
constexpr ZoQosParam::LadderRow kL9[] = {
    {96, 4, 2, 16},    {128, 4, 2, 16},   {160, 4, 2, 16},   {192, 4, 2, 16},
    {224, 5, 2, 20},   {288, 5, 1, 20},   {352, 6, 1, 24},   {416, 6, 1, 24},
    {544, 7, 1, 28},   {672, 8, 1, 32},   {800, 9, 1, 36},   {1024, 10, 1, 40},
    {1248, 11, 1, 44}, {1536, 13, 1, 52}, {1920, 14, 1, 56}, {2048, 20, 1, 80}};
constexpr ZoQosParam::LadderRow kL10[] = {
    {192, 4, 2, 16},   {224, 4, 2, 16},   {288, 4, 2, 16},   {320, 5, 2, 20},  {384, 5, 1, 20},
    {480, 6, 1, 24},   {576, 6, 1, 24},   {672, 7, 1, 28},   {832, 8, 1, 32},  {992, 9, 1, 36},
    {1184, 11, 1, 44}, {1408, 12, 1, 48}, {1696, 13, 1, 52}, {2048, 15, 1, 60}};
constexpr ZoQosParam::LadderRow kL11[] = {
    {256, 4, 2, 16},   {320, 4, 2, 16},   {352, 4, 2, 16},  {416, 5, 2, 20},  {512, 5, 1, 20},
    {608, 6, 1, 24},   {736, 7, 1, 28},   {864, 8, 1, 32},  {1024, 9, 1, 36}, {1216, 10, 1, 40},
    {1440, 12, 1, 48}, {1728, 13, 1, 52}, {2048, 15, 1, 60}};
constexpr ZoQosParam::LadderRow kL12[] = {
    {64, 4, 2, 8},     {96, 4, 2, 8},     {128, 4, 2, 8},   {160, 5, 2, 10},  {192, 5, 2, 10},
    {224, 6, 2, 12},   {256, 7, 1, 14},   {288, 8, 1, 16},  {320, 9, 1, 18},  {352, 10, 1, 20},
    {416, 11, 1, 22},  {512, 13, 1, 26},  {608, 14, 1, 28}, {736, 16, 1, 32}, {864, 18, 1, 36},
    {1056, 20, 1, 40}, {1280, 23, 1, 46}, {1536, 25, 1, 50}};
constexpr ZoQosParam::LadderRow kL13[] = {
    {96, 2, 2, 4},     {128, 2, 2, 4},   {160, 2, 2, 4},   {192, 3, 2, 6},    {224, 3, 2, 6},
    {256, 4, 1, 8},    {288, 5, 1, 10},  {352, 6, 1, 12},  {448, 8, 1, 16},   {544, 9, 1, 18},
    {640, 11, 1, 22},  {800, 13, 1, 26}, {960, 15, 1, 30}, {1152, 17, 1, 34}, {1408, 20, 1, 40},
    {1696, 22, 1, 44}, {2048, 25, 1, 50}};
constexpr ZoQosParam::LadderRow kL14[] = {
    {150, 2, 2, 4},    {192, 2, 2, 4},    {224, 2, 2, 4},    {256, 3, 2, 6},
    {320, 3, 2, 6},    {384, 3, 1, 6},    {448, 4, 1, 8},    {544, 5, 1, 10},
    {640, 6, 1, 12},   {768, 7, 1, 14},   {928, 8, 1, 16},   {1120, 9, 1, 18},
    {1344, 10, 1, 20}, {1600, 11, 1, 22}, {1920, 13, 1, 26}, {2048, 15, 1, 30}};
// Holds the same rows as kL7 but is picked for chip types other than 1; a change to one does not
// carry over to the other.
constexpr ZoQosParam::LadderRow kL15[] = {
    {64, 4, 2, 16},    {96, 4, 2, 16},    {128, 4, 2, 16},   {160, 5, 2, 20},  {192, 5, 2, 20},
    {224, 6, 2, 24},   {256, 7, 1, 28},   {288, 8, 1, 32},   {320, 9, 1, 36},  {352, 10, 1, 40},
    {416, 11, 1, 44},  {512, 13, 1, 52},  {608, 14, 1, 56},  {736, 16, 1, 64}, {864, 18, 1, 72},
    {1056, 20, 1, 80}, {1280, 23, 1, 92}, {1536, 25, 1, 100}};
constexpr ZoQosParam::LadderRow kL16[] = {
    {96, 4, 2, 16},   {128, 4, 2, 16},   {160, 4, 2, 16},   {192, 5, 2, 20},   {224, 6, 2, 24},
    {288, 7, 1, 28},  {352, 8, 1, 32},   {448, 9, 1, 36},   {544, 11, 1, 44},  {672, 13, 1, 52},
    {864, 15, 1, 60}, {1056, 17, 1, 68}, {1312, 19, 1, 76}, {1632, 22, 1, 88}, {2048, 25, 1, 100}};
constexpr ZoQosParam::LadderRow kL17[] = {
    {128, 4, 2, 16},  {160, 4, 2, 16},   {192, 4, 2, 16},   {224, 5, 2, 20},   {288, 5, 2, 20},
    {352, 6, 1, 24},  {416, 7, 1, 28},   {512, 8, 1, 32},   {640, 9, 1, 36},   {768, 11, 1, 44},
    {928, 12, 1, 48}, {1120, 14, 1, 56}, {1376, 16, 1, 64}, {1696, 18, 1, 72}, {2048, 20, 1, 80}};

struct Ladder {
  const ZoQosParam::LadderRow* rows;
  int size;
};
// Takes the row count from the array itself, so it follows when rows are added. ladderFor still
// cuts the ladder at the class limit in kRowsByClass, which has to be raised too before an extra
// top row is used.
#define ZO_LADDER(n) \
  Ladder { kL##n, int(sizeof kL##n / sizeof kL##n[0]) }
// Entry 0 is a placeholder that makes the index equal the ladder number. kLadderByClass holds only
// 1 to 17, so the null rows are never selected.
constexpr Ladder kLadders[18] = {{nullptr, 0},  ZO_LADDER(1),  ZO_LADDER(2),  ZO_LADDER(3),  ZO_LADDER(4),
                                 ZO_LADDER(5),  ZO_LADDER(6),  ZO_LADDER(7),  ZO_LADDER(8),  ZO_LADDER(9),
                                 ZO_LADDER(10), ZO_LADDER(11), ZO_LADDER(12), ZO_LADDER(13), ZO_LADDER(14),
                                 ZO_LADDER(15), ZO_LADDER(16), ZO_LADDER(17)};
#undef ZO_LADDER

// The values index kLadderByClass and kRowsByClass, so the order here must match the rows of both
// tables.
enum SizeClass { kA, kB, kC, kD, kE, kF, kG };

// The tests run from small to large and the first match wins, so each bound only has to exclude
// what the earlier ones let through. Height comes first: 720 high by 1280 wide is kC, while the
// upright 1280 high by 720 wide passes every landscape bound and ends as kE. kF and kG are exact
// sizes.
SizeClass sizeClass(int h, int w) {
  if (h < 481 && w < 641) return kA;
  if (h <= 600 && w < 801) return kB;
  if (h <= 960 && w < 1281) return kC;
  if (h <= 1080 && w < 1921) return kD;
  if (h > 1920 || w > 2560) return kE;
  if (h == 1296 && w == 2304) return kF;
  if (w == 1536 && h == 1536) return kG;
  return kE;
}

// [class][chip 1 form other, chip 1 form 1, chip other form other, chip other form 1]
constexpr int kLadderByClass[7][4] = {
    {1, 7, 12, 15}, {2, 2, 2, 2},   {3, 8, 13, 16}, {4, 9, 14, 17},
    {6, 11, 6, 11}, {5, 10, 5, 10}, {4, 9, 14, 17},
};
// Counts usable rows from the lowest bit rate up, so a limit shorter than the ladder cuts off its
// highest rows.
constexpr int kRowsByClass[7] = {18, 17, 17, 15, 13, 14, 15};

constexpr uint32_t kMaxBitRate = 2048;

}  // namespace

int ZoQosParam::ladderFor(int height, int width, int chipType, int qosType, const LadderRow** rows,
                          int* used) {
  SizeClass c = sizeClass(height, width);
  // The chip type picks the pair of columns and the form picks within it: chip type 2 with form 1
  // gives 2 + 1 = 3, which for kC is ladder 16.
  int column = (chipType == 1 ? 0 : 2) + (qosType == 1 ? 1 : 0);
  int n = kLadderByClass[c][column];
  int limit = kRowsByClass[c];
  // This combination is ladder 16, which has 15 rows where the other kC ladders have 17.
  if (c == kC && chipType != 1 && qosType == 1) limit = 15;
  if (rows) *rows = kLadders[n].rows;
  // Taking the smaller of limit and table size keeps the callers' downward scans, which start at
  // used - 1, inside the array.
  if (used) *used = std::min(limit, kLadders[n].size);
  return n;
}

int ZoQosParam::reduce(const ZoVideoParam* param, int, int, int height, int width, int chipType,
                       ZoVideoParam* out, int qosType) {
  if (!param || !out) return -1;
  const LadderRow* rows = nullptr;
  int used = 0;
  ladderFor(height, width, chipType, qosType, &rows, &used);
  // Scanning down from the top finds the highest row strictly below the current bit rate, so each
  // call goes down at least one step. On ladder 1, a bit rate of 256 gives the 224 row with frame
  // rate 4 and key-frame interval 8; an in-between 300 gives 288.
  for (int i = used - 1; i >= 0; --i) {
    if (rows[i].bitRate < param->words[4]) {
      // Starting from a full copy carries words 0 to 2 over, and writing *out only at the end lets
      // out point to the same object as param.
      ZoVideoParam n = *param;
      n.words[3] = rows[i].frameRate;
      n.words[4] = rows[i].bitRate;
      n.words[5] = rows[i].level;
      n.words[6] = rows[i].keyInterval;
      *out = n;
      return 1;
    }
  }
  // The bit rate is already at or below the lowest row: *out is untouched, yet the result is 1 as
  // after a real step.
  return 1;
}

int ZoQosParam::improve(const ZoVideoParam* param, int connectType, int height, int width, int chipType,
                        bool maxBitLimit, ZoVideoParam* out, int qosType, int, int isLite) {
  if (!param || !out) return -1;
  uint32_t current = param->words[4];
  // The step grows with the bit rate: 32 up to 512, 64 up to 1024 and 128 beyond. From 1920 this
  // reaches 2048, which is still allowed; from 2048 it would be 2176, and the call returns -1.
  uint32_t b = current + (current > 1024 ? 128 : current > 512 ? 64 : 32);
  if (b > kMaxBitRate) return -1;
  const LadderRow* rows = nullptr;
  int used = 0;
  ladderFor(height, width, chipType, qosType, &rows, &used);
  int pick = -1;
  for (int i = used - 1; i >= 0; --i) {
    // Finds the highest row that the raised bit rate can carry. Equality counts here, unlike in
    // reduce, so a rate that lands exactly on a row gets that row.
    if (rows[i].bitRate <= b) {
      pick = i;
      break;
    }
  }
  if (pick < 0) return 1;
  // The caps test the raised value, so a stream at 256 stays there when the limit is 256, because
  // the next step would be 288. Returning 1 with *out untouched means no change.
  if (connectType == 0 && maxBitLimit && b > 256) return 1;
  if (connectType == 1) {
    // On connect type 1, lite devices and large pictures may go up to 384, or 256 when maxBitLimit
    // is set; everything else stops at 256. Connect type 2 is bound only by kMaxBitRate.
    if (isLite == 1 || height >= 1080 || width >= 1920) {
      if (b > 384 || (maxBitLimit && b > 256)) return 1;
    } else if (b > 256) {
      return 1;
    }
  }
  ZoVideoParam n = *param;
  // A step up must not lower the frame rate. Frame rate and key-frame interval are taken or kept
  // together, since the interval is a multiple of its own row's rate.
  if (rows[pick].frameRate >= param->words[3]) {
    n.words[3] = rows[pick].frameRate;
    n.words[6] = rows[pick].keyInterval;
  }
  // The bit rate is the raised value, not the row's: 512 becomes 544 while frame rate 12 and level
  // 1 come from the 512 row of ladder 1.
  n.words[4] = b;
  n.words[5] = rows[pick].level;
  *out = n;
  return 1;
}

// Compares the arrival of frames with a target of 2 * f frames in 2000 ms. The result gives the
// direction chosen, 1 up, -1 down or 0 to stay, and not whether *next changed, since improve and
// reduce may both leave it alone.
int ZoQosParam::decide(const ZoVideoParam& current, int* frames, int bytes, int spanMs, const Link& link,
                       ZoVideoParam* next) {
  constexpr int kIntervalMs = 2000;
  int f = int(current.words[3]);
  if (f <= 0 || !frames || !next) return 0;
  int c = *frames;
  int e = spanMs;
  int dev = std::abs(e - kIntervalMs);
  int rateErr = std::abs(e / (kIntervalMs / f) - f);
  int countErr = std::abs(c - f);
  int up, down;
  if (f > 7) {
    up = 50;
    down = 150;
  } else {
    // At low frame rates one frame weighs more, so the tolerance follows the frame time: f = 5
    // gives up = 200 and down = 250, against the fixed 50 and 150 above 7.
    up = 1000 / f;
    down = int(up * 1.25);
  }
  // Here about f frames, half the target, took about the full 2000 ms. The count is doubled to
  // compare with 2 * f, and the caller sees the doubled value through frames. For f = 10 and 10
  // frames in 2000 ms, c becomes 20, up 100 and down 75.
  if (rateErr <= 1 && countErr <= 1) {
    c *= 2;
    *frames = c;
    up *= 2;
    down /= 2;
  }
  // This test has to come before the one for stepping down, because after the doubling the two
  // ranges overlap: with up = 100 and down = 75, a deviation of 80 and a full count still steps
  // up.
  if (dev <= up && 2 * f <= c) {
    improve(&current, link.connectMode, link.height, link.width, link.chipType, link.maxBitLimit, next,
            link.qosType, link.u4gType, link.isLite);
    return 1;
  }
  // Two missing frames are tolerated: for f = 10, 18 frames in 2000 ms change nothing, while 17
  // step down. A deviation in either direction counts, so frames arriving too quickly also lead
  // here.
  if (dev >= down || c + 2 < 2 * f) {
    reduce(&current, bytes / 2, c / 2, link.height, link.width, link.chipType, next, link.qosType);
    return -1;
  }
  return 0;
}
