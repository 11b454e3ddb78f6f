// The process's time zone set to one zone for a scope (TZ, as localtime reads it), and put back
// as it was, unset included, when the scope ends.
#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

namespace zo::test {

class ScopedTz {
 public:
  explicit ScopedTz(const char* tz) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) saved_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~ScopedTz() {
    if (had_)
      ::setenv("TZ", saved_.c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  ScopedTz(const ScopedTz&) = delete;
  ScopedTz& operator=(const ScopedTz&) = delete;

 private:
  bool had_ = false;
  std::string saved_;
};

}  // namespace zo::test
