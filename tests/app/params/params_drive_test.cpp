// The system, Wi-Fi and account pages in the real client under zo-drive, against a simulated
// camera through the real SDK: the system page shows the camera's device information, a scan
// lists every network the camera offers (more than one extended-scan packet holds), and a password
// change ends with the camera logged in again under the new password, stored in both device
// tables. Pictures: params-system.png, params-wifi.png, params-account.png in the build folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QByteArray>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <fstream>
#include <set>
#include <string>

#include "tests/sdk/camera/e2e_util.h"

namespace {

using namespace e2e;

const std::string kUid = "SIMR-000001-ABCDE";

class ParamsDrive : public ::testing::Test {
 protected:
  void SetUp() override {
    if (env("DISPLAY").empty()) GTEST_SKIP() << "no display: X window tests skipped";
    if (access(ZO_DRIVE_BIN, X_OK) != 0 || access(env("ZO_SIM_BIN").c_str(), X_OK) != 0)
      GTEST_SKIP() << "zo-drive / zo-sim not built";
    home = env("ZO_HOME") + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::system(("rm -rf '" + home + "' && mkdir -p '" + home + "'").c_str());
  }
  // Runs the rig (transport 1 the native stack, 0 the second one) and zo-drive with `script`.
  int drive(const std::string& script, const std::string& cameraOptions, const char* transport = "1") {
    std::ofstream(home + "/script.txt") << script;
    Child rig({ZO_SOURCE_DIR "/scripts/sim-rig", "--build", ZO_BINARY_DIR, "--home", home, "-n", "1",
               "--size", "160x96", "--panes", "0", "--state", "--transport", transport, "--cam",
               cameraOptions, "--", ZO_DRIVE_BIN, home + "/script.txt"},
              home + "/rig.log", {{"QT_QPA_PLATFORM", "xcb"}});
    return rig.wait();
  }
  QJsonObject widget(const std::string& shot, const QString& name) {
    QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(slurp(shot + ".json")));
    for (const auto& w : doc.object()["widgets"].toArray())
      if (w.toObject()["objectName"].toString() == name) return w.toObject();
    return {};
  }
  // Whether the box's caption strip holds drawn glyphs: more than one colour in it.
  bool hasGlyphs(const std::string& shot, const QString& name) {
    QJsonObject g = widget(shot, name)["geometry"].toObject();
    QImage image(QString::fromStdString(shot));
    if (image.isNull() || g.isEmpty()) return false;
    std::set<QRgb> colours;
    for (int y = g["y"].toInt(); y < g["y"].toInt() + 24; ++y)
      for (int x = g["x"].toInt(); x < g["x"].toInt() + 120; ++x)
        if (image.valid(x, y)) colours.insert(image.pixel(x, y));
    return colours.size() > 2;
  }
  std::string sql(const std::string& q) {
    return testfiles::shell("sqlite3 '" + home + "/Library/mirvane.sqlite' \"" + q + "\"");
  }
  std::string home;
};

