// Arbitrary datagrams into a session's dispatcher, in every role and status (a client also in
// IPv6 mode, its datagrams then from IPv6 sources), with the send
// thread's cycle, the heartbeat and the acknowledgement flush in between. No sockets: the
// session sends into a sink that only checks what it is given.
#include <arpa/inet.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "transport/zoppp/ZOPPP_Session.h"

using namespace zo::p2p;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  static const int kRoles[] = {TYPE_CLIENT, TYPE_DEVICE, TYPE_SDEV, TYPE_LAN_CONNECT, TYPE_LAN_SEARCH};
  static const int kStatus[] = {4, 3, 2, 1, 0, -3};
  ZoTime now{500, 0};
  SessionParams p;
  p.role = kRoles[data[0] % 5];
  p.did = "ABCD-001234-EFGH";
  p.channels = 1 + (data[0] >> 4) % 8;
  p.queueSize = 32;
  p.serverCount = 1;
  p.servers[0].sin_family = AF_INET;
  p.servers[0].sin_addr.s_addr = htonl(0x7F000001);
  p.servers[0].sin_port = htons(32100);
  p.realSocket = false;
  p.ipv6 = (p.role == TYPE_CLIENT && (data[1] & 0x80)) ? 1 : 0;
  SessionEnv env;
  env.now = [&] { return now; };
  env.sleepMs = [](int) {};
  env.sink = [](const uint8_t* d, size_t n, const sockaddr_in&) {
    if (!d || n < 4 || n > kMaxDatagram) abort();
    return static_cast<int>(n);
  };
  env.sink6 = [](const uint8_t* d, size_t n, const sockaddr_in6& to) {
    if (!d || n < 4 || n > kMaxDatagram || to.sin6_family != AF_INET6) abort();
    return static_cast<int>(n);
  };
  auto s = CSession::create(p, env, nullptr);
  if (!s) abort();
  s->setStatus(kStatus[data[1] % 6]);
  size_t i = 2;
  while (i + 3 <= size) {
    const size_t len =
        std::min<size_t>(((size_t(data[i]) << 8) | data[i + 1]) % (kMaxDatagram + 1), size - i - 3);
    const uint8_t src = data[i + 2];
    i += 3;
    auto m = std::make_unique<PktMsg>();
    std::copy(data + i, data + i + len, m->data);
    m->length = static_cast<uint16_t>(len);
    m->peer.sin_family = AF_INET;
    m->peer.sin_addr.s_addr = htonl(0x0A000000u | (src & 3));
    m->peer.sin_port = htons(4000 + (src & 1));
    if (p.ipv6) {  // the receive thread's IPv6 source and the IPv4 form it derives
      m->peer6.sin6_family = AF_INET6;
      m->peer6.sin6_addr.s6_addr[0] = 0x20;
      m->peer6.sin6_addr.s6_addr[1] = src & 0x04;
      std::memcpy(m->peer6.sin6_addr.s6_addr + 12, &m->peer.sin_addr, 4);
      m->peer6.sin6_port = m->peer.sin_port;
    }
    m->lastSend = now;
    s->pktProc(std::move(m));
    i += len;
    now = ZO_TimeAddMs(now, src);
    if (src & 0x10) s->sendCycle();
    if (src & 0x20) s->maintain(true);
    if (src & 0x40)
      for (int ch = 0; ch < s->channels(); ++ch) s->drwAckFlush(ch);
    if (src & 0x80) {
      uint8_t out[256];
      s->read(src % 9, out, sizeof out);
      s->write(src % 9, out, src);
    }
  }
  return 0;
}
