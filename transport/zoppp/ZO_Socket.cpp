/*
 * Moves datagrams and TCP bytes through descriptors the caller owns, and maps server addresses
 * between IPv4 and IPv6. The UDP sockets opened here are non-blocking: a single send or receive
 * tries the system call and polls when it cannot go on. Batch sends group datagrams into segmented
 * runs and fall back to the single send; coalesced receives are split again with the length from
 * their control message. The TCP helpers share one poll that a cancel descriptor can end. State
 * shared between threads is held in atomics: the process-wide segmentation switch and the
 * replaceable receive and look-up functions.
 */
#include "transport/zoppp/ZO_Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/udp.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/nat64.h"
#include "transport/zoppp/ZO_Global.h"

namespace zo::p2p {

// The broadcast and buffer options are best effort, their results unchecked, while a failed bind
// or O_NONBLOCK closes the descriptor and gives -1. A null port binds one of the kernel's choosing
// that is not reported.
static int openUdp(int family, uint16_t* port) {
  int fd = socket(family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  // Descriptor 0 counts as a failure too, in step with Udp_ScktClose, which closes only
  // descriptors above 0.
  if (fd <= 0) {
    ZO_LOG_ALWAYS("[%s][%4d],%s:socket create error![%s]\n\n", std::strerror(errno));
    if (fd == 0) close(fd);
    return -1;
  }
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
  int bufSize = 1 << 20;  // room for a full send window and bursts of acknowledgements
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bufSize, sizeof bufSize);
  setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bufSize, sizeof bufSize);
  uint16_t want = port ? *port : 0;
  int rc;
  if (family == AF_INET) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(want);
    rc = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  } else {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(want);
    a.sin6_addr = in6addr_any;
    rc = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    if (rc != 0) ZO_LOG_ALWAYS("[%s][%4d],%s:bind end port error![%s]\n\n", std::strerror(errno));
  }
  if (rc != 0) {
    close(fd);
    return -1;
  }
  int fl = fcntl(fd, F_GETFL, 0);
  if (fl < 0 || fcntl(fd, F_SETFL, fl | O_NONBLOCK) < 0) {
    ZO_LOG_ALWAYS("[%s][%4d],%s:set O_NONBLOCK error!\n\n");
    close(fd);
    return -1;
  }
  if (port && *port == 0) {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    getsockname(fd, reinterpret_cast<sockaddr*>(&ss), &len);
    *port = ntohs(family == AF_INET ? reinterpret_cast<sockaddr_in*>(&ss)->sin_port
                                    : reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port);
  }
  return fd;
}

int Udp_ScktOpen(uint16_t* port) { return openUdp(AF_INET, port); }
int Udp_ScktOpen_IPv6(uint16_t* port) { return openUdp(AF_INET6, port); }

// Behind both single sends and the fallback of Udp_PktSendMany. An interruption retries at once; a
// lack of room polls, then retries. Attempts 0 to 49 may each wait up to 1000 ms, so a socket that
// stays full can hold the caller for about 50 s before -1.
static int sendWithWait(const void* data, size_t len, int fd, const sockaddr* to, socklen_t toLen) {
  if (fd < 0 || !to) return -1;
  for (int attempts = 0;; ++attempts) {
    ssize_t r = sendto(fd, data, len, MSG_NOSIGNAL, to, toLen);
    if (r >= 0) {
      if (static_cast<size_t>(r) < len)
        ZO_LOG_ALWAYS("[%s][%4d],%s:sendto error:[%d] %s,THEN SENDLEN IS %d\n\n", errno, std::strerror(errno),
                      static_cast<int>(len));
      return static_cast<int>(r);
    }
    if (errno == EINTR) continue;
    if ((errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS) && attempts < 50) {
      pollfd p{fd, POLLOUT, 0};
      // ENOBUFS is a shortage outside this socket's own buffer, which POLLOUT does not announce,
      // so that wait is capped at 1 ms. For a full socket buffer, poll returns as soon as there is
      // room.
      int pr = poll(&p, 1, errno == ENOBUFS ? 1 : 1000);
      if (pr < 0 && errno != EINTR) return -1;  // a failed wait ends the send rather than spin
      continue;
    }
    ZO_LOG("[%s][%4d],%s:sendto error:[%d] %s,THEN SENDLEN IS %d\n\n", errno, std::strerror(errno),
           static_cast<int>(len));
    return -1;
  }
}

