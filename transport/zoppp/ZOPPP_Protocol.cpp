/*
 * Builds the stack's datagrams inside PktMsg records and checks received ones before anything
 * reads them. The builders write payload fields at fixed offsets behind the four header bytes and
 * finish through Pkt_Header, which fills in the length; the receiving side first runs
 * Pkt_IsWellFormed and then reads the same offsets. Byte order differs from field to field, so
 * most numbers are written by shifts. A process-wide free list under g_poolMu supplies the
 * records, and the wake-up query is put together at the end.
 */
#include "transport/zoppp/ZOPPP_Protocol.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "platform/base64.h"
#include "transport/zoppp/ZOPPP_API.h"

namespace zo::p2p {

namespace {
// Free records kept for reuse: 4096 x ~1.1 KB, about 4.6 MB at most, enough for the queues of a
// few busy sessions; further records go back to the system.
constexpr size_t kPktPoolMax = 4096;
std::mutex g_poolMu;  // guards g_pool
std::vector<void*>& pool() {
  static auto* v = new std::vector<void*>();  // never destroyed: records may be freed at exit
  return *v;
}
}  // namespace

// Hands out the most recently freed block, whose data bytes still hold an earlier datagram until a
// builder or a receive overwrites them. The size test keeps a larger derived type from getting a
// block that is too small.
void* PktMsg::operator new(size_t size) {
  if (size == sizeof(PktMsg)) {
    std::lock_guard lock(g_poolMu);
    auto& p = pool();
    if (!p.empty()) {
      void* m = p.back();
      p.pop_back();
      return m;
    }
  }
  // The lock is already released here, so the system allocator never runs under g_poolMu.
  return ::operator new(size);
}

// The destructor has run by now, so the pool holds raw memory only. Once kPktPoolMax blocks are
// kept, further ones are freed, outside the lock.
void PktMsg::operator delete(void* m) noexcept {
  if (!m) return;
  {
    std::lock_guard lock(g_poolMu);
    auto& p = pool();
    if (p.size() < kPktPoolMax) {
      p.push_back(m);
      return;
    }
  }
  ::operator delete(m);
}

// Host-order values are written low byte first: port 32108 is 0x7D6C and goes out as 6C 7D. Bytes
// 8 to 15 stay zero.
void ZO_SockAddrToWire(const sockaddr_in& addr, uint8_t out[kSockAddrSize]) {
  std::memset(out, 0, kSockAddrSize);
  out[0] = 0x00;
  out[1] = 0x02;
  uint16_t port = ntohs(addr.sin_port);
  out[2] = uint8_t(port);
  out[3] = uint8_t(port >> 8);
  uint32_t ip = ntohl(addr.sin_addr.s_addr);
  out[4] = uint8_t(ip);
  out[5] = uint8_t(ip >> 8);
  out[6] = uint8_t(ip >> 16);
  out[7] = uint8_t(ip >> 24);
}

// Reads port and address only and ignores the family bytes and the tail. ZO_MakeAddr takes both
// values in host order.
sockaddr_in ZO_SockAddrFromWire(const uint8_t in[kSockAddrSize]) {
  uint16_t port = uint16_t(in[2] | (in[3] << 8));
  uint32_t ip = uint32_t(in[4]) | (uint32_t(in[5]) << 8) | (uint32_t(in[6]) << 16) | (uint32_t(in[7]) << 24);
  return ZO_MakeAddr(ip, port);
}

// Copies sizeof(P2PDid) bytes, so that type must not be larger than the kDidSize bytes of the
// field.
P2PDid ZO_DidFromWire(const uint8_t in[kDidSize]) {
  P2PDid d;
  std::memcpy(&d, in, sizeof d);
  return d;
}

// The code counts only when the other three bytes are zero: FF 00 00 00 is ERROR_NATP_INVALID_ID,
// while FF 00 00 01 is ERROR_NATP_SVR_OTHER.
int ZO_ResultWordCode(const uint8_t w[4]) {
  if (w[1] != 0 || w[2] != 0 || w[3] != 0) return ERROR_NATP_SVR_OTHER;
  switch (w[0]) {
    case 0x00:
      return 0;
    case 0xFF:
      return ERROR_NATP_INVALID_ID;
    case 0xFE:
      return ERROR_NATP_SVR_FE;
    case 0xFD:
      return ERROR_NATP_SVR_FD;
    case 0xFC:
      return ERROR_NATP_SVR_FC;
    default:
      return ERROR_NATP_SVR_OTHER;
  }
}

// Inverse of ZO_ResultWordCode. A code without a byte of its own is sent as 01, which reads back
// as ERROR_NATP_SVR_OTHER.
void ZO_ResultWordFromCode(int code, uint8_t out[4]) {
  std::memset(out, 0, 4);
  switch (code) {
    case 0:
      break;
    case ERROR_NATP_INVALID_ID:
      out[0] = 0xFF;
      break;
    case ERROR_NATP_SVR_FE:
      out[0] = 0xFE;
      break;
    case ERROR_NATP_SVR_FD:
      out[0] = 0xFD;
      break;
    case ERROR_NATP_SVR_FC:
      out[0] = 0xFC;
      break;
    default:
      out[0] = 0x01;
      break;
  }
}

// A handler may read up to offset 4 plus this value without a check of its own. PKT_RlyTo shows
// the fit: its second address occupies bytes 20 to 35, and 4 + 32 = 36. A builder that gains a
// field needs its value raised here.
size_t Pkt_MinPayload(uint8_t type) {
  switch (type) {
    case PKT_HelloAck:
      return 16;
    case PKT_RlyTo:
      return 32;
    case PKT_DevLgn:
      return 40;
    case PKT_DevLgnAck:
    case PKT_P2PReqAck:
    case PKT_RlyReqAck:
      return 4;
    case PKT_P2PReq:
      return 36;
    case PKT_LanSearchExtAck:
      return 52;
    case PKT_PunchTo:
      return 16;
    case PKT_PunchPkt:
    case PKT_P2pRdy:
    case PKT_ListReq:
    case PKT_RlyRdy:
      return 20;
    case PKT_ListReqAck:
      return 4;
    case PKT_RlyPortAck:
      return 8;
    case PKT_RlyReq:
      return 40;
    case PKT_HelloTo:
      return 20;
    case PKT_HelloToAck:
      return 28;
    case PKT_SdevLgn:
      return 16;  // SdevLgn carries 20, SdevLgnAck 16
    case PKT_Drw:
    case PKT_DrwAck:
      return 4;
    default:
      return 0;
  }
}

bool Pkt_IsWellFormed(const uint8_t* d, size_t len) {
  if (!d || len < kPktHeadSize || len > kMaxDatagram) return false;
  if (d[0] != kPktMagic) return false;
  size_t payload = (size_t(d[2]) << 8) | d[3];
  if (kPktHeadSize + payload != len) return false;
  if (payload < Pkt_MinPayload(d[1])) return false;
  // The minimum of 4 was checked just before, so the subtraction cannot wrap.
  if (d[1] == PKT_Drw && payload - 4 > kSegmentSize) return false;
  if (d[1] == PKT_DrwAck) {
    // Two bytes per sequence follow the count: 24 sequences need a datagram of at least 56 bytes.
    size_t n = (size_t(d[6]) << 8) | d[7];
    if (8 + 2 * n > len) return false;
  }
  return true;
}

// Does not compare payloadLen with the buffer; the callers keep it at or below 1028, which with
// the header fills kMaxDatagram exactly.
int Pkt_Header(PktMsg& m, uint8_t type, uint16_t payloadLen) {
  m.data[0] = kPktMagic;
  m.data[1] = type;
  m.data[2] = uint8_t(payloadLen >> 8);
  m.data[3] = uint8_t(payloadLen);
  m.length = uint16_t(kPktHeadSize + payloadLen);
  return m.length;
}

int Pkt_Empty(PktMsg& m, uint8_t type) { return Pkt_Header(m, type, 0); }

int Pkt_HelloAck(PktMsg& m, const sockaddr_in& seen) { return Pkt_AddrOnly(m, PKT_HelloAck, seen); }

int Pkt_RlyTo(PktMsg& m, const sockaddr_in& client, const sockaddr_in& device) {
  ZO_SockAddrToWire(client, m.data + 4);
  ZO_SockAddrToWire(device, m.data + 20);
  return Pkt_Header(m, PKT_RlyTo, 32);
}

// NAT type and version go low byte first, so version 0x0E01 is sent as 01 0E.
int Pkt_DevLgn(PktMsg& m, const P2PDid& did, uint16_t natType, uint16_t version, const sockaddr_in& lan) {
  std::memcpy(m.data + 4, &did, kDidSize);
  m.data[24] = uint8_t(natType);
  m.data[25] = uint8_t(natType >> 8);
  m.data[26] = uint8_t(version);
  m.data[27] = uint8_t(version >> 8);
  ZO_SockAddrToWire(lan, m.data + 28);
  return Pkt_Header(m, PKT_DevLgn, 40);
}

int Pkt_ResultAck(PktMsg& m, uint8_t type, int code) {
  ZO_ResultWordFromCode(code, m.data + 4);
  return Pkt_Header(m, type, 4);
}

int Pkt_P2PReq(PktMsg& m, const P2PDid& did, const sockaddr_in& lan) {
  std::memcpy(m.data + 4, &did, kDidSize);
  ZO_SockAddrToWire(lan, m.data + 24);
  return Pkt_Header(m, PKT_P2PReq, 36);
}

// A name of 32 bytes or more fills the field without a terminating zero; a shorter or null name
// leaves zeros behind it.
int Pkt_LanSearchExtAck(PktMsg& m, const P2PDid& did, const char* nodeName) {
  std::memcpy(m.data + 4, &did, kDidSize);
  std::memset(m.data + 24, 0, kNodeNameSize);
  if (nodeName) std::memcpy(m.data + 24, nodeName, strnlen(nodeName, kNodeNameSize));
  return Pkt_Header(m, PKT_LanSearchExtAck, 52);
}

int Pkt_AddrOnly(PktMsg& m, uint8_t type, const sockaddr_in& addr) {
  ZO_SockAddrToWire(addr, m.data + 4);
  return Pkt_Header(m, type, 16);
}

int Pkt_DidOnly(PktMsg& m, uint8_t type, const P2PDid& did) {
  std::memcpy(m.data + 4, &did, kDidSize);
  return Pkt_Header(m, type, 20);
}

// At most (1032 - 8) / 16 = 64 relays fit; further ones are dropped and the count sent is the
// reduced one.
int Pkt_ListReqAck(PktMsg& m, const sockaddr_in* relays, uint32_t n) {
  n = std::min<uint32_t>(n, (kMaxDatagram - 8) / kSockAddrSize);
  m.data[4] = uint8_t(n);
  m.data[5] = uint8_t(n >> 8);
  m.data[6] = uint8_t(n >> 16);
  m.data[7] = uint8_t(n >> 24);
  for (uint32_t i = 0; i < n; ++i) ZO_SockAddrToWire(relays[i], m.data + 8 + i * kSockAddrSize);
  return Pkt_Header(m, PKT_ListReqAck, uint16_t(4 + n * kSockAddrSize));
}

int Pkt_RlyPortAck(PktMsg& m, const uint8_t magic[4], uint16_t portNetOrder) {
  std::memcpy(m.data + 4, magic, 4);
  std::memcpy(m.data + 8, &portNetOrder, 2);  // network order as held: BE on the wire
  m.data[10] = m.data[11] = 0;
  return Pkt_Header(m, PKT_RlyPortAck, 8);
}

int Pkt_RlyReq(PktMsg& m, const P2PDid& did, const sockaddr_in& relay, const uint8_t magic[4]) {
  std::memcpy(m.data + 4, &did, kDidSize);
  ZO_SockAddrToWire(relay, m.data + 24);
  std::memcpy(m.data + 40, magic, 4);
  return Pkt_Header(m, PKT_RlyReq, 40);
}

int Pkt_HelloTo(PktMsg& m, const sockaddr_in& relay, const uint8_t magic[4]) {
  ZO_SockAddrToWire(relay, m.data + 4);
  std::memcpy(m.data + 20, magic, 4);
  return Pkt_Header(m, PKT_HelloTo, 20);
}

int Pkt_HelloToAck(PktMsg& m, const uint8_t magic[4], const P2PDid& did, uint32_t role) {
  std::memcpy(m.data + 4, magic, 4);
  std::memcpy(m.data + 8, &did, kDidSize);
  m.data[28] = uint8_t(role);
  m.data[29] = uint8_t(role >> 8);
  m.data[30] = uint8_t(role >> 16);
  m.data[31] = uint8_t(role >> 24);
  return Pkt_Header(m, PKT_HelloToAck, 28);
}

// Data beyond kSegmentSize is cut off without notice, so callers split first. With n zero, data is
// not touched and may be null.
int Pkt_Drw(PktMsg& m, uint8_t channel, uint16_t seq, const uint8_t* data, size_t n) {
  n = std::min(n, kSegmentSize);
  m.data[4] = 0xD1;
  m.data[5] = channel;
  m.data[6] = uint8_t(seq >> 8);
  m.data[7] = uint8_t(seq);
  if (n) std::memcpy(m.data + 8, data, n);
  return Pkt_Header(m, PKT_Drw, uint16_t(n + 4));
}

int Pkt_DrwAck(PktMsg& m, uint8_t channel, const uint16_t* seqs, size_t n) {
  n = std::min(n, (kMaxDatagram - 8) / 2);
  m.data[4] = 0xD1;
  m.data[5] = channel;
  m.data[6] = uint8_t(n >> 8);
  m.data[7] = uint8_t(n);
  for (size_t i = 0; i < n; ++i) {
    m.data[8 + 2 * i] = uint8_t(seqs[i] >> 8);
    m.data[9 + 2 * i] = uint8_t(seqs[i]);
  }
  return Pkt_Header(m, PKT_DrwAck, uint16_t(4 + 2 * n));
}

// The cast through signed char gives the same hash whether plain char is signed or not: byte 0x80
// adds 0xFFFFFF80. A null or empty text gives 0.
uint32_t ZO_OneAtATimeHash(const char* text) {
  uint32_t h = 0;
  for (const char* p = text; p && *p; ++p) {
    h += static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(*p)));
    h += h << 10;
    h ^= h >> 6;
  }
  h += h << 3;
  h ^= h >> 11;
  h += h << 15;
  return h;
}

