// The alarm and SD card pages' decisions (`zo-cli alarm`, `zo-cli sdcard`) against the simulated
// camera through the real SDK, in the test's network namespace, for the new, old, mixed and
// fish-eye command sets: every get fills the page, every set's values reach the device's state file, what
// the pages do not own stays as the device had it, and a stream change brings the camera back.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "tests/sdk/camera/e2e_util.h"

namespace {

using namespace e2e;
using Fields = std::map<std::string, std::string>;

Fields fieldsOf(const std::string& out, bool afterReadBack) {
  Fields f;
  std::istringstream in(out);
  bool back = false;
  for (std::string line; std::getline(in, line);) {
    if (line == "read back") back = true;
    size_t eq = line.find('=');
    if (back == afterReadBack && eq != std::string::npos && line.find(' ') > eq)
      f[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return f;
}

// The whole-number field `name` of the record `record` in the state file, or -1.
long stateField(const std::string& state, const std::string& record, const std::string& name) {
  size_t r = state.find("\"" + record + "\"");
  if (r == std::string::npos) return -1;
  size_t end = state.find('}', r);
  size_t f = state.find("\"" + name + "\"", r);
  if (f == std::string::npos || f > end) return -1;
  size_t colon = state.find(':', f);
  return std::strtol(state.c_str() + colon + 1, nullptr, 10);
}

class PagesEndToEnd : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    std::string name = std::string("alarm-pages-") + GetParam();
    if (!rig_.prepare(1, name)) GTEST_SKIP() << "zo-sim / zo-cli not built";
    std::string help = run({"sh", "-c", "'" + rig_.sim() + "' camera --help 2>&1"});
    if (help.find("--state") == std::string::npos) GTEST_SKIP() << "the simulated camera has no state file";
    std::string commands = run({"sh", "-c", "'" + rig_.cliPath() + "' 2>&1"});
    if (commands.find("sdcard UID") == std::string::npos)
      GTEST_SKIP() << "zo-cli has no page commands in this build";
    std::string error = rig_.start({"--profile", GetParam(), "--state", statePath(), "--format-ms", "200"});
    ASSERT_TRUE(error.empty()) << error;
  }
  int page(const char* command, const std::string& args, std::string& out) {
    std::vector<std::string> argv = {rig_.cliPath(), command, CameraRig::kUid, "admin", "123",
                                     "--timeout",    "30"};
    std::istringstream in(args);
    for (std::string w; in >> w;) argv.push_back(w);
    std::string log = rig_.home() + "/" + command + ".log";
    int code = Child(argv, log, rig_.clientEnv()).wait();
    out = slurp(log);
    return code;
  }
  std::string statePath() const { return rig_.home() + "/state.json"; }
  bool fish() const { return std::string(GetParam()) == "fish"; }
  // Only the new command set (and the fish-eye one built on it) offers the alarm sound, 0x4185.
  bool alarmSound() const { return std::string(GetParam()) == "new" || fish(); }

  CameraRig rig_;
};

TEST_P(PagesEndToEnd, AlarmPageReadsAndSetsEveryGroup) {
  std::string out;
  ASSERT_EQ(page("alarm", "", out), 0) << out;
  Fields first = fieldsOf(out, false);
  EXPECT_EQ(first["soundUnlocked"], alarmSound() ? "1" : "0") << out;
  const std::string before = slurp(statePath());

  const std::string set =
      "motion=1 sensitivity=2 voice=1 volume=64 external=1 alwaysOpen=0 email=1 ftpPicture=1 ftpVideo=0 "
      "relay=1 relayTime=20 sdPicture=1 sdVideo=1 preset=3 sound=1 soundType=1 soundDuration=30";
  EXPECT_EQ(page("alarm", set, out), 0) << out;
  Fields back = fieldsOf(out, true);
  std::istringstream in(set);
  for (std::string w; in >> w;) {
    const std::string name = w.substr(0, w.find('=')), value = w.substr(w.find('=') + 1);
    if (!alarmSound() && name.rfind("sound", 0) == 0) continue;  // no alarm sound on this device
    EXPECT_EQ(back[name], value) << name << "\n" << out;
  }
  const std::string state = slurp(statePath());
  EXPECT_EQ(stateField(state, "AudioAlarmParam", "u32Sensi"), 64) << state;
  EXPECT_EQ(stateField(state, "AlarmLinkageParam", "u32RelayTime"), 20) << state;
  EXPECT_EQ(stateField(state, "AlarmLinkageParam", "u32PTZ"), 3) << state;
  // What the page does not own is as the device had it.
  for (auto [record, field] : {std::pair{"AudioAlarmParam", "u32conti"},
                               {"AudioAlarmParam", "u32Channel"},
                               {"AlarmLinkageParam", "u32Svr"},
                               {"ExternalAlarmParam", "u32Channel"}})
    EXPECT_EQ(stateField(state, record, field), stateField(before, record, field)) << record << "." << field;
  // Motion switched off: every area goes off, area 1 keeps the chosen sensitivity.
  EXPECT_EQ(page("alarm", "motion=0 sensitivity=0", out), 0) << out;
  EXPECT_EQ(fieldsOf(out, true)["motion"], "0") << out;
  EXPECT_EQ(fieldsOf(out, true)["sensitivity"], "0") << out;
}

TEST_P(PagesEndToEnd, SDPageReadsFormatsAndSavesTheSchedule) {
  std::string out;
  ASSERT_EQ(page("sdcard", "format", out), 0) << out;
  Fields first = fieldsOf(out, false);
  EXPECT_NE(first["total"], "") << out;
  EXPECT_EQ(first["streamEnabled"], fish() ? "0" : "1") << out;
  const std::string monday = std::string(16, 'N') + std::string(4, 'P') + std::string(28, 'N');
  const std::string all = std::string(48, 'P');
  EXPECT_EQ(page("sdcard", "plan=1 length=300 day1=" + monday + " day6=" + all, out), 0) << out;
  Fields back = fieldsOf(out, true);
  EXPECT_EQ(back["plan"], "1") << out;
  EXPECT_EQ(back["length"], "300") << out;
  EXPECT_EQ(back["day1"], monday) << out;
  EXPECT_EQ(back["day6"], all) << out;
  const std::string state = slurp(statePath());
  EXPECT_NE(state.find(monday), std::string::npos) << state;
  EXPECT_EQ(stateField(state, "RecAutoParam", "u32FileLen"), 300) << state;
  if (fish()) return;
  // A stream change: the device restarts and the camera comes back logged in.
  const std::string stream = first["stream"] == "0" ? "1" : "0";
  EXPECT_EQ(page("sdcard", "stream=" + stream, out), 0) << out;
  EXPECT_NE(out.find("question 切换码流将会导致设备重启，是否继续?"), std::string::npos) << out;
  EXPECT_NE(out.find("state 4"), std::string::npos) << out;
  EXPECT_EQ(fieldsOf(out, true)["stream"], stream) << out;
}

INSTANTIATE_TEST_SUITE_P(Profiles, PagesEndToEnd, ::testing::Values("new", "old", "mixed", "fish"));

}  // namespace
