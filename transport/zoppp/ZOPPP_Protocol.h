// Wire packets of the native peer-to-peer stack: the 4-byte header, the 16-byte socket address and
// 20-byte device identifier of payloads, the server result word, the message types, the in-memory
// packet record PktMsg and one builder per message.
//
// Byte orders: header length, sequence numbers and the DID serial big-endian; port and IPv4
// address inside P2PSockAddr little-endian (family bytes 00 02 big-endian).
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "transport/zoppp/ZO_CommonUtils.h"

namespace zo::p2p {

inline constexpr uint8_t kPktMagic = 0xF1;
inline constexpr size_t kPktHeadSize = 4;
inline constexpr size_t kSegmentSize = 1024;              // largest Drw data
inline constexpr size_t kMaxDatagram = 8 + kSegmentSize;  // 1032: every receive buffer holds this
inline constexpr size_t kSockAddrSize = 16;
inline constexpr size_t kDidSize = 20;
inline constexpr size_t kDrwAckMaxSeqs = 24;  // sequences per DrwAck datagram
inline constexpr uint16_t kLanPort = 32108;
inline constexpr uint16_t kStackVersionTag = 0x0E01;
inline constexpr int kVersionWord = 0x120B0E01;
inline constexpr size_t kNodeNameSize = 32;

enum PktType : uint8_t {
  PKT_Hello = 0x00,
  PKT_HelloAck = 0x01,
  PKT_RlyTo = 0x02,
  PKT_RlyToAck = 0x03,
  PKT_DevLgn = 0x10,
  PKT_DevLgnAck = 0x11,
  PKT_P2PReq = 0x20,
  PKT_P2PReqAck = 0x21,
  PKT_LanSearch = 0x30,
  PKT_LanSearchExt = 0x32,
  PKT_LanSearchExtAck = 0x33,
  PKT_PunchTo = 0x40,
  PKT_PunchPkt = 0x41,
  PKT_P2pRdy = 0x42,
  PKT_ListReq = 0x67,
  PKT_ListReqAck = 0x69,
  PKT_RlyHello = 0x70,
  PKT_RlyHelloAck = 0x71,
  PKT_RlyPort = 0x72,
  PKT_RlyPortAck = 0x73,
  PKT_RlyReq = 0x80,
  PKT_RlyReqAck = 0x81,
  PKT_HelloTo = 0x82,
  PKT_HelloToAck = 0x83,
  PKT_RlyRdy = 0x84,
  PKT_SdevRun = 0x90,
  PKT_SdevLgn = 0x91,
  PKT_SdevLgnAck = 0x91,  // same type value, the server's answer
  PKT_Drw = 0xD0,
  PKT_DrwAck = 0xD1,
  PKT_Alive = 0xE0,
  PKT_AliveAck = 0xE1,
  PKT_Close = 0xF0,
};

// The in-memory record of one datagram (built, queued, sent or received).
struct PktMsg {
  uint16_t length = 0;          // datagram length, header included
  uint16_t resendInterval = 0;  // ms per step of the resend schedule
  uint16_t sendCount = 0;
  uint16_t resent = 0;      // set once the datagram went out a second time
  uint16_t fastResend = 0;  // resends triggered by acknowledgement gaps
  int socket = -1;
  sockaddr_in peer{};  // destination when sending, source when received
  sockaddr_in6 peer6{};
  ZoTime lastSend;  // last send; for a received datagram its arrival
  // Not cleared: a builder writes every byte up to length, and nothing reads past length (every
  // received datagram passes Pkt_IsWellFormed first).
  uint8_t data[kMaxDatagram];

  // Records come from a bounded free list: a transfer allocates one per datagram, and going to the
  // system allocator each time churns the heap top (page faults) at high packet rates.
  static void* operator new(size_t size);
  static void operator delete(void* p) noexcept;

