// The alarm and SD card pages in the real client under zo-drive on the X display, in the test's
// own network namespace, against one simulated camera whose schedule records Tuesday 05:00-10:00
// and whose sound alarm is on at volume 64:
// the pictures of both pages stay in the build folder (alarm-page.png, sd-page.png), the editor's
// cells of the recorded half hours are RGB 75/200/50 and the others white, and a schedule dragged
// on the editor survives a save and a fresh visit (and reaches the device); a double click on a
// 设置 reaches the device once.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <fstream>

#include "app/params/core/alarm/WeekGrid.h"
#include "tests/sdk/camera/e2e_util.h"
#include "zo_test_paths.h"

namespace {

using namespace e2e;
using zo::params::WeekCell;
using zo::params::WeekGeometry;

constexpr const char* kUid = "SIMR-000001-ABCDE";

// The editor's rectangle in a shot, from its JSON.
QRect editorIn(const std::string& json) {
  QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json));
  for (const auto& w : doc.object()["widgets"].toArray()) {
    QJsonObject o = w.toObject();
    if (o["objectName"].toString() != "oneWeekSelctView") continue;
    QJsonObject g = o["geometry"].toObject();
    return QRect(g["x"].toInt(), g["y"].toInt(), g["width"].toInt(), g["height"].toInt());
  }
  return {};
}

// Logged in, the parameter pages of the camera, its alarm page filled (its sound alarm at 64).
std::string alarmPageOfTheCamera() {
  return std::string(
             "page settings/devices\n"
             "wait-for UserLoginWindowController visible 10\n"
             "login admin \"\"\n"
             "wait-for settingVC visible 10\n"
             "click params\n"
             "wait-for outLineV visible 10\n"
             "wait-state ") +
         kUid + " 4 30\nrow outLineV " + kUid + "\nwait-for voiceRange_TF text=64 30\n";
}

class AlarmPagesDrive : public ::testing::Test {
 protected:
  void SetUp() override {
    if (env("DISPLAY").empty()) GTEST_SKIP() << "no display: X window tests skipped";
    if (access(ZO_DRIVE_BIN, X_OK) != 0 || access(env("ZO_SIM_BIN").c_str(), X_OK) != 0)
      GTEST_SKIP() << "zo-drive / zo-sim not built";
    home = env("ZO_HOME") + "/alarm-drive";
    std::system(("rm -rf '" + home + "' && mkdir -p '" + home + "'").c_str());
  }
  std::string home;
};

