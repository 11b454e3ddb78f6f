/*
 * Converts between sample buffers and packed G.726 codes of 2 to 5 bits. g726_state_create fixes
 * the rate and the sample coding; encode and decode look the rate up in kRates and run its
 * per-sample function, whose adaptive state in core carries over from call to call. Each stream
 * and direction therefore needs a state of its own, fed in order. Neither call is told the size of
 * outBuf, so the caller must provide enough room.
 */
#include "sdk/audio/g726/codec_g726.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// A broken precondition is a programming error in the caller (they pass constants): stop loudly.
[[noreturn]] void fatal(const char* func, const char* cond) {
  std::fprintf(stderr, "%s: %s: assertion \"%s\" failed\n", func, "codec_g726", cond);
  std::abort();
}
// Unlike assert, this stays active under NDEBUG; __func__ expands in the checking function, so the
// message names it.
#define G726_REQUIRE(cond)               \
  do {                                   \
    if (!(cond)) fatal(__func__, #cond); \
  } while (0)

using SampleCoder = int (*)(int, int, g726_core_state*);

struct Rate {
  int bits;
  int codesPerGroup;
  SampleCoder enc;
  SampleCoder dec;
};

// Indexed by bitrule, so the rows must keep the order of the rate constants. A group fills 32 bits
// at 2 and 4 bits a code, 30 at 3 and 5.
constexpr Rate kRates[4] = {
    {2, 16, g726_encode_sample_16, g726_decode_sample_16},
    {3, 10, g726_encode_sample_24, g726_decode_sample_24},
    {4, 8, g726_encode_sample_32, g726_decode_sample_32},
    {5, 6, g726_encode_sample_40, g726_decode_sample_40},
};

void putOutput(uint8_t* out, uint64_t* outLen, int value, int coding) {
  if (coding == AUDIO_ENCODING_LINEAR) {
    const int16_t v = static_cast<int16_t>(value);
    std::memcpy(out + *outLen, &v, 2);
    *outLen += 2;
  } else {
    out[*outLen] = static_cast<uint8_t>(value);
    *outLen += 1;
  }
}

}  // namespace

int g726_state_create(uint8_t bitrule, uint8_t coding, g726_state** state) {
  G726_REQUIRE(bitrule >= G726_16 && bitrule <= G726_40);
  G726_REQUIRE(coding == AUDIO_ENCODING_ALAW || coding == AUDIO_ENCODING_ULAW ||
               coding == AUDIO_ENCODING_LINEAR);
  G726_REQUIRE(state != NULL);
  // When memory runs out, 0 is returned and *state is left untouched.
  auto* s = new (std::nothrow) g726_state;
  if (!s) return 0;
  s->bitrule = bitrule;
  s->coding = coding;
  g726_core_reset(&s->core);
  *state = s;
  return 1;
}

void g726_state_destroy(g726_state** state) {
  G726_REQUIRE(state != NULL);
  delete *state;
  *state = nullptr;
}

void g726_pack(uint8_t* out, const uint8_t* codes, int num_cw, int bits) {
  switch (bits) {
    case 2:
      G726_REQUIRE(num_cw == 16);
      break;
    case 3:
      G726_REQUIRE(num_cw == 10);
      break;
    case 4:
      G726_REQUIRE(num_cw == 8);
      break;
    case 5:
      G726_REQUIRE(num_cw == 6);
      break;
    default:
      fatal(__func__, "FALSE");
  }
  const uint32_t mask = (1u << bits) - 1;
  uint32_t w = 0;
  // The mask keeps stray high bits out of the neighbouring codes. Ten 3-bit codes use the low 30
  // bits: the first lands in bits 29 to 27, and the top two stay 0.
  for (int i = 0; i < num_cw; ++i) w = (w << bits) | (codes[i] & mask);
  out[0] = static_cast<uint8_t>(w >> 24);
  out[1] = static_cast<uint8_t>(w >> 16);
  out[2] = static_cast<uint8_t>(w >> 8);
  out[3] = static_cast<uint8_t>(w);
}

