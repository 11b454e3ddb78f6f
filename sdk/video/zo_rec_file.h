// Thin stdio wrappers shared by the .264 and AVI units.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace zo::rec {

inline FILE* fileOpen(const char* path, const char* mode) { return path ? std::fopen(path, mode) : nullptr; }
inline int fileSeek(FILE* f, int64_t offset, int whence) {
  return fseeko(f, static_cast<off_t>(offset), whence);
}
inline int64_t fileTell(FILE* f) { return static_cast<int64_t>(ftello(f)); }
inline int fileClose(FILE* f) { return f ? std::fclose(f) : 0; }
inline size_t fileRead(void* dst, size_t n, FILE* f) { return n ? std::fread(dst, 1, n, f) : 0; }
inline size_t fileWrite(const void* src, size_t n, FILE* f) { return n ? std::fwrite(src, 1, n, f) : 0; }

// File size, leaving the position where it was; -1 on failure.
inline int64_t fileSize(FILE* f) {
  const int64_t pos = fileTell(f);
  if (pos < 0 || fileSeek(f, 0, SEEK_END) != 0) return -1;
  const int64_t size = fileTell(f);
  if (fileSeek(f, pos, SEEK_SET) != 0) return -1;
  return size;
}

// Cuts a file back to `size` bytes after a failed write and puts the position there.
inline void fileRollBack(FILE* f, int64_t size) {
  clearerr(f);
  if (fileSeek(f, size, SEEK_SET) == 0) {
    std::fflush(f);
    if (ftruncate(fileno(f), static_cast<off_t>(size)) != 0) {
      // Nothing more to do: the caller reports the write error either way.
    }
  }
}

inline uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline void putLe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline void putLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Frame buffer size of the readers, by the picture width.
inline size_t frameBufferSizeForWidth(uint32_t width) {
  switch (width) {
    case 640:
    case 704:
      return 409600;
    case 800:
      return 614400;
    case 1920:
      return 1048576;
    case 2304:
      return 1572864;
    case 2560:
      return 2097152;
    default:
      return 1843200;
  }
}

// Index search shared by the .264 and AVI readers: the last key-frame entry at or before T
// (milliseconds), so that a seek starts on the key frame showing that time and never after it;
// the first entry when T comes before it; -1 for an empty index. `e[k].ms` is ascending in a
// well-formed file; a damaged one still gets an index inside the table.
template <typename Entry>
int findKeyEntry(const std::vector<Entry>& e, uint64_t T) {
  if (e.empty()) return -1;
  const auto after = std::upper_bound(
      e.begin(), e.end(), T, [](uint64_t t, const Entry& x) { return t < static_cast<uint64_t>(x.ms); });
  return after == e.begin() ? 0 : static_cast<int>(after - e.begin() - 1);
}

}  // namespace zo::rec
