// zo-sim lan: answers LAN searches as one or more cameras. A request that arrives on the broadcast
// port (12222) is answered by broadcast to that port, one that arrives on the multicast group
// (239.255.255.250:12109) by multicast to the group. `zo-sim wol` counts Wake-on-LAN magic
// packets for one MAC on UDP 50000.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sdk/tools/callbackSearch.h"
#include "tools/common/registry.h"
#include "tools/common/sockets.h"

namespace {

// Two command-line modes share a socket helper and a splitter. The first turns its options into a
// list of cameras, opens up to two sockets and polls them until a deadline; a recognised search
// yields one reply datagram per camera, carrying the Client-ID of the request. The second builds
// the expected packet once from the given MAC and compares what arrives with it byte for byte.
// Both return 2 for bad usage, 1 when a socket cannot be opened and 0 after a full run, whatever
// the counts were.
struct Camera {
  std::string uid, ip, port, name, version, mac;
};

// Empty pieces are kept, so the result has one element more than there are separators: "a,,b"
// gives three and "" gives one empty string. Callers rely on that count to detect missing fields.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t at = s.find(sep, start);
    out.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return out;
    start = at + 1;
  }
}

// Returns a bound descriptor that the caller must close, or -1 once the reason is printed. A null
// group means no multicast membership.
int udpSocket(int port, const char* group) {
  int s = zo::tools::boundSocket(SOCK_DGRAM, "0.0.0.0", uint16_t(port), true);
  if (s < 0) {
    std::perror("zo-sim: bind");
    return -1;
  }
  if (group) {
    ip_mreq m{};
    inet_pton(AF_INET, group, &m.imr_multiaddr);
    // INADDR_ANY leaves the choice of interface to the system, so on a host with several networks
    // the group is joined on one of them.
    m.imr_interface.s_addr = htonl(INADDR_ANY);
    if (setsockopt(s, IPPROTO_IP, IP_ADD_MEMBERSHIP, &m, sizeof m) != 0) {
      std::perror("zo-sim: add membership");
      // The caller sees only -1 and could not release the descriptor itself. perror comes first
      // because close may change errno.
      close(s);
      return -1;
    }
  }
  return s;
}

// The value after `key` up to CR LF, or "".
std::string field(const std::string& text, const std::string& key) {
  size_t at = text.find(key);
  if (at == std::string::npos) return "";
  at += key.size();
  // A value that is not ended by CR LF counts as missing, so a line cut off at the end of the
  // datagram gives "". With key "Client-ID:", the text "Client-ID:42\r\n" gives "42"; a space
  // after the colon would stay in the value.
  size_t end = text.find("\r\n", at);
  return end == std::string::npos ? "" : text.substr(at, end - at);
}