int Udp_PktSend(const void* data, size_t len, int fd, const sockaddr_in* to) {
  // sizeof does not evaluate *to, so a null address gets as far as the check in sendWithWait and
  // comes back as -1.
  return sendWithWait(data, len, fd, reinterpret_cast<const sockaddr*>(to), sizeof *to);
}

int Udp_PktSendExt(const void* data, size_t len, int fd, const sockaddr_in6* to) {
  return sendWithWait(data, len, fd, reinterpret_cast<const sockaddr*>(to), sizeof *to);
}

namespace {
std::atomic<ZO_RecvFromFn> g_recvFrom{nullptr};

ssize_t recvFrom(int fd, void* buf, size_t size, int flags, sockaddr* from, socklen_t* fromLen) {
  // Loaded once, so the null test and the call use the same pointer even if the function is
  // replaced in between.
  ZO_RecvFromFn fn = g_recvFrom.load(std::memory_order_relaxed);
  return fn ? fn(fd, buf, size, flags, from, fromLen) : recvfrom(fd, buf, size, flags, from, fromLen);
}

// On a UDP socket ECONNREFUSED reports the rejection of an earlier datagram, not a broken socket,
// so reading can go on as it does after an interruption.
bool passingFailure(int e) { return e == EINTR || e == ECONNREFUSED; }
constexpr int kFailurePauseMs = 100;
}  // namespace

void Udp_SetRecvFromForTest(ZO_RecvFromFn fn) { g_recvFrom = fn; }

int Udp_PktRecvWait(void* buf, size_t size, int fd, sockaddr* from, socklen_t* fromLen, int waitMs,
                    int* failures) {
  using Clock = std::chrono::steady_clock;
  // One steady-clock deadline covers every retry, pause and poll below, so failures cannot stretch
  // the call much beyond waitMs.
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(std::max(waitMs, 0));
  auto leftMs = [&] {
    // Rounded up so that 0.4 ms left counts as 1; rounding down would give 0 and end the wait
    // before the deadline.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
    return static_cast<int>(std::max<int64_t>(left, 0));
  };
  // After a lasting failure the socket is looked at again a while later, not at once.
  auto pause = [&] { poll(nullptr, 0, std::min(leftMs(), kFailurePauseMs)); };
  const socklen_t lenIn = fromLen ? *fromLen : 0;
  bool look = true;  // a datagram already waiting is taken without a wait
  // A negative descriptor still uses up the wait, which keeps a loop around this call from
  // spinning.
  if (fd < 0) {
    poll(nullptr, 0, std::max(waitMs, 0));
    return 0;
  }
  for (;;) {
    if (look) {
      // recvfrom overwrites the length with that of the sender's address, so each try must offer
      // the buffer's full size again.
      if (fromLen) *fromLen = lenIn;
      const ssize_t r = recvFrom(fd, buf, size, MSG_DONTWAIT, from, fromLen);
      if (r > 0) return static_cast<int>(r);
      if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
        const int e = errno;
        // Starting from 0, the first two failures retry at once and the third goes on to the
        // waits. The count is not reset here, so a later call given the same counter skips the
        // quick retries.
        if (++*failures < 3) continue;  // at once
        if (!passingFailure(e)) {
          pause();
          if (leftMs() <= 0) return 0;
          continue;
        }
      }
      // Nothing to read (or an empty datagram, or a passing failure): wait for the socket.
    }
    const int left = leftMs();
    if (left <= 0) return 0;
    pollfd p{fd, POLLIN, 0};
    const int pr = poll(&p, 1, left);
    if (pr == 0) return 0;
    if (pr < 0 && errno != EINTR) pause();
    // An error state on the socket also makes poll return above 0, and the next read collects it.
    // After an interrupted or failed poll there is nothing new to read, so the loop waits again
    // with the time that is left.
    look = pr > 0;
  }
}

