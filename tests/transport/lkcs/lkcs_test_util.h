// Helpers of the LKCS tests: server strings for loopback and a simulated server subprocess.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "transport/lkcs/LKCS_API.h"
#include "transport/lkcs/lkcs_net.h"
#include "transport/lkcs/lkcs_wire.h"

extern char** environ;

namespace lkcs_test {

inline std::string serverString(const std::string& names, const std::string& key) {
  char out[1024];
  LKCS_EncodeServerString(names.c_str(), key.c_str(), out, sizeof out);
  return out;
}

// A child process (zo-sim mode or p2pcat), killed when the object goes.
class Child {
 public:
  Child() = default;
  explicit Child(std::vector<std::string> args) { start(std::move(args)); }
  ~Child() { stop(); }
  void start(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), environ) != 0) pid_ = -1;
  }
  int wait() {
    int st = 0;
    if (pid_ > 0 && waitpid(pid_, &st, 0) == pid_) pid_ = -1;
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  }
  void stop() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

inline std::string simBin() {
  const char* p = getenv("ZO_SIM_BIN");
  return p ? p : "zo-sim";
}

// True once the server on 127.0.0.1:32100 answers a Hello (at most about 15 s: a loaded machine
// or a sanitizer build can take seconds to start the server).
inline bool serverAnswers(const std::string& key) {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(LKCS_SERVER_PORT);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  lkcs::Dgram hello;
  lkcs::buildEmpty(hello, lkcs::PKT_Hello);
  bool ok = false;
  for (int i = 0; i < 300 && !ok; ++i) {
    lkcs::sendDgram(key.c_str(), hello, s, to);
    uint8_t type = 0, payload[64];
    uint16_t len = 0;
    sockaddr_in from{};
    ok = lkcs::recvParse(key.c_str(), s, &from, 50, &type, &len, payload, sizeof payload) == lkcs::kParsed &&
         type == lkcs::PKT_HelloAck;
  }
  close(s);
  return ok;
}

// Starts the simulated server with extra options and waits until it answers (a silent one only
// gets a moment to bind).
inline void startServer(Child& c, const std::string& key, std::vector<std::string> extra = {}) {
  std::vector<std::string> args = {simBin(), "lkcs-server", "--key", key, "--seconds", "60"};
  bool silent = false;
  for (const auto& e : extra) silent |= e == "--silent";
  args.insert(args.end(), extra.begin(), extra.end());
  c.start(args);
  if (silent)
    usleep(300 * 1000);
  else
    serverAnswers(key);
}

}  // namespace lkcs_test
