// IPv6-only networks: how the library finds that it is on one, and the NAT64 forms of the IPv4
// addresses it then sends to.

#include <cstring>
#include <mutex>

#include "platform/nat64.h"
#include "transport/lkcs/LKCS_API.h"
#include "transport/lkcs/lkcs_net.h"

namespace lkcs {

namespace {

// The network's NAT64 prefix, looked up once per start of the library.
std::mutex g_prefixLock;
bool g_prefixTried = false, g_havePrefix = false;
uint8_t g_prefix[12];

}  // namespace

bool nat64Prefix(uint8_t out[12]) {
  std::lock_guard<std::mutex> lock(g_prefixLock);
  if (!g_prefixTried) {
    g_havePrefix = zo::net::lookUpNat64Prefix(g_prefix);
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
  *out = zo::net::nat64Synth(prefix, v4);
  return true;
}

bool ipv6OnlyTowards(const sockaddr_in& server) {
  if (server.sin_addr.s_addr == 0) return false;
  sockaddr_in v4 = server;
  v4.sin_family = AF_INET;
  if (zo::net::routable(reinterpret_cast<sockaddr*>(&v4), sizeof v4)) return false;
  sockaddr_in6 v6;
  return nat64(server, &v6) && zo::net::routable(reinterpret_cast<sockaddr*>(&v6), sizeof v6);
}

}  // namespace lkcs
