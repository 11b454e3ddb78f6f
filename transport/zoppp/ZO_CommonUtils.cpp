/*
 * Gathers the helpers the transport shares: monotonic time arithmetic, random bytes, a round-trip
 * estimator, device identifier text, address tests and server lookup. Nearly all of them work only
 * on what the caller passes in. The estimator is fed through ZO_RttUpdate, while ZO_RttDecay lets
 * its margin shrink between periods. For servers, ZO_ParseServerString cuts the encrypted part out
 * of an init string, ZO_GetServer decrypts and splits it, and resolveHost fills one table entry
 * per name.
 */
#include "transport/zoppp/ZO_CommonUtils.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <sys/random.h>
#include <time.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/ipv4_text.h"
#include "transport/zoppp/ZO_Encryption.h"
#include "transport/zoppp/ZO_Global.h"

namespace zo::p2p {

ZoTime ZO_Now() {
  timespec ts{};
  // The monotonic clock keeps intervals right when the wall clock is set, but its values are no
  // calendar dates.
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ZoTime{ts.tv_sec, ts.tv_nsec / 1000};
}

int64_t ZO_TimeDiffUs(const ZoTime& a, const ZoTime& b) {
  return (a.sec - b.sec) * 1000000 + (a.usec - b.usec);
}

// Division truncates toward zero, so 1999 us gives 1 ms and -1999 us gives -1 ms.
int64_t ZO_TimeDiffMs(const ZoTime& a, const ZoTime& b) { return ZO_TimeDiffUs(a, b) / 1000; }

ZoTime ZO_TimeAddMs(const ZoTime& t, int64_t ms) { return ZO_TimeAddUs(t, ms * 1000); }

ZoTime ZO_TimeAddUs(const ZoTime& t, int64_t us) {
  // Going through total microseconds carries the overflow into seconds: 1 s 900000 us plus 200000
  // us is 2100000, stored as 2 s 100000 us.
  const int64_t total = t.sec * 1000000 + t.usec + us;
  return ZoTime{total / 1000000, total % 1000000};
}

void ZO_RandBytes(void* out, size_t n) {
  auto* p = static_cast<uint8_t*>(out);
  while (n > 0) {
    ssize_t r = getrandom(p, n, 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      // No kernel source: fall back to the clock mixed with a counter (never happens on Linux 3.17+).
      static std::atomic<uint64_t> ctr{0x9E3779B97F4A7C15ull};
      uint64_t x = ctr.fetch_add(0x9E3779B97F4A7C15ull) ^ static_cast<uint64_t>(ZO_Now().usec);
      for (size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>(x >> ((i % 8) * 8));
      return;
    }
    // getrandom may deliver fewer bytes than asked, so the loop goes on with the remainder.
    p += r;
    n -= static_cast<size_t>(r);
  }
}

int ZO_RandPort(int low, int high) {
  if (high < low) return low;
  uint32_t r = 0;
  ZO_RandBytes(&r, sizeof r);
  // Both ends are included: for 10 to 12 the remainder is taken by 3, giving 10, 11 or 12.
  return low + static_cast<int>(r % static_cast<uint32_t>(high - low + 1));
}

std::string ZO_RandStr(size_t n) {
  static const char kTable[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz1234567890";
  std::vector<uint8_t> r(n);
  ZO_RandBytes(r.data(), n);
  std::string s(n, 'A');
  for (size_t i = 0; i < n; ++i) s[i] = kTable[r[i] % 62];
  return s;
}

// ---- Round-trip estimator -------------------------------------------------------------------

int32_t ZO_RttUpdate(ZoRttState& s, int32_t m) {
  // A sample of at least 1 keeps srtt8 above zero, since zero marks an estimator without samples.
  if (m <= 0) m = 1;
  if (s.srtt8 == 0) {
    // srtt8 holds eight times the smoothed round trip and mdev four times the mean deviation, so
    // integer shifts keep the fractions. A first sample of 100 stores 800 and 200.
    s.srtt8 = m * 8;
    s.mdev = m * 2;
    s.rttvar = s.mdev_max = std::max(2 * m, kRttFloorMs);
  } else {
    int32_t err = m - (s.srtt8 >> 3);
    // Adding the whole error to the scaled value moves the average by an eighth of it. After a
    // first sample of 100, a sample of 140 gives 840, an average of 105, and mdev goes from 200 to
    // 190.
    s.srtt8 += err;
    if (err >= 0) {
      s.mdev += err - (s.mdev >> 2);
    } else {
      int32_t d = -err - (s.mdev >> 2);
      // A sample far below the average raises the deviation at an eighth of the usual rate, so a
      // round trip that suddenly improves hardly lengthens the timeout. With mdev 200 and an error
      // of -80, d is 30 and only 3 is added.
      if (d > 0) d >>= 3;
      s.mdev += d;
    }
    if (s.mdev > s.mdev_max) {
      s.mdev_max = s.mdev;
      // The margin rises at once with a new peak deviation; only ZO_RttDecay lowers it.
      if (s.mdev_max > s.rttvar) s.rttvar = s.mdev_max;
    }
  }
  return ZO_RttTimeout(s);
}

int32_t ZO_RttTimeout(const ZoRttState& s) { return (s.srtt8 >> 3) + s.rttvar; }

// Closes a measuring period: the margin gives up a quarter of its excess over the period's peak
// (400 against 200 becomes 350), then the peak restarts at the floor.
void ZO_RttDecay(ZoRttState& s) {
  if (s.rttvar > s.mdev_max) s.rttvar -= (s.rttvar - s.mdev_max) >> 2;
  s.mdev_max = kRttFloorMs;
}

// ---- Device identifiers ---------------------------------------------------------------------

bool operator==(const P2PDid& a, const P2PDid& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

int ZO_DidToText(const P2PDid& did, char* out, size_t cap) {
  if (!out || cap == 0) return 0;
  // The eight-byte fields may be full and carry no terminator, so they are copied into nine zeroed
  // bytes before printing.
  char prefix[9] = {}, check[9] = {};
  std::memcpy(prefix, did.prefix, 8);
  std::memcpy(check, did.check, 8);
  uint32_t serial = (uint32_t(did.serial[0]) << 24) | (uint32_t(did.serial[1]) << 16) |
                    (uint32_t(did.serial[2]) << 8) | did.serial[3];
  int n = std::snprintf(out, cap, "%s-%06u-%s", prefix, serial, check);
  if (n < 0) return 0;
  // snprintf reports the untruncated length; the caller gets the number of characters actually
  // stored.
  return n < static_cast<int>(cap) ? n : static_cast<int>(cap) - 1;
}

std::string ZO_DidToText(const P2PDid& did) {
  char buf[40];
  ZO_DidToText(did, buf, sizeof buf);
  return buf;
}

static bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Strict parser for letters-digits-letters. Letters past the eighth in either part are skipped,
// text after the last part is ignored and case is kept. As out is cleared first and filled along
// the way, a false return can leave it partly written.
bool ZO_DidFromText(const char* text, P2PDid* out) {
  if (!text || !out) return false;
  std::memset(out, 0, sizeof *out);
  const char* p = text;
  size_t n = 0;
  while (isLetter(p[n])) ++n;
  if (n == 0 || p[n] != '-') return false;
  std::memcpy(out->prefix, p, std::min<size_t>(n, 8));
  p += n + 1;
  uint64_t serial = 0;
  size_t digits = 0;
  while (p[digits] >= '0' && p[digits] <= '9') {
    serial = serial * 10 + static_cast<uint64_t>(p[digits] - '0');
    // Checking after each digit keeps the 64-bit sum from overflowing and limits the serial to its
    // four bytes.
    if (serial > 0xFFFFFFFFull) return false;
    ++digits;
  }
  if (digits == 0 || p[digits] != '-') return false;
  // The serial is stored high byte first, as ZO_DidToText reads it: 123456 becomes 00 01 E2 40.
  out->serial[0] = uint8_t(serial >> 24);
  out->serial[1] = uint8_t(serial >> 16);
  out->serial[2] = uint8_t(serial >> 8);
  out->serial[3] = uint8_t(serial);
  p += digits + 1;
  n = 0;
  while (isLetter(p[n])) ++n;
  if (n == 0) return false;
  std::memcpy(out->check, p, std::min<size_t>(n, 8));
  return true;
}

// Lenient counterpart of ZO_DidFromText: separators may be missing, doubled or underscores, and
// case is folded. "abcd_123efghj" becomes "ABCD-000123-EFGHJ".
std::optional<std::string> ZO_NormalizeDid(const char* text) {
  if (!text) return std::nullopt;
  // Looking at 33 characters at most is enough to tell a text of 32 from one that is too long.
  size_t len = strnlen(text, 33);
  if (len == 0 || len > 32) return std::nullopt;
  size_t i = 0;
  std::string prefix, digits, check;
  while (i < len && isLetter(text[i]) && prefix.size() < 8) prefix += text[i++];
  if (prefix.empty()) return std::nullopt;
  if (i < len && isLetter(text[i])) return std::nullopt;  // ninth letter
  while (i < len) {
    char c = text[i];
    if (c == '-' || c == '_') {
      ++i;
    } else if (c >= '0' && c <= '9' && digits.size() < 8) {
      digits += c;
      ++i;
    } else {
      break;
    }
  }
  if (digits.empty() || i >= len) return std::nullopt;
  if (text[i] >= '0' && text[i] <= '9') return std::nullopt;  // ninth digit
  while (i < len) {
    char c = text[i];
    if (c == '-' || c == '_') {
      ++i;
    } else if (isLetter(c) && check.size() < 6) {
      check += c;
      ++i;
    } else {
      // The check part ends at the first character it cannot take, such as a seventh letter, and
      // the rest is dropped without an error.
      break;
    }
  }
  if (check.empty()) return std::nullopt;
  for (auto& c : prefix) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (auto& c : check) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  char buf[48];
  std::snprintf(buf, sizeof buf, "%s-%06d-%s", prefix.c_str(), std::atoi(digits.c_str()), check.c_str());
  return std::string(buf);
}

// ---- Addresses --------------------------------------------------------------------------------

int ZO_ChkIPLegal(const char* text) { return zo::checkIPv4Text(text); }

bool ZO_IsPrivateIP(const sockaddr_in& addr) {
  uint32_t ip = ntohl(addr.sin_addr.s_addr);
  return (ip >> 24) == 10 || (ip >> 20) == ((172u << 4) | 1u) || (ip >> 16) == ((192u << 8) | 168u) ||
         (ip >> 16) == ((169u << 8) | 254u);
}

std::string ZO_AddrText(const sockaddr_in& addr) {
  char buf[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &addr.sin_addr, buf, sizeof buf);
  return buf;
}

sockaddr_in ZO_MakeAddr(uint32_t ipHostOrder, uint16_t portHostOrder) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(portHostOrder);
  a.sin_addr.s_addr = htonl(ipHostOrder);
  return a;
}

bool ZO_SameAddr6(const sockaddr_in6& a, const sockaddr_in6& b) {
  // Scope and flow label are left out of the comparison.
  return a.sin6_port == b.sin6_port && std::memcmp(&a.sin6_addr, &b.sin6_addr, sizeof a.sin6_addr) == 0;
}

bool ZO_SameAddr(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

// The interface that carries the default route, from /proc/net/route (empty when none).
static std::string defaultRouteInterface() {
  std::ifstream f("/proc/net/route");
  std::string line;
  // The first line holds column titles. A destination of zero in the rows after it marks the
  // default route.
  std::getline(f, line);
  while (std::getline(f, line)) {
    char name[64];
    unsigned dest = 1;
    if (std::sscanf(line.c_str(), "%63s %x", name, &dest) == 2 && dest == 0) return name;
  }
  return {};
}

// Returns how many IPv4 addresses are on interfaces that are up and not loopback, or -1 on
// failure. With 0, out stays zeroed.
int GetIP(sockaddr_in* out) {
  if (!out) return -1;
  std::memset(out, 0, sizeof *out);
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    std::perror("getifaddrs failed");
    return -1;
  }
  const std::string route = defaultRouteInterface();
  int count = 0;
  bool onRoute = false;
  for (ifaddrs* i = list; i; i = i->ifa_next) {
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
    ++count;
    bool matches = !route.empty() && route == i->ifa_name;
    // The first address serves as fallback until one on the default-route interface replaces it;
    // onRoute then keeps further addresses of that interface from taking over.
    if (count == 1 || (matches && !onRoute)) {
      std::memcpy(out, i->ifa_addr, sizeof *out);
      onRoute = matches;
    }
  }
  freeifaddrs(list);
  return count;
}

// ---- Server list ------------------------------------------------------------------------------

static bool resolveHost(const std::string& host, sockaddr_in* out) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* res = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &res) != 0 || !res) {
    std::printf("get dname timeout or failed!!\n");
    return false;
  }
  std::memcpy(out, res->ai_addr, sizeof *out);
  freeaddrinfo(res);
  // The lookup is made without a service name, so the port has to be filled in afterwards.
  out->sin_port = htons(kServerPort);
  return true;
}

