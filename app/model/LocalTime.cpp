#include "app/model/LocalTime.h"

#include <mutex>

namespace zo::model {

namespace {
std::mutex& timeZoneLock() {
  static std::mutex m;
  return m;
}
}  // namespace

bool localTime(std::time_t t, std::tm& out) {
  std::lock_guard<std::mutex> guard(timeZoneLock());
  return localtime_r(&t, &out) != nullptr;
}

std::time_t makeLocalTime(std::tm& fields) {
  std::lock_guard<std::mutex> guard(timeZoneLock());
  return std::mktime(&fields);
}

}  // namespace zo::model
