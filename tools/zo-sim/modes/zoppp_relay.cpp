// zo-sim relay: a simulated relaying super device of the native stack. It answers RlyHello and
// RlyPort (handing out a fresh magic per client), pairs the client and the device that send
// HelloToAck with that magic, sends RlyRdy to both, and then forwards every datagram between
// them unchanged. Run it on another loopback address than the peers (e.g. 127.0.0.2): a client
// ignores a RlyRdy from its own WAN address. Like the server it listens on both IP families
// (--bind with an IPv6 address or 0.0.0.0). Test code, written from the wire packets.
#include <arpa/inet.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tools/common/registry.h"
#include "tools/zo-sim/modes/zoppp_dual.h"
#include "transport/zoppp/ZOPPP_Protocol.h"
#include "transport/zoppp/ZO_Socket.h"

namespace {

using namespace zo::p2p;

struct Pair {
  sockaddr_in client{}, device{};
  bool ready = false;
};

uint64_t addrKey(const sockaddr_in& a) { return (uint64_t(a.sin_addr.s_addr) << 16) | a.sin_port; }

int run(int argc, char** argv) {
  std::string bindAddr = "127.0.0.2";
  uint16_t port = 32110;
  int seconds = 120;
  bool verbose = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--bind" && i + 1 < argc)
      bindAddr = argv[++i];
    else if (a == "--port" && i + 1 < argc)
      port = static_cast<uint16_t>(std::atoi(argv[++i]));
    else if (a == "--seconds" && i + 1 < argc)
      seconds = std::atoi(argv[++i]);
    else if (a == "-v")
      verbose = true;
    else {
      std::fprintf(stderr, "usage: zo-sim relay [--bind ADDR] [--port N] [--seconds N] [-v]\n");
      return 2;
    }
  }
  zo::sim::DualSocket sock;
  if (!sock.open(bindAddr, port, 1 << 21)) {
    std::perror("zo-sim relay: bind");
    return 1;
  }
  std::fprintf(stderr, "zo-sim relay: listening on %s:%u\n", bindAddr.c_str(), unsigned(port));
  const uint16_t selfPort = htons(port);
  std::map<std::string, Pair> pairs;         // by magic
  std::map<uint64_t, std::string> magicOf;   // client address -> its magic
  std::map<uint64_t, std::string> memberOf;  // either side's address -> magic of its ready pair
  const ZoTime end = ZO_TimeAddMs(ZO_Now(), int64_t(seconds) * 1000);
  while (ZO_TimeDiffMs(end, ZO_Now()) > 0) {
    PktMsg m;
    sockaddr_in from{};
    int n = sock.recv(m.data, kMaxDatagram, &from, 200);
    if (n <= 0 || !Pkt_IsWellFormed(m.data, static_cast<size_t>(n))) continue;
    m.length = static_cast<uint16_t>(n);
    const uint8_t type = m.type();
    // Forwarding between the two sides of a ready pair.
    auto member = memberOf.find(addrKey(from));
    if (member != memberOf.end() && type != PKT_HelloToAck && type != PKT_RlyHello && type != PKT_RlyPort) {
      Pair& p = pairs[member->second];
      const sockaddr_in& to = ZO_SameAddr(from, p.client) ? p.device : p.client;
      sock.send(m, to);
      continue;
    }
    PktMsg r;
    switch (type) {
      case PKT_RlyHello:
        Pkt_Empty(r, PKT_RlyHelloAck);
        sock.send(r, from);
        break;
      case PKT_RlyPort: {
        std::string& magic = magicOf[addrKey(from)];
        if (magic.empty()) magic = ZO_RandStr(4);
        Pkt_RlyPortAck(r, reinterpret_cast<const uint8_t*>(magic.data()), selfPort);
        sock.send(r, from);
        break;
      }
      case PKT_HelloToAck: {
        const std::string magic(reinterpret_cast<const char*>(m.data + 4), 4);
        Pair& p = pairs[magic];
        const uint32_t role =
            m.data[28] | (m.data[29] << 8) | (m.data[30] << 16) | (uint32_t(m.data[31]) << 24);
        if (role != 0)
          p.device = from;
        else
          p.client = from;
        if (verbose)
          std::fprintf(stderr, "relay: HelloToAck %s from %s:%u\n", role ? "device" : "client",
                       ZO_AddrText(from).c_str(), unsigned(ntohs(from.sin_port)));
        if (p.client.sin_addr.s_addr == 0 || p.device.sin_addr.s_addr == 0) break;
        p.ready = true;
        memberOf[addrKey(p.client)] = magic;
        memberOf[addrKey(p.device)] = magic;
        Pkt_DidOnly(r, PKT_RlyRdy, ZO_DidFromWire(m.data + 8));
        sock.send(r, p.device);
        sock.send(r, p.client);
        break;
      }
      default:
        break;
    }
  }
  return 0;
}

}  // namespace

ZO_TOOL_ENTRY("relay", "simulated relay of the native stack (default 127.0.0.2:32110)", run);
