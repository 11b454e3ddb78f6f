// Watches the host's network through the kernel's routing netlink (links, IPv4 and IPv6 addresses
// and routes) and tells its owner when it changed and the host has a usable network (see
// netlink::usableNetwork: a global address on an interface that is up with a carrier). The
// messages come in bursts (a link, its addresses, its routes, a DHCP lease): one look is taken once
// they have stopped for the settle time, and a report is made only when that look finds a usable
// network different from the last one seen. The first look, in start(), reports nothing. A look
// that cannot read the routing state is tried again a little later, a few times, so that a failed
// reading just as the network came up does not wait for some other change to be reported.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/netlink_routes.h"

namespace zo {

class NetWatch {
 public:
  struct Options {
    int64_t settleMs = 2000;  // quiet time after the last message before the look
    // After every look but the first, on the watcher's thread, with whether it reported (tests).
    std::function<void(bool reported)> looked;
    // Reads the routing state into its argument, false when it could not be read (tests); the
    // kernel's dumps when unset.
    std::function<bool(netlink::HostNet&)> read;
  };
  // `onUsable` runs on the watcher's thread.
  NetWatch(std::function<void()> onUsable, Options options);
  explicit NetWatch(std::function<void()> onUsable);
  ~NetWatch();  // stop()
  NetWatch(const NetWatch&) = delete;
  NetWatch& operator=(const NetWatch&) = delete;

  // Opens the routing socket, takes the first look and starts the thread. False (with a line on
  // standard error) when the socket cannot be had: nothing will be reported.
  bool start();
  // Ends the thread and closes the sockets; nothing is reported after it returns.
  void stop();

 private:
  void run();
  // False when the routing state could not be read: nothing was reported.
  bool lookAndReport();
  // A dump of the links, addresses and routes into `net`; false when a dump failed.
  bool look(netlink::HostNet& net);
  // Drains the group socket: 1 when something came (or the kernel dropped messages for us),
  // 0 when nothing did, -1 on a receive error.
  int drain();
  // Waits `ms` or until stop(); true when stopped.
  bool pause(int64_t ms);

  std::function<void()> onUsable_;
  Options options_;
  int events_ = -1;  // the socket of the link, address and route groups
  int wake_ = -1;    // an eventfd: stop() wakes the thread with it
  uint32_t seq_ = 0;
  std::vector<std::string> last_;  // what the last successful look found
  std::thread thread_;
};

}  // namespace zo
