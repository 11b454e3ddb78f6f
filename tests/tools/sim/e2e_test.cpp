// The simulated camera's device through the real SDK (zo-cli) on both stacks: the state file and
// the command log of a connection, and a login fault.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/sdk/camera/e2e_util.h"

namespace {

using namespace std::chrono_literals;

class SimDeviceEndToEnd : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    // The stack and test name go into the rig's name, which keeps the runs apart. When the
    // programs aren't there the test is skipped, not failed.
    if (!rig_.prepare(GetParam(), "sim-" + e2e::stackName(GetParam()) + "-" +
                                      ::testing::UnitTest::GetInstance()->current_test_info()->name()))
      GTEST_SKIP() << "zo-sim / zo-cli not built";
  }
  e2e::CameraRig rig_;
};

TEST_P(SimDeviceEndToEnd, ConnectionShowsInStateFileAndCommandLog) {
  const std::string state = rig_.home() + "/state.json";
  // start() returns an error text, so empty means the camera is running.
  ASSERT_EQ(rig_.start({"--login", "newext", "--profile", "fish", "--state", state, "--log-commands"}), "");
  std::string out;
  EXPECT_EQ(rig_.cli("connect", {"--timeout", "25"}, out), 0) << out;
  std::vector<int> states = e2e::statesOf(out);
  ASSERT_FALSE(states.empty()) << out;
  // Only the last state has to be 4; those passed on the way are not checked.
  EXPECT_EQ(states.back(), 4) << out;

  // The requests the SDK sends after every login are all answered and counted.
  std::string log = rig_.cameraLog("cmd 0x413C");
  // The login request appears in the log with its payload masked, so the credentials aren't
  // written out.
  EXPECT_NE(log.find("cmd 0x1000 status 0 payload (masked"), std::string::npos) << log;
  for (const char* id : {"0xF005", "0x4179", "0x4117", "0xF001", "0x413C"})
    EXPECT_NE(log.find(std::string("cmd ") + id + " status 0"), std::string::npos) << id << "\n" << log;
  nlohmann::json s = nlohmann::json::parse(e2e::slurp(state), nullptr, false);
  ASSERT_FALSE(s.is_discarded());
  // At least one, because a client that connects again repeats these requests.
  EXPECT_GE(s["counts"]["0x1000"].get<int>(), 1);
  EXPECT_GE(s["counts"]["0xF005"].get<int>(), 1);
  EXPECT_EQ(s["FishDevInfo"]["fish"], 1);
  EXPECT_EQ(s["user"], "admin");
}

TEST_P(SimDeviceEndToEnd, RefusedLoginNeverReachesStateFour) {
  ASSERT_EQ(rig_.start({"--login", "newext", "--fault", "0x1000:status=-2", "--log-commands"}), "");
  std::string out;
  // Reconnecting is turned off, and the refused login must make the command itself fail.
  EXPECT_NE(rig_.cli("connect", {"--timeout", "10", "--reconnect", "0"}, out), 0) << out;
  std::vector<int> states = e2e::statesOf(out);
  for (int st : states) EXPECT_NE(st, 4) << out;
  // Shows that the injected status was really sent. A camera that was never reached would also
  // give a failing command and no state 4.
  EXPECT_NE(rig_.cameraLog("cmd 0x1000 status -2").find("cmd 0x1000 status -2"), std::string::npos);
}

// Runs each test on both stacks, with the stack's name as the suffix.
INSTANTIATE_TEST_SUITE_P(Stacks, SimDeviceEndToEnd, ::testing::Values(1, 0),
                         [](const auto& info) { return e2e::stackName(info.param); });

}  // namespace