// The decrypted text has the form "2;hostA;hostB". The result is the count declared in the first
// field, not the number of names resolved; a name that fails to resolve leaves its entry zeroed. A
// first field that is zero or no number gives -5.
int ZO_GetServer(const char* encList, sockaddr_in table[kMaxServers]) {
  if (!encList || !table) return -1;
  std::string plain;
  if (!ZO_DecStr(encList, plain) || plain.empty()) return -1;
  std::vector<std::string> fields;
  size_t start = 0;
  while (start <= plain.size()) {
    size_t semi = plain.find(';', start);
    if (semi == std::string::npos) semi = plain.size();
    // Empty fields are dropped, so doubled or trailing semicolons do not use up a table entry.
    if (semi > start) fields.push_back(plain.substr(start, semi - start));
    start = semi + 1;
  }
  if (fields.empty()) return -1;
  char* end = nullptr;
  long n = std::strtol(fields[0].c_str(), &end, 10);
  if (n == 0) return -5;
  if (n < 0) return static_cast<int>(n);
  if (n > 1000) n = 1000;
  // Names beyond the sixth have no entry to go into and are ignored.
  for (size_t i = 1; i < fields.size() && i <= static_cast<size_t>(kMaxServers); ++i) {
    std::memset(&table[i - 1], 0, sizeof table[i - 1]);
    ZO_LOG("[%s][%4d],%s:%s\n\n", fields[i].c_str());
    resolveHost(fields[i], &table[i - 1]);
  }
  return static_cast<int>(n);
}

int ZO_ParseServerString(const char* initString, sockaddr_in table[kMaxServers]) {
  if (!table || !initString || !*initString) return -5;
  // Init strings of 1024 characters or more do not fit the work buffer: refused.
  if (strnlen(initString, 1024) >= 1024) return -5;
  std::string work(initString);
  // Only the text before the first '-' is decrypted; without a '-' the whole string is taken.
  std::string first = work.substr(0, work.find('-'));
  if (first.empty()) return -5;
  for (int i = 0; i < kMaxServers; ++i) std::memset(&table[i], 0, sizeof table[i]);
  int n = ZO_GetServer(first.c_str(), table);
  if (n < 1 || n > kMaxServers) return -7;
  return n;
}

// Builds what ZO_ParseServerString reads: the count and the names joined by semicolons, encrypted,
// then a tail whose '-' marks where the parser cuts.
std::string ZO_MakeInitString(const std::string* hosts, size_t count) {
  std::string plain = std::to_string(count);
  for (size_t i = 0; i < count; ++i) plain += ";" + hosts[i];
  return ZO_EncStr(plain) + "-$$";
}

}  // namespace zo::p2p
