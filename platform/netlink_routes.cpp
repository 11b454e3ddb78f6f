/*
 * Turns rtnetlink dump replies into a HostNet, then into sorted text lines that can be compared.
 * readDump walks the messages of one receive and passes link, address and route bodies to their
 * readers, which add to the same HostNet, so a dump spread over several receives builds up there.
 * usableNetwork joins addresses and routes to the link flags by interface index, so the link dump
 * must be read before it is called, though the order of the dumps among themselves does not
 * matter.
 */
#include "platform/netlink_routes.h"

#include <linux/if_addr.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace zo::netlink {

namespace {

// One attribute of a message: its type and payload.
struct Attr {
  unsigned type = 0;
  const uint8_t* data = nullptr;
  size_t size = 0;
};

// The attributes in [data, data + size), each checked against what is left; false when one does
// not fit (a length under the attribute's header or beyond the end).
bool attributes(const uint8_t* data, size_t size, std::vector<Attr>& out) {
  out.clear();
  size_t off = 0;
  while (size - off >= sizeof(rtattr)) {
    rtattr a;
    std::memcpy(&a, data + off, sizeof a);
    // A length of 0 would make the step below 0 and loop for ever, and one under the header would
    // wrap the payload size.
    if (a.rta_len < sizeof a || a.rta_len > size - off) return false;
    out.push_back({a.rta_type, data + off + RTA_LENGTH(0), size_t(a.rta_len) - RTA_LENGTH(0)});
    const size_t step = RTA_ALIGN(a.rta_len);
    // The last attribute may come without its padding: with 5 bytes left and rta_len 5, the
    // aligned step is 8. Adding it would take off past size and wrap `size - off` in the loop
    // condition, so the walk ends here.
    if (step >= size - off) break;
    off += step;
  }
  return true;
}

// A message's fixed header and the attributes after it; false when either does not fit.
template <class Header>
bool headerAndAttributes(const uint8_t* body, size_t size, Header& header, std::vector<Attr>& attrs) {
  if (size < sizeof header) return false;
  std::memcpy(&header, body, sizeof header);
  const size_t head = NLMSG_ALIGN(sizeof header);
  // A body with nothing after the header is valid and leaves attrs as the caller passed it; the
  // test also keeps `size - head` from wrapping.
  return size <= head || attributes(body + head, size - head, attrs);
}

// The caller must have checked that the payload holds at least 4 bytes. The copy avoids reading
// through a misaligned pointer.
uint32_t u32(const Attr& a) {
  uint32_t v = 0;
  std::memcpy(&v, a.data, sizeof v);
  return v;
}

bool readLink(const uint8_t* body, size_t size, HostNet& net) {
  ifinfomsg info;
  if (size < sizeof info) return false;
  std::memcpy(&info, body, sizeof info);
  // A later message for the same index replaces the flags of an earlier one.
  net.linkFlags[info.ifi_index] = info.ifi_flags;
  return true;
}

// False means a malformed message and makes readDump fail; a well-formed address that is not
// wanted returns true and adds nothing.
bool readAddress(const uint8_t* body, size_t size, HostNet& net) {
  ifaddrmsg msg;
  std::vector<Attr> attrs;
  if (!headerAndAttributes(body, size, msg, attrs)) return false;
  if (msg.ifa_family != AF_INET && msg.ifa_family != AF_INET6) return true;
  const size_t want = msg.ifa_family == AF_INET ? 4 : 16;
  // The header field has only 8 bits; IFA_FLAGS, when present, carries the full 32 and replaces
  // it. That is why the flags are tested only after the loop.
  uint32_t flags = msg.ifa_flags;
  std::string address, local;
  for (const Attr& a : attrs) {
    if (a.type == IFA_FLAGS && a.size >= 4) flags = u32(a);
    if ((a.type == IFA_ADDRESS || a.type == IFA_LOCAL) && a.size == want)
      (a.type == IFA_LOCAL ? local : address).assign(reinterpret_cast<const char*>(a.data), a.size);
  }
  if (msg.ifa_scope != RT_SCOPE_UNIVERSE || (flags & (IFA_F_TENTATIVE | IFA_F_DADFAILED))) return true;
  // IFA_LOCAL is the host's own end; IFA_ADDRESS is the peer's on a point-to-point link.
  std::string own = local.empty() ? address : local;
  if (!own.empty()) net.addresses.push_back({msg.ifa_family, int(msg.ifa_index), std::move(own)});
  return true;
}

bool readRoute(const uint8_t* body, size_t size, HostNet& net) {
  rtmsg msg;
  std::vector<Attr> attrs;
  if (!headerAndAttributes(body, size, msg, attrs)) return false;
  if (msg.rtm_family != AF_INET && msg.rtm_family != AF_INET6) return true;
  // A destination prefix of length 0 matches every address, which is what makes a route the
  // default one.
  if (msg.rtm_dst_len != 0 || msg.rtm_type != RTN_UNICAST) return true;
  // The header has 8 bits for the table, so a larger id comes in RTA_TABLE. Attributes can come in
  // any order, so interfaces are gathered in `through` and added to net only once the table is
  // known.
  uint32_t table = msg.rtm_table;
  std::vector<int> through;
  for (const Attr& a : attrs) {
    if (a.type == RTA_TABLE && a.size >= 4) table = u32(a);
    if (a.type == RTA_OIF && a.size >= 4) through.push_back(int(u32(a)));
    // The payload is a run of rtnexthop records, each with a length that covers its own nested
    // attributes, so stepping by it skips those. Two hops through interfaces 2 and 3 give two
    // default routes. The length checks and the early break work as in attributes().
    if (a.type == RTA_MULTIPATH) {
      size_t off = 0;
      while (a.size - off >= sizeof(rtnexthop)) {
        rtnexthop hop;
        std::memcpy(&hop, a.data + off, sizeof hop);
        if (hop.rtnh_len < sizeof hop || hop.rtnh_len > a.size - off) return false;
        through.push_back(hop.rtnh_ifindex);
        const size_t step = RTNH_ALIGN(hop.rtnh_len);
        if (step >= a.size - off) break;
        off += step;
      }
    }
  }
  if (table != RT_TABLE_MAIN) return true;
  for (int index : through) net.defaultRoutes.push_back({msg.rtm_family, index});
  return true;
}

}  // namespace

