// The system, Wi-Fi and account pages in the real client under zo-drive, against a simulated
// camera through the real SDK: the system page shows the camera's device information and sets the
// camera's clock to this computer's, a scan lists every network the camera offers (more than one
// extended-scan packet holds), a network picked from it is stored on the camera, and a password
// change ends with the camera logged in again under the new password, stored in both device
// tables; an older camera's zone change restarts it once and it comes back in its usual running.
// Pictures: params-t<transport>-system.png (-wifi, -account) and params-old-t<transport>-*.png in
// the build folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QRect>
#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/sdk/camera/e2e_util.h"
#include "zo_test_paths.h"

namespace {

using namespace e2e;

const std::string kUid = "SIMR-000001-ABCDE";

// The script's first steps: log in, wait for the camera online, open its parameter pages.
std::string openParams() {
  return "page settings/devices\n"
         "wait-for UserLoginWindowController visible 10\n"
         "login admin \"\"\n"
         "wait-for settingVC visible 10\n"
         "wait-state " +
         kUid +
         " 4 60\n"
         "click params\n"
         "wait-for outLineV visible 10\n"
         "row outLineV " +
         kUid + "\n";
}

// The steps that wait for the camera to drop its session and to be logged in again.
std::string waitReconnected() { return "wait-state " + kUid + " !4 30\nwait-state " + kUid + " 4 90\n"; }

class ParamsDrive : public ::testing::Test {
 protected:
  void SetUp() override {
    if (env("DISPLAY").empty()) GTEST_SKIP() << "no display: X window tests skipped";
    if (access(ZO_DRIVE_BIN, X_OK) != 0 || access(env("ZO_SIM_BIN").c_str(), X_OK) != 0)
      GTEST_SKIP() << "zo-drive / zo-sim not built";
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    home = env("ZO_HOME") + "/" + name;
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
  // Whether a box's caption is drawn in real glyphs that read on the box: in the caption's label
  // the text pixels (far from the label's background, its most frequent colour) make an ink box
  // about as wide as the caption's glyphs side by side, and cut into that many equal cells no two
  // cells are the same picture (a missing glyph draws the same empty frame for every character).
  ::testing::AssertionResult captionGlyphs(const std::string& shot, const QString& caption) {
    QJsonObject g;
    QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(slurp(shot + ".json")));
    for (const auto& w : doc.object()["widgets"].toArray())
      if (w.toObject()["objectName"].toString() == "titleLabel" && w.toObject()["text"].toString() == caption)
        g = w.toObject()["geometry"].toObject();
    QImage image(QString::fromStdString(shot));
    if (image.isNull() || g.isEmpty()) return ::testing::AssertionFailure() << "no picture or no caption";
    const QRect label(g["x"].toInt(), g["y"].toInt(), g["width"].toInt(), g["height"].toInt());
    std::map<QRgb, int> colours;
    for (int y = label.top(); y <= label.bottom(); ++y)
      for (int x = label.left(); x <= label.right(); ++x)
        if (image.valid(x, y)) ++colours[image.pixel(x, y)];
    if (colours.empty()) return ::testing::AssertionFailure() << "caption outside the picture";
    const QColor background(std::max_element(colours.begin(), colours.end(), [](auto& a, auto& b) {
                              return a.second < b.second;
                            })->first);
    auto ink = [&](int x, int y) {
      QColor c = image.pixelColor(x, y);
      return std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                 std::abs(c.blue() - background.blue()) >
             240;
    };
    const int characters = int(caption.size());
    int left = label.right(), right = -1, top = label.bottom(), bottom = -1, count = 0;
    for (int y = label.top(); y <= label.bottom(); ++y)
      for (int x = label.left(); x <= label.right(); ++x)
        if (image.valid(x, y) && ink(x, y)) {
          ++count;
          left = std::min(left, x), right = std::max(right, x);
          top = std::min(top, y), bottom = std::max(bottom, y);
        }
    if (count < 10 * characters) return ::testing::AssertionFailure() << count << " text pixels on the box";
    const int inkWidth = right - left + 1, inkHeight = bottom - top + 1;
    // A glyph is about as wide as it is high; a caption of n glyphs at least n - 1 times that.
    if (inkWidth < (characters - 1) * inkHeight)
      return ::testing::AssertionFailure()
             << "ink " << inkWidth << "x" << inkHeight << " for " << characters << " characters";
    std::set<std::vector<bool>> cells;
    const int cellWidth = inkWidth / characters;
    for (int c = 0; c < characters; ++c) {
      std::vector<bool> cell;
      for (int y = top; y <= bottom; ++y)
        for (int x = left + c * cellWidth; x < left + (c + 1) * cellWidth; ++x) cell.push_back(ink(x, y));
      cells.insert(cell);
    }
    if (int(cells.size()) != characters)
      return ::testing::AssertionFailure() << "only " << cells.size() << " different glyphs";
    return ::testing::AssertionSuccess();
  }
  // Whether the box's top border is drawn whole: in every column of its straight part (the rounded
  // corners left out) the top rows hold a pixel of the border's blue. A box's title sits on that
  // line and breaks it.
  ::testing::AssertionResult topBorderWhole(const std::string& shot, const QString& box) {
    const QJsonObject g = widget(shot, box)["geometry"].toObject();
    QImage image(QString::fromStdString(shot));
    if (image.isNull() || g.isEmpty()) return ::testing::AssertionFailure() << "no picture or no box";
    const QColor blue(58, 130, 205);
    auto isBorder = [&](int x, int y) {
      QColor c = image.pixelColor(x, y);
      return std::abs(c.red() - blue.red()) + std::abs(c.green() - blue.green()) +
                 std::abs(c.blue() - blue.blue()) <
             90;
    };
    const int left = g["x"].toInt(), top = g["y"].toInt(), width = g["width"].toInt();
    int missing = 0, first = -1;
    for (int x = left + 14; x < left + width - 14; ++x) {
      bool drawn = false;
      for (int y = top; y < top + 20 && !drawn; ++y) drawn = image.valid(x, y) && isBorder(x, y);
      if (!drawn && !missing++) first = x;
    }
    if (missing)
      return ::testing::AssertionFailure() << missing << " columns without border from x " << first;
    return ::testing::AssertionSuccess();
  }
  // The "WORD N" count on the camera log's line that starts with `line` ("refused", "logins"), or -1.
  static int countOn(const std::string& log, const std::string& line, const std::string& word) {
    size_t at = log.find(line);
    size_t r = at == std::string::npos ? at : log.find(word + " ", at);
    return r == std::string::npos ? -1 : std::atoi(log.c_str() + r + word.size() + 1);
  }
  // The shot's section of a page ("system", ...).
  QJsonObject section(const std::string& shot, const QString& page) {
    QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(slurp(shot + ".json")));
    return doc.object()["pages"].toObject()[page].toObject();
  }
  // The camera's state file as JSON (empty when it is missing or unreadable).
  QJsonObject cameraState() {
    return QJsonDocument::fromJson(QByteArray::fromStdString(slurp(home + "/rig/" + kUid + ".state")))
        .object();
  }
  std::string sql(const std::string& q) {
    return testfiles::shell("sqlite3 '" + home + "/Library/mirvane.sqlite' \"" + q + "\"");
  }
  std::string home;
};

