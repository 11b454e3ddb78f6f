// zo-sim lkcs-server (also reached as `zo-sim server --lkcs`): a simulated LKCS P2P server on UDP
// 32100. Every datagram passes the datagram scrambler with --key. It answers Hello with the
// sender's address, takes device logins (DevLgn, DevLgnExt), answers P2PReq with a result word and
// PunchTo to both peers, serves the relay list (ListReq), relay requests (RlyReq → RlyReqAck and
// HelloTo to both peers) and relay logins (SdevLgnExt). Test code, not product.
#include <arpa/inet.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "tools/common/registry.h"
#include "tools/common/sockets.h"
#include "transport/lkcs/lkcs_codec.h"
#include "transport/lkcs/lkcs_net.h"
#include "transport/lkcs/lkcs_wire.h"

namespace {

using namespace lkcs;

struct Options {
  std::string bind = "0.0.0.0";
  uint16_t port = 32100;
  std::string key;
  std::string payloadKey;
  bool hasPayloadKey = false;
  int seconds = 120;
  int p2pResult = -1;  // -1: 0 for a known device, 0xFF for an unknown one
  int loginResult = 0;
  bool silent = false;   // receive and answer nothing (time-out tests)
  bool noPunch = false;  // withhold PunchTo, so only the relay path can connect
  bool relay = false;    // ask logged-in devices to relay (SdevRun) and hand out their relays
  bool verbose = false;
  std::string logins;  // file that gets the DID of each accepted device login, one a line
};

void usage() {
  fprintf(stderr,
          "usage: zo-sim lkcs-server [--bind ADDR] [--port N] [--key K] [--payload-key K] [--seconds N]\n"
          "       [--p2p-result HEX] [--login-result HEX] [--silent] [--no-punch] [--relay] [--logins FILE] "
          "[-v]\n");
}

bool parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto next = [&](const char** v) {
      if (i + 1 >= argc) return false;
      *v = argv[++i];
      return true;
    };
    const char* v = nullptr;
    if (a == "--lkcs") continue;  // when handed over by `zo-sim server --lkcs`
    if (a == "--bind" && next(&v))
      o->bind = v;
    else if (a == "--port" && next(&v))
      o->port = static_cast<uint16_t>(atoi(v));
    else if (a == "--key" && next(&v))
      o->key = v;
    else if (a == "--payload-key" && next(&v))
      o->payloadKey = v, o->hasPayloadKey = true;
    else if (a == "--seconds" && next(&v))
      o->seconds = atoi(v);
    else if (a == "--p2p-result" && next(&v))
      o->p2pResult = static_cast<int>(strtol(v, nullptr, 16));
    else if (a == "--login-result" && next(&v))
      o->loginResult = static_cast<int>(strtol(v, nullptr, 16));
    else if (a == "--silent")
      o->silent = true;
    else if (a == "--no-punch")
      o->noPunch = true;
    else if (a == "--relay")
      o->relay = true;
    else if (a == "-v" || a == "--verbose")
      o->verbose = true;
    else if (a == "--logins" && next(&v))
      o->logins = v;
    else
      return false;
  }
  return true;
}

std::string text(const sockaddr_in& a) { return addrText(a) + ":" + std::to_string(ntohs(a.sin_port)); }

