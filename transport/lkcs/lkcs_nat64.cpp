// IPv6-only networks: how the library finds that it is on one, and the NAT64 forms of the IPv4
// addresses it then sends to.
#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

#include "transport/lkcs/LKCS_API.h"
#include "transport/lkcs/lkcs_net.h"

namespace lkcs {

namespace {

// True when the system has a route to `a` (a datagram socket's connect sends nothing).
bool routable(const sockaddr* a, socklen_t len) {
  int s = socket(a->sa_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  bool ok = connect(s, a, len) == 0;
  close(s);
  return ok;
}

sockaddr_in6 synth(const uint8_t prefix[12], const sockaddr_in& v4) {
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_port = v4.sin_port;
  memcpy(a.sin6_addr.s6_addr, prefix, 12);
  memcpy(a.sin6_addr.s6_addr + 12, &v4.sin_addr, 4);
  return a;
}

// The network's NAT64 prefix: from the resolver's answer for ipv4only.arpa (RFC 7050), else the
// well-known 64:ff9b::/96 when it is routed. Looked up once per start of the library.
std::mutex g_prefixLock;
bool g_prefixTried = false, g_havePrefix = false;
uint8_t g_prefix[12];

bool lookUpPrefix(uint8_t out[12]) {
  addrinfo hints{};
  hints.ai_family = AF_INET6;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* res = nullptr;
  if (getaddrinfo("ipv4only.arpa", nullptr, &hints, &res) == 0) {
    for (addrinfo* r = res; r; r = r->ai_next) {
      if (r->ai_family != AF_INET6 || r->ai_addrlen < sizeof(sockaddr_in6)) continue;
      const uint8_t* b = reinterpret_cast<const sockaddr_in6*>(r->ai_addr)->sin6_addr.s6_addr;
      if (b[12] == 192 && b[13] == 0 && b[14] == 0 && (b[15] == 170 || b[15] == 171)) {
        memcpy(out, b, 12);
        freeaddrinfo(res);
        return true;
      }
    }
    freeaddrinfo(res);
  }
  static const uint8_t kWellKnown[12] = {0x00, 0x64, 0xff, 0x9b};
  sockaddr_in probe{};
  probe.sin_family = AF_INET;
  probe.sin_port = htons(LKCS_SERVER_PORT);
  probe.sin_addr.s_addr = htonl(0xC00000AAu);  // 192.0.0.170
  sockaddr_in6 wk = synth(kWellKnown, probe);
  if (!routable(reinterpret_cast<sockaddr*>(&wk), sizeof wk)) return false;
  memcpy(out, kWellKnown, 12);
  return true;
}

}  // namespace

bool nat64Prefix(uint8_t out[12]) {
  std::lock_guard<std::mutex> lock(g_prefixLock);
  if (!g_prefixTried) {
    g_havePrefix = lookUpPrefix(g_prefix);
    g_prefixTried = true;
  }
  if (g_havePrefix) memcpy(out, g_prefix, 12);
  return g_havePrefix;
}

void forgetNat64Prefix() {
  std::lock_guard<std::mutex> lock(g_prefixLock);
  g_prefixTried = false;
}

bool nat64(const sockaddr_in& v4, sockaddr_in6* out) {
  uint8_t prefix[12];
  if (!nat64Prefix(prefix)) return false;
  *out = synth(prefix, v4);
  return true;
}

bool ipv6OnlyTowards(const sockaddr_in& server) {
  if (server.sin_addr.s_addr == 0) return false;
  sockaddr_in v4 = server;
  v4.sin_family = AF_INET;
  if (routable(reinterpret_cast<sockaddr*>(&v4), sizeof v4)) return false;
  sockaddr_in6 v6;
  return nat64(server, &v6) && routable(reinterpret_cast<sockaddr*>(&v6), sizeof v6);
}

}  // namespace lkcs
