// The push server's replies and the redirect answer (both fed over TCP from the network) on
// arbitrary bytes. The first byte picks the reader: 0 a plain exchange, 1 a login, 2 the redirect
// answer; the rest is what the server sends. A reply is taken whole or refused, never beyond
// what was sent.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sdk/push/ZoPushClient.h"

namespace {

// A connected socket from which the client reads `bytes` and then the end of the stream.
int serverSaid(const uint8_t* bytes, size_t n, int* other) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return -1;
  int big = 1 << 20;
  setsockopt(sv[1], SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
  setsockopt(sv[0], SOL_SOCKET, SO_RCVBUF, &big, sizeof big);
  size_t sent = 0;
  while (sent < n) {
    const ssize_t w = send(sv[1], bytes + sent, n - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (w <= 0) break;
    sent += size_t(w);
  }
  shutdown(sv[1], SHUT_WR);
  *other = sv[1];
  return sv[0];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 70000) return 0;
  const uint8_t mode = data[0] % 3;
  const uint8_t* said = data + 1;
  const size_t n = size - 1;
  if (mode == 2) {
    std::vector<char> answer(said, said + n);  // exact size: a read past it is caught
    const auto location = ZoRedirect_ParseAnswer(answer.data(), answer.size());
    if (location && (location->empty() || location->size() >= n)) std::abort();
    return 0;
  }
  static const bool fast = [] {
    ZoPush_SetTimeoutsMs(50, 50);
    return true;
  }();
  (void)fast;
  int other = -1;
  const int sock = serverSaid(said, n, &other);
  if (sock < 0) return 0;
  if (mode == 0) {
    ZoPushReply reply;
    const uint8_t payload[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const int rc = Zo_Push_SendCMD(sock, payload, 0x2001, sizeof payload, &reply);
    if (rc == 0 && (reply.length != reply.body.size() || reply.body.size() + 20 > n)) std::abort();
    if (rc != 0 && rc != 5 && rc != 7 && rc != 11) std::abort();
  } else {
    int32_t value = 0;
    const int rc = ZOPUSH_Login(sock, "user", "credential", "company", &value);
    if (rc < 0 || rc > 2) std::abort();
  }
  close(sock);
  close(other);
  return 0;
}
