// End to end in the test's own network namespace: the simulated P2P server and camera (zo-sim)
// on loopback, and `zo-cli connect` driving a ZoCamera through the real stacks: every login form
// on both transports, a wrong password, the UID check, and prefixes learnt from the UID-list
// service.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/sdk/camera/e2e_util.h"

namespace {

using namespace std::chrono_literals;
using namespace e2e;

struct Case {
  const char* name;
  int transport;
  const char* deviceLogin;  // basic | ext | newext
  int tableLogin;           // -1: no row for the prefix
  const char* pass;         // the client's password (the camera's is "123")
  bool wrongUidOnce;
  bool uidList;  // run the UID-list service with a row for the prefix
  int expectExit;
  const char* expectForm;  // the camera's last accepted form, or ""
};

class CameraEndToEnd : public ::testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    sim_ = env("ZO_SIM_BIN");
    cli_ = env("ZO_CLI_BIN");
    if (sim_.empty() || access(sim_.c_str(), X_OK) != 0 || access(cli_.c_str(), X_OK) != 0)
      GTEST_SKIP() << "zo-sim / zo-cli not built";
    home_ = env("ZO_HOME") + "/" + GetParam().name;
    std::system(("rm -rf '" + home_ + "' && mkdir -p '" + home_ + "'").c_str());
  }
  std::string sim_, cli_, home_;
};