TEST_F(AlarmPagesDrive, PagesShowTheCameraAndADraggedScheduleIsSaved) {
  const std::string out = ZO_BINARY_DIR "/";
  WeekGeometry g(512, 240);
  auto centre = [&](WeekCell c) {
    zo::params::WeekRect r = g.cellRect(c);
    return std::to_string(int(r.x + r.width / 2)) + " " + std::to_string(int(r.y + r.height / 2));
  };
  // Tuesday 05:00-10:00 recorded, set through the page's own decisions before the client starts.
  const std::string tuesday = std::string(10, 'N') + std::string(10, 'P') + std::string(28, 'N');
  const std::string script = alarmPageOfTheCamera() + "shot " + driveWord(out + "alarm-page.png") +
                             "\n"
                             "click sd\n"
                             "wait-for oneWeekSelctView enabled 30\n"
                             "shot " +
                             driveWord(out + "sd-page.png") +
                             "\n"
                             // Monday 08:00 to Wednesday 09:30.
                             "drag oneWeekSelctView " +
                             centre({1, 16}) + " " + centre({3, 19}) +
                             "\n"
                             "click _setSDCardInfos_Btn\n"
                             "wait-for tipDevMag_WindowC visible 30\n"
                             "confirm yes\n"
                             "click alarm\n"
                             "wait-for _getAllInfos_btn visible 10\n"
                             "click sd\n"
                             "wait-for oneWeekSelctView enabled 30\n"
                             "shot " +
                             driveWord(out + "sd-page-again.png") +
                             "\n"
                             "quit\n";
  std::ofstream(home + "/script.txt") << script;
  const std::string cli = env("ZO_CLI_BIN");
  std::string days;
  for (int d = 0; d < 7; ++d)
    days += " day" + std::to_string(d) + "=" + (d == 2 ? tuesday : std::string(48, 'N'));
  const std::string run = "'" + cli + "' sdcard " + kUid + " admin 123 --timeout 30" + days + " > '" + home +
                          "/seed.log' 2>&1 && '" + cli + "' alarm " + kUid +
                          " admin 123 --timeout 30 voice=1 volume=64 relayTime=20 >> '" + home +
                          "/seed.log' 2>&1 && '" + ZO_DRIVE_BIN + "' '" + home + "/script.txt'";
  Child rig({ZO_SOURCE_DIR "/scripts/sim-rig", "--build", ZO_BINARY_DIR, "--home", home, "--size", "160x96",
             "--state", "--profile", "new", "--", "sh", "-c", run},
            home + "/rig.log", {{"QT_QPA_PLATFORM", "xcb"}});
  ASSERT_EQ(rig.wait(), 0) << slurp(home + "/rig.log") << slurp(home + "/seed.log");

  // The first picture: Tuesday's recorded half hours green, every other cell white.
  QImage first(QString::fromStdString(out + "sd-page.png"));
  ASSERT_FALSE(first.isNull());
  const QRect editor = editorIn(slurp(out + "sd-page.png.json"));
  ASSERT_FALSE(editor.isEmpty());
  auto colourAt = [&](const QImage& image, WeekCell c) {
    zo::params::WeekRect r = g.cellRect(c);
    return QColor(image.pixel(editor.x() + int(r.x + r.width / 2), editor.y() + int(r.y + r.height / 2)));
  };
  for (int d = 0; d < 7; ++d)
    for (int s = 0; s < 48; ++s) {
      const bool recorded = d == 2 && s >= 10 && s < 20;
      EXPECT_EQ(colourAt(first, {d, s}), recorded ? QColor(75, 200, 50) : QColor(Qt::white)) << d << "," << s;
    }
  // After the drag, the save and a fresh visit: Monday to Wednesday 08:00-10:00 inverted.
  QImage again(QString::fromStdString(out + "sd-page-again.png"));
  ASSERT_FALSE(again.isNull());
  for (int d = 0; d < 7; ++d)
    for (int s = 0; s < 48; ++s) {
      bool recorded = d == 2 && s >= 10 && s < 20;
      if (d >= 1 && d <= 3 && s >= 16 && s <= 19) recorded = !recorded;
      EXPECT_EQ(colourAt(again, {d, s}), recorded ? QColor(75, 200, 50) : QColor(Qt::white)) << d << "," << s;
    }
  const std::string state = slurp(home + "/rig/" + kUid + ".state");
  const std::string monday = std::string(16, 'N') + std::string(4, 'P') + std::string(28, 'N');
  EXPECT_NE(state.find(monday), std::string::npos) << state;
}

// A double click on the sound alarm's 设置 sends the set once: the second press comes while the
// first waits for its reply. The camera's own count of the requests it was sent says so.
TEST_F(AlarmPagesDrive, ADoubleClickOnASetButtonSendsItOnce) {
  const std::string script = alarmPageOfTheCamera() +
                             "double-click _setVoiceAlert_Btn\n"
                             "wait-for NoticeLabel text=设置成功! 30\n"
                             "wait-for NoticeLabel hidden 30\n"
                             // A get of the page after the set: its replies come once the camera has handled
                             // every request before them.
                             "click _getAllInfos_btn\n"
                             "wait-for voiceRange_TF text=64 30\n"
                             "quit\n";
  std::ofstream(home + "/script.txt") << script;
  const std::string run = "'" + env("ZO_CLI_BIN") + "' alarm " + kUid +
                          " admin 123 --timeout 30 voice=1 volume=64 > '" + home + "/seed.log' 2>&1 && '" +
                          ZO_DRIVE_BIN + "' '" + home + "/script.txt'";
  Child rig({ZO_SOURCE_DIR "/scripts/sim-rig", "--build", ZO_BINARY_DIR, "--home", home, "--size", "160x96",
             "--state", "--profile", "new", "--", "sh", "-c", run},
            home + "/rig.log", {{"QT_QPA_PLATFORM", "xcb"}});
  ASSERT_EQ(rig.wait(), 0) << slurp(home + "/rig.log") << slurp(home + "/seed.log");
  const QJsonObject counts =
      QJsonDocument::fromJson(QByteArray::fromStdString(slurp(home + "/rig/" + kUid + ".state")))
          .object()["counts"]
          .toObject();
  EXPECT_EQ(counts["0x5106"].toInt(), 2) << "the seed's set and the page's one";
}

}  // namespace
