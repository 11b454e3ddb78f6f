// G.711 following the ITU reference: A-law of the top 13 bits with alternate-bit inversion,
// mu-law with bias 0x84 on 14 bits.
#include "sdk/audio/g711.h"

namespace {

constexpr int kSegEnd[8] = {0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF, 0x3FFF, 0x7FFF};

// Returns the first segment whose upper end is not below value, or 8 when value is above 0x7FFF:
// 1000 gives 2 (up to 0x3FF), 1132 gives 3.
int segmentOf(int value) {
  for (int i = 0; i < 8; ++i)
    if (value <= kSegEnd[i]) return i;
  return 8;
}

// mu-law <-> A-law conversion tables of G.711.
constexpr uint8_t kUlawToAlaw[128] = {
    1,   1,   2,   2,   3,   3,   4,   4,   5,   5,   6,   6,   7,   7,   8,   8,   9,   10,  11,
    12,  13,  14,  15,  16,  17,  18,  19,  20,  21,  22,  23,  24,  25,  27,  29,  31,  33,  34,
    35,  36,  37,  38,  39,  40,  41,  42,  43,  44,  46,  48,  49,  50,  51,  52,  53,  54,  55,
    56,  57,  58,  59,  60,  61,  62,  64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,
    76,  77,  78,  79,  80,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,  94,  95,
    96,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114,
    115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128};
constexpr uint8_t kAlawToUlaw[128] = {
    1,   3,   5,   7,   9,   11,  13,  15,  16,  17,  18,  19,  20,  21,  22,  23,  24,  25,  26,
    27,  28,  29,  30,  31,  32,  32,  33,  33,  34,  34,  35,  35,  36,  37,  38,  39,  40,  41,
    42,  43,  44,  45,  46,  47,  48,  48,  49,  49,  50,  51,  52,  53,  54,  55,  56,  57,  58,
    59,  60,  61,  62,  63,  64,  64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,
    77,  78,  79,  79,  80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,  94,
    95,  96,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113,
    114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127};

}  // namespace

// The mask carries the sign (bit 7 set for zero and above) and inverts alternate bits. For 1000:
// segment 2, bits (1000 >> 5) & 15 = 15, so 0x2F ^ 0xD5 = 0xFA.
uint8_t g711_alaw_from_linear(int16_t sample) {
  int mask, mag;
  if (sample >= 0) {
    mask = 0xD5;
    mag = sample;
  } else {
    mask = 0x55;
    mag = ~static_cast<int>(sample);  // ones' complement: -1 -> 0, -32768 -> 32767
  }
  const int seg = segmentOf(mag);
  if (seg >= 8) return static_cast<uint8_t>(0x7F ^ mask);
  const int bits = seg < 2 ? (mag >> 4) & 0x0F : (mag >> (seg + 3)) & 0x0F;
  return static_cast<uint8_t>(((seg << 4) | bits) ^ mask);
}

int16_t g711_linear_from_alaw(uint8_t code) {
  const int a = code ^ 0x55;
  int t = (a & 0x0F) << 4;
  const int seg = (a & 0x70) >> 4;
  if (seg == 0) {
    t += 8;
  } else {
    // 0x108 is the segment's leading 0x100 plus half a step, 8, which puts the result
    // mid-interval. 0xFA gives (240 + 264) << 1 = 1008.
    t += 0x108;
    if (seg > 1) t <<= seg - 1;
  }
  return static_cast<int16_t>((a & 0x80) ? t : -t);
}

// The bias lifts the smallest magnitude to 132, so segment 0 needs no special case. For 1000: mag
// 1132, segment 3, bits (1132 >> 6) & 15 = 1, so 0x31 ^ 0xFF = 0xCE.
uint8_t g711_ulaw_from_linear(int16_t sample) {
  constexpr int kBias = 0x84;
  int mask, mag;
  if (sample < 0) {
    mag = kBias - static_cast<int>(sample);  // int arithmetic: no overflow for -32768
    mask = 0x7F;
  } else {
    mag = kBias + sample;
    mask = 0xFF;
  }
  const int seg = segmentOf(mag);
  // Reached when the biased magnitude passes 0x7FFF: samples above 32635 clip to 0x80, those below
  // -32635 to 0x00.
  if (seg >= 8) return static_cast<uint8_t>(0x7F ^ mask);
  return static_cast<uint8_t>(((seg << 4) | ((mag >> (seg + 3)) & 0x0F)) ^ mask);
}

// 0xCE inverts to 0x31: (8 + 132) << 3 = 1120, and taking the bias off again leaves 988.
int16_t g711_linear_from_ulaw(uint8_t code) {
  const int u = ~code & 0xFF;
  int t = ((u & 0x0F) << 3) + 0x84;
  t <<= (u & 0x70) >> 4;
  return static_cast<int16_t>((u & 0x80) ? (0x84 - t) : (t - 0x84));
}

// XOR with 0xD5 or 0x55 clears the sign bit and undoes the alternate-bit inversion, leaving a
// table index of 0 to 127; 0xFF or 0x7F then puts the sign back.
uint8_t g711_ulaw_from_alaw(uint8_t code) {
  code &= 0xFF;
  return static_cast<uint8_t>((code & 0x80) ? (0xFF ^ kAlawToUlaw[code ^ 0xD5])
                                            : (0x7F ^ kAlawToUlaw[code ^ 0x55]));
}

// Entries of kUlawToAlaw are one above the value wanted, hence the - 1: 0xFF reads index 0, entry
// 1, and gives 0xD5 ^ 0 = 0xD5.
uint8_t g711_alaw_from_ulaw(uint8_t code) {
  return static_cast<uint8_t>((code & 0x80) ? (0xD5 ^ (kUlawToAlaw[code ^ 0xFF] - 1))
                                            : (0x55 ^ (kUlawToAlaw[code ^ 0x7F] - 1)));
}

// Any flag other than G711_ULAW selects A-law. codes needs room for count bytes.
void g711_encode(const int16_t* samples, uint8_t* codes, int count, int flag) {
  if (!samples || !codes) return;
  for (int i = 0; i < count; ++i)
    codes[i] = flag == G711_ULAW ? g711_ulaw_from_linear(samples[i]) : g711_alaw_from_linear(samples[i]);
}

void g711_decode(int16_t* samples, const uint8_t* codes, int count, int flag) {
  if (!samples || !codes) return;
  for (int i = 0; i < count; ++i)
    samples[i] = flag == G711_ULAW ? g711_linear_from_ulaw(codes[i]) : g711_linear_from_alaw(codes[i]);
}
