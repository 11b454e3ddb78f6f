// IPv6-only networks: whether the host has a route for an address, the network's NAT64 prefix, and
// the IPv6 form of an IPv4 address under it. Both transports use these.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>

namespace zo::net {

// False when this host has no route for the address (a datagram socket's connect sends nothing).
bool routable(const sockaddr* addr, socklen_t len);

// The IPv6 address of an IPv4 address under a /96 prefix (the IPv4 address in the last 4 bytes,
// the port kept).
sockaddr_in6 nat64Synth(const uint8_t prefix[12], const sockaddr_in& v4);

// The NAT64 prefix (the first 12 bytes of a /96) of this network: the one the name "ipv4only.arpa"
// resolves to over IPv6 (RFC 7050: 192.0.0.170 or .171 behind the prefix), else the well-known
// 64:ff9b::/96 when this host has a route to it. False when neither is there. Asks the resolver
// every time: callers keep the answer as long as they see fit.
bool lookUpNat64Prefix(uint8_t prefix[12]);

}  // namespace zo::net
