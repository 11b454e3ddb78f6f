// Byte builders for the camera's remote-playback replies, and a time zone set for one test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/control/ZoDeviceInfo.h"
#include "tests/app/scoped_tz.h"

namespace zo::remote::test {

using Bytes = std::vector<uint8_t>;

inline ZoTimeDay timeDay(int y, int mo, int d, int h, int mi, int s) {
  ZoTimeDay t;
  t.year = uint16_t(y), t.month = uint8_t(mo), t.day = uint8_t(d);
  t.hour = uint8_t(h), t.minute = uint8_t(mi), t.second = uint8_t(s);
  return t;
}

struct Entry {
  ZoTimeDay start, end;
  uint32_t size = 0;
  int8_t type = 1;
};

// A list packet: `first` puts 0 at offset 0 (else 1), `last` sets the end flag; `count` is the
// claimed count (the number of entries when negative).
inline Bytes listPacket(bool first, bool last, const std::vector<Entry>& entries, int count = -1) {
  Bytes b(12, 0);
  b[0] = first ? 0 : 1;
  b[8] = last ? 1 : 0;
  b[9] = uint8_t(count < 0 ? entries.size() : count);
  for (const Entry& e : entries) {
    uint8_t rec[24] = {};
    e.start.encode(rec);
    e.end.encode(rec + 8);
    for (int i = 0; i < 4; ++i) rec[16 + i] = uint8_t(e.size >> (8 * i));
    rec[20] = uint8_t(e.type);
    b.insert(b.end(), rec, rec + 24);
  }
  return b;
}

inline Bytes controlReply(uint32_t result, size_t size = 20) {
  Bytes b(size, 0);
  for (int i = 0; i < 4 && 12 + i < int(size); ++i) b[12 + i] = uint8_t(result >> (8 * i));
  return b;
}

using zo::test::ScopedTz;

}  // namespace zo::remote::test