// An empty datagram returns 0 as well, so the caller cannot tell it from a time-out. Passing
// failures of the first read go on to the wait; those after it return 0.
int Udp_PktRecv(void* buf, size_t size, int fd, sockaddr* from, socklen_t* fromLen, int timeoutMs) {
  if (fd < 0) return -1;
  // A datagram already waiting is taken without a wait (saves a system call per datagram in bursts).
  socklen_t lenIn = fromLen ? *fromLen : 0;
  ssize_t now = recvFrom(fd, buf, size, MSG_DONTWAIT, from, fromLen);
  if (now >= 0) return static_cast<int>(now);
  if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNREFUSED) return -1;
  if (fromLen) *fromLen = lenIn;
  pollfd p{fd, POLLIN, 0};
  int pr = poll(&p, 1, timeoutMs);
  if (pr < 0) return errno == EINTR ? 0 : -1;
  if (pr == 0) return 0;
  // Readiness can vanish before this read, for instance when the kernel drops a datagram with a
  // bad checksum. On a non-blocking socket that shows as EAGAIN and becomes 0.
  ssize_t r = recvFrom(fd, buf, size, 0, from, fromLen);
  if (r < 0)
    return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNREFUSED) ? 0 : -1;
  return static_cast<int>(r);
}

namespace {

// Shared by all sockets of the process: a refusal on one stops segmentation on the others too.
std::atomic<bool> g_gsoOn{true};

// Compares fields rather than raw bytes, since padding or flow labels may differ between equal
// destinations. The IPv6 scope counts because the same link-local address can name different hosts
// on different interfaces. Other families, or lengths too short for their family, are compared
// byte by byte.
bool sameDest(const sockaddr* a, socklen_t al, const sockaddr* b, socklen_t bl) {
  if (a == b) return al == bl;
  if (!a || !b || a->sa_family != b->sa_family) return false;
  if (a->sa_family == AF_INET && al >= sizeof(sockaddr_in) && bl >= sizeof(sockaddr_in)) {
    const auto* x = reinterpret_cast<const sockaddr_in*>(a);
    const auto* y = reinterpret_cast<const sockaddr_in*>(b);
    return x->sin_port == y->sin_port && x->sin_addr.s_addr == y->sin_addr.s_addr;
  }
  if (a->sa_family == AF_INET6 && al >= sizeof(sockaddr_in6) && bl >= sizeof(sockaddr_in6)) {
    const auto* x = reinterpret_cast<const sockaddr_in6*>(a);
    const auto* y = reinterpret_cast<const sockaddr_in6*>(b);
    return x->sin6_port == y->sin6_port && x->sin6_scope_id == y->sin6_scope_id &&
           std::memcmp(&x->sin6_addr, &y->sin6_addr, sizeof x->sin6_addr) == 0;
  }
  return al == bl && std::memcmp(a, b, al) == 0;
}

}  // namespace

// Lengths 1000, 1000, 400, 1000 give 3: the 400 joins and ends the run. Lengths 400, 1000 give 1,
// as a longer datagram cannot follow. With equal lengths of 1400 the byte limit stops the run at
// 46 (64400 bytes), before the segment limit.
size_t Udp_GsoRun(const size_t* lens, const sockaddr* const* to, const socklen_t* toLens, size_t n) {
  if (n == 0 || !lens) return 0;
  const size_t seg = lens[0];
  // Such a datagram goes alone; returning 1 and not 0 keeps a sender that steps by the result
  // moving.
  if (seg == 0 || seg > kGsoMaxBytes) return 1;
  size_t k = 1, total = seg;
  while (k < n && k < kGsoMaxSegments) {
    const size_t l = lens[k];
    if (l == 0 || l > seg || total + l > kGsoMaxBytes) break;
    if (to && !sameDest(to[0], toLens ? toLens[0] : 0, to[k], toLens ? toLens[k] : 0)) break;
    total += l;
    ++k;
    if (l < seg) break;  // a shorter datagram can only be a run's last
  }
  return k;
}

bool Udp_GsoEnabled() { return g_gsoOn.load(std::memory_order_relaxed); }
void Udp_SetGsoForTest(bool on) { g_gsoOn.store(on); }