TEST_F(ParamsDrive, SystemWifiAndAccountPagesAgainstTheSimulatedCamera) {
  // Twenty networks, seven to an extended-scan packet.
  {
    std::ofstream aps(home + "/aps.txt");
    for (int i = 0; i < 20; ++i)
      aps << "Net" << i << ",0," << (i % 6 + 1) << "," << (-30 - i) << ",key" << i << "\n";
  }
  const std::string out = ZO_BINARY_DIR "/params-";
  std::string script =
      "page settings/devices\n"
      "wait-for UserLoginWindowController visible 10\n"
      "login admin \"\"\n"
      "wait-for settingVC visible 10\n"
      "wait-state " +
      kUid +
      " 4 60\n"
      "click params\n"
      "wait-for outLineV visible 10\n"
      "row outLineV " +
      kUid +
      "\n"
      "click system\n"
      "wait-for deviceName_noEdit_TF \"text=zo-sim camera\" 30\n"
      "wait-for IPAddress_noEdit_TF text=127.0.0.1 10\n"
      "shot " +
      out +
      "system.png\n"
      "choose NTPServer_PopBtn 1.pool.ntp.org\n"
      "choose synchronizeInterval_PopBtn 12小时\n"
      "click setTime_Btn\n"
      "wait-for 设置成功! visible 15\n"
      "click wifi\n"
      "wait-for search_Btn enabled 10\n"
      "click search_Btn\n"
      "wait-for search_Btn enabled 30\n"
      "shot " +
      out +
      "wifi.png\n"
      "click account\n"
      "wait-for oldPassWord_TF visible 10\n"
      "type oldPassWord_TF 123\n"
      "type anewPassWord_TF n3w-pass\n"
      "type surePassWord_TF n3w-pass\n"
      "click setLoginInfos_Btn\n"
      "confirm yes\n"
      "wait-for 密码修改成功! visible 30\n"
      "shot " +
      out +
      "account.png\n"
      // The camera closes the session after the change; the client logs in again with the new one.
      "wait-state " +
      kUid + " !4 30\n" + "wait-state " + kUid + " 4 90\n" + "quit\n";
  ASSERT_EQ(drive(script, "--wifi-aps " + home + "/aps.txt --scan-per-packet 7"), 0)
      << slurp(home + "/rig.log");

  // The system page: the caption is drawn, the device information came from the camera.
  EXPECT_TRUE(hasGlyphs(out + "system.png", "deviceInfo_V"));
  EXPECT_EQ(widget(out + "system.png", "deviceName_noEdit_TF")["text"].toString(), "zo-sim camera");
  EXPECT_FALSE(widget(out + "system.png", "version_noEdit_TF")["text"].toString().isEmpty());

  // The NTP set reached the camera's store under the record's field names.
  const std::string state = slurp(home + "/rig/" + kUid + ".state");
  EXPECT_NE(state.find("1.pool.ntp.org"), std::string::npos) << state;

  // The Wi-Fi table lists every network of the camera.
  std::set<QString> listed;
  for (const auto& row : widget(out + "wifi.png", "searchWifi_TabV")["rows"].toArray())
    listed.insert(row.toObject()["texts"].toArray().at(1).toString());
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(listed.count("Net" + QString::number(i))) << i;
  EXPECT_TRUE(hasGlyphs(out + "wifi.png", "wirelessSetting_V"));

  // The password: logged in again under the new one, which both device tables hold.
  EXPECT_NE(slurp(home + "/rig/" + kUid + ".log").find("logins 2"), std::string::npos);
  EXPECT_EQ(sql("select dev_pwd from tab_Devices where dev_uid='" + kUid + "'"), "n3w-pass");
  EXPECT_EQ(sql("select dev_pwd from tab_DevicesNeedConnect where dev_uid='" + kUid + "'"), "n3w-pass");
}