  uint8_t type() const { return data[1]; }
  uint16_t payloadLen() const { return uint16_t((data[2] << 8) | data[3]); }
  // Drw and DrwAck fields.
  uint8_t channel() const { return data[5]; }
  uint16_t seq() const { return uint16_t((data[6] << 8) | data[7]); }
  size_t drwDataLen() const { return length >= 8 ? length - 8u : 0u; }
};

// Wrap-safe comparison of 16-bit sequence numbers: a is newer than b (half range).
inline bool seqNewer(uint16_t a, uint16_t b) {
  return static_cast<int16_t>(static_cast<uint16_t>(a - b)) > 0;
}
inline int seqDistance(uint16_t a, uint16_t b) { return static_cast<int16_t>(static_cast<uint16_t>(a - b)); }

// Payload fields.
void ZO_SockAddrToWire(const sockaddr_in& addr, uint8_t out[kSockAddrSize]);
sockaddr_in ZO_SockAddrFromWire(const uint8_t in[kSockAddrSize]);
P2PDid ZO_DidFromWire(const uint8_t in[kDidSize]);
// Server result word -> 0 or ERROR_NATP_* code.
int ZO_ResultWordCode(const uint8_t word[4]);
void ZO_ResultWordFromCode(int code, uint8_t out[4]);

// Checks a received datagram before anything reads it: at least the header, magic 0xF1, the
// header length equal to what arrived, and at least the type's minimum payload (a DrwAck's count
// bounded by the datagram). False: drop it unread.
bool Pkt_IsWellFormed(const uint8_t* d, size_t len);
// Smallest payload a type must carry (0 for types without fields or unknown types).
size_t Pkt_MinPayload(uint8_t type);

// Builders: each clears nothing, writes header and payload into m.data, sets m.length and
// returns it.
int Pkt_Header(PktMsg& m, uint8_t type, uint16_t payloadLen);
int Pkt_Empty(
    PktMsg& m,
    uint8_t type);  // Hello, RlyToAck, LanSearch(Ext), RlyHello(Ack), RlyPort, Alive(Ack), Close, SdevRun
int Pkt_HelloAck(PktMsg& m, const sockaddr_in& seen);
int Pkt_RlyTo(PktMsg& m, const sockaddr_in& client, const sockaddr_in& device);
int Pkt_DevLgn(PktMsg& m, const P2PDid& did, uint16_t natType, uint16_t version, const sockaddr_in& lan);
int Pkt_ResultAck(PktMsg& m, uint8_t type, int code);  // DevLgnAck, P2PReqAck, RlyReqAck
int Pkt_P2PReq(PktMsg& m, const P2PDid& did, const sockaddr_in& lan);
int Pkt_LanSearchExtAck(PktMsg& m, const P2PDid& did, const char* nodeName);
int Pkt_AddrOnly(PktMsg& m, uint8_t type, const sockaddr_in& addr);  // PunchTo, SdevLgnAck
int Pkt_DidOnly(PktMsg& m, uint8_t type, const P2PDid& did);  // PunchPkt, P2pRdy, ListReq, RlyRdy, SdevLgn
int Pkt_ListReqAck(PktMsg& m, const sockaddr_in* relays, uint32_t n);
int Pkt_RlyPortAck(PktMsg& m, const uint8_t magic[4], uint16_t portNetOrder);
int Pkt_RlyReq(PktMsg& m, const P2PDid& did, const sockaddr_in& relay, const uint8_t magic[4]);
int Pkt_HelloTo(PktMsg& m, const sockaddr_in& relay, const uint8_t magic[4]);
int Pkt_HelloToAck(PktMsg& m, const uint8_t magic[4], const P2PDid& did, uint32_t role);
int Pkt_Drw(PktMsg& m, uint8_t channel, uint16_t seq, const uint8_t* data, size_t n);
int Pkt_DrwAck(PktMsg& m, uint8_t channel, const uint16_t* seqs, size_t n);

// Wake-up servers (TCP): the 72-byte query for a device. seconds/micros are the wall clock when
// the query is built. Bytes 0-1 carry the request code (0x0A20 query; the caller writes 0x0B20
// for a wake request).
inline constexpr size_t kWakeupRequestSize = 72;
std::vector<uint8_t> ZO_WakeupRequest(const P2PDid& did, const char* didText, int64_t seconds,
                                      int64_t micros);
uint32_t ZO_OneAtATimeHash(const char* text);
std::string ZO_Base64(const std::string& in);

}  // namespace zo::p2p
