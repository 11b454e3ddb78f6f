// 8000 Hz mono 16-bit PCM in 20-ms blocks to AAC-LC (48 kbit/s) ADTS frames, over FFmpeg's
// native AAC encoder.
#pragma once

#include <cstdint>

struct PcmToAacEncoder;

struct PcmToAacContext {
  PcmToAacEncoder* encoder = nullptr;
  uint64_t inputSamples = 0;    // PCM samples per AAC frame (1024)
  uint64_t maxOutputBytes = 0;  // capacity of `output`
  uint8_t* pcm = nullptr;       // inputSamples * 2 bytes
  int filled = 0;               // PCM bytes gathered
  uint8_t* output = nullptr;    // the last encoded ADTS frame (7-byte header + raw frame)
  int outputLength = 0;
};

// Bytes of PCM per call of PCMToAcc.
inline constexpr int ZO_PCM_BLOCK_BYTES = 320;

// 0, or -1 on any failure (the context is released again).
int PCMToAAC_Init(PcmToAacContext* ctx);
// Takes exactly 320 bytes. -1 while it only gathers (and on a bad block, logged); 0 after one
// encoder run: output/outputLength hold an ADTS frame, or 0 bytes while the encoder fills its delay.
int PCMToAcc(PcmToAacContext* ctx, const uint8_t* pcm, int length);
// At the end: runs the encoder on what is gathered (padded with silence) or drains its delay.
// 0 with a frame in output/outputLength, -1 when nothing is left.
int PCMToAcc_Flush(PcmToAacContext* ctx);
int PCMToAAC_DeInit(PcmToAacContext* ctx);
