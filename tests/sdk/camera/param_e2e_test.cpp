// `zo-cli param` end to end in the test's network namespace, on both transports: the simulated
// camera's parameter records read, set and read back through the SDK and the application camera;
// refusals, a silent command, a reboot, password changes, pan-tilt-zoom and presets, alarm events
// and the sub stream. A case needs device options that a simulated camera without them would not
// understand; it is skipped, naming the option, when `zo-sim camera --help` does not list it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/sdk/camera/e2e_util.h"

namespace {

using namespace e2e;

using Fields = std::map<std::string, std::string>;

// FIELD=VALUE lines of a zo-cli param output (the first of each name).
Fields fieldsOf(const std::string& out) {
  Fields f;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    size_t eq = line.find('=');
    if (eq != std::string::npos && line.find(' ') > eq) f.emplace(line.substr(0, eq), line.substr(eq + 1));
  }
  return f;
}

std::vector<std::string> words(const std::string& s) {
  std::istringstream in(s);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

class ParamEndToEnd : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name) c = c == '/' ? '-' : c;
    if (!rig_.prepare(GetParam(), "param-" + name)) GTEST_SKIP() << "zo-sim / zo-cli not built";
    help_ = run({"sh", "-c", "'" + rig_.sim() + "' camera --help 2>&1"});
  }

  // Skips the test unless the simulated camera lists every option.
  bool deviceHas(std::initializer_list<const char*> options) {
    for (const char* o : options)
      if (help_.find(o) == std::string::npos) {
        missing_ = o;
        return false;
      }
    return true;
  }

  void start(const std::vector<std::string>& cameraArgs) {
    std::string error = rig_.start(cameraArgs);
    ASSERT_TRUE(error.empty()) << error;
  }

  // zo-cli param UID admin PASS ARGS...; its exit code, its output in `out`.
  int param(const std::string& args, std::string& out, const std::string& pass = "123") {
    std::vector<std::string> argv = {rig_.cliPath(), "param", CameraRig::kUid, "admin", pass};
    for (auto& w : words(args)) argv.push_back(w);
    std::string log = rig_.home() + "/param.log";
    int code = Child(argv, log, rig_.clientEnv()).wait();
    out = slurp(log);
    return code;
  }

  // Several commands on one login (zo-cli param's ";" list): each one's exit code and output, in
  // order; the whole output in `all`, the tool's exit code in `code`.
  struct Ran {
    int exit = -1;
    std::string out;
  };
  std::vector<Ran> params(const std::vector<std::string>& commands, std::string& all, int* code = nullptr) {
    std::vector<std::string> argv = {rig_.cliPath(), "param", CameraRig::kUid, "admin", "123"};
    for (size_t k = 0; k < commands.size(); ++k) {
      if (k) argv.push_back(";");
      for (auto& w : words(commands[k])) argv.push_back(w);
    }
    std::string log = rig_.home() + "/params.log";
    const int exit = Child(argv, log, rig_.clientEnv()).wait();
    if (code) *code = exit;
    all = slurp(log);
    std::vector<Ran> ran;
    std::istringstream in(all);
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("== ", 0) == 0)
        ran.emplace_back();
      else if (!ran.empty() && line.rfind("exit ", 0) == 0)
        ran.back().exit = std::atoi(line.c_str() + 5);
      else if (!ran.empty())
        ran.back().out += line + "\n";
    }
    return ran;
  }

  int connect(const std::string& pass, std::string& out, const std::string& extra = "") {
    std::vector<std::string> argv = {rig_.cliPath(), "connect", CameraRig::kUid, "admin", pass,
                                     "--timeout",    "30"};
    for (auto& w : words(extra)) argv.push_back(w);
    std::string log = rig_.home() + "/connect.log";
    int code = Child(argv, log, rig_.clientEnv()).wait();
    out = slurp(log);
    return code;
  }

  std::string statePath() const { return rig_.home() + "/state.json"; }

  CameraRig rig_;
  std::string help_, missing_;
};

