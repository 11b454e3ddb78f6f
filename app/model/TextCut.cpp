#include "app/model/TextCut.h"

namespace zo::model {

namespace {

// The length in bytes of the valid UTF-8 sequence at `at` (1 for a byte that starts none) and
// its length in UTF-16 units.
struct Step {
  size_t bytes;
  size_t units;
};

Step stepAt(std::string_view s, size_t at) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[at + i]); };
  const auto cont = [&](size_t i) { return at + i < s.size() && (b(i) & 0xC0) == 0x80; };
  const unsigned char lead = b(0);
  if (lead < 0x80) return {1, 1};
  if (lead >= 0xC2 && lead <= 0xDF && cont(1)) return {2, 1};
  if (lead >= 0xE0 && lead <= 0xEF && cont(1) && cont(2)) {
    // No overlong forms and no encoded surrogates.
    if ((lead == 0xE0 && b(1) < 0xA0) || (lead == 0xED && b(1) >= 0xA0)) return {1, 1};
    return {3, 1};
  }
  if (lead >= 0xF0 && lead <= 0xF4 && cont(1) && cont(2) && cont(3)) {
    if ((lead == 0xF0 && b(1) < 0x90) || (lead == 0xF4 && b(1) >= 0x90)) return {1, 1};
    return {4, 2};  // outside the Basic Multilingual Plane: a surrogate pair
  }
  return {1, 1};
}

}  // namespace

size_t utf16Length(std::string_view utf8) {
  size_t units = 0;
  for (size_t at = 0; at < utf8.size();) {
    Step step = stepAt(utf8, at);
    at += step.bytes;
    units += step.units;
  }
  return units;
}

std::string cutToUtf16Units(std::string_view utf8, size_t maxUnits) {
  size_t units = 0, at = 0;
  while (at < utf8.size()) {
    Step step = stepAt(utf8, at);
    if (units + step.units > maxUnits) break;
    units += step.units;
    at += step.bytes;
  }
  return std::string(utf8.substr(0, at));
}

}  // namespace zo::model