int Udp_PktSendMany(const uint8_t* const* data, const size_t* lens, size_t n, int fd, const sockaddr* to,
                    socklen_t toLen) {
  if (fd < 0 || !to || (n > 0 && (!data || !lens))) return -1;
  // One system call per 64 datagrams at most. Runs of equal lengths go as one segmented message
  // each, which the kernel passes through its stack once and cuts into the same datagrams, in the
  // same order, that one message each would have made.
  constexpr size_t kBatch = 64;
  // The cmsghdr member gives the bytes the alignment that CMSG_FIRSTHDR's pointer needs.
  union Control {
    cmsghdr align;
    uint8_t bytes[CMSG_SPACE(sizeof(uint16_t))];
  };
  mmsghdr msgs[kBatch];
  iovec iov[kBatch];
  Control ctrl[kBatch];
  size_t runOf[kBatch];
  size_t done = 0;
  while (done < n) {
    // If the kernel takes everything, 150 datagrams go as 64, 64 and 22. After a partial take the
    // next batch starts at the first datagram not yet taken.
    const size_t k = std::min(kBatch, n - done);
    const bool gso = g_gsoOn.load(std::memory_order_relaxed);
    size_t m = 0;
    // Here i counts datagrams and m counts messages. With segmentation on, lengths 1000, 1000,
    // 400, 900 make two messages: the first covers iov 0 to 2 with runOf[0] = 3, the second iov 3
    // with runOf[1] = 1.
    for (size_t i = 0; i < k; ++m) {
      const size_t run = gso ? Udp_GsoRun(lens + done + i, nullptr, nullptr, k - i) : 1;
      for (size_t j = 0; j < run; ++j) {
        iov[i + j].iov_base = const_cast<uint8_t*>(data[done + i + j]);
        iov[i + j].iov_len = lens[done + i + j];
      }
      std::memset(&msgs[m], 0, sizeof msgs[m]);
      msghdr& h = msgs[m].msg_hdr;
      h.msg_name = const_cast<sockaddr*>(to);
      h.msg_namelen = toLen;
      h.msg_iov = &iov[i];
      h.msg_iovlen = run;
      if (run > 1) {
        std::memset(&ctrl[m], 0, sizeof ctrl[m]);
        h.msg_control = ctrl[m].bytes;
        h.msg_controllen = sizeof ctrl[m].bytes;
        cmsghdr* c = CMSG_FIRSTHDR(&h);
        c->cmsg_level = SOL_UDP;
        c->cmsg_type = UDP_SEGMENT;
        c->cmsg_len = CMSG_LEN(sizeof(uint16_t));
        // Fits 16 bits because Udp_GsoRun never builds a run of several datagrams on a first
        // length above 65000.
        const auto seg = static_cast<uint16_t>(lens[done + i]);
        std::memcpy(CMSG_DATA(c), &seg, sizeof seg);
      }
      runOf[m] = run;
      i += run;
    }
    int r = sendmmsg(fd, msgs, static_cast<unsigned>(m), MSG_NOSIGNAL);
    if (r < 0 && errno == EINTR) continue;
    // sendmmsg returns an error only when its first message fails; a later failure shows as a
    // smaller count. So runOf[0] tells whether the refused message was a segmented one. As done
    // has not moved, the same datagrams are then regrouped as runs of 1.
    if (r < 0 && runOf[0] > 1 && (errno == EINVAL || errno == ENOPROTOOPT || errno == EIO)) {
      // This kernel (or the way out) does not segment: everything goes one message per datagram.
      if (g_gsoOn.exchange(false))
        ZO_LOG_ALWAYS("[%s][%4d],%s:segmented send refused (%s), datagrams go one by one\n\n",
                      std::strerror(errno));
      continue;
    }
    if (r <= 0) {
      // Nothing taken (a full socket buffer, or an error): this datagram goes the single way,
      // which waits for room or reports the failure.
      int one = sendWithWait(data[done], lens[done], fd, to, toLen);
      // The cast keeps the comparison signed: against a size_t, a result of -1 would turn into a
      // huge value and pass as sent.
      if (one < static_cast<int>(lens[done])) return static_cast<int>(done);
      ++done;
      continue;
    }
    // r counts messages, so each one moves done on by its whole run, and lens[done + j] stays
    // within the current run. A message that went out short ends the count before its run.
    for (int i = 0; i < r; ++i) {
      size_t bytes = 0;
      for (size_t j = 0; j < runOf[i]; ++j) bytes += lens[done + j];
      if (msgs[i].msg_len < bytes) return static_cast<int>(done);
      done += runOf[i];
    }
  }
  return static_cast<int>(done);
}