// The new and the mixed camera on each transport: 1 the native stack, 0 the second one.
class ParamsDriveOnTransport : public ParamsDrive, public ::testing::WithParamInterface<const char*> {};

TEST_P(ParamsDriveOnTransport, SystemWifiAndAccountPagesAgainstTheSimulatedCamera) {
  // Twenty networks, seven to an extended-scan packet.
  {
    std::ofstream aps(home + "/aps.txt");
    for (int i = 0; i < 20; ++i)
      aps << "Net" << i << ",0," << (i % 6 + 1) << "," << (-30 - i) << ",key" << i << "\n";
  }
  // The camera's clock starts more than a year behind this computer's.
  const qint64 behind = -40'000'000;
  std::system(("mkdir -p '" + home + "/rig'").c_str());
  std::ofstream(home + "/rig/" + kUid + ".state") << "{\"clockOffsetSeconds\": " << behind << "}\n";
  const std::string out = ZO_BINARY_DIR "/params-t" + std::string(GetParam()) + "-";
  std::string script =
      openParams() +
      "click system\n"
      "wait-for deviceName_noEdit_TF \"text=zo-sim camera\" 30\n"
      "wait-for IPAddress_noEdit_TF text=127.0.0.1 10\n"
      "shot " +
      driveWord(out + "system.png") +
      "\n"
      "choose NTPServer_PopBtn 1.pool.ntp.org\n"
      "choose synchronizeInterval_PopBtn 12小时\n"
      "click setTime_Btn\n"
      "wait-for 设置成功! visible 15\n"
      "wait-for 设置成功! hidden 15\n"
      "click synchronizeTime_Btn\n"
      "wait-for 时间同步成功! visible 15\n"
      "wait-for 时间同步成功! hidden 15\n"
      "click wifi\n"
      "wait-for search_Btn enabled 10\n"
      "click search_Btn\n"
      "wait-for search_Btn enabled 30\n"
      "shot " +
      driveWord(out + "wifi.png") +
      "\n"
      // A network of the scan, with the mode and security chosen over the ones it lists.
      "row searchWifi_TabV Net5\n"
      "wait-for ssid_TF text=Net5 10\n"
      "choose connectWay_PopBtn 点对点\n"
      "choose safeType_PopBtn WPA-AES\n"
      "type secretKey_TF key5\n"
      "type sureSecretKey_TF key5\n"
      "click set_Btn\n"
      "wait-for WiFi设置成功! visible 30\n"
      "wait-for WiFi设置成功! hidden 15\n"
      "click account\n"
      "wait-for oldPassWord_TF visible 10\n"
      "type oldPassWord_TF 123\n"
      "type anewPassWord_TF n3w-pass\n"
      "type surePassWord_TF n3w-pass\n"
      "click setLoginInfos_Btn\n"
      "confirm yes\n"
      "wait-for 密码修改成功! visible 30\n"
      "shot " +
      driveWord(out + "account.png") + "\n" +
      // The camera closes the session after the change; the client logs in again with the new one.
      waitReconnected() + "quit\n";
  ASSERT_EQ(drive(script, "--wifi-aps " + shellWord(home + "/aps.txt") + " --scan-per-packet 7", GetParam()),
            0)
      << slurp(home + "/rig.log");

  // The system page: the caption is drawn, the device information came from the camera.
  EXPECT_TRUE(captionGlyphs(out + "system.png", QString::fromUtf8("设备信息")));
  EXPECT_EQ(widget(out + "system.png", "deviceName_noEdit_TF")["text"].toString(), "zo-sim camera");
  EXPECT_FALSE(widget(out + "system.png", "version_noEdit_TF")["text"].toString().isEmpty());

  // The NTP set reached the camera's store under the record's field names.
  const std::string state = slurp(home + "/rig/" + kUid + ".state");
  EXPECT_NE(state.find("1.pool.ntp.org"), std::string::npos) << state;
  // "时间同步": one set of the camera's clock, which now reads this computer's time (the offset
  // left is the time between the page's clock reading and the camera taking it).
  const QJsonObject stored = cameraState();
  EXPECT_EQ(stored["counts"].toObject()["0x7108"].toInt(), 1) << state;
  ASSERT_TRUE(stored.contains("clockOffsetSeconds")) << state;
  EXPECT_LE(std::abs(stored["clockOffsetSeconds"].toInteger(behind)), 60) << state;
  // The Wi-Fi set through the extended command, as picked and typed.
  const QJsonObject wifi = stored["WifiParam"].toObject();
  EXPECT_EQ(wifi["strSSID"].toString(), "Net5") << state;
  EXPECT_EQ(wifi["strKey"].toString(), "key5");
  EXPECT_EQ(wifi["Mode"].toInt(), 1);
  EXPECT_EQ(wifi["EncType"].toInt(), 4);
  EXPECT_EQ(stored["counts"].toObject()["0x417B"].toInt(), 1) << state;
  EXPECT_EQ(stored["counts"].toObject()["0x4104"].toInt(), 0) << state;

  // The Wi-Fi table lists every network of the camera.
  std::set<QString> listed;
  for (const auto& row : widget(out + "wifi.png", "searchWifi_TabV")["rows"].toArray())
    listed.insert(row.toObject()["texts"].toArray().at(1).toString());
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(listed.count("Net" + QString::number(i))) << i;
  EXPECT_TRUE(captionGlyphs(out + "wifi.png", QString::fromUtf8("无线连接设置")));
  // The settings box has no title: its border is whole (the titled box around it shows the check
  // sees a title's break).
  EXPECT_TRUE(topBorderWhole(out + "wifi.png", "selectWifi_V"));
  EXPECT_FALSE(topBorderWhole(out + "wifi.png", "wirelessSetting_V"));

  // The password: logged in again under the new one, which both device tables hold.
  EXPECT_NE(slurp(home + "/rig/" + kUid + ".log").find("logins 2"), std::string::npos);
  EXPECT_EQ(sql("select dev_pwd from tab_Devices where dev_uid='" + kUid + "'"), "n3w-pass");
  EXPECT_EQ(sql("select dev_pwd from tab_DevicesNeedConnect where dev_uid='" + kUid + "'"), "n3w-pass");
}

