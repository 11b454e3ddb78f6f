// Stack utilities: times, random values, the round-trip estimator, device identifiers, address
// checks, the local LAN address and the init string's server list.
#pragma once

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace zo::p2p {

// A moment in seconds and microseconds.
struct ZoTime {
  int64_t sec = 0;
  int64_t usec = 0;
  bool isZero() const { return sec == 0 && usec == 0; }
};

// Monotonic clock (never jumps with the wall clock).
ZoTime ZO_Now();
// A - B in microseconds.
int64_t ZO_TimeDiffUs(const ZoTime& a, const ZoTime& b);
// ((A.s - B.s) * 1e6 + (A.us - B.us)) / 1000, truncated toward zero.
int64_t ZO_TimeDiffMs(const ZoTime& a, const ZoTime& b);
ZoTime ZO_TimeAddMs(const ZoTime& t, int64_t ms);
ZoTime ZO_TimeAddUs(const ZoTime& t, int64_t us);

// Random values from the kernel (getrandom), so two sessions made in the same second never share
// a relay magic and nothing is guessable from the clock.
void ZO_RandBytes(void* out, size_t n);
int ZO_RandPort(int low, int high);
// n characters of [A-Za-z0-9].
std::string ZO_RandStr(size_t n);

// Retransmission-time-out estimator (all ms). All zero: no sample yet.
struct ZoRttState {
  int32_t srtt8 = 0;     // smoothed round trip x 8
  int32_t rttvar = 0;    // variance term the time-out adds
  int32_t mdev = 0;      // mean deviation x 4
  int32_t mdev_max = 0;  // largest mdev of the current window
};
inline constexpr int32_t kRttFloorMs = 200;
int32_t ZO_RttUpdate(ZoRttState& s, int32_t sampleMs);  // returns the new time-out
int32_t ZO_RttTimeout(const ZoRttState& s);
void ZO_RttDecay(ZoRttState& s);

// Device identifier in payloads (20 bytes): prefix letters, BE serial, check letters.
struct P2PDid {
  char prefix[8];
  uint8_t serial[4];
  char check[8];
};
static_assert(sizeof(P2PDid) == 20);
bool operator==(const P2PDid& a, const P2PDid& b);

// Canonical text "%s-%06u-%s" into out (cap bytes, always terminated). Returns the length.
int ZO_DidToText(const P2PDid& did, char* out, size_t cap);
std::string ZO_DidToText(const P2PDid& did);
// Splits canonical text "%[A-Za-z]-%d-%[A-Za-z]"; false when it does not read.
bool ZO_DidFromText(const char* text, P2PDid* out);
// Caller text to canonical text, or nothing when refused.
std::optional<std::string> ZO_NormalizeDid(const char* text);

// 0 when text is four decimal numbers 0..255 separated by '.', else -1.
int ZO_ChkIPLegal(const char* text);
bool ZO_IsPrivateIP(const sockaddr_in& addr);
std::string ZO_AddrText(const sockaddr_in& addr);  // dotted address only
sockaddr_in ZO_MakeAddr(uint32_t ipHostOrder, uint16_t portHostOrder);
bool ZO_SameAddr(const sockaddr_in& a, const sockaddr_in& b);     // address and port
bool ZO_SameAddr6(const sockaddr_in6& a, const sockaddr_in6& b);  // address and port

// Local LAN address: the first up, non-loopback IPv4 interface (the default route's interface
// when there are several). Returns the number of candidates (0 leaves out all zero), -1 on error.
int GetIP(sockaddr_in* out);

// Server list. Every server listens on UDP port 32100.
inline constexpr uint16_t kServerPort = 32100;
inline constexpr int kMaxServers = 6;
// Decodes the enciphered list and resolves "N;host;host..." into table[6]. Returns N as written,
// -1 when the list does not decode or is empty, -5 when N is 0, a negative N unchanged.
int ZO_GetServer(const char* encList, sockaddr_in table[kMaxServers]);
// Splits the init string at '-' and parses its first part: 1..6 servers, -5 or -7.
int ZO_ParseServerString(const char* initString, sockaddr_in table[kMaxServers]);
// Builds an init string for a server list (count and names), the inverse of the parser.
std::string ZO_MakeInitString(const std::string* hosts, size_t count);

}  // namespace zo::p2p
