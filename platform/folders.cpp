/*
 * Works out where the program keeps its files. A non-empty ZO_HOME puts every folder under that
 * one root; otherwise the XDG variables, the user-dirs file and HOME decide, with fixed fallbacks.
 * The environment is read again on each call, so a change shows in the next result. The folder
 * functions only build names; makePath does the creating.
 */
#include "platform/folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace zo::folders {

namespace {

// Unset and empty variables look the same to callers: both give an empty string.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// $ZO_HOME when set (and not empty).
std::string zoHome() { return env("ZO_HOME"); }

std::string userHome() {
  std::string h = env("HOME");
  return h.empty() ? std::string("/tmp") : h;
}

std::string xdgBase(const char* var, const char* fallback) {
  // A relative value is ignored, as the XDG base directory specification asks.
  std::string v = env(var);
  if (!v.empty() && v[0] == '/') return v;
  return userHome() + "/" + fallback;
}

// A folder named in ~/.config/user-dirs.dirs (XDG_<name>_DIR="$HOME/..."), else $HOME/<fallback>.
std::string userDir(const std::string& name, const char* fallback) {
  std::string v = env(("XDG_" + name + "_DIR").c_str());
  if (!v.empty() && v[0] == '/') return v;
  std::ifstream in(xdgBase("XDG_CONFIG_HOME", ".config") + "/user-dirs.dirs");
  std::string line, key = "XDG_" + name + "_DIR=";
  while (std::getline(in, line)) {
    // The key must start the line, so commented-out entries do not match.
    if (line.compare(0, key.size(), key) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    // With HOME=/home/a, "$HOME/Films" becomes /home/a/Films.
    if (value.compare(0, 5, "$HOME") == 0) value = userHome() + value.substr(5);
    // An entry naming the home folder itself is how user-dirs marks a folder as disabled, so the
    // fallback is used.
    if (!value.empty() && value[0] == '/' && value != userHome() && value != userHome() + "/") return value;
    break;
  }
  return userHome() + "/" + fallback;
}

}  // namespace

const std::string& appName() {
  static const std::string name = "Mirvane";
  return name;
}

std::string library() {
  std::string z = zoHome();
  return z.empty() ? xdgBase("XDG_DATA_HOME", ".local/share") + "/" + appName() : z + "/Library";
}

std::string config() {
  std::string z = zoHome();
  return z.empty() ? xdgBase("XDG_CONFIG_HOME", ".config") + "/" + appName() : z + "/Config";
}

std::string documents() {
  std::string z = zoHome();
  return z.empty() ? userDir("DOCUMENTS", "Documents") : z + "/Documents";
}

std::string movies() {
  std::string z = zoHome();
  return z.empty() ? userDir("VIDEOS", "Videos") : z + "/Movies";
}

std::string pictures() {
  std::string z = zoHome();
  return z.empty() ? userDir("PICTURES", "Pictures") : z + "/Pictures";
}

std::string downloads() {
  std::string z = zoHome();
  return z.empty() ? userDir("DOWNLOAD", "Downloads") : z + "/Downloads";
}

std::string temporary() {
  std::string z = zoHome();
  if (!z.empty()) return z + "/tmp";
  std::string t = env("TMPDIR");
  if (t.empty() || t[0] != '/') t = "/tmp";
  // The user id keeps accounts sharing /tmp out of each other's folder.
  return t + "/" + appName() + "-" + std::to_string(getuid());
}

std::string home() {
  std::string z = zoHome();
  return z.empty() ? userHome() : z;
}

bool makePath(const std::string& path) {
  if (path.empty()) return false;
  std::string partial;
  size_t pos = 0;
  while (pos != std::string::npos) {
    // Searching from pos + 1 skips a leading slash: "/a/b" makes "/a", then "/a/b".
    pos = path.find('/', pos + 1);
    partial = path.substr(0, pos);
    if (partial.empty()) continue;
    // EEXIST is normal for the upper levels, but a plain file gives it too, hence the directory
    // test at the end.
    if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace zo::folders
