/*
 * Stateless helpers for text lengths, the bounds of the local day, and files and folders. The file
 * helpers report failure through their return value, and the folder total is built from the
 * single-item size.
 */
#include "app/shell/core/Utilities.h"

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <system_error>

#include "platform/clock.h"

namespace zo::shell::util {

namespace fs = std::filesystem;

int32_t weightedUtf8Length(const std::string& s, int32_t /*limit*/) {
  int32_t length = static_cast<int32_t>(s.size());
  for (char c : s) {
    // As signed values, bytes from 0x80 up are negative, so one test below 0x20 catches them along
    // with the control bytes: "é" has 2 bytes and counts 4.
    auto b = static_cast<signed char>(c);
    if (b < 0x20 || b == 0x7F) ++length;
  }
  return length;
}

bool containString(const std::string& s, const std::string& needle) {
  return !needle.empty() && s.find(needle) != std::string::npos;
}

int64_t todayFirstSecond(int64_t nowEpochSeconds) {
  std::time_t now = static_cast<std::time_t>(nowEpochSeconds);
  std::tm local{};
  zo::clock::localTime(now, local);
  local.tm_hour = 0;
  local.tm_min = 0;
  local.tm_sec = 0;
  // Lets the library decide whether summer time held at midnight, which can differ from now on the
  // day it changes.
  local.tm_isdst = -1;
  return static_cast<int64_t>(zo::clock::makeLocalTime(local));
}

int64_t todayLastSecond(int64_t nowEpochSeconds) { return todayFirstSecond(nowEpochSeconds) + 86399; }

bool creatDirectoryWithPath(const std::string& path) {
  std::error_code ec;
  // The link itself is examined, so a dangling link counts as existing, as does a plain file.
  if (fs::exists(fs::symlink_status(path, ec))) return true;
  return fs::create_directories(path, ec) && !ec;
}

bool fileIsExistOfPath(const std::string& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

int64_t getFileSizeAtPath(const std::string& path) {
  struct ::stat info {};
  if (::lstat(path.c_str(), &info) != 0) return 0;
  return static_cast<int64_t>(info.st_size);  // a folder counts with its own entry's size
}

double folderGetKBSizeAtPath(const std::string& path) {
  return static_cast<double>(getFileSizeAtPath(path)) / 1000.0;
}

double folderSizeAtPath(const std::string& path) {
  std::error_code ec;
  if (!fs::exists(path, ec)) return 0;
  int64_t sum = 0;
  // Linked folders are not entered. An error ends the walk, and the sum so far is returned.
  for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    sum += getFileSizeAtPath(it->path().string());
  }
  return static_cast<double>(sum) / (1024.0 * 1024.0);
}

}  // namespace zo::shell::util
