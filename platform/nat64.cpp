/*
 * Finds the prefix through which an IPv6-only network reaches IPv4 hosts. lookUpNat64Prefix() asks
 * the resolver first; when no answer fits, it builds a probe address with nat64Synth() and tests
 * it with routable().
 */
#include "platform/nat64.h"

#include <netdb.h>
#include <unistd.h>

#include <cstring>

namespace zo::net {

bool routable(const sockaddr* addr, socklen_t len) {
  if (!addr) return false;
  int fd = socket(addr->sa_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool ok = connect(fd, addr, len) == 0;
  close(fd);
  return ok;
}

sockaddr_in6 nat64Synth(const uint8_t prefix[12], const sockaddr_in& v4) {
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_port = v4.sin_port;
  std::memcpy(a.sin6_addr.s6_addr, prefix, 12);
  std::memcpy(a.sin6_addr.s6_addr + 12, &v4.sin_addr, 4);
  return a;
}

bool lookUpNat64Prefix(uint8_t prefix[12]) {
  addrinfo hints{};
  hints.ai_family = AF_INET6;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* res = nullptr;
  if (getaddrinfo("ipv4only.arpa", nullptr, &hints, &res) == 0) {
    for (addrinfo* a = res; a; a = a->ai_next) {
      if (a->ai_family != AF_INET6 || a->ai_addrlen < sizeof(sockaddr_in6)) continue;
      const uint8_t* b = reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr.s6_addr;
      // These last four bytes show that the prefix is a /96; shorter prefixes place the IPv4
      // address elsewhere, and such answers are passed over.
      if (b[12] == 192 && b[13] == 0 && b[14] == 0 && (b[15] == 170 || b[15] == 171)) {
        std::memcpy(prefix, b, 12);
        freeaddrinfo(res);
        return true;
      }
    }
    freeaddrinfo(res);
  }
  static const uint8_t kWellKnown[12] = {0x00, 0x64, 0xff, 0x9b};
  sockaddr_in probe{};
  probe.sin_family = AF_INET;
  probe.sin_port = htons(9);
  probe.sin_addr.s_addr = htonl(0xC00000AAu);  // 192.0.0.170
  const sockaddr_in6 wk = nat64Synth(kWellKnown, probe);
  // `prefix` is left untouched when the lookup fails.
  if (!routable(reinterpret_cast<const sockaddr*>(&wk), sizeof wk)) return false;
  std::memcpy(prefix, kWellKnown, 12);
  return true;
}

}  // namespace zo::net
