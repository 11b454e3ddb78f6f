// The live page end to end: the real client under zo-drive on the X display, in the test's own
// network namespace, with four simulated cameras in a 2 x 2 grid (assignment rows 0 to 3). Every
// device reads "[ 在线 ]", sits in its pane and was asked for live video once; a device
// disconnected from the tree's menu leaves the connect list and its pane but stays a device.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <fstream>
#include <sstream>

// The login request of the cameras' protocol in the command log.
#define LOGIN_COMMAND "1000"
#include <string>

#include "tests/sdk/camera/e2e_util.h"

namespace {

using namespace e2e;

std::string uidOf(int i) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "SIMR-%06d-ABCDE", i);
  return buf;
}

size_t countOf(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

class LiveE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    if (env("DISPLAY").empty()) GTEST_SKIP() << "no display: X window tests skipped";
    if (access(ZO_DRIVE_BIN, X_OK) != 0 || access(env("ZO_SIM_BIN").c_str(), X_OK) != 0)
      GTEST_SKIP() << "zo-drive / zo-sim not built";
    home = env("ZO_HOME") + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::system(("rm -rf '" + home + "' && mkdir -p '" + home + "/Config'").c_str());
    // A 2 x 2 grid, as the preferences page would have left it.
    std::ofstream(home + "/Config/defaults.json")
        << R"({"Total_Picture_Number_Mode": 4, "Saved_Local_Picture_Number_Mode": 1})";
  }
  // Runs the rig with `cameras` cameras (given `cameraOptions`) and zo-drive with `script`; returns
  // zo-drive's exit code.
  int drive(const std::string& script, int cameras = 4, const std::string& cameraOptions = "--log-commands") {
    std::ofstream(home + "/script.txt") << script;
    Child rig({ZO_SOURCE_DIR "/scripts/sim-rig", "--build", ZO_BINARY_DIR, "--home", home, "-n",
               std::to_string(cameras), "--size", "160x96", "--cam", cameraOptions, "--", ZO_DRIVE_BIN,
               home + "/script.txt"},
              home + "/rig.log", {{"QT_QPA_PLATFORM", "xcb"}});
    return rig.wait();
  }
  QJsonObject shot(const std::string& name) {
    QJsonDocument doc =
        QJsonDocument::fromJson(QByteArray::fromStdString(slurp(home + "/" + name + ".json")));
    return doc.object()["pages"].toObject()["live"].toObject();
  }
  std::string sql(const std::string& q) {
    return testfiles::shell("sqlite3 '" + home + "/Library/mirvane.sqlite' \"" + q + "\"");
  }
  std::string home;
};

TEST_F(LiveE2E, FourCamerasComeOnlineInTheirPanesAndOneIsDisconnectedFromTheMenu) {
  std::string script = "wait-for liveShowVC visible 10\n";
  for (int i = 1; i <= 4; ++i) script += "wait-state " + uidOf(i) + " 4 30\n";
  for (int i = 0; i < 4; ++i)
    script += "wait-for livePaneLabel" + std::to_string(i) + " text=" + uidOf(i + 1) + " 30\n";
  script += "shot " + home + "/online\n";
  // The operator logs in on the way to another page and back, and disconnects the first camera.
  script += "page local\n";
  script += "wait-for UserLoginWindowController visible 10\n";
  script += "login admin \"\"\n";
  script += "wait-for localPlayVC visible 10\n";
  script += "page live\n";
  script += "wait-for liveShowVC visible 10\n";
  script += "row liveDeviceTree " + uidOf(1) + "\n";
  script += "right-click liveDeviceTree\n";
  script += "menu 断开设备\n";
  script += "wait-state " + uidOf(1) + " 0 20\n";
  script += "wait-for livePaneLabel0 text=无视频 20\n";
  script += "wait-for NoticeBox hidden 10\n";
  script += "shot " + home + "/disconnected\n";
  script += "quit\n";
  const int code = drive(script);
  ASSERT_EQ(code, 0) << slurp(home + "/rig.log");

  QJsonObject online = shot("online");
  int onlineRows = 0;
  for (const auto& row : online["tree"].toArray())
    if (row.toObject()["label"].toString() == "[ 在线 ]") ++onlineRows;
  EXPECT_EQ(onlineRows, 4);
  QJsonArray panes = online["panes"].toArray();
  ASSERT_EQ(panes.size(), 4);
  for (int i = 0; i < 4; ++i) {
    QJsonObject pane = panes[i].toObject();
    EXPECT_EQ(pane["uid"].toString().toStdString(), uidOf(i + 1));
    EXPECT_TRUE(pane["wantsLive"].toBool());
  }
  // Each camera was asked for live video once.
  for (int i = 1; i <= 4; ++i)
    EXPECT_EQ(countOf(slurp(home + "/rig/" + uidOf(i) + ".log"), "cmd 0x1001 "), 1u) << uidOf(i);

  QJsonObject after = shot("disconnected");
  EXPECT_FALSE(after["notice"].toBool());
  EXPECT_EQ(after["panes"].toArray()[0].toObject()["uid"].toString(), "");
  // The device left the connect list and its pane, and stayed a device.
  EXPECT_EQ(sql("select count(*) from tab_DevicesNeedConnect where dev_uid='" + uidOf(1) + "'"), "0");
  EXPECT_EQ(sql("select count(*) from tab_DevicesInLiveShowView where dev_uid='" + uidOf(1) + "'"), "0");
  EXPECT_EQ(sql("select count(*) from tab_Devices where dev_uid='" + uidOf(1) + "'"), "1");
}

