#include "app/model/PayloadBytes.h"

#include <algorithm>

namespace zo::model {

bool isValidUtf8(const char* bytes, size_t length) {
  auto s = reinterpret_cast<const unsigned char*>(bytes);
  size_t i = 0;
  while (i < length) {
    unsigned char c = s[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t n;
    uint32_t cp;
    if ((c & 0xE0) == 0xC0)
      n = 1, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0)
      n = 2, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0)
      n = 3, cp = c & 0x07;
    else
      return false;
    if (length - i <= n) return false;  // the character runs past the end
    for (size_t k = 1; k <= n; ++k) {
      if ((s[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (s[i + k] & 0x3F);
    }
    if ((n == 1 && cp < 0x80) || (n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += n + 1;
  }
  return true;
}

std::string cutUtf8(const std::string& s, size_t maxBytes) {
  if (s.size() <= maxBytes) return s;
  size_t end = maxBytes;
  // Step back over continuation bytes so the cut falls on a character boundary.
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return s.substr(0, end);
}

std::string PayloadReader::rawText(size_t at, size_t width) const {
  std::string out;
  for (size_t i = 0; i < width && at + i < size_; ++i) {
    char c = static_cast<char>(data_[at + i]);
    if (c == 0) break;
    out.push_back(c);
  }
  return out;
}

std::string PayloadReader::text(size_t at, size_t width, bool* valid) const {
  std::string raw = rawText(at, width);
  bool ok = isValidUtf8(raw);
  if (valid) *valid = ok;
  return ok ? raw : std::string();
}

void PayloadWriter::text(size_t at, size_t width, const std::string& s, size_t maxBytes) {
  // A cut never splits a UTF-8 character, so the device never gets half of one.
  std::string cut = cutUtf8(s, std::min(width, maxBytes));
  for (size_t i = 0; i < cut.size(); ++i) u8(at + i, static_cast<uint8_t>(cut[i]));
}

}  // namespace zo::model
