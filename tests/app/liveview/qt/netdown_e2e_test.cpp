// The host's network goes away while the real client shows a camera's live video, and comes back
// (netdown_e2e.sh): the camera, seen gone, logs in again by itself once the link is back and plays
// in the same pane, on each of the two transports.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/sdk/camera/e2e_util.h"
#include "zo_test_paths.h"

namespace {

using namespace e2e;

class NetworkDown : public ::testing::TestWithParam<int> {};

TEST_P(NetworkDown, APlayingCameraPlaysAgainInItsPaneOnceTheLinkIsBack) {
  if (env("DISPLAY").empty()) GTEST_SKIP() << "no display: X window tests skipped";
  if (access(ZO_DRIVE_BIN, X_OK) != 0 || access(env("ZO_SIM_BIN").c_str(), X_OK) != 0)
    GTEST_SKIP() << "zo-drive / zo-sim not built";
  if (geteuid() != 0 || std::system("unshare -n true 2>/dev/null") != 0)
    GTEST_SKIP() << "network namespaces are not available (needs root and unshare -n)";
  const std::string home = env("ZO_HOME") + "/netdown" + std::to_string(GetParam());
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home);
  // The link stays down 15 s past the camera's going: the connect thread's next open (after its
  // 10 s wait) begins while the link is down, and is still going when it comes back.
  const std::string cmd = "B=" + testfiles::shellWord(ZO_BINARY_DIR) +
                          " S=" + testfiles::shellWord(ZO_SOURCE_DIR) + " H=" + testfiles::shellWord(home) +
                          " sh " +
                          testfiles::shellWord(ZO_SOURCE_DIR "/tests/app/liveview/qt/netdown_e2e.sh") + " " +
                          std::to_string(GetParam()) + " 15";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

INSTANTIATE_TEST_SUITE_P(Transports, NetworkDown, ::testing::Values(1, 0),
                         [](const auto& info) { return info.param == 1 ? "native" : "second"; });

}  // namespace