#define REQUIRE_DEVICE(...) \
  if (!deviceHas({__VA_ARGS__})) GTEST_SKIP() << "the simulated camera has no " << missing_ << " option yet"

struct RoundTrip {
  const char* record;
  const char* set;     // FIELD=VALUE ...
  const char* select;  // fields the get needs (the motion area)
};

// Values a fresh device does not have, within the ranges it accepts.
const RoundTrip kRoundTrips[] = {
    // The device's clock runs on from the time set: its seconds start at 0 so that the minute read
    // back is still the one set (a set keeps the seconds it read, and 59 would roll the minute).
    {"time", "u32Year=2031 u32Month=7 u32Day=9 u32Hour=10 u32Minute=11 u32Second=0", ""},
    {"ntp", "u32Enable=1 u32Interval=6 strSvr=ntp.rig.test", ""},
    {"zone-name", "timeName=Pacific/Honolulu dst=1", ""},
    {"zone", "s32TimeZone=-5 u32DstMode=1", ""},
    {"wifi", "u32Enable=1 Mode=0 EncType=4 strSSID=rig-lab strKey=rigsecret", ""},
    {"wifi-old", "u32Enable=1 Mode=1 EncType=2 strSSID=rig-old strKey=oldkey", ""},
    {"motion", "u32Area=2 u32Enable=1 u32X=8 u32Y=16 u32Width=64 u32Height=48 u32Sensi=70", "u32Area=2"},
    {"motion-new", "u32Area=3 u32Enable=1 u32X=4 u32Y=4 u32Width=32 u32Height=32 u32Sensi=30", "u32Area=3"},
    {"sound-alarm", "u32Enable=1 u32Sensi=40", ""},
    {"external-alarm", "u32Enable=1 u32Mode=1", ""},
    {"linkage", "u32SDRec=1 u32Relay=1 u32RelayTime=45 u32PTZ=1", ""},
    {"alarm-sound", "enable=1 SoundType=2 TimeLast=12", ""},
    {"recording", "u32Enable=1 u32FileLen=120", ""},
    {"schedule", nullptr, ""},  // kSchedule
};

// Sunday records its afternoon, Monday all day (Sunday first, 48 half hours a day).
const std::string kSchedule =
    "day0=" + std::string(24, 'N') + std::string(24, 'P') + " day1=" + std::string(48, 'P');

TEST_P(ParamEndToEnd, EveryRecordReadSetAndReadBack) {
  REQUIRE_DEVICE("--state", "--profile");
  start({"--profile", "new", "--state", statePath()});
  // One login for every command: the read-only records, then each record set and read back.
  std::vector<std::string> commands;
  for (const char* readOnly :
       {"device-info", "device-info-new", "network", "sd", "sd-state", "wifi-scan", "wifi-scan-old"})
    commands.push_back(std::string("get ") + readOnly);
  const size_t firstSet = commands.size();
  for (const RoundTrip& r : kRoundTrips) {
    commands.push_back(std::string("set ") + r.record + " " + (r.set ? r.set : kSchedule));
    commands.push_back(std::string("get ") + r.record + " " + r.select);
  }
  std::string all;
  const std::vector<Ran> ran = params(commands, all);
  ASSERT_EQ(ran.size(), commands.size()) << all;
  for (size_t k = 0; k < firstSet; ++k) EXPECT_EQ(ran[k].exit, 0) << commands[k] << ":\n" << ran[k].out;
  for (size_t k = firstSet; k < commands.size(); k += 2) {
    const RoundTrip& r = kRoundTrips[(k - firstSet) / 2];
    SCOPED_TRACE(r.record);
    EXPECT_EQ(ran[k].exit, 0) << ran[k].out;
    EXPECT_EQ(ran[k + 1].exit, 0) << ran[k + 1].out;
    Fields got = fieldsOf(ran[k + 1].out);
    for (const auto& w : words(r.set ? r.set : kSchedule)) {
      size_t eq = w.find('=');
      if (w.substr(0, eq) == "u32Second") continue;  // the running clock's seconds
      EXPECT_EQ(got[w.substr(0, eq)], w.substr(eq + 1)) << ran[k + 1].out;
    }
  }
  std::string state = slurp(statePath());
  // Both Wi-Fi forms set the same settings: the older form's were set last.
  for (const char* value : {"ntp.rig.test", "rig-old", "Pacific/Honolulu"})
    EXPECT_NE(state.find(value), std::string::npos) << value << " not in the state file:\n" << state;
}

