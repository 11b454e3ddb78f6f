/*
 * Carries scrambled datagrams between the rest of the library and UDP sockets, and answers the
 * questions about names, routes and interfaces that sending needs. An outgoing datagram is
 * scrambled by sendVia into a buffer of its own and then given an address form by sendRaw;
 * recvStep reverses both steps, so callers handle plain bytes and IPv4 senders. Opening, binding
 * and sending all consult g_ipv6Mode, which must therefore be settled before a socket is opened.
 * The probes bypass this path with one raw byte and share their targets under g_probeLock.
 */
#include "transport/lkcs/lkcs_net.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>

#include "transport/lkcs/lkcs_codec.h"

namespace lkcs {

// A socket keeps the family it was opened with, but binding and sending read this flag afresh.
// Changing it while sockets are open would pair them with addresses of the other family.
std::atomic<bool> g_ipv6Mode{false};

namespace {

constexpr int kBindAttempts = 1000;
constexpr uint16_t kRandomPortBase = 10000;
constexpr uint16_t kRandomPortSpan = 20000;
constexpr size_t kMaxInterfaces = 16;

std::mutex g_probeLock;  // guards the two probe targets
std::string g_probe4, g_probe6;
bool g_probeFromEnv = false;

// Call with g_probeLock held. The environment is read at most once, and setProbeTargets raises the
// same flag, so targets set by the program are not overwritten by a later probe.
void loadProbeEnv() {
  if (g_probeFromEnv) return;
  g_probeFromEnv = true;
  if (const char* e = getenv("ZO_LKCS_PROBE4")) g_probe4 = e;
  if (const char* e = getenv("ZO_LKCS_PROBE6")) g_probe6 = e;
}

// In IPv6 mode the IPv4 destination is rewritten in one of two ways. A mapped address (ten zero
// bytes, FF FF, then the IPv4 address) suits LAN peers, while other peers get the NAT64 form,
// which fails with -1 when the network has no prefix. The port is copied unchanged because it is
// already in network order.
int sendRaw(const uint8_t* data, size_t n, int s, const sockaddr_in& dst, bool mapped) {
  if (g_ipv6Mode.load()) {
    sockaddr_in6 a6{};
    if (mapped) {
      a6.sin6_family = AF_INET6;
      a6.sin6_port = dst.sin_port;
      a6.sin6_addr.s6_addr[10] = 0xFF;
      a6.sin6_addr.s6_addr[11] = 0xFF;
      memcpy(&a6.sin6_addr.s6_addr[12], &dst.sin_addr, 4);
    } else if (!nat64(dst, &a6)) {
      return -1;
    }
    return static_cast<int>(sendto(s, data, n, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a6), sizeof a6));
  }
  // The family is set on a copy because callers may pass an address whose family is still 0, as
  // getSockAddr returns it.
  sockaddr_in a = dst;
  a.sin_family = AF_INET;
  return static_cast<int>(sendto(s, data, n, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&a), sizeof a));
}

// The size check has to precede the scrambling, which writes into a fixed stack buffer. The
// caller's data stays unscrambled and can be sent again.
int sendVia(const char* key, const uint8_t* data, size_t n, int s, const sockaddr_in& dst, bool mapped) {
  if (n > kMaxDatagram || s < 0) return -1;
  uint8_t buf[kMaxDatagram];
  datagramScramble(key, data, buf, n);
  return sendRaw(buf, n, s, dst, mapped);
}

// Splits "host" or "host:port" (IPv6 literals: the last ':' separates a port only when the host is
// bracketed). Default port 53.
void splitTarget(const std::string& t, std::string* host, std::string* port, bool v6) {
  *port = "53";
  if (v6) {
    if (!t.empty() && t[0] == '[') {
      // For "[::1]:5353" the bracket closes at index 4, so the host is the three characters from
      // index 1 and the port starts at index 6. Without a closing bracket the rest is taken as the
      // host and the port stays 53.
      size_t close = t.find(']');
      *host = t.substr(1, close == std::string::npos ? std::string::npos : close - 1);
      if (close != std::string::npos && close + 1 < t.size() && t[close + 1] == ':')
        *port = t.substr(close + 2);
      return;
    }
    *host = t;
    return;
  }
  size_t colon = t.rfind(':');
  if (colon == std::string::npos) {
    *host = t;
  } else {
    *host = t.substr(0, colon);
    *port = t.substr(colon + 1);
  }
}

// A result of 1 means that the kernel accepted a one-byte datagram for the target; no reply is
// awaited. The target must be a numeric address, since AI_NUMERICHOST rules out a name lookup and
// makes a host name end in -1.
int probe(int family, const std::string& target) {
  if (target.empty()) return 0;  // nothing configured: no waiting, not reachable
  std::string host, port;
  splitTarget(target, &host, &port, family == AF_INET6);
  int s = socket(family, SOCK_DGRAM, 0);
  if (s < 0) return 0;
  addrinfo hints{};
  hints.ai_family = family;
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_flags = AI_ADDRCONFIG | AI_NUMERICHOST;
  addrinfo* res = nullptr;
  if (getaddrinfo(host.c_str(), port.c_str(), &hints, &res) != 0) {
    close(s);
    return -1;
  }
  int result = 0;
  for (addrinfo* r = res; r; r = r->ai_next) {
    if (r->ai_family != family) continue;
    uint8_t zero = 0;
    if (sendto(s, &zero, 1, MSG_NOSIGNAL, r->ai_addr, r->ai_addrlen) == 1) {
      result = 1;
      break;
    }
  }
  freeaddrinfo(res);
  close(s);
  return result;
}

}  // namespace