// A first look that returns 0 may also have met a passing failure, and the wait then still takes
// place. After the wait there is a single read, so 0 can come back before timeoutMs has passed.
int Udp_PktRecvMany(int fd, mmsghdr* msgs, unsigned n, int timeoutMs, bool mayBeWaiting) {
  if (fd < 0 || !msgs || n == 0) return -1;
  if (mayBeWaiting) {
    // Datagrams already waiting are taken without a wait.
    const int r = Udp_PktRecvWaiting(fd, msgs, n);
    if (r != 0) return r;
  }
  const int ready = Udp_WaitReadable(fd, timeoutMs);
  return ready > 0 ? Udp_PktRecvWaiting(fd, msgs, n) : ready;
}

// recvmmsg overwrites the name and control lengths in each header, so a caller that reuses msgs
// must set them again before the next call.
int Udp_PktRecvWaiting(int fd, mmsghdr* msgs, unsigned n) {
  if (fd < 0 || !msgs || n == 0) return -1;
  const int r = recvmmsg(fd, msgs, n, MSG_DONTWAIT, nullptr);
  if (r < 0)
    return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNREFUSED) ? 0 : -1;
  return r;
}

int Udp_WaitReadable(int fd, int timeoutMs) {
  if (fd < 0) return -1;
  pollfd p{fd, POLLIN, 0};
  const int pr = poll(&p, 1, timeoutMs);
  if (pr < 0) return errno == EINTR ? 0 : -1;
  // Error states count as readable too, so the read that follows may still yield nothing or fail.
  return pr > 0 ? 1 : 0;
}

bool Udp_EnableGro(int fd) {
  int on = 1;
  return fd >= 0 && setsockopt(fd, SOL_UDP, UDP_GRO, &on, sizeof on) == 0;
}

// On 64-bit Linux the two take 24 and 32 bytes, 56 of the 64.
static_assert(kGroControlSize >= CMSG_SPACE(sizeof(int)) + CMSG_SPACE(sizeof(timespec)),
              "a message's control buffer holds both its segment length and its arrival stamp");

bool Udp_EnableArrivalStamps(int fd) {
  int on = 1;
  return fd >= 0 && setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) == 0;
}

// Searches the whole list, as a segment length may stand beside the stamp. The header must be as
// the receive call left it, with msg_controllen giving the bytes actually filled.
bool Udp_ArrivalStamp(const msghdr& h, timespec* stamp) {
  if (!stamp || !h.msg_control || h.msg_controllen < sizeof(cmsghdr)) return false;
  for (const cmsghdr* c = CMSG_FIRSTHDR(&h); c;
       c = CMSG_NXTHDR(const_cast<msghdr*>(&h), const_cast<cmsghdr*>(c))) {
    if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_TIMESTAMPNS &&
        c->cmsg_len >= CMSG_LEN(sizeof(timespec))) {
      std::memcpy(stamp, CMSG_DATA(c), sizeof *stamp);
      return true;
    }
  }
  return false;
}

// The seconds' difference makes up for a negative nanosecond part: from 10 s 999,999,000 ns to 11
// s 500,000 ns is 1,000,000,000 - 999,499,000 = 501,000 ns, so 501. The result stays within 0 to
// 1,000,000.
int64_t Udp_StampAgeUs(const timespec& stamp, const timespec& wallNow) {
  const int64_t ageNs = (int64_t(wallNow.tv_sec) - int64_t(stamp.tv_sec)) * 1'000'000'000 +
                        (int64_t(wallNow.tv_nsec) - int64_t(stamp.tv_nsec));
  return ageNs < 0 || ageNs > 1'000'000'000 ? 0 : ageNs / 1000;
}

// The reported value is passed on unchecked; Udp_GroSplit decides whether it can be used.
int Udp_GroSegSize(const msghdr& h) {
  if (!h.msg_control || h.msg_controllen < sizeof(cmsghdr)) return -1;
  for (const cmsghdr* c = CMSG_FIRSTHDR(&h); c;
       c = CMSG_NXTHDR(const_cast<msghdr*>(&h), const_cast<cmsghdr*>(c))) {
    if (c->cmsg_level == SOL_UDP && c->cmsg_type == UDP_GRO && c->cmsg_len >= CMSG_LEN(sizeof(int))) {
      int seg;
      std::memcpy(&seg, CMSG_DATA(c), sizeof seg);
      return seg;
    }
  }
  return -1;
}

