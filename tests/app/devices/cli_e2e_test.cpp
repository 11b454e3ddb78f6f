// `zo-cli devices` on a database of its own, one step after the other as an operator would use the
// page: each step's exit code and notice, and the rows it leaves as the sqlite3 shell reads them.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/sdk/camera/e2e_util.h"
#include "zo_test_paths.h"

namespace {

using namespace e2e;

struct Step {
  std::vector<std::string> args;
  int exit;
  const char* notice;  // "" none
  const char* sql;     // "" no check
  const char* rows;
};

const char* kRegions = "SELECT regionName, fatherRegion FROM tab_Devices WHERE isTheRegion ORDER BY id;";
const char* kDevices =
    "SELECT dev_uid, fatherRegion, dev_name, view_acc, dev_pwd, view_pwd FROM tab_Devices "
    "WHERE NOT isTheRegion ORDER BY id;";

TEST(DevicesCli, RegionsDevicesAndDeletionOverTheDatabase) {
  const std::string cli = env("ZO_CLI_BIN");
  if (access(cli.c_str(), X_OK) != 0) GTEST_SKIP() << "zo-cli not built";
  const std::string home = env("ZO_HOME") + "/steps";
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home);
  const std::string db = home + "/Library/mirvane.sqlite";

  const Step steps[] = {
      {{"add-region", "区域", "仓库"}, 0, "", kRegions, "仓库|区域"},
      {{"add-region", "仓库", "东门#1"}, 0, "", kRegions, "仓库|区域\n东门1|仓库"},  // the mark filtered
      {{"add-region", "仓库", "东门1"}, 1, "区域名称已经存在！", kRegions, "仓库|区域\n东门1|仓库"},
      {{"add-region", "东门1", "区域"}, 1, "该名称不能使用！", "", ""},
      {{"add-region", "nowhere", "x"}, 1, "请选择父层区域！", "", ""},
      // The UID as typed is checked and normalised; the factory credentials unless given.
      {{"add", "abcd123456abcde", "--region", "东门1", "--name", "gate"},
       0,
       "",
       kDevices,
       "ABCD-123456-ABCDE|东门1|gate|admin|kevro|kevro"},
      {{"add", "ABCD-123456-ABCDE"}, 1, "ABCD-123456-ABCDE 设备已经存在！", "", ""},
      {{"add", "ABC"}, 1, "Unavailable UID", "", ""},
      {{"add", "WXYZ-000001-ABCDE", "--region", "仓库"}, 0, "", "", ""},
      // Both password columns take the new password; a quote is a value, never SQL.
      {{"edit", "ABCD-123456-ABCDE", "--user", "op", "--password", "it's new"},
       0,
       "",
       kDevices,
       "ABCD-123456-ABCDE|东门1|gate|op|it's new|it's new\nWXYZ-000001-ABCDE|仓库||admin|kevro|kevro"},
      {{"edit", "仓库", "--name", "x"}, 1, "请选择要修改的设备！", "", ""},
      // A rename moves the region's children with it.
      {{"rename-region", "仓库", "库房"},
       0,
       "",
       "SELECT group_concat(regionName || dev_uid || '<' || fatherRegion, ' ') FROM tab_Devices;",
       "库房<区域 东门1<库房 ABCD-123456-ABCDE<东门1 WXYZ-000001-ABCDE<库房"},
      {{"rename-region", "区域", "y"}, 1, "该区域不能编辑！", "", ""},
      // Ticking 东门1 ticks its device: both go, the highlighted region stays.
      {{"delete-regions", "库房", "东门1"},
       0,
       "",
       "SELECT group_concat(regionName || dev_uid, ' ') FROM tab_Devices;",
       "库房 WXYZ-000001-ABCDE"},
      {{"delete-devices", "WXYZ-000001-ABCDE"}, 0, "", "SELECT count(*) FROM tab_Devices;", "1"},
  };
  int n = 0;
  for (const Step& step : steps) {
    std::vector<std::string> argv{cli, "devices"};
    argv.insert(argv.end(), step.args.begin(), step.args.end());
    const std::string out = home + "/step" + std::to_string(++n) + ".out";
    Child child(argv, out, {{"ZO_HOME", home}});
    const int exit = child.wait();
    const std::string printed = slurp(out);
    SCOPED_TRACE("step " + std::to_string(n) + ":\n" + printed);
    EXPECT_EQ(exit, step.exit);
    const bool noticed = printed.find("notice ") != std::string::npos;
    if (*step.notice) {
      EXPECT_NE(printed.find(std::string("notice ") + step.notice + "\n"), std::string::npos);
    } else {
      EXPECT_FALSE(noticed);
    }
    if (*step.sql) {
      EXPECT_EQ(shell("sqlite3 '" + db + "' \"" + step.sql + "\""), step.rows);
    }
  }
  // The tree as the page shows it, after the last step.
  Child list({cli, "devices", "list"}, home + "/list.out", {{"ZO_HOME", home}});
  EXPECT_EQ(list.wait(), 0);
  EXPECT_EQ(slurp(home + "/list.out"), "区域/\n  库房/\n");
}

