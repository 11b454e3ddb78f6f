// Sockets, the one send step and the one receive step every datagram passes (with the datagram
// scrambler), name resolution, NAT64 conversion, the interface scan for LAN broadcasts, and the
// reachability probes. Addresses are IPv4 throughout; IPv6 is used only when sending or receiving
// in IPv6 mode (on an IPv6-only network, or when the IPv6 probe answers).
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "transport/lkcs/lkcs_wire.h"

namespace lkcs {

// 1 when the library sends over IPv6 (NAT64); set by LKCS_Init from the probe.
extern std::atomic<bool> g_ipv6Mode;

int openUdp();
void allowBroadcast(int s);
// Binds to the wildcard address: the given port once, or for 0 up to 1000 random ports
// 10000..29999. The bound port, or -1. `local` (may be null) gets family IPv4 and the port.
int bindSocket(int s, uint16_t port, sockaddr_in* local);
// Socket with address reuse and broadcast, bound to `port`: the socket, -1 (socket) or -3 (bind).
int openBoundUdp(uint16_t port);

// Bytes sent or negative.
int sendStep(const char* key, const uint8_t* data, size_t n, int s, const sockaddr_in& dst);
int lanSendStep(const char* key, const uint8_t* data, size_t n, int s, const sockaddr_in& dst);
inline int sendDgram(const char* key, const Dgram& d, int s, const sockaddr_in& dst) {
  return sendStep(key, d.b, d.n, s, dst);
}
// Bytes received; 0 nothing within the time-out; -1 poll failure; another negative value for a
// receive error. `from` gets the sender as an IPv4 address.
int recvStep(const char* key, int s, uint8_t* out, size_t cap, sockaddr_in* from, int timeoutMs);
// Receive and parse: the ParseResult codes of lkcs_wire.h.
int recvParse(const char* key, int s, sockaddr_in* from, int timeoutMs, uint8_t* type, uint16_t* payloadLen,
              uint8_t* payload, size_t cap);

// Name resolution. resolveIPv4: 0, -1 name or lookup failure, -2 no result.
int resolveIPv4(const char* name, in_addr* out);
// 0, or -7 (no server) when the name does not resolve; the address goes into `rec`.
int resolveServer(const char* name, sockaddr_in* rec);
// Text of the local address that routes to `dst` ("0.0.0.0" when none).
std::string routeLookup(const sockaddr_in& dst);
std::string addrText(const sockaddr_in& a);
// NAT64 form of an IPv4 destination, with the network's prefix (lkcs_nat64.cpp); false when the
// network has none.
bool nat64(const sockaddr_in& v4, sockaddr_in6* out);
bool nat64Prefix(uint8_t out[12]);
// The prefix is looked up again at the next use (each LKCS_Init: the network may have changed).
void forgetNat64Prefix();
// True on an IPv6-only path to `server`: no IPv4 route to it, a route to its NAT64 form.
bool ipv6OnlyTowards(const sockaddr_in& server);

struct Interface {
  std::string name;
  std::string text;
  uint32_t addr = 0;  // network order
};
// IPv4 interfaces that are up, at most 16; the loopback interface is left out.
std::vector<Interface> scanInterfaces();
// The /24 broadcast address of an interface address (network order).
uint32_t lanBroadcastAddress(uint32_t addr);
void lanBroadcast(const char* key, const uint8_t* data, size_t n, int s, uint16_t port);

// Reachability probes against the configured targets (LKCS_SetProbeTargets): 1 reachable, 0 not
// (or no target configured: answered at once), -1 lookup failed.
int probeIPv4();
int probeIPv6();
void setProbeTargets(const char* v4, const char* v6);

// Clocks: monotonic for intervals, wall for nothing but the millisecond clock.
int64_t monoMs();
uint32_t monoSec();
int64_t millisecondClock();
uint32_t randomU32();

}  // namespace lkcs