TEST_P(ParamEndToEnd, RefusalsAnswerMinusOne) {
  REQUIRE_DEVICE("--state", "--profile");
  start({"--profile", "new", "--state", statePath()});
  std::string out;
  const char* refused[] = {
      "set zone --size 11",           // shorter than the record
      "set ntp --size 80",            // longer than the record
      "set zone s32TimeZone=13",      // hours outside -11..12
      "set recording u32FileLen=10",  // file length outside 15..900
      "set motion u32Area=9",         // no such area
      "raw 0x4999",                   // an id no client sends
  };
  int code = 0;
  const std::vector<Ran> ran =
      params(std::vector<std::string>(std::begin(refused), std::end(refused)), out, &code);
  ASSERT_EQ(ran.size(), std::size(refused)) << out;
  for (size_t k = 0; k < ran.size(); ++k) {
    EXPECT_EQ(ran[k].exit, 4) << refused[k] << ":\n" << ran[k].out;
    EXPECT_NE(ran[k].out.find("status -1"), std::string::npos) << refused[k] << ":\n" << ran[k].out;
  }
  EXPECT_EQ(code, 4) << out;  // the list's first failing command's code
}

TEST_P(ParamEndToEnd, SilentCommandGetsNoAnswer) {
  REQUIRE_DEVICE("--fault", "--state");  // the set reads the record first: a device that keeps them
  start({"--fault", "0x5106:silent"});
  std::string out;
  EXPECT_EQ(param("set sound-alarm u32Enable=1 --timeout 3", out), 1) << out;
  EXPECT_NE(out.find("no reply to 0x5106"), std::string::npos) << out;
}

// The device answers a reboot or a password change and then closes the connection; its command
// log says it answered before it closed.
bool answered(CameraRig& rig, const std::string& command) {
  const std::string line = "cmd " + command + " status 0";
  return rig.cameraLog(line).find(line) != std::string::npos;
}

TEST_P(ParamEndToEnd, ZoneSetAndRebootComeBack) {
  REQUIRE_DEVICE("--state", "--reboot-ms", "--log-commands");
  start({"--state", statePath(), "--reboot-ms", "500", "--log-commands"});
  std::string out;
  ASSERT_EQ(param("set zone s32TimeZone=8", out), 0) << out;
  EXPECT_EQ(param("reboot", out), 0) << out;
  EXPECT_TRUE(answered(rig_, "0x9101")) << rig_.cameraLog();
  EXPECT_EQ(connect("123", out), 0) << out;
  EXPECT_EQ(statesOf(out).back(), 4) << out;
  ASSERT_EQ(param("get zone", out), 0) << out;
  EXPECT_EQ(fieldsOf(out)["s32TimeZone"], "8");
}

TEST_P(ParamEndToEnd, PasswordChangesInBothForms) {
  REQUIRE_DEVICE("--state", "--profile", "--log-commands");
  start({"--profile", "new", "--state", statePath(), "--log-commands"});
  std::string out;
  EXPECT_EQ(param("set account password=456", out), 0) << out;
  EXPECT_TRUE(answered(rig_, "0x4166")) << rig_.cameraLog();
  EXPECT_EQ(connect("123", out), 3) << out;  // the old password is refused
  EXPECT_EQ(connect("456", out), 0) << out;
  // The older form carries the old password, which must match.
  EXPECT_EQ(param("set account-old oldPassword=wrong password=789", out, "456"), 4) << out;
  EXPECT_EQ(param("set account-old password=789", out, "456"), 0) << out;
  EXPECT_TRUE(answered(rig_, "0x7106")) << rig_.cameraLog();
  EXPECT_EQ(connect("456", out), 3) << out;
  EXPECT_EQ(connect("789", out), 0) << out;
}

