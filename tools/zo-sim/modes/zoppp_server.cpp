// zo-sim server: a simulated P2P server of the native stack on UDP 32100. It answers Hello with the
// sender's address (or a chosen one), takes device logins (DevLgn), answers P2PReq with a result
// word and PunchTo to both peers, hands out relays (ListReq) and serves relay requests (RlyReq →
// RlyReqAck, HelloTo to both peers, RlyTo to the relay). It listens on both IP families (--bind
// with an IPv6 address or 0.0.0.0), so a client on an IPv6-only network reaches it at its NAT64
// form; the wire carries the IPv4 forms of the peers. Super devices log in with SdevLgn (answered
// with SdevLgnAck and their public address) and are handed out as relays after the --relay ones.
// With --hello-from PORT every Hello is answered a second time from that port, as a server with
// a second port does for NAT classification. Test code, written from the wire packets.
// With --lkcs it hands over to the LKCS server mode.
#include <arpa/inet.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tools/common/registry.h"
#include "tools/zo-sim/modes/zoppp_dual.h"
#include "transport/zoppp/ZOPPP_API.h"
#include "transport/zoppp/ZOPPP_Protocol.h"
#include "transport/zoppp/ZO_CommonUtils.h"
#include "transport/zoppp/ZO_Socket.h"

namespace {

using namespace zo::p2p;

struct Options {
  std::string bind = "0.0.0.0";
  uint16_t port = 32100;
  int seconds = 120;
  int p2pResult = -1;  // -1: accept a known device, 0xFF for an unknown one
  int loginResult = 0;
  bool silent = false;
  bool noPunch = false;
  bool verbose = false;
  std::vector<sockaddr_in> relays;
  bool report = false;
  sockaddr_in reportAddr{};
  std::string logins;      // file that gets the DID of each device login, one a line
  int dropLogins = 0;      // the first N DevLgn datagrams are dropped unanswered (a lost login)
  uint16_t helloFrom = 0;  // second port answering Hello (0: none)
};

bool parseAddr(const char* text, sockaddr_in* out) {
  std::string s = text;
  auto colon = s.rfind(':');
  if (colon == std::string::npos) return false;
  *out = sockaddr_in{};
  out->sin_family = AF_INET;
  out->sin_port = htons(static_cast<uint16_t>(std::atoi(s.c_str() + colon + 1)));
  return inet_pton(AF_INET, s.substr(0, colon).c_str(), &out->sin_addr) == 1;
}

void usage() {
  std::fprintf(
      stderr,
      "usage: zo-sim server [--bind ADDR] [--port N] [--seconds N] [--p2p-result HEX]\n"
      "       [--login-result HEX] [--silent] [--no-punch] [--relay ADDR:PORT]... [--report ADDR:PORT]\n"
      "       [--logins FILE] [--drop-logins N] [--hello-from PORT] [-v]\n"
      "       zo-sim server --lkcs ...   (the LKCS server)\n");
}

bool parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
    if (a == "--bind" && v)
      o->bind = argv[++i];
    else if (a == "--port" && v)
      o->port = static_cast<uint16_t>(std::atoi(argv[++i]));
    else if (a == "--seconds" && v)
      o->seconds = std::atoi(argv[++i]);
    else if (a == "--p2p-result" && v)
      o->p2pResult = static_cast<int>(std::strtol(argv[++i], nullptr, 16));
    else if (a == "--login-result" && v)
      o->loginResult = static_cast<int>(std::strtol(argv[++i], nullptr, 16));
    else if (a == "--silent")
      o->silent = true;
    else if (a == "--no-punch")
      o->noPunch = true;
    else if (a == "-v")
      o->verbose = true;
    else if (a == "--relay" && v) {
      sockaddr_in r;
      if (!parseAddr(argv[++i], &r)) return false;
      o->relays.push_back(r);
    } else if (a == "--hello-from" && v) {
      o->helloFrom = static_cast<uint16_t>(std::atoi(argv[++i]));
    } else if (a == "--drop-logins" && v) {
      o->dropLogins = std::atoi(argv[++i]);
    } else if (a == "--logins" && v) {
      o->logins = argv[++i];
    } else if (a == "--report" && v) {
      if (!parseAddr(argv[++i], &o->reportAddr)) return false;
      o->report = true;
    } else {
      return false;
    }
  }
  return true;
}

std::string key(const uint8_t* did) { return std::string(reinterpret_cast<const char*>(did), kDidSize); }

void resultWord(PktMsg& m, uint8_t type, int byte) {
  Pkt_Header(m, type, 4);
  m.data[4] = static_cast<uint8_t>(byte);
  m.data[5] = m.data[6] = m.data[7] = 0;
}

// Appends the DID of a device login to the file, so that a test can wait until the server knows
// the device instead of guessing how long the device takes to start.
// Super-device logins are noted as "sdev DID".
void noteLogin(const std::string& path, const uint8_t* didBytes, const char* prefix = "") {
  P2PDid did{};
  std::memcpy(&did, didBytes, kDidSize);
  if (FILE* f = std::fopen(path.c_str(), "a")) {
    std::fprintf(f, "%s%s\n", prefix, ZO_DidToText(did).c_str());
    std::fclose(f);
  }
}

