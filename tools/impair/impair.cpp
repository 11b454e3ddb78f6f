// Preloadable shim that impairs the outgoing UDP datagrams of a process:
//   LD_PRELOAD=build/tools/libzo-impair.so ZO_IMPAIR=drop=0.05,dup=0.01,reorder=0.05,delay=20,seed=7
// drop: probability a datagram is lost; dup: probability it is sent twice; reorder: probability
// it is held back and sent after the next datagram of the same socket (or after `delay` ms when
// no further datagram comes); seed: the random sequence, so a run is reproducible. Datagrams sent
// with sendto(), sendmsg() and sendmmsg() on datagram sockets are touched (the batched calls one
// datagram at a time, in order; a segmented send, UDP GSO, is cut into its datagrams first);
// everything else passes through.
#include <dlfcn.h>
#include <netinet/udp.h>
#include <pthread.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <vector>

namespace {

using SendtoFn = ssize_t (*)(int, const void*, size_t, int, const sockaddr*, socklen_t);
using SendmsgFn = ssize_t (*)(int, const msghdr*, int);
using SendmmsgFn = int (*)(int, mmsghdr*, unsigned, int);
using SetsockoptFn = int (*)(int, int, int, const void*, socklen_t);

struct Held {
  int fd;
  std::vector<uint8_t> data;
  sockaddr_storage to;
  socklen_t toLen;
  int flags;
  timespec since;
};

struct State {
  SendtoFn real = nullptr;
  SendmsgFn realMsg = nullptr;
  SendmmsgFn realMmsg = nullptr;
  SetsockoptFn realSetsockopt = nullptr;
  bool on = false;
  double drop = 0, dup = 0, reorder = 0;
  int delayMs = 20;
  std::mt19937_64 rng{1};
  pthread_mutex_t mu = PTHREAD_MUTEX_INITIALIZER;  // guards rng and held
  std::deque<Held> held;
};

State& st() {
  static State s;
  return s;
}

pthread_once_t g_once = PTHREAD_ONCE_INIT;

long msSince(const timespec& t) {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - t.tv_sec) * 1000 + (now.tv_nsec - t.tv_nsec) / 1000000;
}

void sendHeld(State& s, const Held& h) {
  s.real(h.fd, h.data.data(), h.data.size(), h.flags, reinterpret_cast<const sockaddr*>(&h.to), h.toLen);
}

void* releaser(void*) {
  State& s = st();
  for (;;) {
    usleep(5000);
    pthread_mutex_lock(&s.mu);
    std::vector<Held> due;
    while (!s.held.empty() && msSince(s.held.front().since) >= s.delayMs) {
      due.push_back(std::move(s.held.front()));
      s.held.pop_front();
    }
    pthread_mutex_unlock(&s.mu);
    for (auto& h : due) sendHeld(s, h);
  }
  return nullptr;
}

void setup() {
  State& s = st();
  s.real = reinterpret_cast<SendtoFn>(dlsym(RTLD_NEXT, "sendto"));
  s.realMsg = reinterpret_cast<SendmsgFn>(dlsym(RTLD_NEXT, "sendmsg"));
  s.realMmsg = reinterpret_cast<SendmmsgFn>(dlsym(RTLD_NEXT, "sendmmsg"));
  s.realSetsockopt = reinterpret_cast<SetsockoptFn>(dlsym(RTLD_NEXT, "setsockopt"));
  const char* cfg = std::getenv("ZO_IMPAIR");
  if (!cfg || !*cfg) return;
  std::string c = cfg;
  uint64_t seed = 1;
  size_t pos = 0;
  while (pos < c.size()) {
    size_t comma = c.find(',', pos);
    if (comma == std::string::npos) comma = c.size();
    std::string item = c.substr(pos, comma - pos);
    size_t eq = item.find('=');
    if (eq != std::string::npos) {
      std::string k = item.substr(0, eq);
      double v = std::atof(item.c_str() + eq + 1);
      if (k == "drop")
        s.drop = v;
      else if (k == "dup")
        s.dup = v;
      else if (k == "reorder")
        s.reorder = v;
      else if (k == "delay")
        s.delayMs = static_cast<int>(v);
      else if (k == "seed")
        seed = static_cast<uint64_t>(v);
    }
    pos = comma + 1;
  }
  s.rng.seed(seed);
  s.on = true;
  pthread_t t;
  if (pthread_create(&t, nullptr, releaser, nullptr) == 0) pthread_detach(t);
}

bool isDatagram(int fd) {
  int type = 0;
  socklen_t len = sizeof type;
  return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) == 0 && type == SOCK_DGRAM;
}

}  // namespace

