#include "platform/net_watch.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace zo {

namespace {

// A receive error on the group socket, or a look that could not read the routing state, is tried
// again after this wait, at most this many times in a row: 5 tries over 5 s. Then the receive gives
// up (with a line) rather than spin, and the look waits for the next change.
constexpr int64_t kRetryWaitMs = 1000;
constexpr int kMaxFailuresInARow = 5;
// A dump's reply that does not come within this time is given up (the look fails).
constexpr int kDumpReplyWaitMs = 2000;
// One receive of a dump: the kernel fills up to a page-sized buffer per message batch; a larger
// one is refused as truncated, never read in part.
constexpr size_t kDumpBufferBytes = 64 * 1024;

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Sends the dump request `type` and reads its whole reply into `net`.
bool dump(int fd, int wake, uint16_t type, uint32_t seq, netlink::HostNet& net) {
  struct {
    nlmsghdr h;
    union {
      ifinfomsg link;
      ifaddrmsg address;
      rtmsg route;
    };
  } request{};
  const size_t body = type == RTM_GETLINK   ? sizeof(ifinfomsg)
                      : type == RTM_GETADDR ? sizeof(ifaddrmsg)
                                            : sizeof(rtmsg);
  request.h.nlmsg_len = NLMSG_LENGTH(body);
  request.h.nlmsg_type = type;
  request.h.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
  request.h.nlmsg_seq = seq;
  // AF_UNSPEC in each request's first byte: every family.
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(fd, &request, request.h.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0)
    return false;
  std::vector<uint8_t> buffer(kDumpBufferBytes);
  for (;;) {
    pollfd p[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
    const int ready = ::poll(p, 2, kDumpReplyWaitMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || p[1].revents) return false;
    sockaddr_nl from{};
    socklen_t fromSize = sizeof from;
    const ssize_t n = ::recvfrom(fd, buffer.data(), buffer.size(), MSG_TRUNC | MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &fromSize);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0 || size_t(n) > buffer.size()) return false;
    if (from.nl_pid != 0) continue;  // only the kernel answers a dump
    switch (netlink::readDump(buffer.data(), size_t(n), seq, net)) {
      case netlink::ReadResult::Done:
        return true;
      case netlink::ReadResult::Failed:
        return false;
      case netlink::ReadResult::More:
        break;
    }
  }
}

}  // namespace

NetWatch::NetWatch(std::function<void()> onUsable, Options options)
    : onUsable_(std::move(onUsable)), options_(std::move(options)) {}

NetWatch::NetWatch(std::function<void()> onUsable) : NetWatch(std::move(onUsable), Options()) {}

NetWatch::~NetWatch() { stop(); }

bool NetWatch::start() {
  if (thread_.joinable()) return true;
  events_ = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
  sockaddr_nl groups{};
  groups.nl_family = AF_NETLINK;
  groups.nl_groups =
      RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
  if (events_ < 0 || ::bind(events_, reinterpret_cast<sockaddr*>(&groups), sizeof groups) != 0) {
    std::fprintf(stderr, "netwatch: no routing socket (%s); network changes are not followed\n",
                 std::strerror(errno));
    closeFd(events_);
    return false;
  }
  wake_ = ::eventfd(0, EFD_CLOEXEC);
  if (wake_ < 0) {
    std::fprintf(stderr, "netwatch: no eventfd (%s); network changes are not followed\n",
                 std::strerror(errno));
    closeFd(events_);
    return false;
  }
  // Bound before this look: a change during it still arms a look of its own.
  netlink::HostNet net;
  if (look(net)) last_ = netlink::usableNetwork(net);
  thread_ = std::thread(&NetWatch::run, this);
  return true;
}

void NetWatch::stop() {
  if (thread_.joinable()) {
    const uint64_t one = 1;
    while (::write(wake_, &one, sizeof one) < 0 && errno == EINTR) {
    }
    thread_.join();
  }
  closeFd(events_);
  closeFd(wake_);
}