int run(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--lkcs") == 0) {
      auto& all = zo::tools::entries();
      auto it = all.find("lkcs-server");
      if (it == all.end()) {
        std::fprintf(stderr, "zo-sim server: --lkcs: the LKCS server is not built in\n");
        return 2;
      }
      std::vector<char*> rest{const_cast<char*>("lkcs-server")};
      for (int k = 1; k < argc; ++k)
        if (k != i) rest.push_back(argv[k]);
      rest.push_back(nullptr);
      return it->second.run(static_cast<int>(rest.size() - 1), rest.data());
    }
  }
  Options o;
  if (!parse(argc, argv, &o)) {
    usage();
    return 2;
  }
  zo::sim::DualSocket sock, second;
  if (!sock.open(o.bind, o.port)) {
    std::perror("zo-sim server: bind");
    return 1;
  }
  if (o.helloFrom && !second.open(o.bind, o.helloFrom)) {
    std::perror("zo-sim server: bind --hello-from");
    return 1;
  }
  std::fprintf(stderr, "zo-sim server: listening on %s:%u\n", o.bind.c_str(), unsigned(o.port));
  std::map<std::string, sockaddr_in> devices;       // DID bytes -> address of its last login
  std::map<std::string, sockaddr_in> superDevices;  // the same for super-device logins
  const ZoTime end = ZO_TimeAddMs(ZO_Now(), int64_t(o.seconds) * 1000);
  auto send = [&](const PktMsg& m, const sockaddr_in& to) { sock.send(m, to); };
  while (ZO_TimeDiffMs(end, ZO_Now()) > 0) {
    PktMsg m;
    sockaddr_in from{};
    int n = sock.recv(m.data, kMaxDatagram, &from, 200);
    if (n <= 0 || o.silent) continue;
    if (!Pkt_IsWellFormed(m.data, static_cast<size_t>(n))) continue;
    m.length = static_cast<uint16_t>(n);
    if (o.verbose)
      std::fprintf(stderr, "server: %02x from %s:%u\n", m.type(), ZO_AddrText(from).c_str(),
                   unsigned(ntohs(from.sin_port)));
    PktMsg r;
    switch (m.type()) {
      case PKT_Hello:
        Pkt_HelloAck(r, o.report ? o.reportAddr : from);
        send(r, from);
        if (o.helloFrom) second.sendAs(sock, r, from);
        break;
      case PKT_SdevLgn:
        superDevices[key(m.data + 4)] = from;
        Pkt_AddrOnly(r, PKT_SdevLgnAck, from);
        send(r, from);
        if (!o.logins.empty()) noteLogin(o.logins, m.data + 4, "sdev ");
        break;
      case PKT_DevLgn:
        if (o.dropLogins > 0) {
          --o.dropLogins;
          break;
        }
        devices[key(m.data + 4)] = from;
        resultWord(r, PKT_DevLgnAck, o.loginResult);
        send(r, from);
        if (!o.logins.empty()) noteLogin(o.logins, m.data + 4);
        break;
      case PKT_P2PReq: {
        auto it = devices.find(key(m.data + 4));
        int result = o.p2pResult >= 0 ? o.p2pResult : (it == devices.end() ? 0xFF : 0);
        resultWord(r, PKT_P2PReqAck, result);
        send(r, from);
        if (result == 0 && it != devices.end() && !o.noPunch) {
          PktMsg toClient, toDevice;
          Pkt_AddrOnly(toClient, PKT_PunchTo, it->second);
          Pkt_AddrOnly(toDevice, PKT_PunchTo, from);
          send(toClient, from);
          send(toDevice, it->second);
        }
        break;
      }
      case PKT_ListReq: {
        std::vector<sockaddr_in> relays = o.relays;
        for (auto& [did, addr] : superDevices) relays.push_back(addr);
        Pkt_ListReqAck(r, relays.data(), static_cast<uint32_t>(relays.size()));
        send(r, from);
        break;
      }
      case PKT_RlyReq: {
        auto it = devices.find(key(m.data + 4));
        int result = o.p2pResult >= 0 ? o.p2pResult : (it == devices.end() ? 0xFF : 0);
        resultWord(r, PKT_RlyReqAck, result);
        send(r, from);
        if (result != 0 || it == devices.end()) break;
        const sockaddr_in relay = ZO_SockAddrFromWire(m.data + 24);
        PktMsg hello;
        Pkt_HelloTo(hello, relay, m.data + 40);
        send(hello, from);
        send(hello, it->second);
        PktMsg rlyTo;
        Pkt_RlyTo(rlyTo, from, it->second);
        send(rlyTo, relay);
        break;
      }
      default:
        break;
    }
  }
  return 0;
}

}  // namespace

ZO_TOOL_ENTRY("server", "simulated P2P server (UDP 32100); --help for options; --lkcs for LKCS", run);
