/*
 * Translates between the library's values and the bytes of its datagrams. Each builder has start
 * lay down a header and a zeroed payload, fills in fields at fixed offsets and returns the total
 * size; parse checks the same header on arrival and hands out the payload. Plain integers travel
 * high byte first, but ports and addresses inside a socket address travel low byte first. Builders
 * that can refuse their input return 0 before touching the Dgram, which then still holds its
 * former content, so check the result before sending.
 */
#include "transport/lkcs/lkcs_wire.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstring>

#include "transport/lkcs/lkcs_codec.h"

namespace lkcs {
namespace {

// Returns where the payload begins. Clearing it first is what makes reserved bytes and the space
// after short texts zero, so builders write only the fields they have. The size is not checked
// here: callers must keep the payload within the Dgram buffer and within 16 bits.
uint8_t* start(Dgram& d, uint8_t type, size_t payload) {
  memset(d.b, 0, kHeader + payload);
  d.b[0] = kMagic;
  d.b[1] = type;
  putU16(d.b + 2, static_cast<uint16_t>(payload));
  d.n = kHeader + payload;
  return d.b + kHeader;
}

// Writes exactly 8 bytes, at most 7 letters and then zeros, so the result is always terminated. A
// null source gives an empty text.
void copyLetters(char* dst, const char* src) {
  size_t i = 0;
  for (; src && i < 7 && src[i]; ++i) dst[i] = src[i];
  for (; i < 8; ++i) dst[i] = 0;
}

// Shared by the plain and the encoded login, which keeps their layouts the same: DID at 0, NAT
// type at 20, version at 21 and socket address at 24.
size_t plainDevLgn(uint8_t* p, const Did& did, uint8_t natType, const sockaddr_in& lan) {
  memset(p, 0, kDevLgnPayload);
  putDid(p, did);
  p[20] = natType;
  p[21] = 3, p[22] = 0, p[23] = 7;  // library version 3.0.7
  putSockAddr(p + 24, lan);
  return kDevLgnPayload;
}

}  // namespace

// The serial is padded to six digits, so 123 prints as 000123; a larger serial prints in full.
std::string Did::text() const {
  char buf[48];
  snprintf(buf, sizeof buf, "%.7s-%06u-%.7s", prefix, serial, check);
  return buf;
}

bool Did::operator==(const Did& o) const {
  return strncmp(prefix, o.prefix, 8) == 0 && serial == o.serial && strncmp(check, o.check, 8) == 0;
}

Did makeDid(const char* prefix, uint32_t serial, const char* check) {
  Did d;
  copyLetters(d.prefix, prefix);
  copyLetters(d.check, check);
  d.serial = serial;
  return d;
}

// Working byte by byte makes these helpers independent of the host's byte order and of the
// alignment of p.
void putU16(uint8_t* p, uint16_t v) { p[0] = v >> 8, p[1] = v & 0xFF; }
void putU32(uint8_t* p, uint32_t v) {
  p[0] = v >> 24, p[1] = (v >> 16) & 0xFF, p[2] = (v >> 8) & 0xFF, p[3] = v & 0xFF;
}
uint16_t getU16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t getU32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

// Port 32100 is 0x7D64 and is stored as 64 7D. An address of 0x0A010203 in host order is stored as
// 03 02 01 0A.
void putSockAddr(uint8_t* p, const sockaddr_in& a) {
  memset(p, 0, kSockAddrSize);  // family bytes stay 00 00
  uint16_t port = ntohs(a.sin_port);
  uint32_t ip = ntohl(a.sin_addr.s_addr);
  p[2] = port & 0xFF, p[3] = port >> 8;
  p[4] = ip & 0xFF, p[5] = (ip >> 8) & 0xFF, p[6] = (ip >> 16) & 0xFF, p[7] = ip >> 24;
}

// The family bytes are not read and sin_family stays 0; sendRaw fills it in when the address is
// used as a destination.
sockaddr_in getSockAddr(const uint8_t* p) {
  sockaddr_in a{};
  a.sin_port = htons(static_cast<uint16_t>(p[2] | (p[3] << 8)));
  a.sin_addr.s_addr =
      htonl(uint32_t{p[4]} | (uint32_t{p[5]} << 8) | (uint32_t{p[6]} << 16) | (uint32_t{p[7]} << 24));
  return a;
}

// Prefix at 0, serial at 8, check letters at 12. With at most 7 letters per text, a zero byte
// always follows each one.
void putDid(uint8_t* p, const Did& d) {
  memset(p, 0, kDidSize);
  for (size_t i = 0; i < 7 && d.prefix[i]; ++i) p[i] = static_cast<uint8_t>(d.prefix[i]);
  putU32(p + 8, d.serial);
  for (size_t i = 0; i < 7 && d.check[i]; ++i) p[12 + i] = static_cast<uint8_t>(d.check[i]);
}

// Stops after 7 letters even if the sender left no zero byte. The loops do not write a terminator,
// so they rely on a new Did starting out zeroed.
Did getDid(const uint8_t* p) {
  Did d;
  for (size_t i = 0; i < 7 && p[i]; ++i) d.prefix[i] = static_cast<char>(p[i]);
  d.serial = getU32(p + 8);
  for (size_t i = 0; i < 7 && p[12 + i]; ++i) d.check[i] = static_cast<char>(p[12 + i]);
  return d;
}

size_t buildEmpty(Dgram& d, uint8_t type) {
  start(d, type, 0);
  return d.n;
}

size_t buildAddr(Dgram& d, uint8_t type, const sockaddr_in& a) {
  putSockAddr(start(d, type, kSockAddrSize), a);
  return d.n;
}

size_t buildDidMsg(Dgram& d, uint8_t type, const Did& did) {
  putDid(start(d, type, kDidSize), did);
  return d.n;
}

size_t buildResult(Dgram& d, uint8_t type, uint8_t result) {
  start(d, type, 4)[0] = result;
  return d.n;
}

// The payload is 64 bytes whatever the text. A text of 64 or more characters is cut and arrives
// without a terminating zero.
size_t buildText(Dgram& d, uint8_t type, const char* text) {
  uint8_t* p = start(d, type, 64);
  if (text) memcpy(p, text, strnlen(text, 64));
  return d.n;
}

size_t buildRlyTo(Dgram& d, const sockaddr_in& client, const sockaddr_in& device) {
  uint8_t* p = start(d, PKT_RlyTo, 32);
  putSockAddr(p, client);
  putSockAddr(p + 16, device);
  return d.n;
}

size_t buildDevLgn(Dgram& d, const Did& did, uint8_t natType, const sockaddr_in& lan) {
  plainDevLgn(start(d, PKT_DevLgn, kDevLgnPayload), did, natType, lan);
  return d.n;
}

// The login is laid out in a separate buffer because its encoded form is four bytes longer; that
// form alone goes into the datagram.
size_t buildDevLgnExt(Dgram& d, const Did& did, uint8_t natType, const sockaddr_in& lan,
                      const char* payloadKey, uint8_t type) {
  uint8_t plain[kDevLgnPayload];
  plainDevLgn(plain, did, natType, lan);
  uint8_t* p = start(d, type, kDevLgnPayload + 4);
  payloadEncode(plain, sizeof plain, p, kDevLgnPayload + 4, payloadKey);
  return d.n;
}

size_t buildDevLgnExtAck(Dgram& d, uint8_t result, const char* payloadKey) {
  uint8_t word[4] = {result, 0, 0, 0};
  payloadEncode(word, 4, start(d, PKT_DevLgnExtAck, 8), 8, payloadKey);
  return d.n;
}

size_t buildP2PReq(Dgram& d, const Did& did, const sockaddr_in& lan) {
  uint8_t* p = start(d, PKT_P2PReq, 36);
  putDid(p, did);
  putSockAddr(p + 20, lan);
  return d.n;
}

size_t buildQuery60(Dgram& d, const Did& did, uint32_t a, uint32_t b) {
  uint8_t* p = start(d, PKT_Query60, 28);
  putDid(p, did);
  putU32(p + 20, a);
  putU32(p + 24, b);
  return d.n;
}

size_t buildQuery62(Dgram& d, const Did& did, uint32_t a, uint32_t b, const sockaddr_in& addr) {
  uint8_t* p = start(d, PKT_Query62, 44);
  putDid(p, did);
  putU32(p + 20, a);
  putU32(p + 24, b);
  putSockAddr(p + 28, addr);
  return d.n;
}

size_t buildWord78(Dgram& d, uint32_t v) {
  putU32(start(d, PKT_Word78, 4), v);
  return d.n;
}

// Three relays give a payload of 4 + 3 * 16 = 52 bytes, with the last entry at offset 36. An empty
// list is valid and may come with a null pointer.
size_t buildListReqAck(Dgram& d, const sockaddr_in* relays, size_t count) {
  if (count > kMaxRelays || (count && !relays)) return 0;
  uint8_t* p = start(d, PKT_ListReqAck, 4 + kSockAddrSize * count);
  p[0] = static_cast<uint8_t>(count);
  for (size_t i = 0; i < count; ++i) putSockAddr(p + 4 + kSockAddrSize * i, relays[i]);
  return d.n;
}

size_t buildRlyPortAck(Dgram& d, uint32_t magic, uint16_t port) {
  uint8_t* p = start(d, PKT_RlyPortAck, 8);
  putU32(p, magic);
  putU16(p + 4, port);
  return d.n;
}

size_t buildRlyReq(Dgram& d, const Did& did, const sockaddr_in& relay, uint32_t magic) {
  uint8_t* p = start(d, PKT_RlyReq, 40);
  putDid(p, did);
  putSockAddr(p + 20, relay);
  putU32(p + 36, magic);
  return d.n;
}

size_t buildHelloTo(Dgram& d, const sockaddr_in& relay, uint32_t magic) {
  uint8_t* p = start(d, PKT_HelloTo, 20);
  putSockAddr(p, relay);
  putU32(p + 16, magic);
  return d.n;
}

// The magic comes first here and the DID after it, the reverse of buildRlyReq.
size_t buildHelloToAck(Dgram& d, uint32_t magic, const Did& did, uint8_t role) {
  uint8_t* p = start(d, PKT_HelloToAck, 28);
  putU32(p, magic);
  putDid(p + 4, did);
  p[24] = role;
  return d.n;
}

size_t buildSdevLgnExt(Dgram& d, const Did& did, const char* payloadKey) {
  uint8_t plain[kDidSize];
  putDid(plain, did);
  payloadEncode(plain, sizeof plain, start(d, PKT_SdevLgnExt, kDidSize + 4), kDidSize + 4, payloadKey);
  return d.n;
}

size_t buildSdevLgnExtAck(Dgram& d, const sockaddr_in& addr, const char* payloadKey) {
  uint8_t plain[kSockAddrSize];
  putSockAddr(plain, addr);
  payloadEncode(plain, sizeof plain, start(d, PKT_SdevLgnExt, kSockAddrSize + 4), kSockAddrSize + 4,
                payloadKey);
  return d.n;
}

static size_t buildChannelData(Dgram& d, uint8_t type, uint8_t channel, uint16_t seq, const uint8_t* data,
                               size_t n) {
  uint8_t* p = start(d, type, 4 + n);
  p[0] = kChannelMarker;
  p[1] = channel;
  putU16(p + 2, seq);
  if (n) memcpy(p + 4, data, n);
  return d.n;
}

// Longer data is refused rather than split, so the caller must cut it into segments first.
size_t buildDrw(Dgram& d, uint8_t channel, uint16_t seq, const uint8_t* data, size_t n) {
  if (n > kSegment || (n && !data)) return 0;
  return buildChannelData(d, PKT_Drw, channel, seq, data, n);
}

size_t buildDatagram(Dgram& d, uint8_t channel, uint16_t seq, const uint8_t* data, size_t n) {
  if (n > 1240 || (n && !data)) return 0;
  return buildChannelData(d, PKT_Datagram, channel, seq, data, n);
}

// The largest accepted count is kMaxAcks - 1. Each sequence number takes two bytes after the
// four-byte channel header.
size_t buildDrwAck(Dgram& d, uint8_t channel, const uint16_t* seqs, size_t count) {
  if (count >= kMaxAcks || (count && !seqs)) return 0;
  uint8_t* p = start(d, PKT_DrwAck, 4 + 2 * count);
  p[0] = kChannelMarker;
  p[1] = channel;
  putU16(p + 2, static_cast<uint16_t>(count));
  for (size_t i = 0; i < count; ++i) putU16(p + 4 + 2 * i, seqs[i]);
  return d.n;
}

// Rounds up, so kFragment + 1 bytes need two fragments. Empty data still takes one, so that it can
// be sent at all.
size_t fragmentCount(size_t n) { return n == 0 ? 1 : (n + kFragment - 1) / kFragment; }

// Call once for each index below fragmentCount(n), always with the whole data, since the offset is
// worked out here. Every fragment but the last is full. The count must fit in one byte, hence the
// limit of 255. Note that b is stored ahead of a.
size_t buildFragment(Dgram& d, uint8_t a, uint8_t b, const uint8_t* data, size_t n, size_t index) {
  size_t count = fragmentCount(n);
  if (index >= count || count > 255) return 0;
  size_t off = index * kFragment;
  size_t len = n - off < kFragment ? n - off : kFragment;
  if (n == 0) len = 0;
  uint8_t* p = start(d, PKT_Fragment, len + 8);
  p[0] = kMagic;
  p[1] = b;
  p[2] = a;
  p[4] = static_cast<uint8_t>(index);
  p[5] = static_cast<uint8_t>(count);
  putU16(p + 6, static_cast<uint16_t>(len));
  if (len) memcpy(p + 8, data + off, len);
  return d.n;
}

// The magic is tested before the header size, so a single foreign byte reports kBadMagic. The
// stated length must match the datagram exactly, with neither missing nor extra bytes. The type
// and length outputs are written only once these checks pass.
int parse(const uint8_t* dgram, size_t n, uint8_t* type, uint16_t* payloadLen, uint8_t* payload, size_t cap) {
  if (n < 1 || !dgram) return kBadLength;
  if (dgram[0] != kMagic) return kBadMagic;
  if (n < kHeader) return kBadLength;
  uint16_t len = getU16(dgram + 2);
  if (n != kHeader + len) return kBadLength;
  *type = dgram[1];
  *payloadLen = len;
  // payloadLen keeps the full length although only cap bytes are copied: with a length of 100 and
  // a cap of 64, just 64 bytes of payload are valid.
  if (len > cap) {
    if (cap) memcpy(payload, dgram + kHeader, cap);
    return kTruncated;
  }
  if (len) memcpy(payload, dgram + kHeader, len);
  return kParsed;
}

// The size test comes first so that an empty payload is never read; four bytes cover the marker,
// the channel and the 16-bit field.
bool channelHeaderOk(const uint8_t* payload, size_t n) { return n >= 4 && payload[0] == kChannelMarker; }

}  // namespace lkcs