// Returns the input bytes used; an odd last byte of linear input is not counted. 320 linear bytes
// at 4 bits a code are 160 samples in 20 groups, so *outLen becomes 80.
int g726_encode(g726_state* pHandle, const uint8_t* inBuf, int inLen, uint8_t* outBuf, uint64_t* outLen) {
  G726_REQUIRE(pHandle != NULL);
  G726_REQUIRE(inBuf != NULL);
  G726_REQUIRE(outBuf != NULL);
  G726_REQUIRE(outLen != NULL);
  *outLen = 0;
  if (inLen <= 0) return 0;
  if (pHandle->bitrule > G726_40) fatal(__func__, "FALSE");
  const Rate& r = kRates[pHandle->bitrule];
  const bool linear = pHandle->coding == AUDIO_ENCODING_LINEAR;
  const int bytesPerSample = linear ? 2 : 1;
  const int samples = inLen / bytesPerSample;
  if (samples <= 0) return 0;
  // Silence for padding a last partial group.
  const int silence =
      pHandle->coding == AUDIO_ENCODING_ALAW ? 0xD5 : (pHandle->coding == AUDIO_ENCODING_ULAW ? 0xFF : 0);
  uint8_t codes[16];
  for (int start = 0; start < samples; start += r.codesPerGroup) {
    for (int k = 0; k < r.codesPerGroup; ++k) {
      const int n = start + k;
      // Padding runs through the encoder too and advances its state, so a stream split over
      // several calls stays unbroken only if each call but the last holds whole groups.
      int x = silence;
      if (n < samples) {
        if (linear) {
          int16_t v;
          std::memcpy(&v, inBuf + 2 * n, 2);
          x = v;
        } else {
          x = inBuf[n];
        }
      }
      codes[k] = static_cast<uint8_t>(r.enc(x, pHandle->coding, &pHandle->core));
    }
    g726_pack(outBuf + *outLen, codes, r.codesPerGroup, r.bits);
    *outLen += 4;
  }
  return samples * bytesPerSample;
}

int g726_decode(g726_state* pHandle, const uint8_t* inBuf, int inLen, uint8_t* outBuf, uint64_t* outLen) {
  G726_REQUIRE(pHandle != NULL);
  G726_REQUIRE(inBuf != NULL);
  G726_REQUIRE(outBuf != NULL);
  G726_REQUIRE(outLen != NULL);
  *outLen = 0;
  if (inLen <= 0 || pHandle->bitrule > G726_40) return 0;
  const Rate& r = kRates[pHandle->bitrule];
  const int coding = pHandle->coding;
  const int mask = (1 << r.bits) - 1;
  // Codes of 2 and 4 bits fill bytes exactly, so any byte count can be decoded: at 4 bits 0xA3
  // gives 0xA, then 3.
  if (r.bits == 2 || r.bits == 4) {
    const int perByte = 8 / r.bits;
    for (int i = 0; i < inLen; ++i) {
      for (int k = 0; k < perByte; ++k) {
        const int code = (inBuf[i] >> (8 - r.bits * (k + 1))) & mask;
        putOutput(outBuf, outLen, r.dec(code, coding, &pHandle->core), coding);
      }
    }
    return inLen;
  }
  // Codes of 3 and 5 bits cross byte borders, so only whole 4-byte groups are decoded: of 83 bytes
  // 80 are used and returned, and the last 3 are left to the caller.
  const int groups = inLen / 4;
  for (int g = 0; g < groups; ++g) {
    const uint8_t* p = inBuf + 4 * g;
    const uint32_t w = (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
    for (int k = 0; k < r.codesPerGroup; ++k) {
      // At 3 bits the shift runs 27, 24 and so on down to 0, the order in which g726_pack placed
      // the codes.
      const int code = static_cast<int>(w >> (r.bits * (r.codesPerGroup - 1 - k))) & mask;
      putOutput(outBuf, outLen, r.dec(code, coding, &pHandle->core), coding);
    }
  }
  return groups * 4;
}