bool NetWatch::pause(int64_t ms) {
  pollfd p{wake_, POLLIN, 0};
  for (;;) {
    const int ready = ::poll(&p, 1, int(ms));
    if (ready < 0 && errno == EINTR) continue;
    return ready != 0;
  }
}

int NetWatch::drain() {
  int got = 0;
  uint8_t buffer[8192];
  for (;;) {
    sockaddr_nl from{};
    socklen_t fromSize = sizeof from;
    const ssize_t n = ::recvfrom(events_, buffer, sizeof buffer, MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &fromSize);
    if (n >= 0) {
      // What changed is not read from the message: the look reads the whole state again.
      if (n > 0 && from.nl_pid == 0) got = 1;
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) return got;
    // The kernel dropped messages for us: something changed, and the look does not need them.
    if (errno == ENOBUFS) {
      got = 1;
      continue;
    }
    return -1;
  }
}

bool NetWatch::look(netlink::HostNet& net) {
  if (options_.read) return options_.read(net);
  int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd < 0) return false;
  const bool ok = dump(fd, wake_, RTM_GETLINK, ++seq_, net) && dump(fd, wake_, RTM_GETADDR, ++seq_, net) &&
                  dump(fd, wake_, RTM_GETROUTE, ++seq_, net);
  closeFd(fd);
  return ok;
}

bool NetWatch::lookAndReport() {
  netlink::HostNet net;
  if (!look(net)) {
    if (options_.looked) options_.looked(false);
    return false;
  }
  std::vector<std::string> now = netlink::usableNetwork(net);
  const bool report = !now.empty() && now != last_;
  last_ = std::move(now);
  if (report && onUsable_) onUsable_();
  if (options_.looked) options_.looked(report);
  return true;
}

void NetWatch::run() {
  using Clock = std::chrono::steady_clock;
  // When the settled burst is to be looked at; armed only while one is waiting.
  Clock::time_point due{};
  bool armed = false;
  int failures = 0;
  int lookRetries = 0;  // looks taken again in a row because the last could not read
  for (;;) {
    int timeout = -1;
    if (armed) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - Clock::now()).count();
      timeout = left < 0 ? 0 : int(left);
    }
    pollfd p[2] = {{events_, POLLIN, 0}, {wake_, POLLIN, 0}};
    const int ready = ::poll(p, 2, timeout);
    if (ready < 0 && errno != EINTR) {
      std::fprintf(stderr, "netwatch: poll failed (%s)\n", std::strerror(errno));
      if (pause(kRetryWaitMs)) return;
      continue;
    }
    if (ready > 0 && p[1].revents) return;
    if (ready > 0 && p[0].revents) {
      const int got = drain();
      if (got < 0) {
        const int error = errno;
        if (++failures >= kMaxFailuresInARow) {
          std::fprintf(
              stderr,
              "netwatch: the routing socket keeps failing (%s); network changes are no longer followed\n",
              std::strerror(error));
          pause(-1);
          return;
        }
        if (pause(kRetryWaitMs)) return;
        continue;
      }
      failures = 0;
      if (got > 0) {
        due = Clock::now() + std::chrono::milliseconds(options_.settleMs);
        armed = true;
        lookRetries = 0;
      }
    }
    if (armed && Clock::now() >= due) {
      armed = false;
      if (lookAndReport()) {
        lookRetries = 0;
      } else if (lookRetries < kMaxFailuresInARow) {
        ++lookRetries;
        std::fprintf(stderr, "netwatch: the routing tables could not be read; trying again in %lld ms\n",
                     static_cast<long long>(kRetryWaitMs));
        due = Clock::now() + std::chrono::milliseconds(kRetryWaitMs);
        armed = true;
      } else {
        lookRetries = 0;
        std::fprintf(stderr, "netwatch: the routing tables could not be read; waiting for the next change\n");
      }
    }
  }
}

}  // namespace zo
