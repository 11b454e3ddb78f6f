// G.726 ADPCM at 16, 24, 32 and 40 kbit/s. Code words are packed in 4-byte groups: each group is
// a 32-bit big-endian word whose low bits hold the group's codes, first code most significant
// (16 x 2 bits, 10 x 3 bits, 8 x 4 bits, 6 x 5 bits).
#pragma once

#include <cstdint>

enum : uint8_t { G726_16 = 0, G726_24 = 1, G726_32 = 2, G726_40 = 3 };
enum : uint8_t { AUDIO_ENCODING_ULAW = 0, AUDIO_ENCODING_ALAW = 1, AUDIO_ENCODING_LINEAR = 2 };

// The ITU-T G.726 state of one coded stream in one direction.
struct g726_core_state {
  long yl;      // locked (slow) quantiser scale factor
  short yu;     // unlocked (fast) quantiser scale factor
  short dms;    // short-term energy estimate
  short dml;    // long-term energy estimate
  short ap;     // linear weighting coefficient of yl and yu
  short a[2];   // pole coefficients
  short b[6];   // zero coefficients
  short pk[2];  // signs of the last two partial signals
  short dq[6];  // last six quantised differences (floating-point form)
  short sr[2];  // last two reconstructed signals (floating-point form)
  char td;      // tone detect
};

struct g726_state {
  uint8_t bitrule;
  uint8_t coding;
  g726_core_state core;
};

void g726_core_reset(g726_core_state* s);
int g726_encode_sample_16(int sample, int coding, g726_core_state* s);
int g726_decode_sample_16(int code, int coding, g726_core_state* s);
int g726_encode_sample_24(int sample, int coding, g726_core_state* s);
int g726_decode_sample_24(int code, int coding, g726_core_state* s);
int g726_encode_sample_32(int sample, int coding, g726_core_state* s);
int g726_decode_sample_32(int code, int coding, g726_core_state* s);
int g726_encode_sample_40(int sample, int coding, g726_core_state* s);
int g726_decode_sample_40(int code, int coding, g726_core_state* s);

// 1 with a new reset state in *state; 0 when out of memory. A bad rate or coding stops the
// program (callers pass constants).
int g726_state_create(uint8_t bitrule, uint8_t coding, g726_state** state);
// Frees the state and sets *state to nullptr.
void g726_state_destroy(g726_state** state);

// Codes inLen bytes of input (16-bit samples for LINEAR, one code byte per sample otherwise) into
// whole groups; a last partial group is padded with silence. Returns the input bytes consumed,
// *outLen = bytes written (4 per group). outBuf holds at least 4 * ceil(samples / groupSize).
int g726_encode(g726_state* pHandle, const uint8_t* inBuf, int inLen, uint8_t* outBuf, uint64_t* outLen);
// Packs one group of num_cw codes of `bits` bits into 4 bytes.
void g726_pack(uint8_t* out, const uint8_t* codes, int num_cw, int bits);
// Decodes inLen bytes of groups (16/32 kbit/s byte by byte, 24/40 kbit/s whole 4-byte groups only)
// into 16-bit samples (LINEAR) or code bytes; returns the input bytes decoded, *outLen = bytes
// written. outBuf must hold 8 bytes per input byte for 16 kbit/s (the largest ratio).
int g726_decode(g726_state* pHandle, const uint8_t* inBuf, int inLen, uint8_t* outBuf, uint64_t* outLen);
