// Small helpers shared by the media commands of zo-cli. Header-only: tools/common/*.cpp goes into
// every tool build, while these need the media library, which only the media commands link.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sdk/data/DecodeSdk.h"

namespace zo::tools {

inline bool endsWith(const std::string& s, const std::string& e) {
  return s.size() >= e.size() && s.compare(s.size() - e.size(), e.size(), e) == 0;
}

// The whole file; false when it cannot be opened.
inline bool readAll(const std::string& path, std::vector<uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// The size of a stream's pictures: decodes access units until the first picture comes out.
inline bool probeSize(const std::vector<std::vector<uint8_t>>& aus, int codec, int* w, int* h) {
  DecoderHandle* d = nullptr;
  if (InitDecoder(&d, codec) != 0) return false;
  std::vector<uint8_t> tiny(16 * 16 * 3 / 2);
  bool found = false;
  for (const auto& au : aus) {
    Decode(d, au.data(), static_cast<int>(au.size()), 16, 16, tiny.data(), static_cast<int>(tiny.size()));
    if (DecodeLastPictureSize(d, w, h) == 0) {
      found = true;
      break;
    }
  }
  UninitDecoder(d);
  return found;
}

}  // namespace zo::tools