namespace {

// Every send call of the shim ends here (not at the sendto symbol, which outside a preload is the
// C library's).
ssize_t impairedSendto(int fd, const void* buf, size_t len, int flags, const sockaddr* to, socklen_t toLen) {
  pthread_once(&g_once, setup);
  State& s = st();
  if (!s.real) return -1;
  if (!s.on || !to || !isDatagram(fd)) return s.real(fd, buf, len, flags, to, toLen);
  pthread_mutex_lock(&s.mu);
  std::uniform_real_distribution<double> u(0, 1);
  const double a = u(s.rng), b = u(s.rng), c = u(s.rng);
  if (a < s.drop) {
    pthread_mutex_unlock(&s.mu);
    return static_cast<ssize_t>(len);  // lost on the way
  }
  if (c < s.reorder) {
    Held h{
        fd,    std::vector<uint8_t>(static_cast<const uint8_t*>(buf), static_cast<const uint8_t*>(buf) + len),
        {},    toLen,
        flags, {}};
    std::memcpy(&h.to, to, std::min<size_t>(toLen, sizeof h.to));
    clock_gettime(CLOCK_MONOTONIC, &h.since);
    s.held.push_back(std::move(h));
    pthread_mutex_unlock(&s.mu);
    return static_cast<ssize_t>(len);
  }
  // Datagrams held back on this socket go out after this one.
  std::vector<Held> release;
  for (auto it = s.held.begin(); it != s.held.end();) {
    if (it->fd == fd) {
      release.push_back(std::move(*it));
      it = s.held.erase(it);
    } else {
      ++it;
    }
  }
  pthread_mutex_unlock(&s.mu);
  ssize_t r = s.real(fd, buf, len, flags, to, toLen);
  if (b < s.dup) s.real(fd, buf, len, flags, to, toLen);
  for (auto& h : release) sendHeld(s, h);
  return r;
}

}  // namespace

extern "C" ssize_t sendto(int fd, const void* buf, size_t len, int flags, const sockaddr* to,
                          socklen_t toLen) {
  return impairedSendto(fd, buf, len, flags, to, toLen);
}

namespace {

// The bytes of one message, gathered from its pieces.
std::vector<uint8_t> gather(const msghdr& h) {
  std::vector<uint8_t> out;
  for (size_t i = 0; h.msg_iov && i < h.msg_iovlen; ++i) {
    const auto* b = static_cast<const uint8_t*>(h.msg_iov[i].iov_base);
    out.insert(out.end(), b, b + h.msg_iov[i].iov_len);
  }
  return out;
}

}  // namespace

namespace {

// The segment length of a segmented send (UDP GSO): 0 when the message asks for none, -1 when
// it carries other control data (the message then passes untouched).
int gsoSegment(const msghdr& h) {
  if (!h.msg_control || h.msg_controllen == 0) return 0;
  int seg = 0;
  for (cmsghdr* c = CMSG_FIRSTHDR(&h); c; c = CMSG_NXTHDR(const_cast<msghdr*>(&h), c)) {
    if (c->cmsg_level != SOL_UDP || c->cmsg_type != UDP_SEGMENT || c->cmsg_len != CMSG_LEN(sizeof(uint16_t)))
      return -1;
    uint16_t v;
    std::memcpy(&v, CMSG_DATA(c), sizeof v);
    seg = v;
  }
  return seg;
}

// One message: its bytes as one datagram, or a segmented send cut into the datagrams the kernel
// would have made of it, each impaired on its own. The whole length when all went, else what went
// before the first that failed (-1 when that was the first).
ssize_t impairedMsg(State& s, int fd, const msghdr& h, int flags) {
  const int seg = gsoSegment(h);
  if (!h.msg_name || seg < 0) return s.realMsg(fd, &h, flags);
  const std::vector<uint8_t> b = gather(h);
  const auto* to = static_cast<const sockaddr*>(h.msg_name);
  if (seg == 0 || b.size() <= static_cast<size_t>(seg))
    return impairedSendto(fd, b.data(), b.size(), flags, to, h.msg_namelen);
  size_t off = 0;
  for (; off < b.size(); off += static_cast<size_t>(seg)) {
    const size_t len = std::min(static_cast<size_t>(seg), b.size() - off);
    if (impairedSendto(fd, b.data() + off, len, flags, to, h.msg_namelen) < static_cast<ssize_t>(len))
      return off ? static_cast<ssize_t>(off) : -1;
  }
  return static_cast<ssize_t>(b.size());
}

}  // namespace

extern "C" ssize_t sendmsg(int fd, const msghdr* h, int flags) {
  pthread_once(&g_once, setup);
  State& s = st();
  if (!s.realMsg) return -1;
  if (!s.on || !h || !isDatagram(fd)) return s.realMsg(fd, h, flags);
  return impairedMsg(s, fd, *h, flags);
}

extern "C" int sendmmsg(int fd, mmsghdr* msgs, unsigned n, int flags) {
  pthread_once(&g_once, setup);
  State& s = st();
  if (!s.realMmsg) return -1;
  if (!s.on || !msgs || !isDatagram(fd)) return s.realMmsg(fd, msgs, n, flags);
  unsigned done = 0;
  for (; done < n; ++done) {
    const ssize_t r = impairedMsg(s, fd, msgs[done].msg_hdr, flags);
    if (r < 0) return done ? static_cast<int>(done) : -1;
    msgs[done].msg_len = static_cast<unsigned>(r);
  }
  return static_cast<int>(done);
}

// Segmenting a whole socket's sends would hand the kernel datagrams this shim never sees one by
// one: while impairing, the option is refused as a kernel without it would.
extern "C" int setsockopt(int fd, int level, int name, const void* value, socklen_t len) {
  pthread_once(&g_once, setup);
  State& s = st();
  if (!s.realSetsockopt) return -1;
  if (s.on && level == SOL_UDP && name == UDP_SEGMENT) {
    errno = ENOPROTOOPT;
    return -1;
  }
  return s.realSetsockopt(fd, level, name, value, len);
}