// The pan and tilt position the state file shows ("pan": N, "tilt": N), or nothing.
std::optional<std::pair<long, long>> positionOf(const std::string& state) {
  std::smatch pan, tilt;
  if (!std::regex_search(state, pan, std::regex("\"pan\"\\s*:\\s*(-?[0-9]+)")) ||
      !std::regex_search(state, tilt, std::regex("\"tilt\"\\s*:\\s*(-?[0-9]+)")))
    return std::nullopt;
  return std::make_pair(std::stol(pan[1]), std::stol(tilt[1]));
}

TEST_P(ParamEndToEnd, PanTiltMovesAndPresets) {
  REQUIRE_DEVICE("--state", "--log-commands");
  start({"--state", statePath(), "--log-commands"});
  std::string out;
  auto before = positionOf(slurp(statePath()));
  ASSERT_TRUE(before) << slurp(statePath());
  // A step every 100 ms until the stop, which comes after a whole login of its own.
  ASSERT_EQ(param("set ptz direction=3 runMode=1", out), 0) << out;
  EXPECT_EQ(param("set ptz direction=0 runMode=0", out), 0) << out;
  EXPECT_NE(positionOf(slurp(statePath())), before) << slurp(statePath());

  struct Step {
    const char* args;
    int exit;
  } steps[] = {
      {"number=7 action=24", 0},   {"number=7 action=23", 0},
      {"number=7 action=25", 0},   {"number=7 action=23", 4},  // deleted
      {"number=200 action=23", 4},                             // never set
  };
  std::vector<std::string> commands;
  for (const Step& s : steps) commands.push_back(std::string("set preset ") + s.args);
  const std::vector<Ran> ran = params(commands, out);
  ASSERT_EQ(ran.size(), commands.size()) << out;
  for (size_t k = 0; k < ran.size(); ++k)
    EXPECT_EQ(ran[k].exit, steps[k].exit) << steps[k].args << ran[k].out;
}

TEST_P(ParamEndToEnd, AlarmEventsArrive) {
  REQUIRE_DEVICE("--alarm-every");
  start({"--alarm-every", "1"});
  std::string out;
  EXPECT_EQ(connect("123", out, "--events 3"), 0) << out;
  size_t events = 0;
  for (size_t at = out.find("event 0xF004"); at != std::string::npos; at = out.find("event 0xF004", at + 1))
    ++events;
  EXPECT_GE(events, 2u) << out;
}

TEST_P(ParamEndToEnd, SubStreamHasItsOwnSize) {
  REQUIRE_DEVICE("--sub", "--sub-size");
  const std::string mainClip = rig_.home() + "/main.h264", subClip = rig_.home() + "/sub.h264";
  ASSERT_TRUE(makeClip(mainClip, 3, "640x360"));
  ASSERT_TRUE(makeClip(subClip, 3, "320x192"));
  start({"--live", mainClip, "--size", "640x360", "--sub", subClip, "--sub-size", "320x192"});
  std::string out;
  EXPECT_EQ(param("set set-video stream=1 fps=10 bitRate=256 level=2 keyInterval=20", out), 0) << out;
  // Quality 0 (high definition) asks for stream 1, the main stream, in its set-video request;
  // quality 1 for stream 0, the sub stream.
  struct Case {
    const char* quality;
    const char* size;
  } cases[] = {{"0", "640,360"}, {"1", "320,192"}};
  for (const Case& c : cases) {
    std::string file = rig_.home() + "/q" + c.quality + ".mp4";
    ASSERT_EQ(rig_.cli("record", {"--out", file, "--seconds", "3", "--quality", c.quality}, out), 0) << out;
    EXPECT_EQ(run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height",
                   "-of", "csv=p=0", file}),
              c.size)
        << "quality " << c.quality;
  }
}

INSTANTIATE_TEST_SUITE_P(Transports, ParamEndToEnd, ::testing::Values(1, 0),
                         [](const auto& info) { return stackName(info.param); });

}  // namespace
