// The cameras stamp pictures and sound with a 32-bit millisecond clock, which passes 2^31 (a
// negative int32) after 24.8 days of uptime and starts again from 0 after 49.7: only the difference
// of two stamps, taken in 32 bits and read as signed, says which came first and how far apart.
#pragma once

#include <cstdint>

inline int32_t zoStampDiffMs(uint64_t later, uint64_t earlier) { return int32_t(uint32_t(later - earlier)); }
