// The routing dump reader over hand-made replies: what makes a usable network, and replies whose
// lengths do not fit, which are refused whole and never read past their end.
#include "platform/netlink_routes.h"

#include <gtest/gtest.h>
#include <linux/if_addr.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>

#include <cstring>
#include <vector>

namespace {

using zo::netlink::HostNet;
using zo::netlink::ReadResult;
using Bytes = std::vector<uint8_t>;

// The request number that the built messages carry and the reader is told to expect; a message
// with another number is ignored.
constexpr uint32_t kSeq = 7;

// Appends the value's bytes in host order, as netlink headers are laid out. memcpy is used because
// the write position need not be aligned for T.
template <typename T>
void put(Bytes& out, const T& value) {
  const size_t at = out.size();
  out.resize(at + sizeof value);
  std::memcpy(out.data() + at, &value, sizeof value);
}

// The length field counts the header and payload but not the padding added after them: a 4-byte
// address gives 8, a 16-byte one 20.
Bytes attr(uint16_t type, const Bytes& payload) {
  Bytes out;
  put(out, rtattr{uint16_t(RTA_LENGTH(payload.size())), type});
  out.insert(out.end(), payload.begin(), payload.end());
  out.resize(RTA_ALIGN(out.size()));
  return out;
}

// Puts the netlink header in front of the padded head and its attributes. An IPv4 address message
// is 16 bytes of header, 8 of ifaddrmsg and 8 of attribute, 32 in all. Attributes arrive already
// padded, so joined messages stay aligned.
template <typename Head>
Bytes message(uint16_t type, const Head& head, const Bytes& attrs = {}, uint32_t seq = kSeq) {
  Bytes body;
  put(body, head);
  body.resize(NLMSG_ALIGN(body.size()));
  body.insert(body.end(), attrs.begin(), attrs.end());
  Bytes out;
  put(out, nlmsghdr{uint32_t(NLMSG_LENGTH(body.size())), type, NLM_F_MULTI, seq, 0});
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Bytes link(int index, unsigned flags) {
  ifinfomsg info{};
  info.ifi_index = index;
  info.ifi_flags = flags;
  return message(RTM_NEWLINK, info);
}

// The size of bytes is not checked against family, which lets a case pair AF_INET with 16 bytes.
Bytes address(int family, int index, const Bytes& bytes, uint8_t scope = RT_SCOPE_UNIVERSE,
              uint8_t flags = 0) {
  ifaddrmsg msg{};
  msg.ifa_family = uint8_t(family);
  msg.ifa_index = uint32_t(index);
  msg.ifa_scope = scope;
  msg.ifa_flags = flags;
  return message(RTM_NEWADDR, msg, attr(IFA_ADDRESS, bytes));
}

// The destination length stays 0 and no destination attribute is added; that is what makes it a
// default route.
Bytes defaultRoute(int family, int index) {
  rtmsg msg{};
  msg.rtm_family = uint8_t(family);
  msg.rtm_table = RT_TABLE_MAIN;
  msg.rtm_type = RTN_UNICAST;
  uint32_t oif = uint32_t(index);
  return message(
      RTM_NEWROUTE, msg,
      attr(RTA_OIF, Bytes(reinterpret_cast<uint8_t*>(&oif), reinterpret_cast<uint8_t*>(&oif) + 4)));
}

Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

const Bytes kV4 = {192, 0, 2, 10};
const Bytes kV6 = {0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10};
// Both flags are needed: IFF_RUNNING stands for the carrier, and a link with IFF_UP alone counts
// as down in the cases below.
constexpr unsigned kUp = IFF_UP | IFF_RUNNING;

// These dumps have no NLMSG_DONE, so the check is only that the reader did not refuse them. An
// empty list then means that nothing was usable, not that the reading failed.
std::vector<std::string> usable(const Bytes& dump) {
  HostNet net;
  EXPECT_NE(zo::netlink::readDump(dump.data(), dump.size(), kSeq, net), ReadResult::Failed);
  return zo::netlink::usableNetwork(net);
}

TEST(NetlinkRoutes, AGlobalAddressOnALinkUpWithACarrierIsAUsableNetwork) {
  // An expected line holds the kind with its IP version, the interface index and, for an address,
  // its bytes in hex: 192, 0, 2, 10 become c000020a. The link-scope case uses the same bytes as
  // the accepted IPv6 one, so the scope field alone decides.
  struct Case {
    const char* what;
    Bytes dump;
    std::vector<std::string> want;
  } cases[] = {
      {"IPv4 with its default route",
       cat({link(2, kUp), address(AF_INET, 2, kV4), defaultRoute(AF_INET, 2)}),
       {"address4 2 c000020a", "default4 2"}},
      {"IPv6 alone, no default route",
       cat({link(3, kUp), address(AF_INET6, 3, kV6)}),
       {"address6 3 20010db8000000000000000000000010"}},
      {"the link is down", cat({link(2, IFF_UP), address(AF_INET, 2, kV4), defaultRoute(AF_INET, 2)}), {}},
      {"the loopback", cat({link(1, kUp | IFF_LOOPBACK), address(AF_INET, 1, kV4)}), {}},
      {"a link-scope address", cat({link(2, kUp), address(AF_INET6, 2, kV6, RT_SCOPE_LINK)}), {}},
      {"an IPv6 address still in its duplicate detection",
       cat({link(2, kUp), address(AF_INET6, 2, kV6, RT_SCOPE_UNIVERSE, IFA_F_TENTATIVE)}),
       {}},
      {"an address of an interface the dump did not list", address(AF_INET, 9, kV4), {}},
      {"a default route alone", cat({link(2, kUp), defaultRoute(AF_INET, 2)}), {}},
      {"an address of the wrong size for its family", cat({link(2, kUp), address(AF_INET, 2, kV6)}), {}},
      {"a message of another request",
       cat({link(2, kUp),
            message(RTM_NEWADDR, ifaddrmsg{AF_INET, 24, 0, 0, 2}, attr(IFA_ADDRESS, kV4), kSeq + 1)}),
       {}},
  };
  for (const Case& c : cases) EXPECT_EQ(usable(c.dump), c.want) << c.what;
}

TEST(NetlinkRoutes, TheEndAndAnErrorOfTheDumpAreTold) {
  HostNet net;
  const Bytes done = cat({link(2, kUp), message(NLMSG_DONE, int32_t(0))});
  EXPECT_EQ(zo::netlink::readDump(done.data(), done.size(), kSeq, net), ReadResult::Done);
  EXPECT_EQ(net.linkFlags.at(2), kUp);
  const Bytes error = message(NLMSG_ERROR, nlmsgerr{-1, {}});
  EXPECT_EQ(zo::netlink::readDump(error.data(), error.size(), kSeq, net), ReadResult::Failed);
  // An empty buffer is neither an end nor an error; the reader asks for more.
  EXPECT_EQ(zo::netlink::readDump(nullptr, 0, kSeq, net), ReadResult::More);
}

TEST(NetlinkRoutes, LengthsThatDoNotFitAreRefusedWhole) {
  const Bytes good = address(AF_INET, 2, kV4);
  // Takes the message by value, so each case damages its own copy and good stays whole.
  auto withU32 = [](Bytes b, size_t at, uint32_t v) {
    std::memcpy(b.data() + at, &v, sizeof v);
    return b;
  };
  auto withU16 = [](Bytes b, size_t at, uint16_t v) {
    std::memcpy(b.data() + at, &v, sizeof v);
    return b;
  };
  // Offset 24, where the attribute's length field begins: 16 bytes of netlink header, then 8 of
  // ifaddrmsg. Offset 0 in the cases below is the message's own length.
  const size_t attrAt = NLMSG_HDRLEN + NLMSG_ALIGN(sizeof(ifaddrmsg));
  // Each case breaks one length. The message is 32 bytes long, so claiming 8 is less than its
  // header and 36 runs past the buffer; the next hop claims 40 bytes inside an 8-byte payload.
  struct Case {
    const char* what;
    Bytes dump;
  } cases[] = {
      {"a message length under its header", withU32(good, 0, 8)},
      {"a message length beyond the buffer", withU32(good, 0, uint32_t(good.size() + 4))},
      {"the buffer cut inside the message", Bytes(good.begin(), good.end() - 2)},
      {"a body shorter than its header", message(RTM_NEWADDR, uint32_t(0))},
      {"an attribute length under its header", withU16(good, attrAt, 2)},
      {"an attribute length beyond the message", withU16(good, attrAt, 200)},
      {"a next hop beyond its attribute",
       message(RTM_NEWROUTE, rtmsg{AF_INET, 0, 0, 0, RT_TABLE_MAIN, 0, 0, RTN_UNICAST, 0},
               attr(RTA_MULTIPATH, {40, 0, 0, 0, 2, 0, 0, 0}))},
  };
  for (const Case& c : cases) {
    HostNet net;
    // A valid link message comes first, so one bad length must fail the buffer even after a part
    // that could be read.
    const Bytes dump = cat({link(2, kUp), c.dump});
    EXPECT_EQ(zo::netlink::readDump(dump.data(), dump.size(), kSeq, net), ReadResult::Failed) << c.what;
  }
}

}  // namespace
