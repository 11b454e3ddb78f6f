// ITU-T G.726 ADPCM, one sample at a time: quantiser, inverse quantiser, scale-factor and speed
// adaptation, tone and transition detection, 2-pole 6-zero predictor, synchronous coding
// adjustment for A-law and mu-law PCM.
#include <cstdint>
#include <cstdlib>

#include "sdk/audio/g711.h"
#include "sdk/audio/g726/codec_g726.h"

namespace {

// Ascending powers of two. With this table quan returns the bit length of a value (0 for 0, 3 for
// 5), which serves as the exponent in the log and floating-point forms below.
constexpr short kPower2[15] = {1,     2,     4,     8,     0x10,   0x20,   0x40,  0x80,
                               0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000, 0x4000};

// Returns the index of the first entry greater than val, or size when there is none. The table
// must ascend. A value equal to an entry counts as past it, so 80 searched in kQ32 gives 2.
int quan(int val, const short* table, int size) {
  int i = 0;
  for (; i < size; ++i)
    if (val < table[i]) break;
  return i;
}

// Multiplies a predictor coefficient by a signal in floating-point form.
int fmult(int an, int srn) {
  const short anmag = static_cast<short>(an > 0 ? an : ((-an) & 0x1FFF));
  // The coefficient is normalised to a 6-bit mantissa to match the signal's. With an = 1024 and
  // srn = 498 (the form of 100), anexp is 5, anmant 32, wanexp -1, wanmant (32 * 50 + 48) >> 4 =
  // 103 and the result 51. That is about twice 100 * 1024 / 4096; the callers remove the extra bit
  // with a shift by one.
  const short anexp = static_cast<short>(quan(anmag, kPower2, 15) - 6);
  const short anmant = static_cast<short>(anmag == 0 ? 32 : (anexp >= 0 ? anmag >> anexp : anmag << -anexp));
  const short wanexp = static_cast<short>(anexp + ((srn >> 6) & 0xF) - 13);
  const short wanmant = static_cast<short>((anmant * (srn & 077) + 0x30) >> 4);
  const short retval =
      static_cast<short>(wanexp >= 0 ? ((wanmant << wanexp) & 0x7FFF) : (wanmant >> -wanexp));
  return ((an ^ srn) < 0) ? -retval : retval;
}

// The zero section is kept apart from the pole section because update needs the sign of the
// quantised difference plus this part alone.
int predictorZero(const g726_core_state* s) {
  int sezi = fmult(s->b[0] >> 2, s->dq[0]);
  for (int i = 1; i < 6; ++i) sezi += fmult(s->b[i] >> 2, s->dq[i]);
  return sezi;
}

int predictorPole(const g726_core_state* s) {
  return fmult(s->a[1] >> 2, s->sr[1]) + fmult(s->a[0] >> 2, s->sr[0]);
}

// Blends the slow factor (yl >> 6) with the fast yu, weighted by ap; from 256 up yu is used alone.
// With yl = 64000, yu = 1400 and ap = 128, y is 1000 + ((400 * 32) >> 6) = 1200. Adding 0x3F for a
// negative difference makes the shift round towards zero, as it does for a positive one.
int stepSize(const g726_core_state* s) {
  if (s->ap >= 256) return s->yu;
  int y = static_cast<int>(s->yl >> 6);
  const int dif = s->yu - y;
  const int al = s->ap >> 2;
  if (dif > 0)
    y += (dif * al) >> 6;
  else if (dif < 0)
    y += (dif * al + 0x3F) >> 6;
  return y;
}

// Divides by the step size as a subtraction of logarithms with 7 fraction bits. For d = 10 and y =
// 544 at 32 kbit/s: exp 3, mant 32, dl 416, dln 416 - 136 = 280, which kQ32 places at 4. For d =
// -10 the code is mirrored to 15 - 4 = 11, which has the sign bit set.
int quantize(int d, int y, const short* table, int size) {
  const short dqm = static_cast<short>(std::abs(d));
  const short exp = static_cast<short>(quan(dqm >> 1, kPower2, 15));
  const short mant = static_cast<short>(((dqm << 7) >> exp) & 0x7F);
  const short dl = static_cast<short>((exp << 7) + mant);
  const short dln = static_cast<short>(dl - (y >> 2));
  const int i = quan(dln, table, size);
  if (d < 0) return (size << 1) + 1 - i;
  // A positive difference in the lowest interval shares the code of the smallest negative one, so
  // this function never returns code 0.
  if (i == 0) return (size << 1) + 1;
  return i;
}

// The inverse of quantize: adds the step size back and takes the antilogarithm. Code 4 at 32
// kbit/s with y = 544 gives dql 273 + 136 = 409, dex 3, dqt 153 and 9 for an original 10. The
// result is sign and magnitude, not two's complement: a negative 9 is 9 - 0x8000, so masking with
// 0x7FFF yields the magnitude.
int reconstruct(int sign, int dqln, int y) {
  const short dql = static_cast<short>(dqln + (y >> 2));
  if (dql < 0) return sign ? -0x8000 : 0;
  const short dex = static_cast<short>((dql >> 7) & 15);
  const short dqt = static_cast<short>(128 + (dql & 127));
  const short dq = static_cast<short>((dqt << 7) >> (14 - dex));
  return sign ? (dq - 0x8000) : dq;
}

// Packs a positive magnitude as a 4-bit exponent above a 6-bit mantissa: 100 becomes (7 << 6) + 50
// = 498. Callers subtract 0x400 for negative values, which leaves these ten bits unchanged for
// fmult. Zero needs its own form, 0x20, because this formula would give a mantissa of 0.
short toFloat(int mag) {
  const short exp = static_cast<short>(quan(mag, kPower2, 15));
  return static_cast<short>((exp << 6) + ((mag << 6) >> exp));
}

// Adapts the state after one sample. Encoder and decoder must pass identical values or their
// predictors drift apart. The order matters: transition detection reads td and yl as the previous
// sample left them, and the coefficient updates read the old pk and dq before the delay lines
// shift.
void update(int codeSize, int y, int wi, int fi, int dq, int sr, int dqsez, g726_core_state* s) {
  const short pk0 = dqsez < 0 ? 1 : 0;
  short mag = static_cast<short>(dq & 0x7FFF);

  // Transition detection.
  const short ylint = static_cast<short>(s->yl >> 15);
  const short ylfrac = static_cast<short>((s->yl >> 10) & 0x1F);
  const short thr1 = static_cast<short>((32 + ylfrac) << ylint);
  // From ylint 10 on thr1 may not fit a short, so a fixed ceiling replaces it. After a reset yl is
  // 34816, hence ylint 1, ylfrac 2 and thr1 68; dqthr is three quarters of that, 51.
  const short thr2 = static_cast<short>(ylint > 9 ? 31 << 10 : thr1);
  const short dqthr = static_cast<short>((thr2 + (thr2 >> 1)) >> 1);
  const bool tr = s->td != 0 && mag > dqthr;

  // Quantiser scale factor adaptation.
  int yu = y + ((wi - y) >> 5);
  // yu is y moved by 1/32 of its distance to wi: y = 544 and wi = 3584 give 639. The limits apply
  // before yl is updated, so the slow factor follows the limited value.
  if (yu < 544) yu = 544;
  if (yu > 5120) yu = 5120;
  s->yu = static_cast<short>(yu);
  // yl has six more fraction bits than yu and closes 1/64 of the gap per sample.
  s->yl += s->yu + ((-s->yl) >> 6);

  short a2p = 0;
  // Coefficients fitted to a tone would mispredict the signal that replaces it, so a transition
  // restarts the predictor from zero.
  if (tr) {
    s->a[0] = s->a[1] = 0;
    for (short& b : s->b) b = 0;
  } else {
    const short pks1 = static_cast<short>(pk0 ^ s->pk[0]);
    a2p = static_cast<short>(s->a[1] - (s->a[1] >> 7));
    if (dqsez != 0) {
      // a[1] is adapted first and from the a[0] of the previous sample; updating a[0] earlier
      // would change the result.
      const short fa1 = pks1 ? s->a[0] : static_cast<short>(-s->a[0]);
      if (fa1 < -8191)
        a2p = static_cast<short>(a2p - 0x100);
      else if (fa1 > 8191)
        a2p = static_cast<short>(a2p + 0xFF);
      else
        a2p = static_cast<short>(a2p + (fa1 >> 5));
      // The thresholds lie one step of 0x80 from the limit, so a2p ends within +-12288 (0.75, with
      // 16384 as 1): -12160 - 128 is exactly -12288.
      if (pk0 ^ s->pk[1]) {
        if (a2p <= -12160)
          a2p = -12288;
        else if (a2p >= 12416)
          a2p = 12288;
        else
          a2p = static_cast<short>(a2p - 0x80);
      } else if (a2p <= -12416) {
        a2p = -12288;
      } else if (a2p >= 12160) {
        a2p = 12288;
      } else {
        a2p = static_cast<short>(a2p + 0x80);
      }
    }
    s->a[1] = a2p;

    s->a[0] = static_cast<short>(s->a[0] - (s->a[0] >> 8));
    if (dqsez != 0) s->a[0] = static_cast<short>(pks1 == 0 ? s->a[0] + 192 : s->a[0] - 192);
    // The bound on a[0] comes from the new a[1] and keeps the pole filter stable: a2p = 12288
    // leaves +-3072, a2p = -12288 allows +-27648.
    const short a1ul = static_cast<short>(15360 - a2p);
    if (s->a[0] < -a1ul)
      s->a[0] = static_cast<short>(-a1ul);
    else if (s->a[0] > a1ul)
      s->a[0] = a1ul;

    // Each coefficient leaks towards zero, half as fast with 5-bit codes, then moves by 128
    // according to whether the new difference and the delayed one have the same sign. A zero
    // difference only leaks. This must precede the shift of s->dq.
    for (int i = 0; i < 6; ++i) {
      s->b[i] = static_cast<short>(s->b[i] - (codeSize == 5 ? s->b[i] >> 9 : s->b[i] >> 8));
      if (dq & 0x7FFF) s->b[i] = static_cast<short>((dq ^ s->dq[i]) >= 0 ? s->b[i] + 128 : s->b[i] - 128);
    }
  }

  for (int i = 5; i > 0; --i) s->dq[i] = s->dq[i - 1];
  if (mag == 0)
    s->dq[0] = static_cast<short>(dq >= 0 ? 0x20 : 0xFC20);
  else
    s->dq[0] = static_cast<short>(dq >= 0 ? toFloat(mag) : toFloat(mag) - 0x400);

  s->sr[1] = s->sr[0];
  if (sr == 0) {
    s->sr[0] = 0x20;
  } else if (sr > 0) {
    s->sr[0] = toFloat(sr);
  } else if (sr > -32768) {
    // -32768 has no positive counterpart in a short, so only larger values are negated here; the
    // branch below stores it as a negative zero.
    mag = static_cast<short>(-sr);
    s->sr[0] = static_cast<short>(toFloat(mag) - 0x400);
  } else {
    s->sr[0] = static_cast<short>(0xFC20);
  }

  s->pk[1] = s->pk[0];
  s->pk[0] = pk0;

  // Tone detection.
  if (tr)
    s->td = 0;
  else
    s->td = a2p < -11776 ? 1 : 0;

  // Adaptation speed control.
  s->dms = static_cast<short>(s->dms + ((fi - s->dms) >> 5));
  // dms averages fi over about 32 samples and dml over about 128, at four times the scale. When
  // the two agree to within an eighth, the signal is steady and ap decays to 0, which hands
  // control to yl. A very small step, a tone or a disagreement pushes ap towards 0x200 instead.
  s->dml = static_cast<short>(s->dml + (((fi << 2) - s->dml) >> 7));
  if (tr)
    s->ap = 256;
  else if (y < 1536)
    s->ap = static_cast<short>(s->ap + ((0x200 - s->ap) >> 4));
  else if (s->td == 1)
    s->ap = static_cast<short>(s->ap + ((0x200 - s->ap) >> 4));
  else if (std::abs((s->dms << 2) - s->dml) >= (s->dml >> 3))
    s->ap = static_cast<short>(s->ap + ((0x200 - s->ap) >> 4));
  else
    s->ap = static_cast<short>(s->ap + ((-s->ap) >> 4));
}

// Synchronous coding adjustment: moves the PCM code by one step when re-quantising it would not
// give the received ADPCM code back.
int tandemAlaw(int sr, int se, int y, int i, int sign, const short* qtab) {
  if (sr <= -32768) sr = -1;
  const uint8_t sp = g711_alaw_from_linear(static_cast<int16_t>((sr >> 1) << 3));
  const short dx = static_cast<short>((g711_linear_from_alaw(sp) >> 2) - se);
  const int id = quantize(dx, y, qtab, sign - 1);
  if (id == i) return sp;
  // Flipping the sign bit puts the codes in ascending order of difference (at 4 bits, 8 becomes 0
  // and 7 becomes 15), so a plain comparison tells whether the PCM value is too high.
  const int im = i ^ sign, imx = id ^ sign;
  if (imx > im) {
    // A-law bytes are stored XORed with 0x55, and the level number lies under that mask. 0xD5 and
    // 0x55 are the smallest positive and negative levels, so a step down crosses the sign there;
    // 0x2A is the lowest level and stays.
    if (sp & 0x80) return sp == 0xD5 ? 0x55 : (((sp ^ 0x55) - 1) ^ 0x55) & 0xFF;
    return sp == 0x2A ? 0x2A : (((sp ^ 0x55) + 1) ^ 0x55) & 0xFF;
  }
  if (sp & 0x80) return sp == 0xAA ? 0xAA : (((sp ^ 0x55) + 1) ^ 0x55) & 0xFF;
  return sp == 0x55 ? 0xD5 : (((sp ^ 0x55) - 1) ^ 0x55) & 0xFF;
}

int tandemUlaw(int sr, int se, int y, int i, int sign, const short* qtab) {
  if (sr <= -32768) sr = 0;
  int lin = sr << 2;
  if (lin > 32767) lin = 32767;
  if (lin < -32768) lin = -32768;
  const uint8_t sp = g711_ulaw_from_linear(static_cast<int16_t>(lin));
  const short dx = static_cast<short>((g711_linear_from_ulaw(sp) >> 2) - se);
  const int id = quantize(dx, y, qtab, sign - 1);
  if (id == i) return sp;
  const int im = i ^ sign, imx = id ^ sign;
  if (imx > im) {
    // Mu-law has two zeros, 0xFF and 0x7F. A step from either skips the other, down to 0x7E or up
    // to 0xFE, since otherwise the value would not change. The outermost bytes 0x00 and 0x80 stay.
    if (sp & 0x80) return sp == 0xFF ? 0x7E : sp + 1;
    return sp == 0 ? 0 : sp - 1;
  }
  if (sp & 0x80) return sp == 0x80 ? 0x80 : sp - 1;
  return sp == 0x7F ? 0xFE : sp + 1;
}

// The parameters that distinguish the rates. qsize must be (1 << (bits - 1)) - 1, which the tandem
// functions recompute as sign - 1; dqln, wi and fi need 1 << bits entries.
struct RateTables {
  int bits;
  const short* qtab;  // quantiser decision levels
  int qsize;
  const short* dqln;  // inverse quantiser (log domain)
  const int* wi;      // scale-factor multipliers, scaled by 32
  const int* fi;      // speed-control weights
};

constexpr short kQ16[1] = {261};
// Indexed by the whole code, sign bit included, so the entries mirror: codes 1 and 2 are the large
// step up and down, 0 and 3 the small ones.
constexpr short kDq16[4] = {116, 365, 365, 116};
constexpr int kW16[4] = {-704, 14048, 14048, -704};
constexpr int kF16[4] = {0, 0xE00, 0xE00, 0};

constexpr short kQ24[3] = {8, 218, 331};
constexpr short kDq24[8] = {-2048, 135, 273, 373, 373, 273, 135, -2048};
constexpr int kW24[8] = {-128, 960, 4384, 18624, 18624, 4384, 960, -128};
constexpr int kF24[8] = {0, 0x200, 0x400, 0xE00, 0xE00, 0x400, 0x200, 0};

constexpr short kQ32[7] = {-124, 80, 178, 246, 300, 349, 400};
// y >> 2 is at most 1280, so an entry of -2048 stays negative in reconstruct and yields a zero
// difference.
constexpr short kDq32[16] = {-2048, 4, 135, 213, 273, 323, 373, 425, 425, 373, 323, 273, 213, 135, 4, -2048};
constexpr int kW32[16] = {-12 * 32,  18 * 32,  41 * 32,  64 * 32,  112 * 32, 198 * 32, 355 * 32, 1122 * 32,
                          1122 * 32, 355 * 32, 198 * 32, 112 * 32, 64 * 32,  41 * 32,  18 * 32,  -12 * 32};
constexpr int kF32[16] = {0,     0,     0,     0x200, 0x200, 0x200, 0x600, 0xE00,
                          0xE00, 0x600, 0x200, 0x200, 0x200, 0,     0,     0};

constexpr short kQ40[15] = {-122, -16, 68, 139, 198, 250, 298, 339, 378, 413, 445, 475, 502, 528, 553};
constexpr short kDq40[32] = {-2048, -66, 28,  104, 169, 224, 274, 318, 358, 395,  429,
                             459,   488, 514, 539, 566, 566, 539, 514, 488, 459,  429,
                             395,   358, 318, 274, 224, 169, 104, 28,  -66, -2048};
constexpr int kW40[32] = {448,  448,   768,   1248,  1280,  1312,  1856,  3200,  4512,  5728, 7008,
                          8960, 11456, 14080, 16928, 22272, 22272, 16928, 14080, 11456, 8960, 7008,
                          5728, 4512,  3200,  1856,  1312,  1280,  1248,  768,   448,   448};
constexpr int kF40[32] = {0,     0,     0,     0,     0,     0x200, 0x200, 0x200, 0x200, 0x200, 0x400,
                          0x600, 0x800, 0xA00, 0xC00, 0xC00, 0xC00, 0xC00, 0xA00, 0x800, 0x600, 0x400,
                          0x200, 0x200, 0x200, 0x200, 0x200, 0,     0,     0,     0,     0};

constexpr RateTables kRate16{2, kQ16, 1, kDq16, kW16, kF16};
constexpr RateTables kRate24{3, kQ24, 3, kDq24, kW24, kF24};
constexpr RateTables kRate32{4, kQ32, 7, kDq32, kW32, kF32};
constexpr RateTables kRate40{5, kQ40, 15, kDq40, kW40, kF40};

// Brings the input to the 14-bit scale of the codec. INT32_MIN lies outside that range and so can
// mark an unknown coding.
int toLinear14(int sample, int coding) {
  switch (coding) {
    case AUDIO_ENCODING_ULAW:
      return g711_linear_from_ulaw(static_cast<uint8_t>(sample)) >> 2;
    case AUDIO_ENCODING_ALAW:
      return g711_linear_from_alaw(static_cast<uint8_t>(sample)) >> 2;
    case AUDIO_ENCODING_LINEAR:
      return static_cast<int16_t>(sample) >> 2;
    default:
      return INT32_MIN;
  }
}

// Runs the decoder's reconstruction on its own code, so the predictor adapts to what the receiver
// will have and not to the true input. An unknown coding returns -1 before the state changes.
int encodeSample(const RateTables& t, int sample, int coding, g726_core_state* s) {
  const int sl = toLinear14(sample, coding);
  if (sl == INT32_MIN) return -1;
  const int sezi = predictorZero(s);
  const short sez = static_cast<short>(sezi >> 1);
  const short se = static_cast<short>((sezi + predictorPole(s)) >> 1);
  const short d = static_cast<short>(sl - se);
  const int y = stepSize(s);
  const int sign = 1 << (t.bits - 1);
  int i = quantize(d, y, t.qtab, t.qsize);
  // At 16 kbit/s the quantiser has no zero level: a positive difference that lands on it is
  // coded as the smallest positive step.
  if (t.bits == 2 && i == 3 && (d & 0x8000) == 0) i = 0;
  const short dq = static_cast<short>(reconstruct(i & sign, t.dqln[i], y));
  const short sr = static_cast<short>(dq < 0 ? se - (dq & 0x3FFF) : se + dq);
  // Equals the difference plus the zero-section estimate; update uses its sign, and adapts the
  // poles by leakage alone when it is 0.
  const short dqsez = static_cast<short>(sr + sez - se);
  update(t.bits, y, t.wi[i], t.fi[i], dq, sr, dqsez, s);
  return i;
}

// Mirrors encodeSample from the prediction to update. Bits above the code width are ignored. The
// state has already advanced when the coding is examined, so an unknown one returns -1 but still
// consumes the code.
int decodeSample(const RateTables& t, int code, int coding, g726_core_state* s) {
  const int i = code & ((1 << t.bits) - 1);
  const int sezi = predictorZero(s);
  const short sez = static_cast<short>(sezi >> 1);
  const short se = static_cast<short>((sezi + predictorPole(s)) >> 1);
  const int y = stepSize(s);
  const int sign = 1 << (t.bits - 1);
  const short dq = static_cast<short>(reconstruct(i & sign, t.dqln[i], y));
  const short sr = static_cast<short>(dq < 0 ? se - (dq & 0x3FFF) : se + dq);
  const short dqsez = static_cast<short>(sr - se + sez);
  update(t.bits, y, t.wi[i], t.fi[i], dq, sr, dqsez, s);
  switch (coding) {
    case AUDIO_ENCODING_ALAW:
      return tandemAlaw(sr, se, y, i, sign, t.qtab);
    case AUDIO_ENCODING_ULAW:
      return tandemUlaw(sr, se, y, i, sign, t.qtab);
    case AUDIO_ENCODING_LINEAR: {
      int out = sr << 2;
      if (t.bits == 4) out = out > 32767 ? 32767 : (out < -32768 ? -32768 : out);
      return out;
    }
    default:
      return -1;
  }
}

}  // namespace

