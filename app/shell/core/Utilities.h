// Small helpers used across the client's pages: text lengths for device fields, the bounds of
// today, and file and folder sizes.
#pragma once

#include <cstdint>
#include <string>

namespace zo::shell::util {

// Length of `s` in UTF-8 bytes, counting control bytes (below 0x20, and 0x7F) and every byte of a
// multi-byte character twice: a printable ASCII character is 1, a Chinese character 6. The device
// counts SSIDs this way; `limit` is for the caller and takes no part.
int32_t weightedUtf8Length(const std::string& s, int32_t limit = 0);
// Bytes of `s` in UTF-8.
inline int32_t utf8ByteLength(const std::string& s) { return static_cast<int32_t>(s.size()); }
// Whether `needle` occurs in `s`; an empty needle never does.
bool containString(const std::string& s, const std::string& needle);

// Today 00:00:00 local time as epoch seconds, and that plus 86399 s.
int64_t todayFirstSecond(int64_t nowEpochSeconds);
int64_t todayLastSecond(int64_t nowEpochSeconds);

// True when something exists at `path`; otherwise creates the folder with its parents.
bool creatDirectoryWithPath(const std::string& path);
bool fileIsExistOfPath(const std::string& path);
// Size in bytes of the item itself (a folder's own entry); 0 when it cannot be read.
int64_t getFileSizeAtPath(const std::string& path);
// The item's own size / 1000.
double folderGetKBSizeAtPath(const std::string& path);
// Sizes of everything below `path`, folders with their own entry, in MiB.
double folderSizeAtPath(const std::string& path);

}  // namespace zo::shell::util
