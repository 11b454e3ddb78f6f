/*
 * Turns a wall-clock time into local date text by walking a pattern once from left to right.
 * Letters are taken as runs whose length sets the width, quoted text is copied, and other
 * characters pass through. The short getters share one formatter object and set its pattern before
 * they read the clock, so each call changes what that object will format next.
 */
#include "sdk/tools/GDate.h"

#include <ctime>

#include "platform/clock.h"

namespace {

// Adds zeros in front but does not shorten: pad(7, 2) gives "07" and pad(2024, 1) gives "2024".
std::string pad(int value, int width) {
  std::string s = std::to_string(value);
  while (int(s.size()) < width) s.insert(s.begin(), '0');
  return s;
}

// Both tables are indexed by tm_wday, which counts from Sunday = 0.
const char* const kWeekdayShort[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kWeekdayLong[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                    "Thursday", "Friday", "Saturday"};

}  // namespace

GDate& GDate::sharedFormatter() {
  static GDate shared;
  return shared;
}

std::string GDate::formatter(const std::string& pattern) {
  GDate& shared = sharedFormatter();
  shared.setDateFormat(pattern);
  return shared.stringFromMs(zo::clock::source().wallMs());
}

std::string GDate::cyear() { return formatter("yyyy"); }
std::string GDate::cmonth() { return formatter("MM"); }
std::string GDate::cday() { return formatter("dd"); }
std::string GDate::cwday() { return formatter("e"); }
std::string GDate::chour() { return formatter("HH"); }
std::string GDate::cminute() { return formatter("mm"); }
std::string GDate::csecond() { return formatter("ss"); }

std::string GDate::stringFromMs(int64_t wallMs) const {
  // Rounds towards minus infinity so that the milliseconds stay within 0..999 before 1970 too: -1
  // gives second -1 and 999 ms.
  int64_t secs = wallMs >= 0 ? wallMs / 1000 : (wallMs - 999) / 1000;
  int ms = int(wallMs - secs * 1000);
  time_t t = time_t(secs);
  struct tm tm {};
  zo::clock::localTime(t, tm);

  std::string out;
  const std::string& p = pattern_;
  size_t i = 0;
  while (i < p.size()) {
    char c = p[i];
    if (c == '\'') {  // quoted text; '' is a single quote
      size_t j = i + 1;
      if (j < p.size() && p[j] == '\'') {
        out += '\'';
        i = j + 1;
        continue;
      }
      while (j < p.size()) {
        if (p[j] == '\'') {
          if (j + 1 < p.size() && p[j + 1] == '\'') {
            out += '\'';
            j += 2;
            continue;
          }
          break;
        }
        out += p[j++];
      }
      // Steps over the closing quote. Without one, the text ran to the end of the pattern and the
      // loop ends.
      i = j + 1;
      continue;
    }
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
      out += c;
      ++i;
      continue;
    }
    size_t n = 1;
    while (i + n < p.size() && p[i + n] == c) ++n;
    int w = int(n);
    switch (c) {
      case 'y': {
        int year = tm.tm_year + 1900;
        // Only "yy" shortens the year; "y" and "yyyy" both give 2024 in full.
        out += n == 2 ? pad(year % 100, 2) : pad(year, w);
        break;
      }
      case 'M':
        out += pad(tm.tm_mon + 1, w);
        break;
      case 'd':
        out += pad(tm.tm_mday, w);
        break;
      case 'H':
        out += pad(tm.tm_hour, w);
        break;
      case 'h':
        // Hours 0 and 12 both show as 12.
        out += pad(tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12, w);
        break;
      case 'm':
        out += pad(tm.tm_min, w);
        break;
      case 's':
        out += pad(tm.tm_sec, w);
        break;
      case 'S': {
        // Digits are a fraction, so they are cut or extended on the right: 45 ms is "045", "S"
        // gives "0" and "SSSS" gives "0450".
        std::string frac = pad(ms, 3);
        while (frac.size() < n) frac += '0';
        out += frac.substr(0, n);
        break;
      }
      case 'a':
        out += tm.tm_hour < 12 ? "AM" : "PM";
        break;
      case 'e':
        out += pad(tm.tm_wday + 1, w);
        break;
      case 'E':
        out += n >= 4 ? kWeekdayLong[tm.tm_wday] : kWeekdayShort[tm.tm_wday];
        break;
      default:
        // Letters without a meaning here are copied unchanged.
        out.append(n, c);
        break;
    }
    i += n;
  }
  return out;
}