// Both ends must start from these values. yl is the minimum yu, 544, times 64, so the two factors
// agree, and 32 is zero in the floating-point form.
void g726_core_reset(g726_core_state* s) {
  s->yl = 34816;
  s->yu = 544;
  s->dms = s->dml = s->ap = 0;
  for (int i = 0; i < 2; ++i) {
    s->a[i] = 0;
    s->pk[i] = 0;
    s->sr[i] = 32;
  }
  for (int i = 0; i < 6; ++i) {
    s->b[i] = 0;
    s->dq[i] = 32;
  }
  s->td = 0;
}

int g726_encode_sample_16(int x, int c, g726_core_state* s) { return encodeSample(kRate16, x, c, s); }
int g726_decode_sample_16(int x, int c, g726_core_state* s) { return decodeSample(kRate16, x, c, s); }
int g726_encode_sample_24(int x, int c, g726_core_state* s) { return encodeSample(kRate24, x, c, s); }
int g726_decode_sample_24(int x, int c, g726_core_state* s) { return decodeSample(kRate24, x, c, s); }
int g726_encode_sample_32(int x, int c, g726_core_state* s) { return encodeSample(kRate32, x, c, s); }
int g726_decode_sample_32(int x, int c, g726_core_state* s) { return decodeSample(kRate32, x, c, s); }
int g726_encode_sample_40(int x, int c, g726_core_state* s) { return encodeSample(kRate40, x, c, s); }
int g726_decode_sample_40(int x, int c, g726_core_state* s) { return decodeSample(kRate40, x, c, s); }
