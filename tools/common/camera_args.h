// The command line of zo-cli's camera commands: UID USER PASS, then options. Apart from the camera
// session so that it can be read and tested without the camera SDK.
#pragma once

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <set>
#include <string>

namespace zo::tools {

struct CameraArgs {
  std::string uid, user, pass;
  double seconds = 10;                        // --seconds S
  double timeout = 20;                        // --timeout S: for the SDK start and the login
  std::map<std::string, std::string> values;  // the other options that take a value
  std::set<std::string> flags;                // the other options without one

  std::string value(const std::string& name, const std::string& otherwise = "") const {
    auto it = values.find(name);
    return it == values.end() ? otherwise : it->second;
  }
  bool flag(const std::string& name) const { return flags.count(name) != 0; }
};

// The longest wait a command takes: about 31 years, far inside what milliseconds in 64 bits hold.
inline constexpr double kMaxSeconds = 1e9;

// A whole or decimal number from `lo` to `hi`, the whole text of `text`. Text that is not one (a
// typo, a unit, a sign) is refused rather than read as 0 or as far less than meant.
inline bool parseNumber(const char* text, double lo, double hi, double* value) {
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(text, &end);
  if (end == text || *end != '\0' || errno == ERANGE || !(v >= lo && v <= hi)) return false;
  *value = v;
  return true;
}

// A number of seconds as given on the command line: from 0 to kMaxSeconds.
inline bool parseSeconds(const char* text, double* seconds) {
  return parseNumber(text, 0, kMaxSeconds, seconds);
}

// A whole number from `lo` to `hi`, the whole text of `text`, in `base` (as strtoll reads it: 0
// takes decimal or 0x hex): "1.5", "2x" or "" are refused, not read as 1, 2 or 0.
inline bool parseWholeIn(const char* text, int base, long long lo, long long hi, long long* value) {
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text, &end, base);
  if (end == text || *end != '\0' || errno == ERANGE || v < lo || v > hi) return false;
  *value = v;
  return true;
}

// A whole number from `lo` to `hi` in decimal, as parseWholeIn reads it.
inline bool parseWhole(const char* text, long lo, long hi, int* value) {
  long long v = 0;
  if (!parseWholeIn(text, 10, lo, hi, &v)) return false;
  *value = int(v);
  return true;
}

// Reads `UID USER PASS [--seconds S] [--timeout S]` plus the options named in `valued` (each
// followed by a value) and `flags`. False on anything else, a number of seconds that is not one
// included; the caller prints its usage.
inline bool parseCameraArgs(int argc, char** argv, std::initializer_list<const char*> valued,
                            std::initializer_list<const char*> flags, CameraArgs* out) {
  std::string* positional[] = {&out->uid, &out->user, &out->pass};
  int count = 0;
  auto among = [](std::initializer_list<const char*> names, const std::string& a) {
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return a == n; });
  };
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "--seconds" || a == "--timeout") && i + 1 < argc) {
      if (!parseSeconds(argv[++i], a == "--seconds" ? &out->seconds : &out->timeout)) return false;
    } else if (among(valued, a) && i + 1 < argc) {
      out->values[a] = argv[++i];
    } else if (among(flags, a)) {
      out->flags.insert(a);
    } else if (count < 3 && a.rfind("--", 0) != 0) {
      *positional[count++] = a;
    } else {
      return false;
    }
  }
  return count == 3;
}

// The playback commands' pause and seek: `--pause-at S [--pause-for S]` pauses S seconds into the
// playback for a while, `--seek PCT [--seek-at S]` moves to PCT per cent of the recording.
struct PauseSeek {
  double pauseAt = -1;  // none
  double pauseFor = 1;
  int seekPct = 0;  // none
  double seekAt = 1;
};

// Reads the options of PauseSeek from `args`; false when one is given but is not a number of its
// range.
inline bool parsePauseSeek(const CameraArgs& args, PauseSeek* out) {
  return parseNumber(args.value("--pause-at", "-1").c_str(), -1, kMaxSeconds, &out->pauseAt) &&
         parseSeconds(args.value("--pause-for", "1").c_str(), &out->pauseFor) &&
         parseWhole(args.value("--seek", "0").c_str(), 0, 100, &out->seekPct) &&
         parseSeconds(args.value("--seek-at", "1").c_str(), &out->seekAt);
}

// Whether `path` ends in `extension` (".mp4"), in any case: the file a command writes is of the kind
// its name says, or the command refuses it.
inline bool hasExtension(const std::string& path, const std::string& extension) {
  if (path.size() <= extension.size()) return false;
  return std::equal(extension.begin(), extension.end(), path.end() - std::ptrdiff_t(extension.size()),
                    [](char a, char b) { return std::tolower(uint8_t(a)) == std::tolower(uint8_t(b)); });
}

inline std::chrono::milliseconds toMs(double seconds) {
  if (!(seconds > 0)) return std::chrono::milliseconds(0);  // NaN too
  return std::chrono::milliseconds(int64_t(std::min(seconds, kMaxSeconds) * 1000));
}

}  // namespace zo::tools