int openUdp() { return socket(g_ipv6Mode.load() ? AF_INET6 : AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0); }

void allowBroadcast(int s) {
  int on = 1;
  setsockopt(s, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
}

int bindSocket(int s, uint16_t port, sockaddr_in* local) {
  auto tryBind = [s](uint16_t p) {
    if (g_ipv6Mode.load()) {
      sockaddr_in6 a{};
      a.sin6_family = AF_INET6;
      a.sin6_addr = in6addr_any;
      a.sin6_port = htons(p);
      return bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(p);
    return bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  };
  int bound = -1;
  if (port != 0) {
    if (tryBind(port)) bound = port;
  } else {
    for (int i = 0; i < kBindAttempts && bound < 0; ++i) {
      // The remainder is 0 to 19999, so a random value of 45123 leaves 5123 and gives port 15123.
      // A port that is taken just costs one attempt.
      uint16_t p = static_cast<uint16_t>(kRandomPortBase + randomU32() % kRandomPortSpan);
      if (tryBind(p)) bound = p;
    }
  }
  if (bound >= 0 && local) {
    memset(local, 0, sizeof *local);
    local->sin_family = AF_INET;
    local->sin_port = htons(static_cast<uint16_t>(bound));
  }
  return bound;
}

int openBoundUdp(uint16_t port) {
  int s = openUdp();
  if (s < 0) return -1;
  int on = 1;
  // Address reuse has to be set before the bind to have an effect on it.
  setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  allowBroadcast(s);
  if (bindSocket(s, port, nullptr) < 0) {
    close(s);
    return -3;
  }
  return s;
}

int sendStep(const char* key, const uint8_t* data, size_t n, int s, const sockaddr_in& dst) {
  return sendVia(key, data, n, s, dst, false);
}

int lanSendStep(const char* key, const uint8_t* data, size_t n, int s, const sockaddr_in& dst) {
  return sendVia(key, data, n, s, dst, true);
}

int recvStep(const char* key, int s, uint8_t* out, size_t cap, sockaddr_in* from, int timeoutMs) {
  pollfd p{s, POLLIN, 0};
  // A negative time-out would make poll wait forever, so it becomes an immediate check.
  int r = poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs);
  if (r < 0) return errno == EINTR ? 0 : -1;
  if (r == 0) return 0;
  uint8_t buf[kMaxDatagram];
  sockaddr_storage ss{};
  socklen_t len = sizeof ss;
  // Reading at most the smaller of the two sizes keeps n within both buf and out; the tail of a
  // longer datagram is lost. MSG_DONTWAIT prevents blocking if the datagram poll reported is gone
  // by now, which then counts as nothing received.
  ssize_t n = recvfrom(s, buf, cap < sizeof buf ? cap : sizeof buf, MSG_DONTWAIT,
                       reinterpret_cast<sockaddr*>(&ss), &len);
  if (n < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    return -2;
  }
  if (n == 0) return -2;  // a zero-length datagram carries nothing; treat as a bad receive
  datagramUnscramble(key, buf, out, static_cast<size_t>(n));
  if (from) {
    memset(from, 0, sizeof *from);
    from->sin_family = AF_INET;
    if (ss.ss_family == AF_INET6) {
      auto* a6 = reinterpret_cast<sockaddr_in6*>(&ss);
      from->sin_port = a6->sin6_port;
      // Mapped and NAT64 addresses both hold the IPv4 address in their last four bytes, so one
      // copy serves for either.
      memcpy(&from->sin_addr, &a6->sin6_addr.s6_addr[12], 4);
    } else {
      auto* a4 = reinterpret_cast<sockaddr_in*>(&ss);
      from->sin_port = a4->sin_port;
      from->sin_addr = a4->sin_addr;
    }
  }
  return static_cast<int>(n);
}

int recvParse(const char* key, int s, sockaddr_in* from, int timeoutMs, uint8_t* type, uint16_t* payloadLen,
              uint8_t* payload, size_t cap) {
  uint8_t buf[kMaxDatagram];
  int n = recvStep(key, s, buf, sizeof buf, from, timeoutMs);
  if (n == 0) return kNothing;
  if (n < 0) return kSocketError;
  return parse(buf, static_cast<size_t>(n), type, payloadLen, payload, cap);
}

int resolveIPv4(const char* name, in_addr* out) {
  if (!name || !*name) return -1;
  if (strcmp(name, "255.255.255.255") == 0) {
    out->s_addr = INADDR_BROADCAST;
    return 0;
  }
  // A dotted address is finished here, without a resolver call that could block.
  if (inet_pton(AF_INET, name, out) == 1) return 0;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* res = nullptr;
  if (getaddrinfo(name, nullptr, &hints, &res) != 0) return -1;
  int rc = -2;
  for (addrinfo* r = res; r; r = r->ai_next) {
    if (r->ai_family == AF_INET) {
      *out = reinterpret_cast<sockaddr_in*>(r->ai_addr)->sin_addr;
      rc = 0;
      break;
    }
  }
  freeaddrinfo(res);
  return rc;
}

// The port in rec is left for the caller to set, and a failed lookup leaves rec unchanged.
int resolveServer(const char* name, sockaddr_in* rec) {
  in_addr a{};
  if (resolveIPv4(name, &a) != 0) return -7;
  rec->sin_family = AF_INET;
  rec->sin_addr = a;
  return 0;
}

std::string addrText(const sockaddr_in& a) {
  char buf[INET_ADDRSTRLEN] = "0.0.0.0";
  inet_ntop(AF_INET, &a.sin_addr, buf, sizeof buf);
  return buf;
}

std::string routeLookup(const sockaddr_in& dst) {
  int s = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return "0.0.0.0";
  sockaddr_in d = dst;
  d.sin_family = AF_INET;
  if (d.sin_port == 0) d.sin_port = htons(9);
  std::string text = "0.0.0.0";
  // Connecting a UDP socket sends nothing; it only makes the kernel choose a route and a local
  // address, which getsockname then reads.
  if (connect(s, reinterpret_cast<sockaddr*>(&d), sizeof d) == 0) {
    sockaddr_in local{};
    socklen_t len = sizeof local;
    if (getsockname(s, reinterpret_cast<sockaddr*>(&local), &len) == 0) text = addrText(local);
  }
  close(s);
  return text;
}

std::vector<Interface> scanInterfaces() {
  std::vector<Interface> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) {
    printf("ioctl error: %s\n", strerror(errno));
    return out;
  }
  for (ifaddrs* i = list; i && out.size() < kMaxInterfaces; i = i->ifa_next) {
    // getifaddrs can list interfaces without an address, so the null check must come before the
    // family is read.
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    if (!(i->ifa_flags & IFF_UP) || (i->ifa_flags & IFF_LOOPBACK)) continue;
    Interface f;
    f.name = i->ifa_name;
    f.addr = reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr;
    sockaddr_in a{};
    a.sin_addr.s_addr = f.addr;
    f.text = addrText(a);
    out.push_back(f);
  }
  freeifaddrs(list);
  return out;
}