// Against a simulated camera whose password is not the factory one: a device added with the
// defaults is refused (3); the same process's camera logs in (4) once the password is edited, with no
// restart; a device deleted and added again with the right password logs in at once.
TEST(DevicesCli, EditedCredentialsReachTheCamera) {
  const std::string cli = env("ZO_CLI_BIN");
  if (access(cli.c_str(), X_OK) != 0 || access(env("ZO_SIM_BIN").c_str(), X_OK) != 0)
    GTEST_SKIP() << "zo-sim / zo-cli not built";
  const std::string home = env("ZO_HOME") + "/credentials";
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home);
  const std::string uid = "SIMR-000001-ABCDE";
  auto step = [&](const std::string& name, const std::string& args) {
    return "'" + cli + "' devices " + args + " > '" + home + "/" + name + ".out' 2>&1; echo $? >> '" + home +
           "/" + name + ".out'; ";
  };
  // The rig stores the device with the right password: it goes first.
  const std::string script = step("seeded", "delete-devices " + uid) +
                             step("add", "add " + uid + " --connect 30") +
                             step("edit", "edit " + uid + " --password secret --connect 30") +
                             step("delete", "delete-devices " + uid) +
                             step("readd", "add " + uid + " --password secret --connect 30");
  Child rig({ZO_SOURCE_DIR "/scripts/sim-rig", "--build", ZO_BINARY_DIR, "--home", home, "-n", "1", "--size",
             "160x96", "--pass", "secret", "--", "sh", "-c", script},
            home + "/rig.log");
  ASSERT_EQ(rig.wait(), 0) << slurp(home + "/rig.log");
  auto lines = [&](const std::string& name) {
    std::string out, all = slurp(home + "/" + name + ".out");
    std::istringstream in(all);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("state ", 0) == 0 || line.rfind("notice ", 0) == 0 || line.size() == 1)
        out += line + ";";
    return out;
  };
  EXPECT_EQ(lines("seeded"), "0;");
  EXPECT_EQ(lines("add"), "state 3;0;");
  EXPECT_EQ(lines("edit"), "state 3;state 4;0;");
  EXPECT_EQ(lines("delete"), "0;");
  EXPECT_EQ(lines("readd"), "state 4;0;");
  EXPECT_EQ(shell("sqlite3 '" + home +
                  "/Library/mirvane.sqlite' \"SELECT view_acc, dev_pwd, view_pwd FROM "
                  "tab_Devices WHERE dev_uid = '" +
                  uid + "';\""),
            "admin|secret|secret");
}

// The LAN search and add, against simulated cameras behind a veth pair (lan_e2e.sh).
TEST(DevicesCli, LanSearchListsEachUsableUidOnceAndAddsItOnce) {
  if (access(env("ZO_CLI_BIN").c_str(), X_OK) != 0 || access(env("ZO_SIM_BIN").c_str(), X_OK) != 0)
    GTEST_SKIP() << "zo-sim / zo-cli not built";
  if (geteuid() != 0 || std::system("unshare -n true 2>/dev/null") != 0)
    GTEST_SKIP() << "network namespaces are not available (needs root and unshare -n)";
  const std::string home = env("ZO_HOME") + "/lan";
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home);
  const std::string cmd = "B=" + shellWord(ZO_BINARY_DIR) + " H=" + shellWord(home) + " sh " +
                          shellWord(ZO_SOURCE_DIR "/tests/app/devices/lan_e2e.sh");
  EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

}  // namespace