// An older camera on the second transport: its scan (one packet of at most 26 networks) lists each SSID once,
// and a zone change sets the hour offset, restarts the camera once, and the client logs in again.
TEST_F(ParamsDrive, OlderCameraScanAndZoneChange) {
  {
    std::ofstream aps(home + "/aps.txt");
    for (int i = 0; i < 30; ++i) aps << "Old" << (i % 28) << ",0,1," << (-30 - i) << ",\n";
  }
  const std::string out = ZO_BINARY_DIR "/params-old-";
  std::string script =
      "page settings/devices\n"
      "wait-for UserLoginWindowController visible 10\n"
      "login admin \"\"\n"
      "wait-for settingVC visible 10\n"
      "wait-state " +
      kUid +
      " 4 60\n"
      "click params\n"
      "wait-for outLineV visible 10\n"
      "row outLineV " +
      kUid +
      "\n"
      "click wifi\n"
      "click search_Btn\n"
      "wait-for search_Btn enabled 30\n"
      "shot " +
      out +
      "wifi.png\n"
      "click system\n"
      "wait-for deviceName_noEdit_TF \"text=zo-sim camera\" 30\n"
      "choose timeZone_PopBtn GMT+9 Tokyo;Seoul;Yakutsk;\n"
      "click setTime_Btn\n"
      "confirm yes\n"
      "wait-for 设置成功! visible 15\n"
      "wait-state " +
      kUid +
      " !4 30\n"
      "wait-state " +
      kUid +
      " 4 90\n"
      "shot " +
      out +
      "system.png\n"
      "quit\n";
  ASSERT_EQ(drive(script, "--profile old --wifi-aps " + home + "/aps.txt", "0"), 0)
      << slurp(home + "/rig.log");

  std::vector<QString> listed;
  for (const auto& row : widget(out + "wifi.png", "searchWifi_TabV")["rows"].toArray())
    listed.push_back(row.toObject()["texts"].toArray().at(1).toString());
  EXPECT_FALSE(listed.empty());
  EXPECT_LE(listed.size(), 26u);
  EXPECT_EQ(std::set<QString>(listed.begin(), listed.end()).size(), listed.size());

  const std::string state = slurp(home + "/rig/" + kUid + ".state");
  EXPECT_NE(state.find("\"s32TimeZone\": 9"), std::string::npos) << state;
  EXPECT_NE(slurp(home + "/rig/" + kUid + ".log").find("sessions 2"), std::string::npos);
  EXPECT_EQ(widget(out + "system.png", "timeZone_PopBtn")["text"].toString(),
            QString::fromUtf8("GMT+9 Tokyo;Seoul;Yakutsk;"));
}

// A camera that offers the extended Wi-Fi and account commands but not 0x417D: both pages use the
// older forms, and the set network and the new password reach the camera.
TEST_F(ParamsDrive, MixedCameraUsesTheOlderForms) {
  std::string script =
      "page settings/devices\n"
      "wait-for UserLoginWindowController visible 10\n"
      "login admin \"\"\n"
      "wait-for settingVC visible 10\n"
      "wait-state " +
      kUid +
      " 4 60\n"
      "click params\n"
      "wait-for outLineV visible 10\n"
      "row outLineV " +
      kUid +
      "\n"
      "click wifi\n"
      "wait-for ssid_TF visible 10\n"
      "type ssid_TF Mixed-Net\n"
      "type secretKey_TF s3cret\n"
      "type sureSecretKey_TF s3cret\n"
      "click set_Btn\n"
      "wait-for WiFi设置成功! visible 30\n"
      "click account\n"
      "wait-for oldPassWord_TF visible 10\n"
      "type oldPassWord_TF 123\n"
      "type anewPassWord_TF older-form\n"
      "type surePassWord_TF older-form\n"
      "click setLoginInfos_Btn\n"
      "confirm yes\n"
      "wait-for 密码修改成功! visible 30\n"
      "wait-state " +
      kUid +
      " !4 30\n"
      "wait-state " +
      kUid +
      " 4 90\n"
      "quit\n";
  ASSERT_EQ(drive(script, "--profile mixed --log-commands"), 0) << slurp(home + "/rig.log");
  const std::string state = slurp(home + "/rig/" + kUid + ".state");
  EXPECT_NE(state.find("Mixed-Net"), std::string::npos) << state;
  const std::string log = slurp(home + "/rig/" + kUid + ".log");
  EXPECT_NE(log.find("logins 2, refused 0"), std::string::npos) << log;
  EXPECT_NE(log.find("cmd 0x4104 status 0"), std::string::npos);  // the older Wi-Fi set
  EXPECT_NE(log.find("cmd 0x7106 status 0"), std::string::npos);  // the older password record
  EXPECT_EQ(sql("select dev_pwd from tab_DevicesNeedConnect where dev_uid='" + kUid + "'"), "older-form");
}

}  // namespace
