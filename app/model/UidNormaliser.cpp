// The UID normaliser: checks a typed or stored device UID and, where it can, brings it into the
// normal form PREFIX-MIDDLE-BOTTOM in upper case (ABCD-123456-ABCDE).
#include <algorithm>
#include <string>
#include <vector>

#include "app/model/DataBase.h"

namespace {

constexpr const char* kAllowed = "0123456789QWERTYUIOPLKJHGFDSAZXCVBNMqwertyuioplkjhgfdsazxcvbnm-";

std::vector<std::string> splitAtDash(const std::string& s) {
  std::vector<std::string> parts(1);
  for (char c : s) {
    if (c == '-')
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

// Number of characters (UTF-8 code points) of a text.
size_t characterCount(const std::string& s) {
  // UTF-8 continuation bytes have 10 as their top bits, so counting the other bytes counts each
  // character once.
  return static_cast<size_t>(std::count_if(
      s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

}  // namespace

bool DataBase::isABC(const std::string& text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); });
}

bool DataBase::isConrectTop(const std::string& text) {
  size_t n = characterCount(text);
  // One letter anywhere is enough: "12A4" passes, "1234" does not.
  return (n == 4 || n == 5) && isABC(text);
}

// Code 99 comes with the normal form; the other codes tell which check failed. The first two
// checks return the text as given, later ones return it in upper case.
UidJudgement DataBase::JudgeInputUidMidlle(int32_t m, int32_t b, const std::string& uid) {
  const long n = static_cast<long>(characterCount(uid));
  const long mid = m, bottom = b;
  // With m = 6 and b = 5 the total must be 15 to 18: a prefix of 4 or 5 and up to two dashes.
  if (n < mid + bottom + 4 || n > mid + bottom + 7) return {0, uid};
  if (uid.find_first_not_of(kAllowed) != std::string::npos) return {1, uid};

  // From here the text is plain ASCII.
  std::string u = uid;
  std::transform(u.begin(), u.end(), u.begin(),
                 [](char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; });
  auto parts = splitAtDash(u);
  auto len = [](const std::string& s) { return static_cast<long>(s.size()); };

  if (parts.size() == 3) {
    if (!isConrectTop(parts[0])) return {5, u};
    return {(len(parts[1]) == mid && len(parts[2]) == bottom) ? 99 : 0, u};
  }
  if (parts.size() == 2) {
    const std::string& f = parts[0];
    const std::string& l = parts[1];
    if (len(l) == bottom) {
      // Here the first dash is missing: "ABCD123456-ABCDE" has a first part of 10, and taking 6
      // off leaves "ABCD". A part no longer than the middle gives an empty prefix, which is
      // refused.
      std::string q = len(f) > mid ? f.substr(0, f.size() - mid) : std::string();
      if (!isConrectTop(q)) return {3, u};
      u.insert(q.size(), "-");
      return {99, u};
    }
    if (!isConrectTop(f)) return {4, u};
    // Here the second dash is missing: in "ABCD-123456ABCDE" it goes in at 4 + 6 + 1 = 11.
    if (l.size() == 11 && len(f) + mid + 1 <= len(u)) {
      u.insert(static_cast<size_t>(len(f) + mid + 1), "-");
      return {99, u};
    }
    return {0, u};
  }
  if (parts.size() == 1) {
    long qLen = n - (mid + bottom);
    std::string q = qLen > 0 ? u.substr(0, static_cast<size_t>(qLen)) : std::string();
    if (!isConrectTop(q)) return {2, u};
    u.insert(q.size(), "-");
    // The first dash has moved the rest by one, so after a prefix of 4 this one goes in at 4 + 1 +
    // 6 = 11.
    u.insert(q.size() + 1 + static_cast<size_t>(mid), "-");
    return {99, u};
  }
  return {0, u};
}