// With len 2500 and segSize 1000, each gets 1000, 1000 and 500 bytes and the result is 3. The
// pointers lead into buf, so a callback that keeps data past the buffer's reuse must copy it.
size_t Udp_GroSplit(const uint8_t* buf, size_t len, int segSize, size_t maxDatagram,
                    const std::function<void(const uint8_t*, size_t)>& each) {
  if (!buf || len == 0 || !each) return 0;
  size_t seg;
  if (segSize == -1)
    seg = len;
  else if (segSize <= 0)
    return 0;
  else
    seg = static_cast<size_t>(segSize);
  if (seg > maxDatagram) return 0;  // no datagram of ours is that long: the buffer is not ours
  size_t count = 0;
  for (size_t off = 0; off < len; off += seg, ++count) each(buf + off, std::min(seg, len - off));
  return count;
}

// Values of 0 and below are ignored, so the -1 of a failed open may be passed. The caller must
// drop its own copy afterwards, as the system can give the number to another file.
int Udp_ScktClose(int fd) {
  if (fd > 0) close(fd);
  return 1;
}

namespace {
// Polls fd for events within timeoutMs, or until cancelFd (when not -1) is readable: 1 when fd is
// ready, 0 otherwise.
int pollOrCancel(int fd, short events, int timeoutMs, int cancelFd) {
  pollfd p[2] = {{fd, events, 0}, {cancelFd, POLLIN, 0}};
  const int r = poll(p, cancelFd >= 0 ? 2 : 1, timeoutMs);
  // A cancel wins even when fd is ready at the same moment. It gives the same 0 as a time-out or a
  // failed poll, so callers cannot tell them apart.
  if (r <= 0 || (cancelFd >= 0 && p[1].revents)) return 0;
  return p[0].revents ? 1 : 0;
}
}  // namespace

int Tcp_ConnectTimeout(const sockaddr* addr, socklen_t len, int timeoutMs, int cancelFd) {
  int family;
  // The family follows len, not addr->sa_family, so the two must agree.
  if (len == sizeof(sockaddr_in6))
    family = AF_INET6;
  else if (len == sizeof(sockaddr_in))
    family = AF_INET;
  else
    return -1;
  if (!addr) return -1;
  int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int fl = fcntl(fd, F_GETFL, 0);
  // Non-blocking during the connect only, so that poll can bound the wait; blocking mode returns
  // once connected.
  fcntl(fd, F_SETFL, fl | O_NONBLOCK);
  int rc = connect(fd, addr, len);
  if (rc != 0) {
    if (errno != EINPROGRESS) {
      close(fd);
      return -1;
    }
    int err = 0;
    socklen_t el = sizeof err;
    // Becoming writable means only that the attempt has ended. SO_ERROR tells whether it succeeded
    // or was, say, refused.
    if (pollOrCancel(fd, POLLOUT, timeoutMs, cancelFd) != 1 ||
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &el) != 0 || err != 0) {
      close(fd);
      return -1;
    }
  }
  fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return fd;
}