// The camera's password is not the one the client keeps: the state row reads "[ 密码错误! ]" and the
// client tries again after 1 s, then 2 s, then 4 s (lower bounds: a loaded machine only waits longer).
TEST_F(LiveE2E, ARefusedPasswordIsTriedAgainWithGrowingWaits) {
  const std::string uid = uidOf(1);
  // The wait after the third refusal is 4 s or more: the shot falls inside it.
  const std::string script =
      "wait-for liveShowVC visible 10\n"
      "wait-state " +
      uid +
      " 3 30\n"
      "wait-state " +
      uid +
      " !3 30\n"
      "wait-state " +
      uid +
      " 3 30\n"
      "wait-state " +
      uid +
      " !3 30\n"
      "wait-state " +
      uid +
      " 3 30\n"
      "shot " +
      home +
      "/refused\n"
      "wait 6000\n"
      "quit\n";
  ASSERT_EQ(drive(script, 1, "--log-commands --pass not-the-one"), 0) << slurp(home + "/rig.log");
  bool refused = false;
  for (const auto& row : shot("refused")["tree"].toArray())
    refused = refused || row.toObject()["label"].toString() == "[ 密码错误! ]";
  EXPECT_TRUE(refused);
  // The login requests in the camera's command log, by time. One connect of the client makes a few
  // requests close together (the SDK's own fallbacks); a gap of a second or more starts the next.
  std::vector<long long> attempts;
  long long last = -100000;
  std::istringstream log(slurp(home + "/rig/" + uid + ".log"));
  for (std::string line; std::getline(log, line);) {
    if (line.find(" cmd 0x" LOGIN_COMMAND " ") == std::string::npos) continue;
    const long long at = std::stoll(line);
    if (at - last >= 1000) attempts.push_back(at);
    last = at;
  }
  ASSERT_GE(attempts.size(), 4u) << slurp(home + "/rig/" + uid + ".log");
  EXPECT_GE(attempts[2] - attempts[1], 2000);
  EXPECT_GE(attempts[3] - attempts[2], 4000);
}

// A camera's alarm lights its pane's and its device's alarm icons; they go out 10 s after it
// (the camera raises one every 25 s from its start).
TEST_F(LiveE2E, AnAlarmLightsThePaneAndTheDeviceAndGoesOut) {
  const std::string uid = uidOf(1);
  const std::string on = "talk_nor voiceClose_nor alarm_isAlarm videoRec_nor";
  const std::string off = "talk_nor voiceClose_nor alarm_nor videoRec_nor";
  // Texts with blanks are one word of the script in quotes.
  std::string script = "wait-for liveShowVC visible 10\n";
  script += "wait-for livePaneLabel0 text=" + uid + " 30\n";
  script += "wait-for livePaneIcons0 \"text=" + on + "\" 40\n";
  script += "shot " + home + "/alarm\n";
  script += "wait-for livePaneIcons0 \"text=" + off + "\" 16\n";
  script += "shot " + home + "/quiet\n";
  script += "quit\n";
  ASSERT_EQ(drive(script, 1, "--log-commands --alarm-every 25"), 0) << slurp(home + "/rig.log");
  auto deviceIcon = [&](const std::string& name) {
    for (const auto& row : shot(name)["tree"].toArray())
      if (row.toObject()["label"].toString().toStdString() == uid) return row.toObject()["icon"].toString();
    return QString();
  };
  EXPECT_EQ(deviceIcon("alarm"), "dev_stateAlert");
  EXPECT_EQ(deviceIcon("quiet"), "dev_stateLiveShow");
}

}  // namespace
