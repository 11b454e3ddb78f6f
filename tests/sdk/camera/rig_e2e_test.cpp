// scripts/sim-rig end to end in the test's network namespace: it starts the server and N cameras,
// seeds the client's profile (prefix, region, devices, connect list, panes), `zo-cli connect`
// logs in to every camera, and when the rig ends no process it started is left.
#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "tests/sdk/camera/e2e_util.h"
#include "zo_test_paths.h"

namespace {

using namespace e2e;

struct RigCase {
  const char* name;
  int transport;
  int cameras;
};

class SimRig : public ::testing::TestWithParam<RigCase> {};

bool running(pid_t pid) { return kill(pid, 0) == 0 || errno != ESRCH; }

TEST_P(SimRig, EveryCameraLogsInAndNothingIsLeftRunning) {
  const RigCase& c = GetParam();
  const std::string cli = env("ZO_CLI_BIN");
  if (access(cli.c_str(), X_OK) != 0 || access(env("ZO_SIM_BIN").c_str(), X_OK) != 0)
    GTEST_SKIP() << "zo-sim / zo-cli not built";
  const std::string home = env("ZO_HOME") + "/" + c.name;
  std::system(("rm -rf '" + home + "' && mkdir -p '" + home + "'").c_str());
  // Connects to each camera in turn; one log per camera.
  const std::string loop = "i=1; while [ $i -le " + std::to_string(c.cameras) +
                           " ]; do uid=$(printf 'SIMR-%06d-ABCDE' $i); '" + cli +
                           "' connect $uid admin 123 --timeout 30 > '" + home +
                           "'/connect-$i.log 2>&1 || exit 1; i=$((i + 1)); done";
  Child rig({ZO_SOURCE_DIR "/scripts/sim-rig", "--build", ZO_BINARY_DIR, "--home", home, "-n",
             std::to_string(c.cameras), "--size", "160x96", "--transport", std::to_string(c.transport), "--",
             "sh", "-c", loop},
            home + "/rig.log");
  int code = rig.wait();
  std::string log = slurp(home + "/rig.log");
  EXPECT_EQ(code, 0) << log;
  EXPECT_NE(log.find("sim-rig: ready"), std::string::npos) << log;
  for (int i = 1; i <= c.cameras; ++i) {
    std::string out = slurp(home + "/connect-" + std::to_string(i) + ".log");
    auto states = statesOf(out);
    EXPECT_FALSE(states.empty() || states.back() != 4) << "camera " << i << ":\n" << out;
  }

  // The server and every camera were started and are gone now.
  std::istringstream pids(slurp(home + "/rig/pids"));
  int count = 0;
  for (pid_t pid; pids >> pid; ++count) EXPECT_FALSE(running(pid)) << "process " << pid << " still runs";
  EXPECT_EQ(count, c.cameras + 1);

  // The profile the client reads: devices named by their UIDs, all on the connect list, in panes.
  const std::string db = home + "/Library/mirvane.sqlite";
  auto sql = [&](const std::string& q) { return testfiles::shell("sqlite3 '" + db + "' \"" + q + "\""); };
  EXPECT_EQ(sql("SELECT count(*) FROM tab_Devices WHERE dev_uid = dev_name AND dev_uid LIKE 'SIMR-%'"),
            std::to_string(c.cameras));
  EXPECT_EQ(sql("SELECT count(*) FROM tab_DevicesNeedConnect"), std::to_string(c.cameras));
  EXPECT_EQ(sql("SELECT group_concat(num_inLiveShowV) FROM (SELECT num_inLiveShowV FROM "
                "tab_DevicesInLiveShowView WHERE dev_uid = 'SIMR-000002-ABCDE')"),
            c.cameras >= 2 ? "1" : "");
}

INSTANTIATE_TEST_SUITE_P(Transports, SimRig,
                         ::testing::Values(RigCase{"native16", 1, 16}, RigCase{"lkcs2", 0, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