// An older camera: its scan (one packet of at most 26 networks) lists each SSID once, and a zone
// change sets the hour offset, restarts the camera once, and the client logs in again.
TEST_P(ParamsDriveOnTransport, OlderCameraScanAndZoneChange) {
  {
    std::ofstream aps(home + "/aps.txt");
    for (int i = 0; i < 30; ++i) aps << "Old" << (i % 28) << ",0,1," << (-30 - i) << ",\n";
  }
  const std::string out = ZO_BINARY_DIR "/params-old-t" + std::string(GetParam()) + "-";
  std::string script = openParams() +
                       "click wifi\n"
                       "click search_Btn\n"
                       "wait-for search_Btn enabled 30\n"
                       "shot " +
                       driveWord(out + "wifi.png") +
                       "\n"
                       "click system\n"
                       "wait-for deviceName_noEdit_TF \"text=zo-sim camera\" 30\n"
                       "choose timeZone_PopBtn GMT+9 Tokyo;Seoul;Yakutsk;\n"
                       "click setTime_Btn\n"
                       "confirm yes\n"
                       "wait-for 设置成功! visible 15\n" +
                       waitReconnected() + "shot " + driveWord(out + "system.png") +
                       "\n"
                       "quit\n";
  ASSERT_EQ(drive(script, "--profile old --wifi-aps " + shellWord(home + "/aps.txt"), GetParam()), 0)
      << slurp(home + "/rig.log");

  std::vector<QString> listed;
  for (const auto& row : widget(out + "wifi.png", "searchWifi_TabV")["rows"].toArray())
    listed.push_back(row.toObject()["texts"].toArray().at(1).toString());
  EXPECT_FALSE(listed.empty());
  EXPECT_LE(listed.size(), 26u);
  EXPECT_EQ(std::set<QString>(listed.begin(), listed.end()).size(), listed.size());

  const std::string state = slurp(home + "/rig/" + kUid + ".state");
  EXPECT_NE(state.find("\"s32TimeZone\": 9"), std::string::npos) << state;
  // Logged in once more after the restart. The session count is not judged: a connect that comes
  // while the camera is still down opens a session it closes at once, as a loaded machine shows.
  const std::string log = slurp(home + "/rig/" + kUid + ".log");
  EXPECT_EQ(countOn(log, "camera done:", "logins"), 2) << log;
  EXPECT_EQ(widget(out + "system.png", "timeZone_PopBtn")["text"].toString(),
            QString::fromUtf8("GMT+9 Tokyo;Seoul;Yakutsk;"));
  // Back in its usual running after the restart: the camera's menus are open again.
  ASSERT_TRUE(section(out + "system.png", "system").contains("isAlertState"));
  EXPECT_EQ(section(out + "system.png", "system")["isAlertState"].toInt(), 0);
}

