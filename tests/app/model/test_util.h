// Helpers for the model tests: a private scratch folder under ZO_HOME and the sqlite3 shell.
#pragma once

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/sdk/camera/file_util.h"

namespace testutil {

using testfiles::shellWord;

inline std::string scratchDir(const std::string& name) {
  const char* home = std::getenv("ZO_HOME");
  std::filesystem::path base = home ? home : std::filesystem::temp_directory_path().string();
  auto dir = base / ("scratch-" + std::to_string(::getpid())) / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

// Runs a shell command; returns its standard output.
inline std::string run(const std::string& cmd) {
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    ::pclose(p);
  }
  return out;
}

// Runs the sqlite3 shell on `db` with `sql`; returns its standard output.
inline std::string sqliteShell(const std::string& db, const std::string& sql) {
  std::string cmd = "sqlite3 " + shellWord(db) + " \"" + sql + "\" 2>&1";
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    std::array<char, 4096> buf;
    size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
    ::pclose(p);
  }
  return out;
}

}  // namespace testutil
