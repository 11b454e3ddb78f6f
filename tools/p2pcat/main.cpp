// p2pcat: netcat over a peer-to-peer stack.
//   p2pcat listen DID --init STR   accepts one session and writes what it receives to stdout
//   p2pcat connect DID --init STR  sends stdin
// Options: --channel N, --lan-only, --relay-only (fails unless the path is relayed), --seconds N
// (connect/listen time-out and inactivity limit), --lkcs (the LKCS stack). The connect mode
// ("direct", "LAN", "relay") goes to stderr; the stack's own log lines go to stderr too.
//
// On the channel the bytes travel in frames (u32 LE length, then data; length 0 ends the
// stream). The listener answers the end with one byte 'E', so the sender closes only after the
// listener holds everything, and the listener exits 0 when the peer has then closed.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "tools/p2pcat/backend.h"

namespace p2pcat {

std::map<std::string, Factory>& backends() {
  static std::map<std::string, Factory> all;
  return all;
}

}  // namespace p2pcat

namespace {

using Clock = std::chrono::steady_clock;
constexpr uint32_t kMaxFrame = 64 * 1024;

int usage() {
  std::fprintf(stderr,
               "usage: p2pcat listen|connect DID --init STR [--channel N] [--lan-only] [--relay-only]\n"
               "              [--seconds N] [--lkcs]\n");
  return 2;
}

bool writeAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    ssize_t r = ::write(fd, p, n);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

// Reads exactly n bytes; gives up after `seconds` without progress. 0, or the backend's code.
int readExact(p2pcat::Backend& b, int h, int ch, uint8_t* buf, int n, int seconds) {
  int got = 0;
  auto last = Clock::now();
  while (got < n) {
    int len = n - got;
    int r = b.read(h, ch, buf + got, &len, 200);
    if (len > 0) {
      got += len;
      last = Clock::now();
    }
    if (r == 0 || got == n) continue;
    if (!b.isTimeout(r)) return r;
    if (Clock::now() - last > std::chrono::seconds(seconds)) return r;
  }
  return 0;
}

int runListen(p2pcat::Backend& b, const p2pcat::Options& o, int out) {
  int h = b.listen(o);
  if (h < 0) {
    std::fprintf(stderr, "p2pcat: listen failed: %d\n", h);
    return 1;
  }
  std::fprintf(stderr, "p2pcat: connected (%s)\n", b.mode(h).c_str());
  std::vector<uint8_t> buf(kMaxFrame);
  for (;;) {
    uint8_t head[4];
    int r = readExact(b, h, o.channel, head, 4, o.seconds);
    if (r != 0) {
      std::fprintf(stderr, "p2pcat: stream ended before its end mark: %d\n", r);
      b.close(h);
      return 1;
    }
    uint32_t n = head[0] | (head[1] << 8) | (head[2] << 16) | (uint32_t(head[3]) << 24);
    if (n == 0) break;
    if (n > kMaxFrame) {
      std::fprintf(stderr, "p2pcat: bad frame length %u\n", n);
      b.close(h);
      return 1;
    }
    r = readExact(b, h, o.channel, buf.data(), static_cast<int>(n), o.seconds);
    if (r != 0) {
      std::fprintf(stderr, "p2pcat: stream broken: %d\n", r);
      b.close(h);
      return 1;
    }
    if (!writeAll(out, buf.data(), n)) return 1;
  }
  const uint8_t mark = 'E';
  b.write(h, o.channel, &mark, 1);
  // Wait for the peer to close (it does once it has our mark).
  for (auto t0 = Clock::now(); Clock::now() - t0 < std::chrono::seconds(10);) {
    uint8_t x;
    int len = 1;
    int r = b.read(h, o.channel, &x, &len, 200);
    if (r != 0 && !b.isTimeout(r)) break;
  }
  b.close(h);
  return 0;
}

int runConnect(p2pcat::Backend& b, const p2pcat::Options& o) {
  int h = b.connect(o);
  if (h < 0) {
    std::fprintf(stderr, "p2pcat: connect failed: %d\n", h);
    return 1;
  }
  const std::string mode = b.mode(h);
  std::fprintf(stderr, "p2pcat: connected (%s)\n", mode.c_str());
  if (o.relayOnly && mode != "relay") {
    std::fprintf(stderr, "p2pcat: --relay-only but the path is %s\n", mode.c_str());
    b.close(h);
    return 1;
  }
  std::vector<uint8_t> buf(4 + kMaxFrame);
  for (;;) {
    ssize_t n = ::read(0, buf.data() + 4, kMaxFrame);
    if (n < 0) return 1;
    buf[0] = uint8_t(n);
    buf[1] = uint8_t(n >> 8);
    buf[2] = uint8_t(n >> 16);
    buf[3] = uint8_t(uint32_t(n) >> 24);
    int r = b.write(h, o.channel, buf.data(), static_cast<int>(4 + n));
    if (r != 4 + n) {
      std::fprintf(stderr, "p2pcat: write failed: %d\n", r);
      b.close(h);
      return 1;
    }
    if (n == 0) break;
  }
  uint8_t mark = 0;
  int r = readExact(b, h, o.channel, &mark, 1, o.seconds);
  b.close(h);
  if (r != 0 || mark != 'E') {
    std::fprintf(stderr, "p2pcat: no end mark from the listener: %d\n", r);
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string cmd = argv[1];
  p2pcat::Options o;
  o.did = argv[2];
  std::string backendName = "zoppp";
  for (int i = 3; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--init" && i + 1 < argc)
      o.init = argv[++i];
    else if (a == "--channel" && i + 1 < argc)
      o.channel = std::atoi(argv[++i]);
    else if (a == "--seconds" && i + 1 < argc)
      o.seconds = std::atoi(argv[++i]);
    else if (a == "--lan-only")
      o.lanOnly = true;
    else if (a == "--relay-only")
      o.relayOnly = true;
    else if (a == "--lkcs")
      backendName = "lkcs";
    else
      return usage();
  }
  if ((cmd != "listen" && cmd != "connect") || o.init.empty()) return usage();
  auto it = p2pcat::backends().find(backendName);
  if (it == p2pcat::backends().end()) {
    std::fprintf(stderr, "p2pcat: backend %s is not built in\n", backendName.c_str());
    return 2;
  }
  // Data goes to the real stdout; everything the stacks print goes to stderr.
  const int out = dup(1);
  dup2(2, 1);
  auto backend = it->second();
  int rc = backend->init(o);
  if (rc != 0) {
    std::fprintf(stderr, "p2pcat: init failed: %d\n", rc);
    return 1;
  }
  rc = cmd == "listen" ? runListen(*backend, o, out) : runConnect(*backend, o);
  backend->deinit();
  ::close(out);
  return rc;
}