int runLan(int argc, char** argv) {
  std::vector<Camera> cameras;
  int seconds = 30, platform = 7;
  bool quote = false, onlyBroadcast = false, onlyMulticast = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--camera" && i + 1 < argc) {
      // Every comma separates, so a camera name cannot contain one. Pieces after the sixth are
      // ignored.
      auto p = split(argv[++i], ',');
      if (p.size() < 5) {
        std::fprintf(stderr, "zo-sim lan: --camera UID,IP,PORT,NAME,VERSION[,MAC]\n");
        return 2;
      }
      cameras.push_back({p[0], p[1], p[2], p[3], p[4], p.size() > 5 ? p[5] : "00:11:22:33:44:55"});
    } else if (a == "--seconds" && i + 1 < argc) {
      seconds = std::atoi(argv[++i]);
    } else if (a == "--platform" && i + 1 < argc) {
      platform = std::atoi(argv[++i]);
    } else if (a == "--quote") {
      quote = true;
    } else if (a == "--only-broadcast") {
      onlyBroadcast = true;
    } else if (a == "--only-multicast") {
      onlyMulticast = true;
    } else {
      std::fprintf(stderr,
                   "usage: zo-sim lan --camera UID,IP,PORT,NAME,VERSION[,MAC] [...] [--seconds N] "
                   "[--platform N] [--quote] [--only-broadcast|--only-multicast]\n");
      return 2;
    }
  }
  if (cameras.empty())
    cameras.push_back({"AAAA-123456-ABCDE", "127.0.0.1", "80", "cam", "1.0", "00:11:22:33:44:55"});
  // -1 stands for a socket that was not asked for as well as for one that failed; the test below
  // tells them apart by looking at the flags again.
  int bc = onlyMulticast ? -1 : udpSocket(kZoSearchBroadcastPort, nullptr);
  int mc = onlyBroadcast ? -1 : udpSocket(kZoSearchMulticastPort, kZoSearchMulticastAddr);
  if ((!onlyMulticast && bc < 0) || (!onlyBroadcast && mc < 0)) return 1;
  std::printf("lan listening, %zu camera(s)\n", cameras.size());
  // Output to a pipe is block buffered, so without the flush a script waiting for this line would
  // not see it while the loop runs.
  std::fflush(stdout);

  auto q = [&](const std::string& v) { return quote ? "\"" + v + "\"" : v; };
  int requests = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    // poll skips entries with a negative descriptor and reports no events for them, so an unused
    // socket can keep its slot and k still tells broadcast (0) from multicast (1). The 200 ms wait
    // bounds how late an idle loop notices the deadline.
    pollfd p[2] = {{bc, POLLIN, 0}, {mc, POLLIN, 0}};
    if (poll(p, 2, 200) <= 0) continue;
    for (int k = 0; k < 2; ++k) {
      if (p[k].fd < 0 || !(p[k].revents & POLLIN)) continue;
      char buf[kZoSearchReplyMax + 1] = {};
      ssize_t n = recv(p[k].fd, buf, kZoSearchReplyMax, 0);
      if (n <= 0) continue;
      std::string text(buf, size_t(n));
      // Replies go to the same port or group these sockets listen on and can come back. They start
      // with "HDS/1.0 200 OK" and lack the search text; answering them would start an endless
      // exchange.
      if (text.find("SEARCH * HDS/1.0") == std::string::npos) continue;  // our own replies
      std::string client = field(text, "Client-ID:");
      ++requests;
      std::printf("request %s client %s\n", k == 0 ? "broadcast" : "multicast", client.c_str());
      std::fflush(stdout);
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_port = htons(uint16_t(k == 0 ? kZoSearchBroadcastPort : kZoSearchMulticastPort));
      inet_pton(AF_INET, k == 0 ? kZoSearchBroadcastAddr : kZoSearchMulticastAddr, &to.sin_addr);
      for (const Camera& c : cameras) {
        std::string reply = "HDS/1.0 200 OK\r\nCSeq:1\r\nClient-ID:" + client +
                            "\r\nPlatform-Type=" + std::to_string(platform) + "\r\nUID=" + q(c.uid) +
                            "\r\nMAC=" + q(c.mac) + "\r\nIP=" + q(c.ip) + "\r\nHttp-Port=" + c.port +
                            "\r\nDevice-Name=" + q(c.name) + "\r\nSoftware-Version=" + q(c.version) +
                            "\r\n\r\n";
        sendto(p[k].fd, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
      }
    }
  }
  std::printf("requests=%d\n", requests);
  if (bc >= 0) close(bc);
  if (mc >= 0) close(mc);
  return 0;
}

// Succeeds only for exactly six colon-separated parts, each read in base 16, so "0a" becomes 10.
// On failure mac is left as it was.
bool parseMac(const std::string& text, uint8_t mac[6]) {
  auto parts = split(text, ':');
  if (parts.size() != 6) return false;
  for (int i = 0; i < 6; ++i) mac[i] = uint8_t(std::strtoul(parts[size_t(i)].c_str(), nullptr, 16));
  return true;
}

int runWol(int argc, char** argv) {
  uint8_t mac[6] = {};
  bool haveMac = false;
  int seconds = 60, expect = 0;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--mac" && i + 1 < argc)
      haveMac = parseMac(argv[++i], mac);
    else if (a == "--seconds" && i + 1 < argc)
      seconds = std::atoi(argv[++i]);
    else if (a == "--expect" && i + 1 < argc)
      expect = std::atoi(argv[++i]);
    else {
      std::fprintf(stderr, "usage: zo-sim wol --mac aa:bb:cc:dd:ee:ff [--seconds N] [--expect N]\n");
      return 2;
    }
  }
  if (!haveMac) {
    std::fprintf(stderr, "zo-sim wol: --mac aa:bb:cc:dd:ee:ff is required\n");
    return 2;
  }
  int s = udpSocket(kZoWolPort, nullptr);
  if (s < 0) return 1;
  uint8_t want[kZoWolPacketSize];
  Wol_BuildPacket(mac, want);
  std::printf("wol listening\n");
  std::fflush(stdout);
  int matched = 0, other = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  // expect 0 means run for the full time. With --expect 3 the loop ends at the third match;
  // datagrams that differ do not count towards it.
  while (std::chrono::steady_clock::now() < deadline && (expect == 0 || matched < expect)) {
    pollfd p{s, POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    // The buffer is larger than the packet so that n shows when a datagram is too long; one of the
    // exact size would cut it to a matching length.
    uint8_t buf[512];
    ssize_t n = recv(s, buf, sizeof buf, 0);
    if (n == kZoWolPacketSize && std::memcmp(buf, want, sizeof want) == 0)
      ++matched;
    else
      ++other;
  }
  std::printf("wol packets=%d other=%d\n", matched, other);
  close(s);
  return 0;
}

}  // namespace

ZO_TOOL_ENTRY("lan", "answers LAN searches as one or more cameras (--camera UID,IP,PORT,NAME,VERSION)",
              runLan);
ZO_TOOL_ENTRY("wol", "counts Wake-on-LAN magic packets for --mac on UDP 50000", runWol);
