// A shared date formatter: parts of the current local date as text. Patterns use the usual date
// field letters: yyyy yy MM M dd d HH H hh h mm m ss s SSS a e EEE EEEE, text in single quotes.
// "e" is the day of the week counted from Sunday = 1. The current date comes from
// zo::clock::source(), so tests can fix it. Used from one thread at a time.
#pragma once

#include <cstdint>
#include <string>

class GDate {
 public:
  // The one shared formatter, made on first use.
  static GDate& sharedFormatter();
  // Sets the shared formatter's pattern and returns the current date formatted with it.
  static std::string formatter(const std::string& pattern);
  static std::string cyear();    // "yyyy"
  static std::string cmonth();   // "MM"
  static std::string cday();     // "dd"
  static std::string cwday();    // "e"
  static std::string chour();    // "HH"
  static std::string cminute();  // "mm"
  static std::string csecond();  // "ss"

  void setDateFormat(const std::string& pattern) { pattern_ = pattern; }
  const std::string& dateFormat() const { return pattern_; }
  // Formats the given wall-clock time (milliseconds since the epoch) in the local time zone.
  std::string stringFromMs(int64_t wallMs) const;

 private:
  std::string pattern_;
};
