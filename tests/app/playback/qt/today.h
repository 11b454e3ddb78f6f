// Today's date on this computer as "yyyyMMdd", the day folders' and the index rows' day.
#pragma once

#include <ctime>
#include <string>

namespace zo::test {

inline std::string today() {
  std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  char text[16];
  std::strftime(text, sizeof text, "%Y%m%d", &t);
  return text;
}

}  // namespace zo::test