int run(int argc, char** argv) {
  Options o;
  if (!parse(argc, argv, &o)) {
    usage();
    return 2;
  }
  int s = zo::tools::boundSocket(SOCK_DGRAM, o.bind.c_str(), o.port);
  if (s < 0) {
    fprintf(stderr, "lkcs-server: cannot bind %s:%u\n", o.bind.c_str(), o.port);
    return 1;
  }
  fprintf(stderr, "lkcs-server: listening on %s:%u\n", o.bind.c_str(), o.port);
  const char* key = o.key.c_str();
  const char* pk = o.hasPayloadKey ? o.payloadKey.c_str() : nullptr;
  std::map<std::string, sockaddr_in> devices;  // DID text → address of its last login
  std::vector<sockaddr_in> relays;
  int64_t end = monoMs() + int64_t{o.seconds} * 1000;
  uint8_t payload[kMaxDatagram];
  auto send = [&](const Dgram& d, const sockaddr_in& to) { sendDgram(key, d, s, to); };
  while (o.seconds <= 0 || monoMs() < end) {
    uint8_t type = 0;
    uint16_t plen = 0;
    sockaddr_in from{};
    int rc = recvParse(key, s, &from, 200, &type, &plen, payload, sizeof payload);
    if (rc != kParsed || o.silent) continue;
    if (o.verbose)
      fprintf(stderr, "lkcs-server: type 0x%02X (%u bytes) from %s\n", type, plen, text(from).c_str());
    Dgram d;
    switch (type) {
      case PKT_Hello:
        buildAddr(d, PKT_HelloAck, from);
        send(d, from);
        break;
      case PKT_DevLgn:
      case PKT_DevLgnExt: {
        uint8_t plain[kMaxDatagram];
        int n = plen;
        if (type == PKT_DevLgnExt)
          n = payloadDecode(payload, plen, plain, sizeof plain, pk);
        else
          memcpy(plain, payload, plen);
        if (n < static_cast<int>(kDevLgnPayload)) break;
        std::string did = getDid(plain).text();
        if (o.loginResult == 0) {
          devices[did] = from;
          if (!o.logins.empty())
            if (FILE* f = std::fopen(o.logins.c_str(), "a")) {
              std::fprintf(f, "%s\n", did.c_str());
              std::fclose(f);
            }
        }
        if (type == PKT_DevLgnExt)
          buildDevLgnExtAck(d, static_cast<uint8_t>(o.loginResult), pk);
        else
          buildResult(d, PKT_DevLgnAck, static_cast<uint8_t>(o.loginResult));
        send(d, from);
        if (o.relay && o.loginResult == 0) {
          buildEmpty(d, PKT_SdevRun);
          send(d, from);
        }
        break;
      }
      case PKT_P2PReq: {
        if (plen < 36) break;
        std::string did = getDid(payload).text();
        auto it = devices.find(did);
        int result = o.p2pResult >= 0 ? o.p2pResult : (it == devices.end() ? 0xFF : 0);
        buildResult(d, PKT_P2PReqAck, static_cast<uint8_t>(result));
        send(d, from);
        if (result == 0 && it != devices.end() && !o.noPunch) {
          buildAddr(d, PKT_PunchTo, it->second);
          send(d, from);
          buildAddr(d, PKT_PunchTo, from);
          send(d, it->second);
        }
        break;
      }
      case PKT_ListReq: {
        // A client whose relay counter is up only contacts the eighth entry: repeat to fill eight.
        std::vector<sockaddr_in> list;
        for (size_t i = 0; !relays.empty() && i < 8; ++i) list.push_back(relays[i % relays.size()]);
        buildListReqAck(d, list.data(), list.size());
        send(d, from);
        break;
      }
      case PKT_RlyReq: {
        if (plen < 40) break;
        std::string did = getDid(payload).text();
        sockaddr_in relay = getSockAddr(payload + 20);
        // The relay address the client saw is the relay's source; use the registered address.
        for (const sockaddr_in& r : relays)
          if (r.sin_port == relay.sin_port) relay = r;
        uint32_t magic = getU32(payload + 36);
        buildResult(d, PKT_RlyReqAck, 0);
        send(d, from);
        buildHelloTo(d, relay, magic);
        send(d, from);
        auto it = devices.find(did);
        if (it != devices.end()) send(d, it->second);
        break;
      }
      case PKT_SdevLgnExt: {
        uint8_t plain[kMaxDatagram];
        if (payloadDecode(payload, plen, plain, sizeof plain, pk) < static_cast<int>(kDidSize)) break;
        bool known = false;
        for (const sockaddr_in& r : relays)
          known |= r.sin_addr.s_addr == from.sin_addr.s_addr && r.sin_port == from.sin_port;
        if (!known) relays.push_back(from);
        buildSdevLgnExtAck(d, from, pk);
        send(d, from);
        break;
      }
      default:
        break;
    }
  }
  close(s);
  return 0;
}

}  // namespace

ZO_TOOL_ENTRY("lkcs-server", "simulated LKCS P2P server (UDP 32100); --help for options", run);
