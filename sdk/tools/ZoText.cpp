#include "sdk/tools/ZoText.h"

#include <cstdint>
#include <cstring>

namespace {

// The bytes of the sequence a lead byte begins (0: it begins none), and the range its second
// byte must lie in so that the character is neither overlong, a surrogate, nor past U+10FFFF.
struct Lead {
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
};

Lead leadOf(unsigned char c) {
  if (c < 0x80) return {1};
  if (c >= 0xC2 && c <= 0xDF) return {2};
  if (c == 0xE0) return {3, 0xA0, 0xBF};
  if (c == 0xED) return {3, 0x80, 0x9F};
  if (c >= 0xE1 && c <= 0xEF) return {3};
  if (c == 0xF0) return {4, 0x90, 0xBF};
  if (c >= 0xF1 && c <= 0xF3) return {4};
  if (c == 0xF4) return {4, 0x80, 0x8F};
  return {};
}

// How many bytes of the character at `s` are well-formed, up to `n` (its full length when whole).
size_t wellFormedPart(const unsigned char* s, size_t n, const Lead& lead) {
  size_t k = 1;
  for (; k < lead.length && k < n; ++k) {
    const unsigned char low = k == 1 ? lead.low : 0x80, high = k == 1 ? lead.high : 0xBF;
    if (s[k] < low || s[k] > high) break;
  }
  return k;
}

}  // namespace

bool zoIsValidUtf8(const char* bytes, size_t length) {
  auto s = reinterpret_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < length;) {
    const Lead lead = leadOf(s[i]);
    if (lead.length == 0 || wellFormedPart(s + i, length - i, lead) != lead.length) return false;
    i += lead.length;
  }
  return true;
}

std::string zoFieldBytes(const char* field, size_t width) {
  if (!field) return {};
  const void* nul = std::memchr(field, 0, width);
  return std::string(field, nul ? static_cast<const char*>(nul) - field : width);
}

std::string zoFieldText(const char* field, size_t width) {
  const std::string bytes = zoFieldBytes(field, width);
  auto s = reinterpret_cast<const unsigned char*>(bytes.data());
  size_t end = bytes.size();
  // The last character's lead is at most three bytes back; when its sequence runs past the end
  // and what is there of it is well-formed, the camera cut it: leave it out.
  size_t at = end;
  while (at > 0 && end - at < 3 && (s[at - 1] & 0xC0) == 0x80) --at;
  if (at > 0) {
    const Lead lead = leadOf(s[at - 1]);
    const size_t there = end - (at - 1);
    if (lead.length > there && wellFormedPart(s + at - 1, there, lead) == there) end = at - 1;
  }
  return zoIsValidUtf8(bytes.data(), end) ? bytes.substr(0, end) : std::string();
}
