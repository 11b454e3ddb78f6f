// A broadcast (or multicast) to every LAN of this host. A datagram sent to 255.255.255.255 or to a
// multicast group leaves by one interface only, the one the routing table gives for it (the default
// route's): cameras on a second network card, a separate camera network say, would never hear it.
// Sent through each interface in turn, the same datagram (same destination, same bytes) reaches
// every LAN once.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <vector>

namespace zo::net {

// The indices of the interfaces that are up, have an IPv4 address and can broadcast (or, with
// `multicast`, send multicast); loopback excluded.
std::vector<int> ipv4LanInterfaces(bool multicast);

// Sends `data` to `to` (255.255.255.255 or a multicast group) out of each such interface; a
// broadcast needs SO_BROADCAST on the socket. With none of them (a host or namespace with loopback
// alone) it is one plain send, routed as the table says. Returns how many went out, or -1 when none
// did.
int sendOnEveryLan(int fd, const void* data, size_t size, const sockaddr_in& to);

// Joins the multicast `group` on each multicast interface (as above), so that answers sent to the
// group on any LAN arrive; with none of them, on the interface the routing table gives. True when
// at least one join succeeded.
bool joinOnEveryLan(int fd, const in_addr& group);

}  // namespace zo::net