// A camera that offers the extended Wi-Fi and account commands but not 0x417D: both pages use the
// older forms, and the set network and the new password reach the camera.
TEST_P(ParamsDriveOnTransport, MixedCameraUsesTheOlderForms) {
  std::string script = openParams() +
                       "click wifi\n"
                       // The page's read fills the fields with the camera's values; typing
                       // before it comes would be overwritten halfway. The text typed goes
                       // after those values.
                       "wait-for ssid_TF text=zo-sim-net 10\n"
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
                       "wait-for 密码修改成功! visible 30\n" +
                       waitReconnected() + "quit\n";
  ASSERT_EQ(drive(script, "--profile mixed --log-commands", GetParam()), 0) << slurp(home + "/rig.log");
  const std::string state = slurp(home + "/rig/" + kUid + ".state");
  EXPECT_NE(state.find("zo-sim-netMixed-Net"), std::string::npos) << state;
  const std::string log = slurp(home + "/rig/" + kUid + ".log");
  // Logged in again under the new password; any refusal is the first session's choice of login
  // form (the second transport tries the other form first), none came after the change.
  EXPECT_NE(log.find("logins 2"), std::string::npos) << log;
  EXPECT_EQ(countOn(log, "session 0 ended", "refused"), countOn(log, "camera done", "refused")) << log;
  EXPECT_NE(log.find("cmd 0x4104 status 0"), std::string::npos);  // the older Wi-Fi set
  EXPECT_NE(log.find("cmd 0x7106 status 0"), std::string::npos);  // the older password record
  EXPECT_EQ(sql("select dev_pwd from tab_DevicesNeedConnect where dev_uid='" + kUid + "'"), "older-form");
}

INSTANTIATE_TEST_SUITE_P(Transports, ParamsDriveOnTransport, ::testing::Values("1", "0"));

}  // namespace
