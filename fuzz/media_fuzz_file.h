// Fuzz inputs handed to the file readers through a private temporary file.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace zo::fuzz {

inline std::string writeTemp(const uint8_t* data, size_t size, const char* ext) {
  std::string path = "/tmp/zo-fuzz-" + std::to_string(getpid()) + ext;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return "";
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
  return path;
}

}  // namespace zo::fuzz
