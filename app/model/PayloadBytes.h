// Little-endian reading and writing of fixed-layout command payloads. A reader never trusts the
// size it is given beyond the bytes it says are there: bytes past the end read as zero, and a
// null pointer or a negative size means no bytes at all. Records a page can send back refuse a
// reply shorter than their form (wholeReply) instead of reading the missing bytes as zero;
// read-only records take each field only when it lies wholly inside the reply (the field*
// readers).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace zo::model {

// True when a reply of `size` bytes at `data` holds the whole `need`-byte form.
inline bool wholeReply(const uint8_t* data, int size, int need) { return data && size >= need; }
// The longest prefix of `s` of at most `maxBytes` bytes that does not split a UTF-8 character.
std::string cutUtf8(const std::string& s, size_t maxBytes);

class PayloadReader {
 public:
  PayloadReader(const uint8_t* data, int size)
      : data_(data), size_(data && size > 0 ? static_cast<size_t>(size) : 0) {}

  size_t size() const { return size_; }
  uint8_t u8(size_t at) const { return at < size_ ? data_[at] : 0; }
  int8_t s8(size_t at) const { return static_cast<int8_t>(u8(at)); }
  uint16_t u16(size_t at) const { return static_cast<uint16_t>(u8(at) | (u8(at + 1) << 8)); }
  uint32_t u32(size_t at) const {
    return uint32_t(u8(at)) | (uint32_t(u8(at + 1)) << 8) | (uint32_t(u8(at + 2)) << 16) |
           (uint32_t(u8(at + 3)) << 24);
  }
  int32_t s32(size_t at) const { return static_cast<int32_t>(u32(at)); }
  float f32(size_t at) const {
    uint32_t bits = u32(at);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  // The camera text of the field (zoFieldText), which ends at the end of the data at the latest.
  std::string text(size_t at, size_t width) const;

  // True when the field [at, at + width) lies wholly inside the data.
  bool holds(size_t at, size_t width) const { return at <= size_ && width <= size_ - at; }
  // A field read only when it lies wholly inside the data: 0 or empty otherwise.
  uint32_t fieldU32(size_t at) const { return holds(at, 4) ? u32(at) : 0; }
  int32_t fieldS32(size_t at) const { return static_cast<int32_t>(fieldU32(at)); }
  std::string fieldText(size_t at, size_t width) const { return holds(at, width) ? text(at, width) : ""; }

 private:
  const uint8_t* data_;
  size_t size_;
};

class PayloadWriter {
 public:
  explicit PayloadWriter(size_t size) : bytes_(size, 0) {}
  void u8(size_t at, uint8_t v) {
    if (at < bytes_.size()) bytes_[at] = v;
  }
  void u16(size_t at, uint16_t v) { u8(at, uint8_t(v)), u8(at + 1, uint8_t(v >> 8)); }
  void u32(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) u8(at + i, uint8_t(v >> (8 * i)));
  }
  void f32(size_t at, float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    u32(at, bits);
  }
  // Copies at most `maxBytes` bytes of `s` (never more than the field's width) into the field;
  // the rest of the field stays zero.
  void text(size_t at, size_t width, const std::string& s, size_t maxBytes);
  std::vector<uint8_t> take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

}  // namespace zo::model
