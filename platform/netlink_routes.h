// The host's interfaces, addresses and default routes as the kernel's routing netlink dumps give
// them, and whether they make a usable network. The bytes come from the kernel but are read as
// untrusted all the same: every message and attribute length is checked against what is left of
// the buffer before anything in it is read, and nothing is assumed about the buffer's alignment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zo::netlink {

struct Address {
  int family = 0;  // AF_INET or AF_INET6
  int index = 0;   // the interface's index
  std::string bytes;
};

struct DefaultRoute {
  int family = 0;
  int index = 0;  // the interface it leaves through (one per next hop of a multipath route)
};

struct HostNet {
  std::map<int, unsigned> linkFlags;  // interface index -> IFF_* flags
  // Global-scope addresses in use (an IPv6 address still in or failed in its duplicate address
  // detection is left out).
  std::vector<Address> addresses;
  std::vector<DefaultRoute> defaultRoutes;  // unicast, in the main table
};

enum class ReadResult {
  More,    // every message read; the dump goes on in the next receive
  Done,    // the dump's end (NLMSG_DONE) was read
  Failed,  // an error reply, or a message or attribute whose length does not fit: refused
};

// Reads one receive of the reply to the dump request numbered `seq` into `net`. RTM_NEWLINK,
// RTM_NEWADDR and RTM_NEWROUTE messages are kept; other types, and messages of another request,
// are passed over.
ReadResult readDump(const uint8_t* data, size_t size, uint32_t seq, HostNet& net);

// What the host's network is, as one sorted list that tells two looks apart: the global addresses
// of interfaces that are up, running (a carrier) and not loopback, then the default routes through
// such interfaces. Empty when no such address exists: the host has no usable network. A default
// route is not asked for: cameras on the local network are reached without one.
std::vector<std::string> usableNetwork(const HostNet& net);

}  // namespace zo::netlink
