/*
 * Decodes UTF-8 front to back, handing the callback each code point with the bytes it came from.
 */
#include "app/devices/core/Utf8Text.h"

namespace zo::devices {

void forEachCodePoint(std::string_view s, const std::function<void(char32_t, std::string_view)>& each) {
  size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    // A continuation byte or one from 0xF8 up gives n = 0. Bytes E5 8C BA give n = 3 and c =
    // 0x533A.
    size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    bool ok = n > 0 && i + n <= s.size();
    for (size_t k = 1; ok && k < n; ++k) {
      auto t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) ok = false;
      c = (c << 6) | (t & 0x3F);
    }
    if (!ok) {
      each(0xFFFD, s.substr(i, 1));
      ++i;
      continue;
    }
    each(c, s.substr(i, n));
    i += n;
  }
}

}  // namespace zo::devices