// The mask is fixed at 24 bits whatever the interface's real netmask: 0x0A010203 in host order
// becomes 0x0A0102FF.
uint32_t lanBroadcastAddress(uint32_t addr) { return htonl((ntohl(addr) & 0xFFFFFF00u) | 0xFFu); }

// The socket needs allowBroadcast first, or the kernel refuses these sends. Results are ignored,
// so one failing interface does not keep the others from being tried.
void lanBroadcast(const char* key, const uint8_t* data, size_t n, int s, uint16_t port) {
  for (const Interface& f : scanInterfaces()) {
    if (f.addr == htonl(INADDR_LOOPBACK)) continue;
    sockaddr_in dst{};
    dst.sin_family = AF_INET;
    dst.sin_port = htons(port);
    dst.sin_addr.s_addr = lanBroadcastAddress(f.addr);
    lanSendStep(key, data, n, s, dst);
  }
}

void setProbeTargets(const char* v4, const char* v6) {
  std::lock_guard<std::mutex> lock(g_probeLock);
  g_probeFromEnv = true;
  g_probe4 = v4 ? v4 : "";
  g_probe6 = v6 ? v6 : "";
}

int probeIPv4() {
  std::string t;
  {
    // The target is copied under the lock and probed after its release, so setProbeTargets never
    // waits for socket calls.
    std::lock_guard<std::mutex> lock(g_probeLock);
    loadProbeEnv();
    t = g_probe4;
  }
  return probe(AF_INET, t);
}

int probeIPv6() {
  std::string t;
  {
    std::lock_guard<std::mutex> lock(g_probeLock);
    loadProbeEnv();
    t = g_probe6;
  }
  return probe(AF_INET6, t);
}

int64_t monoMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1000 + ts.tv_nsec / 1000000;
}

uint32_t monoSec() { return static_cast<uint32_t>(monoMs() / 1000); }

// Wall time can jump when the system clock is set, so intervals belong to monoMs.
int64_t millisecondClock() {
  timeval tv;
  gettimeofday(&tv, nullptr);
  return int64_t{tv.tv_sec} * 1000 + tv.tv_usec / 1000;
}

uint32_t randomU32() {
  uint32_t v = 0;
  if (getrandom(&v, sizeof v, 0) != static_cast<ssize_t>(sizeof v))
    v = static_cast<uint32_t>(monoMs() * 2654435761u);
  return v;
}

}  // namespace lkcs
