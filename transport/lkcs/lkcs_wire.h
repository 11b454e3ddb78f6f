// LKCS datagrams: the 4-byte header (0xF1, type, BE payload length), the socket-address and
// device-identifier fields, one builder per message type and the parser every receiver uses.
// Builders only fill a Dgram; sending is lkcs_net's job. Nothing here touches a socket.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace lkcs {

enum : uint8_t {
  PKT_Hello = 0x00,
  PKT_HelloAck = 0x01,
  PKT_RlyTo = 0x02,
  PKT_RlyToAck = 0x03,
  PKT_Text08 = 0x08,
  PKT_Text09 = 0x09,
  PKT_DevLgn = 0x10,
  PKT_DevLgnAck = 0x11,
  PKT_DevLgnExt = 0x12,
  PKT_DevLgnExtAck = 0x13,
  PKT_P2PReq = 0x20,
  PKT_P2PReqAck = 0x21,
  PKT_LanSearch = 0x30,
  PKT_PunchTo = 0x40,
  PKT_PunchPkt = 0x41,
  PKT_P2pRdy = 0x42,
  PKT_Query60 = 0x60,
  PKT_Result61 = 0x61,
  PKT_Query62 = 0x62,
  PKT_Result63 = 0x63,
  PKT_ListReq = 0x67,
  PKT_List68 = 0x68,
  PKT_ListReqAck = 0x69,
  PKT_RlyHello = 0x70,
  PKT_RlyHelloAck = 0x71,
  PKT_RlyPort = 0x72,
  PKT_RlyPortAck = 0x73,
  PKT_Word78 = 0x78,
  PKT_RlyReq = 0x80,
  PKT_RlyReqAck = 0x81,
  PKT_HelloTo = 0x82,
  PKT_HelloToAck = 0x83,
  PKT_RlyRdy = 0x84,
  PKT_SdevRun = 0x90,
  PKT_SdevLgn = 0x91,     // also SdevLgnAck (server → relay)
  PKT_SdevLgnExt = 0x92,  // also SdevLgnExtAck
  PKT_Drw = 0xD0,
  PKT_DrwAck = 0xD1,
  PKT_Datagram = 0xD8,
  PKT_Alive = 0xE0,
  PKT_AliveAck = 0xE1,
  PKT_Close = 0xF0,
  PKT_EmptyF4 = 0xF4,
  PKT_EmptyF5 = 0xF5,
  PKT_DidF6 = 0xF6,
  PKT_ResultF7 = 0xF7,
  PKT_Fragment = 0xF8,
};

inline constexpr uint8_t kMagic = 0xF1;
inline constexpr uint8_t kChannelMarker = 0xD1;
inline constexpr size_t kHeader = 4;
inline constexpr size_t kMaxDatagram = 1440;  // receive buffer; no LKCS datagram is larger
inline constexpr size_t kSegment = 1024;      // data bytes per Drw
inline constexpr size_t kSockAddrSize = 16;
inline constexpr size_t kDidSize = 20;
inline constexpr size_t kDevLgnPayload = 40;
inline constexpr size_t kMaxRelays = 79;   // relay count of a ListReqAck stays below 80
inline constexpr size_t kFragment = 1268;  // data bytes per fragment message
inline constexpr size_t kMaxAcks = 82;     // sequence numbers per DrwAck, exclusive bound

// Device identifier in host form: at most 7 letters each side.
struct Did {
  char prefix[8] = {};
  uint32_t serial = 0;
  char check[8] = {};
  std::string text() const;  // "%s-%06d-%s"
  bool operator==(const Did& o) const;
};
Did makeDid(const char* prefix, uint32_t serial, const char* check);

struct Dgram {
  uint8_t b[kMaxDatagram];
  size_t n = 0;
};

// Field writers and readers (payload offsets are the caller's).
void putSockAddr(uint8_t* p, const sockaddr_in& a);
sockaddr_in getSockAddr(const uint8_t* p);  // family left 0, as the wire carries none
void putDid(uint8_t* p, const Did& d);
Did getDid(const uint8_t* p);
void putU16(uint8_t* p, uint16_t v);
void putU32(uint8_t* p, uint32_t v);
uint16_t getU16(const uint8_t* p);
uint32_t getU32(const uint8_t* p);

