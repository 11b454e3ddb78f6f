// A broadcast to every LAN of this host. A datagram sent to 255.255.255.255 leaves by one interface
// only, the one the routing table gives for it (the default route's): cameras on a second network
// card, a separate camera network say, would never hear it. Sent through each broadcast-capable
// interface in turn, the same datagram (same destination, same bytes) reaches every LAN once.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <vector>

namespace zo::net {

// The indices of the interfaces that are up and can broadcast over IPv4 (loopback excluded).
std::vector<int> ipv4BroadcastInterfaces();

// Sends `data` to 255.255.255.255:`port` out of each such interface (the socket needs SO_BROADCAST).
// With none of them (a host or namespace with loopback alone) it is one plain send, routed as the
// table says. Returns how many went out, or -1 when none did.
int sendToEveryLan(int fd, const void* data, size_t size, uint16_t port);

}  // namespace zo::net
