// End-to-end: p2pcat moves random bytes through the simulated server, on a LAN (veth pair, no
// server), through the relay, through a stack lent out as a super device, from an IPv6-only network (NAT64),
// and under loss, duplication and reordering; refusals and time-outs come back as their codes. Each case runs
// e2e.sh in a network namespace of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/sdk/camera/file_util.h"
#include "zo_test_paths.h"

namespace {

bool haveNamespaces() { return geteuid() == 0 && std::system("unshare -n true 2>/dev/null") == 0; }

class E2E : public ::testing::TestWithParam<const char*> {};

TEST_P(E2E, Case) {
  if (!haveNamespaces()) GTEST_SKIP() << "network namespaces are not available (needs root and unshare -n)";
  const std::string cmd = "B=" + testfiles::shellWord(ZO_BINARY_DIR) + " sh " +
                          testfiles::shellWord(ZO_SOURCE_DIR "/tests/transport/zoppp/e2e.sh") + " " +
                          GetParam();
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

INSTANTIATE_TEST_SUITE_P(Paths, E2E,
                         ::testing::Values("server", "lan", "relay", "sdev", "nat64", "impaired", "refuse-ff",
                                           "refuse-fe", "timeout"),
                         [](const auto& info) {
                           std::string n = info.param;
                           for (auto& c : n)
                             if (c == '-') c = '_';
                           return n;
                         });

}  // namespace