// On Failed, net keeps whatever earlier messages added. Fewer bytes left than a message header end
// the walk without an error, so an empty buffer gives More.
ReadResult readDump(const uint8_t* data, size_t size, uint32_t seq, HostNet& net) {
  size_t off = 0;
  while (size - off >= sizeof(nlmsghdr)) {
    nlmsghdr h;
    std::memcpy(&h, data + off, sizeof h);
    if (h.nlmsg_len < sizeof h || h.nlmsg_len > size - off) return ReadResult::Failed;
    const uint8_t* body = data + off + NLMSG_HDRLEN;
    const size_t bodySize = h.nlmsg_len - NLMSG_HDRLEN;
    if (h.nlmsg_seq == seq) {
      switch (h.nlmsg_type) {
        case NLMSG_DONE:
          return ReadResult::Done;
        // An error message fails the read whatever code it carries, an acknowledgement with code 0
        // included.
        case NLMSG_ERROR:
        case NLMSG_OVERRUN:
          return ReadResult::Failed;
        case RTM_NEWLINK:
          if (!readLink(body, bodySize, net)) return ReadResult::Failed;
          break;
        case RTM_NEWADDR:
          if (!readAddress(body, bodySize, net)) return ReadResult::Failed;
          break;
        case RTM_NEWROUTE:
          if (!readRoute(body, bodySize, net)) return ReadResult::Failed;
          break;
        default:
          break;
      }
    }
    const size_t step = NLMSG_ALIGN(h.nlmsg_len);
    if (step >= size - off) break;
    off += step;
  }
  return ReadResult::More;
}

std::vector<std::string> usableNetwork(const HostNet& net) {
  // An interface with no link message counts as unusable, so its addresses and routes are dropped.
  auto usableLink = [&net](int index) {
    auto it = net.linkFlags.find(index);
    if (it == net.linkFlags.end()) return false;
    const unsigned flags = it->second;
    return (flags & IFF_UP) && (flags & IFF_RUNNING) && !(flags & IFF_LOOPBACK);
  };
  static const char kHex[] = "0123456789abcdef";
  std::vector<std::string> addresses, routes;
  for (const Address& a : net.addresses) {
    if (!usableLink(a.index)) continue;
    std::string line = (a.family == AF_INET ? "address4 " : "address6 ") + std::to_string(a.index) + " ";
    // The bytes must be unsigned here: as a signed char, 0xc0 >> 4 would be negative and index
    // before the table. Bytes 0a 00 00 05 on interface 2 give "address4 2 0a000005".
    for (unsigned char c : a.bytes) line += {kHex[c >> 4], kHex[c & 15]};
    addresses.push_back(std::move(line));
  }
  if (addresses.empty()) return {};
  for (const DefaultRoute& r : net.defaultRoutes)
    if (usableLink(r.index))
      routes.push_back((r.family == AF_INET ? "default4 " : "default6 ") + std::to_string(r.index));
  // Sorting makes the result independent of the dump's order and puts equal lines side by side,
  // which std::unique needs. The order is that of text, so interface 10 comes before interface 2.
  std::sort(addresses.begin(), addresses.end());
  std::sort(routes.begin(), routes.end());
  addresses.erase(std::unique(addresses.begin(), addresses.end()), addresses.end());
  routes.erase(std::unique(routes.begin(), routes.end()), routes.end());
  addresses.insert(addresses.end(), routes.begin(), routes.end());
  return addresses;
}

}  // namespace zo::netlink
