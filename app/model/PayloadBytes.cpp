#include "app/model/PayloadBytes.h"

#include <algorithm>

#include "sdk/tools/ZoText.h"

namespace zo::model {

std::string cutUtf8(const std::string& s, size_t maxBytes) {
  if (s.size() <= maxBytes) return s;
  size_t end = maxBytes;
  // Step back over continuation bytes so the cut falls on a character boundary.
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return s.substr(0, end);
}

std::string PayloadReader::text(size_t at, size_t width) const {
  if (at >= size_) return {};
  return zoFieldText(reinterpret_cast<const char*>(data_ + at), std::min(width, size_ - at));
}

void PayloadWriter::text(size_t at, size_t width, const std::string& s, size_t maxBytes) {
  // A cut never splits a UTF-8 character, so the device never gets half of one.
  std::string cut = cutUtf8(s, std::min(width, maxBytes));
  for (size_t i = 0; i < cut.size(); ++i) u8(at + i, static_cast<uint8_t>(cut[i]));
}

}  // namespace zo::model
