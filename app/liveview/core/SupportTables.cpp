/*
 * Compares model numbers and versions by splitting them at their separator and comparing the parts
 * as numbers, so "10" ranks above "9".
 */
#include "app/liveview/core/SupportTables.h"

#include <cstdint>
#include <vector>

namespace zo::liveview {

namespace {

// The leading decimal digits of `text` as a number; 0 without any (large values saturate).
int64_t leadingNumber(const std::string& text) {
  int64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    // Tested before multiplying, so n stays below about 1.1e13 and cannot overflow; further digits
    // are skipped.
    if (n < (int64_t(1) << 40)) n = n * 10 + (c - '0');
  }
  return n;
}

std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : text) {
    if (c == sep) {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  // The last part has no separator after it; empty text therefore yields one empty part.
  parts.push_back(part);
  return parts;
}

}  // namespace

bool modelReaches(const std::string& model, const std::string& minimum) {
  auto m = split(model, ','), b = split(minimum, ',');
  auto part = [](const std::vector<std::string>& v, size_t i) {
    return i < v.size() ? leadingNumber(v[i]) : 0;
  };
  return part(m, 0) >= part(b, 0) && part(m, 1) >= part(b, 1);
}

bool versionReaches(const std::string& version, const std::string& base) {
  if (version.empty() || base.empty()) return false;
  auto v = split(version, '.'), b = split(base, '.');
  // Only the base's components count: "10.11.6" reaches "10.11", while "10.9" fails at 9 < 11.
  for (size_t i = 0; i < b.size(); ++i) {
    const int64_t mine = i < v.size() ? leadingNumber(v[i]) : 0;
    if (mine < leadingNumber(b[i])) return false;
  }
  return true;
}

}  // namespace zo::liveview