std::string ZO_Base64(const std::string& in) { return zo::base64::encode(in); }

static void putLE32(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
  p[2] = uint8_t(v >> 16);
  p[3] = uint8_t(v >> 24);
}

std::vector<uint8_t> ZO_WakeupRequest(const P2PDid& did, const char* didText, int64_t seconds,
                                      int64_t micros) {
  std::vector<uint8_t> r(kWakeupRequestSize, 0);
  r[0] = 0x20;
  r[1] = 0x0A;
  r[2] = 0x00;
  r[3] = 0x40;
  putLE32(&r[4], 0x20160831u);
  std::memcpy(&r[8], &did, kDidSize);
  putLE32(&r[28], ZO_OneAtATimeHash(didText));
  // Meant to wrap at 32 bits: 429497 seconds give 4294970000, which is stored as 2704. The text
  // below prints the same wrapped value as a signed number.
  const uint32_t s10k = static_cast<uint32_t>(static_cast<uint64_t>(seconds) * 10000u);
  putLE32(&r[32], s10k + static_cast<uint32_t>(micros));
  putLE32(&r[36], static_cast<uint32_t>(micros));
  char text[128];
  std::snprintf(text, sizeof text, "%s:%d:%d", didText ? didText : "", static_cast<int32_t>(s10k),
                static_cast<int>(micros));
  const std::string b64 = ZO_Base64(text);
  // Only the Base64 text from its 14th character on is sent. At most 31 characters go to bytes 40
  // to 70, so byte 71 stays zero and ends the string; a text of 13 characters or fewer leaves the
  // field zero.
  if (b64.size() > 13) {
    const size_t n = std::min<size_t>(31, b64.size() - 13);
    std::memcpy(&r[40], b64.data() + 13, n);
  }
  return r;
}

}  // namespace zo::p2p