// Builders. Each returns the datagram length (0 when the builder refuses, see below).
size_t buildEmpty(Dgram& d, uint8_t type);  // Hello, LanSearch, Alive, Close, RlyHello, ...
size_t buildAddr(Dgram& d, uint8_t type, const sockaddr_in& a);  // HelloAck, PunchTo, SdevLgnAck
size_t buildDidMsg(Dgram& d, uint8_t type, const Did& did);      // PunchPkt, P2pRdy, ListReq, RlyRdy
size_t buildResult(Dgram& d, uint8_t type, uint8_t result);      // DevLgnAck, P2PReqAck, RlyReqAck
size_t buildText(Dgram& d, uint8_t type, const char* text);      // 0x08, 0x09: 64 bytes
size_t buildRlyTo(Dgram& d, const sockaddr_in& client, const sockaddr_in& device);
size_t buildDevLgn(Dgram& d, const Did& did, uint8_t natType, const sockaddr_in& lan);
// DevLgnExt (or `type` 0x13 with the same payload): the DevLgn payload, payload-scrambled.
size_t buildDevLgnExt(Dgram& d, const Did& did, uint8_t natType, const sockaddr_in& lan,
                      const char* payloadKey, uint8_t type = PKT_DevLgnExt);
size_t buildDevLgnExtAck(Dgram& d, uint8_t result, const char* payloadKey);
size_t buildP2PReq(Dgram& d, const Did& did, const sockaddr_in& lan);
size_t buildQuery60(Dgram& d, const Did& did, uint32_t a, uint32_t b);
size_t buildQuery62(Dgram& d, const Did& did, uint32_t a, uint32_t b, const sockaddr_in& addr);
size_t buildWord78(Dgram& d, uint32_t v);
// 0 for 80 or more relays.
size_t buildListReqAck(Dgram& d, const sockaddr_in* relays, size_t count);
size_t buildRlyPortAck(Dgram& d, uint32_t magic, uint16_t port);
size_t buildRlyReq(Dgram& d, const Did& did, const sockaddr_in& relay, uint32_t magic);
size_t buildHelloTo(Dgram& d, const sockaddr_in& relay, uint32_t magic);
size_t buildHelloToAck(Dgram& d, uint32_t magic, const Did& did, uint8_t role);
size_t buildSdevLgnExt(Dgram& d, const Did& did, const char* payloadKey);
size_t buildSdevLgnExtAck(Dgram& d, const sockaddr_in& addr, const char* payloadKey);
// Drw: 0 when n > 1024. DrwAck: 0 when count >= 82. Datagram: 0 when n > 1240.
size_t buildDrw(Dgram& d, uint8_t channel, uint16_t seq, const uint8_t* data, size_t n);
size_t buildDrwAck(Dgram& d, uint8_t channel, const uint16_t* seqs, size_t count);
size_t buildDatagram(Dgram& d, uint8_t channel, uint16_t seq, const uint8_t* data, size_t n);
// Fragment message: the i-th fragment of `n` bytes (0-based). fragmentCount(0) is 1.
size_t fragmentCount(size_t n);
size_t buildFragment(Dgram& d, uint8_t a, uint8_t b, const uint8_t* data, size_t n, size_t index);

// Parser: result codes of receive-and-parse.
enum ParseResult : int {
  kParsed = 0,
  kNothing = -1,      // nothing within the time-out (receive only)
  kSocketError = -2,  // (receive only)
  kBadMagic = -3,
  kBadLength = -4,  // received length differs from payload length + 4 (or shorter than a header)
  kTruncated = -5,  // payload longer than the caller's buffer: the first `cap` bytes delivered
};
int parse(const uint8_t* dgram, size_t n, uint8_t* type, uint16_t* payloadLen, uint8_t* payload, size_t cap);

// Channel data header check: first payload byte 0xD1 and at least 4 bytes.
bool channelHeaderOk(const uint8_t* payload, size_t n);

}  // namespace lkcs
