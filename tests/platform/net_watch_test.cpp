// The network watcher in a network namespace of the test's own, changed with the real `ip` tool:
// a burst of changes gives one report once it has settled, a change that leaves the usable network
// as it was gives none, and taking the network away and back gives another. An address on a link
// without a carrier (the cable not plugged in) is not a usable network until the carrier comes. A
// look that could not read the routing state is taken again without another change.
#include "platform/net_watch.h"

#include <gtest/gtest.h>
#include <net/if.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

// The looks of a watcher, as they come from its thread.
class Looks {
 public:
  zo::NetWatch::Options options() {
    zo::NetWatch::Options o;
    // Long enough that a step's `ip` process, held up on a loaded machine, does not split its
    // burst into two looks.
    o.settleMs = 1500;
    o.looked = [this](bool reported) {
      std::lock_guard<std::mutex> g(mutex_);
      looks_.push_back(reported);
      changed_.notify_all();
    };
    return o;
  }
  void reported() {
    std::lock_guard<std::mutex> g(mutex_);
    ++reports_;
  }
  // Waits for the next look (30 s at most) and tells whether it reported; nullopt when none came.
  std::optional<bool> next() {
    std::unique_lock<std::mutex> g(mutex_);
    if (!changed_.wait_for(g, std::chrono::seconds(30), [this] { return looks_.size() > read_; }))
      return std::nullopt;
    return looks_[read_++];
  }
  int reports() {
    std::lock_guard<std::mutex> g(mutex_);
    return reports_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<bool> looks_;
  size_t read_ = 0;
  int reports_ = 0;
};

// `ip -batch`: the commands of one step reach the kernel together, as one burst.
bool ip(const char* commands) {
  return std::system((std::string("printf '") + commands + "' | ip -batch - >/dev/null").c_str()) == 0;
}

class NetWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only the test's thread (and the processes and threads it starts) moves into the namespace.
    if (geteuid() != 0 || unshare(CLONE_NEWNET) != 0) GTEST_SKIP() << "needs root for a network namespace";
    // No IPv6 link-local addresses: their duplicate address detection ends a second or two later
    // with changes of its own, in the middle of the steps below.
    ASSERT_TRUE(
        ip("link set lo up\\nlink add v0 type veth peer name v1\\n"
           "link set v0 addrgenmode none\\nlink set v1 addrgenmode none\\n"));
  }
};

TEST_F(NetWatchTest, OneReportPerSettledChangeToAUsableNetwork) {
  ASSERT_TRUE(ip("link set v1 up\\nlink set v0 up\\n"));
  Looks looks;
  zo::NetWatch watch([&looks] { looks.reported(); }, looks.options());
  ASSERT_TRUE(watch.start());

  ASSERT_TRUE(
      ip("addr add 192.0.2.10/24 dev v0\\nroute add default via 192.0.2.1\\n"
         "addr add 2001:db8::10/64 dev v0 nodad\\n"));
  EXPECT_EQ(looks.next(), true);
  EXPECT_EQ(looks.reports(), 1);

  // Another loopback address: a change, but the same usable network.
  ASSERT_TRUE(ip("addr add 127.0.0.2/8 dev lo\\n"));
  EXPECT_EQ(looks.next(), false);

  ASSERT_TRUE(ip("route del default\\naddr del 192.0.2.10/24 dev v0\\naddr del 2001:db8::10/64 dev v0\\n"));
  EXPECT_EQ(looks.next(), false);
  ASSERT_TRUE(ip("addr add 192.0.2.10/24 dev v0\\nroute add default via 192.0.2.1\\n"));
  EXPECT_EQ(looks.next(), true);
  EXPECT_EQ(looks.reports(), 2);
}

TEST_F(NetWatchTest, AnAddressWithoutACarrierIsNoNetworkUntilTheCarrierComes) {
  Looks looks;
  zo::NetWatch watch([&looks] { looks.reported(); }, looks.options());
  ASSERT_TRUE(watch.start());
  // v0 is up with its address, but its peer is down: no carrier.
  ASSERT_TRUE(ip("addr add 198.51.100.2/24 dev v0\\nlink set v0 up\\n"));
  EXPECT_EQ(looks.next(), false);
  ASSERT_TRUE(ip("link set v1 up\\n"));
  EXPECT_EQ(looks.next(), true);
  EXPECT_EQ(looks.reports(), 1);
}

TEST_F(NetWatchTest, AStopDuringTheSettleTimeEndsAtOnceWithoutAReport) {
  Looks looks;
  zo::NetWatch::Options options = looks.options();
  options.settleMs = 600000;
  zo::NetWatch watch([&looks] { looks.reported(); }, options);
  ASSERT_TRUE(watch.start());
  ASSERT_TRUE(ip("link set v1 up\\nlink set v0 up\\naddr add 192.0.2.10/24 dev v0\\n"));
  watch.stop();
  EXPECT_EQ(looks.reports(), 0);
}

// The reading fails at the look after the network came up (the kernel's dump refused or not
// answered in time): the network is reported all the same, by a look taken again a little later,
// with nothing else changing meanwhile.
TEST_F(NetWatchTest, AFailedReadingIsTakenAgainWithoutAnotherChange) {
  Looks looks;
  zo::NetWatch::Options options = looks.options();
  std::atomic<int> reads{0};
  options.read = [&reads](zo::netlink::HostNet& net) {
    const int n = reads++;
    if (n == 1) return false;  // the first look after the change
    if (n >= 2) {
      // From then on a usable network: an address on an interface that is up with a carrier.
      net.linkFlags[7] = IFF_UP | IFF_RUNNING;
      net.addresses.push_back({AF_INET, 7, std::string("\xc0\x00\x02\x0a", 4)});
    }
    return true;
  };
  zo::NetWatch watch([&looks] { looks.reported(); }, options);
  ASSERT_TRUE(watch.start());
  // One change, to set the look going.
  ASSERT_TRUE(ip("link set v1 up\nlink set v0 up\n"));
  EXPECT_EQ(looks.next(), false);
  EXPECT_EQ(looks.next(), true);
  EXPECT_EQ(looks.reports(), 1);
}

}  // namespace
