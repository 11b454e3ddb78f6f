/*
 * Opens bound IPv4 sockets and reads fixed-length data from streams, reporting failure by return
 * value.
 */
#include "tools/common/sockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace zo::tools {

int boundSocket(int type, const char* address, uint16_t port, bool broadcast) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  // Only dotted IPv4 text passes, so a host name ends in EINVAL before a socket exists.
  if (address == nullptr || inet_pton(AF_INET, address, &a.sin_addr) != 1) {
    errno = EINVAL;
    return -1;
  }
  int s = socket(AF_INET, type, 0);
  if (s < 0) return -1;
  int on = 1;
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  if (broadcast) setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  if (bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      (type == SOCK_STREAM && listen(s, 16) != 0)) {
    // close() may change errno, so the bind or listen error is kept across it.
    const int err = errno;
    close(s);
    errno = err;
    return -1;
  }
  return s;
}

bool readExactly(int fd, void* buffer, size_t n, int timeoutMs) {
  auto* p = static_cast<char*>(buffer);
  size_t got = 0;
  while (got < n) {
    pollfd pfd{fd, POLLIN, 0};
    // The wait starts anew for each piece: with 5000 ms, pieces arriving at 4 s and 8 s both
    // count.
    if (poll(&pfd, 1, timeoutMs) <= 0) return false;
    ssize_t r = recv(fd, p + got, n - got, 0);
    if (r <= 0) return false;
    got += size_t(r);
  }
  return true;
}

}  // namespace zo::tools
