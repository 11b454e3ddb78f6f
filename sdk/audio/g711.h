// G.711 A-law and mu-law companding between 16-bit linear samples and 8-bit codes.
#pragma once

#include <cstdint>

inline constexpr int G711_ALAW = 0;
inline constexpr int G711_ULAW = 1;

uint8_t g711_alaw_from_linear(int16_t sample);
int16_t g711_linear_from_alaw(uint8_t code);
uint8_t g711_ulaw_from_linear(int16_t sample);
int16_t g711_linear_from_ulaw(uint8_t code);
uint8_t g711_ulaw_from_alaw(uint8_t code);
uint8_t g711_alaw_from_ulaw(uint8_t code);

// One code per sample; flag 1 mu-law, 0 A-law. A count that is not positive does nothing.
void g711_encode(const int16_t* samples, uint8_t* codes, int count, int flag);
void g711_decode(int16_t* samples, const uint8_t* codes, int count, int flag);
