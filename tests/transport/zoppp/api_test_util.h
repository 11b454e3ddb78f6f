// Helpers of the stack's API tests: helper programs, the private network namespace, the
// simulated server's readiness.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace zo::test {

// True inside a network namespace of our own (only loopback interfaces at the start; tests may
// add interfaces later, so the answer is taken once).
inline bool privateNetnsNow() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool onlyLo = true;
  for (ifaddrs* i = list; i; i = i->ifa_next)
    if (std::strcmp(i->ifa_name, "lo") != 0) onlyLo = false;
  freeifaddrs(list);
  return onlyLo;
}

// Starts a helper program with stdin and stdout on /dev/null; -1 when it cannot be started.
inline pid_t spawn(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  const int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : -1;
}

inline void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

inline bool privateNetns() {
  static const bool own = privateNetnsNow();
  return own;
}

// Waits until a simulated server at ip:32100 answers a Hello (slow starts under sanitizers).
inline bool serverReady(const char* ip) {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  timeval tv{0, 100000};
  setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(32100);
  inet_pton(AF_INET, ip, &to.sin_addr);
  const uint8_t hello[4] = {0xF1, 0x00, 0x00, 0x00};
  bool ok = false;
  for (int i = 0; i < 100 && !ok; ++i) {
    sendto(s, hello, sizeof hello, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    uint8_t buf[64];
    ok = recv(s, buf, sizeof buf, 0) > 0;
  }
  close(s);
  return ok;
}

// A TCP listener on a free loopback port (its address in *addr), or -1.
inline int listenLoopback(sockaddr_in* addr) {
  const int ls = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  *addr = sockaddr_in{};
  addr->sin_family = AF_INET;
  addr->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t l = sizeof *addr;
  if (ls < 0 || bind(ls, reinterpret_cast<sockaddr*>(addr), sizeof *addr) != 0 ||
      getsockname(ls, reinterpret_cast<sockaddr*>(addr), &l) != 0 || listen(ls, 4) != 0) {
    if (ls >= 0) close(ls);
    return -1;
  }
  return ls;
}

}  // namespace zo::test