TEST_P(CameraEndToEnd, Connect) {
  const Case& c = GetParam();
  const std::string uid = "TEST-000001-ABCDE";
  std::string init = c.transport == 1
                         ? run({cli_, "initstr", "127.0.0.1"})
                         : run({cli_, "lkcs-initstr", "127.0.0.1", "127.0.0.1", "127.0.0.1", "--key", "k3y"});
  ASSERT_FALSE(init.empty());
  std::vector<std::pair<std::string, std::string>> envs = {{"ZO_HOME", home_},
                                                           {"ZO_UIDLIST_HOST", "127.0.0.1"}};
  // The server notes each device login, so the client starts only once the camera is known there
  // (a loaded machine can take longer than any fixed pause).
  std::vector<std::string> serverArgs = {sim_,        c.transport == 1 ? "server" : "lkcs-server",
                                         "--seconds", "60",
                                         "--logins",  home_ + "/logins.txt"};
  if (c.transport == 0) serverArgs.insert(serverArgs.end(), {"--key", "k3y"});
  Child server(serverArgs, home_ + "/server.log");
  ASSERT_TRUE(waitForText(home_ + "/server.log", "listening on", 15s)) << slurp(home_ + "/server.log");
  std::vector<std::string> camArgs = {sim_,      "camera",      "--transport", std::to_string(c.transport),
                                      "--uid",   uid,           "--user",      "admin",
                                      "--pass",  "123",         "--init",      init,
                                      "--login", c.deviceLogin, "--seconds",   "60"};
  if (c.wrongUidOnce) camArgs.insert(camArgs.end(), {"--wrong-uid-sessions", "1"});
  Child camera(camArgs, home_ + "/camera.log", envs);

  std::unique_ptr<Child> uidList;
  if (c.uidList) {
    std::ofstream(home_ + "/uidlist.txt")
        << "uid:TEST:ser:" << init << ":ip:127.0.0.1:sdk:" << c.transport
        << ":ip2:127.0.0.1:pwd:" << (std::string(c.deviceLogin) == "basic" ? 0 : 1) << ":end\n";
    uidList = std::make_unique<Child>(
        std::vector<std::string>{sim_, "uidlist", "--file", home_ + "/uidlist.txt", "--seconds", "60"},
        home_ + "/uidlist.log");
  }
  if (c.tableLogin >= 0)
    Child({cli_, "prefix", "add", "TEST", init, std::to_string(c.transport), std::to_string(c.tableLogin)},
          home_ + "/prefix.log", envs)
        .wait();
  ASSERT_TRUE(waitForText(home_ + "/logins.txt", uid, 30s)) << "the camera never logged in to the server\n"
                                                            << slurp(home_ + "/camera.log");

  Child cli({cli_, "connect", uid, "admin", c.pass, "--timeout", "25", "--reconnect", "0"},
            home_ + "/connect.log", envs);
  int code = cli.wait();
  std::string out = slurp(home_ + "/connect.log");
  SCOPED_TRACE(out);
  EXPECT_EQ(code, c.expectExit);
  std::vector<int> states = statesOf(out);
  ASSERT_FALSE(states.empty());
  if (c.tableLogin < 0) {
    EXPECT_EQ(states.front(), -8) << "an unknown prefix reports -8 before anything else";
  } else {
    EXPECT_EQ(states.front(), 1);
  }
  if (c.expectExit == 0) {
    EXPECT_EQ(states.back(), 4);
  }
  if (c.expectExit == 3) {
    EXPECT_EQ(states.back(), 3);
  }
  if (c.wrongUidOnce) {
    std::vector<int> tail(states.end() - 4, states.end());
    EXPECT_EQ(tail, (std::vector<int>{1, 0, 1, 4})) << "reconnected after the UID check";
  }
  if (*c.expectForm) {
    // The camera prints each session as it ends (the client has closed it).
    EXPECT_TRUE(waitForText(home_ + "/camera.log", std::string("last form ") + c.expectForm, 15s))
        << slurp(home_ + "/camera.log");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, CameraEndToEnd,
    ::testing::Values(Case{"native_basic", 1, "basic", 0, "123", false, false, 0, "basic"},
                      Case{"native_ext", 1, "ext", 1, "123", false, false, 0, "ext"},
                      Case{"native_newext", 1, "newext", 1, "123", false, false, 0, "newext"},
                      Case{"lkcs_basic", 0, "basic", 0, "123", false, false, 0, "basic"},
                      Case{"lkcs_ext", 0, "ext", 1, "123", false, false, 0, "ext"},
                      // LKCS requests carry no timestamp: the newer form falls back to the older one.
                      Case{"lkcs_newext", 0, "newext", 1, "123", false, false, 0, "ext"},
                      Case{"native_wrong_password", 1, "newext", 1, "wrong", false, false, 3, ""},
                      Case{"lkcs_wrong_password", 0, "basic", 0, "wrong", false, false, 3, ""},
                      Case{"native_other_uid_reconnects", 1, "newext", 1, "123", true, false, 0, ""},
                      Case{"prefix_from_uid_list", 0, "ext", -1, "123", false, true, 0, "ext"},
                      // Without the service the native stack with the built-in server string is tried.
                      Case{"prefix_unknown_without_list", 1, "newext", -1, "123", false, false, 0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Live video over each stack: 10 s of 640x360 H.264 at 25 fps from the simulated camera.
class LiveEndToEnd : public ::testing::TestWithParam<int> {};

TEST_P(LiveEndToEnd, FramesArriveAndDecode) {
  CameraRig rig;
  if (!rig.prepare(GetParam(), "live" + stackName(GetParam()))) GTEST_SKIP() << "zo-sim / zo-cli not built";
  std::string clip = rig.home() + "/clip.h264";
  if (!makeClip(clip, 10)) GTEST_SKIP() << "ffmpeg with an H.264 encoder is needed";
  std::string why = rig.start({"--live", clip});
  ASSERT_EQ(why, "");
  std::string out;
  EXPECT_EQ(rig.cli("live", {"--seconds", "10", "--timeout", "25"}, out), 0);
  SCOPED_TRACE(out);
  unsigned long long received = 0, decoded = 0, dropped = 0;
  size_t at = out.find("frames received");
  ASSERT_NE(at, std::string::npos);
  ASSERT_EQ(std::sscanf(out.c_str() + at, "frames received %llu decoded %llu dropped %llu", &received,
                        &decoded, &dropped),
            3);
  EXPECT_GE(decoded, 125u) << "about 250 frames in 10 s at 25 fps; half of them even on a loaded machine";
  EXPECT_LE(dropped, 10u);
  EXPECT_NE(out.find("play_state 0 640x360"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Stacks, LiveEndToEnd, ::testing::Values(1, 0),
                         [](const auto& info) { return stackName(info.param); });

}  // namespace

namespace {

// Built-in prefixes whose server strings name no server of their transport: the open is not tried,
// the camera reports -8 once (after asking the UID-list service, which has no row for it here),
// says in the log which prefix and why, and does not try again by itself.
struct NoServerCase {
  const char* name;
  const char* uid;
  int transport;
};

class NoServerEndToEnd : public ::testing::TestWithParam<NoServerCase> {};

TEST_P(NoServerEndToEnd, BuiltInPrefixWithoutServerReportsMinusEightOnce) {
  const NoServerCase& c = GetParam();
  std::string sim = env("ZO_SIM_BIN"), cli = env("ZO_CLI_BIN");
  if (sim.empty() || access(sim.c_str(), X_OK) != 0 || access(cli.c_str(), X_OK) != 0)
    GTEST_SKIP() << "zo-sim / zo-cli not built";
  std::string home = env("ZO_HOME") + "/" + c.name;
  std::system(("rm -rf '" + home + "' && mkdir -p '" + home + "'").c_str());
  Env envs = {{"ZO_HOME", home}, {"ZO_UIDLIST_HOST", "127.0.0.1"}};
  std::ofstream(home + "/uidlist.txt")
      << "uid:QZQZ:ser:" << std::string(20, 'A') << ":ip:127.0.0.1:sdk:1:ip2:127.0.0.1:pwd:1:end\n";
  Child uidList({sim, "uidlist", "--file", home + "/uidlist.txt", "--seconds", "60"}, home + "/uidlist.log");
  ASSERT_TRUE(waitForText(home + "/uidlist.log", "listening on", 15s)) << slurp(home + "/uidlist.log");
  // With no reconnect pause, a camera that tried again would report "connecting" many times over.
  Child connect({cli, "connect", c.uid, "admin", "123", "--timeout", "4", "--reconnect", "0", "-v"},
                home + "/connect.log", envs);
  EXPECT_EQ(connect.wait(), 1);
  std::string out = slurp(home + "/connect.log");
  SCOPED_TRACE(out);
  EXPECT_EQ(statesOf(out), std::vector<int>{-8});
  std::string prefix = std::string(c.uid).substr(0, 4);
  EXPECT_NE(out.find("prefix " + prefix + ", transport " + std::to_string(c.transport)), std::string::npos);
  EXPECT_NE(out.find("does not decode"), std::string::npos);
  EXPECT_TRUE(waitForText(home + "/uidlist.log", std::string("request ") + c.uid, 30s))
      << slurp(home + "/uidlist.log");
}

INSTANTIATE_TEST_SUITE_P(BuiltIn, NoServerEndToEnd,
                         ::testing::Values(NoServerCase{"native_no_server", "IIII-000001-ABCDE", 1},
                                           NoServerCase{"lkcs_no_server", "AAES-000001-ABCDE", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// The extended login refused by the simulated camera's --fault (every 0x1000 answered alike), for
// a UID with a fallback code: the basic login, which carries the password only Base64-encoded, is
// sent only after status -2 or to a device that has never accepted the extended login from this
// client; otherwise the refusal is a wrong password at once.
struct FallbackCase {
  const char* name;
  int transport;
  const char* fault;
  bool acceptedBefore;
  bool expectBasic;
};

class LoginFallbackEndToEnd : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(LoginFallbackEndToEnd, BasicLoginOnlyWhereTheDeviceNeverTookTheExtendedOne) {
  const FallbackCase& c = GetParam();
  std::string sim = env("ZO_SIM_BIN"), cli = env("ZO_CLI_BIN");
  if (sim.empty() || access(sim.c_str(), X_OK) != 0 || access(cli.c_str(), X_OK) != 0)
    GTEST_SKIP() << "zo-sim / zo-cli not built";
  const std::string uid = "AAAA-000001-ABCDE", home = env("ZO_HOME") + "/" + c.name;
  std::system(("rm -rf '" + home + "' && mkdir -p '" + home + "'").c_str());
  Env envs = {{"ZO_HOME", home}, {"ZO_UIDLIST_HOST", "127.0.0.1"}};
  std::string init = c.transport == 1
                         ? run({cli, "initstr", "127.0.0.1"})
                         : run({cli, "lkcs-initstr", "127.0.0.1", "127.0.0.1", "127.0.0.1", "--key", "k3y"});
  ASSERT_FALSE(init.empty());
  std::vector<std::string> serverArgs = {
      sim, c.transport == 1 ? "server" : "lkcs-server", "--seconds", "60", "--logins", home + "/logins.txt"};
  if (c.transport == 0) serverArgs.insert(serverArgs.end(), {"--key", "k3y"});
  Child server(serverArgs, home + "/server.log");
  ASSERT_TRUE(waitForText(home + "/server.log", "listening on", 15s)) << slurp(home + "/server.log");
  ASSERT_EQ(Child({cli, "prefix", "add", "AAAA", init, std::to_string(c.transport), "1"},
                  home + "/prefix.log", envs)
                .wait(),
            0);
  // One camera after the other under the same UID; the client's profile keeps what it learnt.
  auto session = [&](const std::vector<std::string>& extra, int round, std::string* cameraLog) {
    std::vector<std::string> camArgs = {sim,       "camera", "--transport", std::to_string(c.transport),
                                        "--uid",   uid,      "--user",      "admin",
                                        "--pass",  "123",    "--init",      init,
                                        "--login", "ext",    "--seconds",   "60"};
    camArgs.insert(camArgs.end(), extra.begin(), extra.end());
    std::string log = home + "/camera" + std::to_string(round) + ".log";
    Child camera(camArgs, log, envs);
    EXPECT_TRUE(waitForText(log, "listening on", 15s)) << slurp(log);
    EXPECT_TRUE(waitForText(home + "/logins.txt", uid, 30s));
    int code = Child({cli, "connect", uid, "admin", "123", "--timeout", "25", "--reconnect", "0"},
                     home + "/connect" + std::to_string(round) + ".log", envs)
                   .wait();
    EXPECT_TRUE(waitForText(log, "session", 30s));
    *cameraLog = slurp(log);
    return code;
  };
  std::string camLog;
  if (c.acceptedBefore) {
    ASSERT_EQ(session({}, 1, &camLog), 0) << camLog;
  }
  EXPECT_EQ(session({"--fault", std::string("0x1000:") + c.fault}, 2, &camLog), 3) << "a wrong password";
  EXPECT_EQ(camLog.find("basic logins seen 0") == std::string::npos, c.expectBasic) << camLog;
}

INSTANTIATE_TEST_SUITE_P(Faults, LoginFallbackEndToEnd,
                         ::testing::Values(FallbackCase{"native_refused_after_ext", 1, "refuse", true, false},
                                           FallbackCase{"native_refused_never_ext", 1, "refuse", false, true},
                                           FallbackCase{"native_unsupported", 1, "status=-2", true, true},
                                           FallbackCase{"lkcs_refused_after_ext", 0, "refuse", true, false},
                                           FallbackCase{"lkcs_unsupported", 0, "status=-2", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