// The 1000 ms limit holds for each wait, not for the whole transfer. After -1 part of the data may
// already be sent, so starting again on the same connection would repeat bytes.
int Tcp_PktSendAll(int fd, const void* data, size_t len, int cancelFd) {
  const char* p = static_cast<const char*>(data);
  while (len > 0) {
    if (pollOrCancel(fd, POLLOUT, 1000, cancelFd) != 1) return -1;
    // The socket is in blocking mode after Tcp_ConnectTimeout; without MSG_DONTWAIT a large send
    // could block beyond the poll's limit and ignore a cancel. MSG_NOSIGNAL turns a closed peer
    // into an error instead of SIGPIPE.
    ssize_t r = send(fd, p, len, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (r < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      return -1;
    }
    p += r;
    len -= static_cast<size_t>(r);
  }
  return 0;
}

// Returns the bytes received, fewer than n after a time-out, cancel, error or close by the peer,
// so the caller must compare the result with n. The time-out starts anew for each piece.
int Tcp_PktRecv(int fd, void* buf, size_t n, int timeoutMs, int cancelFd) {
  size_t got = 0;
  char* p = static_cast<char*>(buf);
  while (got < n) {
    if (pollOrCancel(fd, POLLIN, timeoutMs, cancelFd) != 1) break;
    ssize_t r = recv(fd, p + got, n - got, MSG_DONTWAIT);
    if (r < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  return static_cast<int>(got);
}

namespace {
std::atomic<ZO_AddrInfoFn> g_addrInfo{nullptr};
std::atomic<void (*)(addrinfo*)> g_freeAddrInfo{nullptr};
}  // namespace

// Look-up results must be released by the counterpart of the function that made them. The two
// pointers are stored separately, so they should change only while no look-up is running.
void ZO_SetAddrInfoForTest(ZO_AddrInfoFn fn, void (*freeFn)(addrinfo*)) {
  g_addrInfo = fn;
  g_freeAddrInfo = fn ? freeFn : nullptr;
}

bool ZO_Routable(const sockaddr* addr, socklen_t len) { return zo::net::routable(addr, len); }

sockaddr_in6 ZO_Nat64Synth(const uint8_t prefix[12], const sockaddr_in& v4) {
  return zo::net::nat64Synth(prefix, v4);
}

bool ZO_Nat64Prefix(uint8_t prefix[12]) { return zo::net::lookUpNat64Prefix(prefix); }

int IOS_Server_IPV4toIPV6(int n, const sockaddr_in* v4, sockaddr_in6* v6) {
  if (!v4 || !v6 || n <= 0) return -1;
  const ZO_AddrInfoFn lookup = g_addrInfo.load() ? g_addrInfo.load() : &getaddrinfo;
  void (*release)(addrinfo*) = g_freeAddrInfo.load() ? g_freeAddrInfo.load() : &freeaddrinfo;
  int result = 0, got6 = 0;
  bool prefixTried = false, havePrefix = false;
  uint8_t prefix[12];
  for (int i = 0; i < n; ++i) {
    char text[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &v4[i].sin_addr, text, sizeof text);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* res = nullptr;
    int rc = lookup(text, nullptr, &hints, &res);
    if (rc != 0) {
      ZO_LOG_ALWAYS("[%s][%4d],%s:getaddrinfo error %d\n\n", rc);
      return -1;
    }
    // Starts over for each server, so a last server without an IPv6 form makes the result 0,
    // whatever earlier entries of v6 hold.
    result = 0;
    bool synth = false;
    for (addrinfo* a = res; a; a = a->ai_next) {
      if (a->ai_family == AF_INET) {
        // An IPv4 answer: on an IPv6-only network (no IPv4 route to a real server) the address
        // takes the NAT64 form that the network's resolver would have given.
        synth = v4[i].sin_addr.s_addr != 0 &&
                !ZO_Routable(reinterpret_cast<const sockaddr*>(&v4[i]), sizeof v4[i]);
        break;
      }
      if (a->ai_family == AF_INET6 && a->ai_addrlen >= sizeof(sockaddr_in6)) {
        std::memset(&v6[i], 0, sizeof v6[i]);
        std::memcpy(&v6[i].sin6_addr, &reinterpret_cast<const sockaddr_in6*>(a->ai_addr)->sin6_addr, 16);
        v6[i].sin6_family = AF_INET6;
        // The look-up names no service, so the port comes from the IPv4 entry, already in network
        // order.
        v6[i].sin6_port = v4[i].sin_port;
        ++got6;
        // Gives 1 only if this server and every earlier one got an IPv6 form. With server 0 on
        // IPv4 and server 1 on IPv6, got6 is 1 against i + 1 = 2, which gives -1.
        result = got6 == i + 1 ? 1 : -1;
        break;
      }
    }
    release(res);
    if (synth) {
      // The prefix is looked up at most once per call, and a failed look-up is remembered too.
      // Without a prefix the server stays IPv4 and the result stays 0.
      if (!prefixTried) {
        havePrefix = ZO_Nat64Prefix(prefix);
        prefixTried = true;
      }
      if (havePrefix) {
        v6[i] = ZO_Nat64Synth(prefix, v4[i]);
        ++got6;
        result = got6 == i + 1 ? 1 : -1;
      }
    }
  }
  return result;
}

// The upper 12 bytes are not checked, so the caller must know that the address carries an IPv4
// one.
int IOS_IPV6toIPV4(const sockaddr_in6* v6, sockaddr_in* v4) {
  if (!v6 || !v4) return -1;
  std::memset(v4, 0, sizeof *v4);
  v4->sin_family = AF_INET;
  v4->sin_port = v6->sin6_port;
  std::memcpy(&v4->sin_addr, &v6->sin6_addr.s6_addr[12], 4);
  return 0;
}

}  // namespace zo::p2p
