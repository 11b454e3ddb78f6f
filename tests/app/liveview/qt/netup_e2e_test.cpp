// The real client started while its host has no network (netup_e2e.sh): its camera, given up on at
// its first time-out, logs in by itself once the link comes up, on each of the two transports.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/sdk/camera/e2e_util.h"
#include "zo_test_paths.h"

namespace {

using namespace e2e;

class NetworkUp : public ::testing::TestWithParam<int> {};

TEST_P(NetworkUp, ACameraNeverLoggedInLogsInOnceTheLinkComesUp) {
  if (access(ZO_DRIVE_BIN, X_OK) != 0 || access(env("ZO_SIM_BIN").c_str(), X_OK) != 0)
    GTEST_SKIP() << "zo-drive / zo-sim not built";
  if (geteuid() != 0 || std::system("unshare -n true 2>/dev/null") != 0)
    GTEST_SKIP() << "network namespaces are not available (needs root and unshare -n)";
  const std::string home = env("ZO_HOME") + "/netup" + std::to_string(GetParam());
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home);
  const std::string cmd = "B=" + testfiles::shellWord(ZO_BINARY_DIR) +
                          " S=" + testfiles::shellWord(ZO_SOURCE_DIR) + " H=" + testfiles::shellWord(home) +
                          " sh " + testfiles::shellWord(ZO_SOURCE_DIR "/tests/app/liveview/qt/netup_e2e.sh") +
                          " " + std::to_string(GetParam());
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

INSTANTIATE_TEST_SUITE_P(Transports, NetworkUp, ::testing::Values(1, 0),
                         [](const auto& info) { return info.param == 1 ? "native" : "second"; });

}  // namespace
