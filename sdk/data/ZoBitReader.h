// Reads a byte string bit by bit, most significant bit first, with the exp-Golomb codes of H.264
// and H.265 parameter sets (give it the payload without emulation-prevention bytes). Reading past
// the end yields zeros and clears ok(), so a cut or hostile parameter set ends the parse instead
// of reading outside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class ZoBitReader {
 public:
  explicit ZoBitReader(std::vector<uint8_t> data, size_t bitPos = 0) : d_(std::move(data)), pos_(bitPos) {}

  bool ok() const { return !overrun_ && pos_ <= d_.size() * 8; }
  uint32_t bit() {
    if (pos_ >= d_.size() * 8) {
      overrun_ = true;
      return 0;
    }
    uint32_t b = (d_[pos_ / 8] >> (7 - pos_ % 8)) & 1;
    ++pos_;
    return b;
  }
  uint32_t bits(int n) {
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 1) | bit();
    return v;
  }
  void skip(size_t n) { pos_ += n; }
  void seek(size_t bitPos) { pos_ = bitPos; }
  // Unsigned exp-Golomb; more than 31 leading zeros is a broken code.
  uint32_t ue() {
    int zeros = 0;
    while (bit() == 0) {
      if (!ok() || ++zeros > 31) {
        overrun_ = true;
        return 0;
      }
    }
    return static_cast<uint32_t>((1ull << zeros) - 1 + bits(zeros));
  }
  // Signed exp-Golomb.
  int32_t se() {
    uint32_t v = ue();
    return (v & 1) ? int32_t((v + 1) / 2) : -int32_t(v / 2);
  }

 private:
  std::vector<uint8_t> d_;
  size_t pos_;
  bool overrun_ = false;
};
