/*
 * Repeats a send or a multicast join on each LAN interface, from a list read afresh at every call.
 * When the list is empty, both fall back to one operation that names no interface. A failure on
 * one interface does not stop the rest, and one success is enough for the whole call to succeed.
 */
#include "platform/lan_broadcast.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace zo::net {

std::vector<int> ipv4LanInterfaces(bool multicast) {
  std::vector<int> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  const unsigned wanted = multicast ? IFF_MULTICAST : IFF_BROADCAST;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    // There is one entry per address, and an interface without an address can have a null
    // ifa_addr.
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    const unsigned flags = a->ifa_flags;
    if (!(flags & IFF_UP) || !(flags & wanted) || (flags & IFF_LOOPBACK)) continue;
    // Gives 0 when the interface has gone since the list was taken; the test below then leaves it
    // out.
    const int index = int(if_nametoindex(a->ifa_name));
    // An interface with several IPv4 addresses is listed once.
    if (index > 0 && std::find(out.begin(), out.end(), index) == out.end()) out.push_back(index);
  }
  freeifaddrs(list);
  return out;
}

int sendOnEveryLan(int fd, const void* data, size_t size, const sockaddr_in& to) {
  // IN_MULTICAST expects host byte order, while the socket address holds network order.
  const bool multicast = IN_MULTICAST(ntohl(to.sin_addr.s_addr));
  const std::vector<int> interfaces = ipv4LanInterfaces(multicast);
  if (interfaces.empty()) {
    const ssize_t n = sendto(fd, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    return n == ssize_t(size) ? 1 : -1;
  }
  int sent = 0;
  for (int index : interfaces) {
    // The interface goes with the datagram (IP_PKTINFO): the kernel sends it out of that one, with
    // its address as the source, whatever the routing table says.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    iovec iov{const_cast<void*>(data), size};
    msghdr msg{};
    msg.msg_name = const_cast<sockaddr_in*>(&to);
    msg.msg_namelen = sizeof to;
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control;
    msg.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = IPPROTO_IP;
    c->cmsg_type = IP_PKTINFO;
    // CMSG_LEN leaves out the trailing padding that CMSG_SPACE counts when sizing the buffer.
    c->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
    in_pktinfo info{};
    info.ipi_ifindex = index;
    std::memcpy(CMSG_DATA(c), &info, sizeof info);
    // With three interfaces and one refusing, the result is 2.
    if (sendmsg(fd, &msg, MSG_NOSIGNAL) == ssize_t(size)) ++sent;
  }
  return sent > 0 ? sent : -1;
}

bool joinOnEveryLan(int fd, const in_addr& group) {
  const std::vector<int> interfaces = ipv4LanInterfaces(true);
  if (interfaces.empty()) {
    ip_mreq any{};
    any.imr_multiaddr = group;
    any.imr_interface.s_addr = htonl(INADDR_ANY);
    return setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &any, sizeof any) == 0;
  }
  bool joined = false;
  for (int index : interfaces) {
    ip_mreqn on{};
    on.imr_multiaddr = group;
    on.imr_ifindex = index;
    if (setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &on, sizeof on) == 0) joined = true;
  }
  return joined;
}

}  // namespace zo::net
