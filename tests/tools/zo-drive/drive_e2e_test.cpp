// zo-drive against the real client on an X display: a script logs in, switches every page and
// takes a shot whose JSON lists the top buttons with their objectNames and geometry; a missing
// target ends the run with exit code 3 naming its line; without a display the exit code is 2.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "tests/tools/zo-drive/drive_fixture.h"

namespace {

using Outcome = zo::test::DriveOutcome;
using Drive = zo::test::DriveTest;

TEST_F(Drive, LogsInSwitchesEveryPageAndTakesAShot) {
  Outcome r = drive(
      "# every page (the first behind the login gate, with a sub-page), then a picture of the window\n"
      "page settings/devices\n"
      "wait-for UserLoginWindowController visible 10\n"
      "login admin \"\"\n"
      "wait-for settingVC visible 10\n"
      "page local\n"
      "wait-for localPlayVC visible 10\n"
      "page remote\n"
      "wait-for onlinePlayVC visible 10\n"
      "page live\n"
      "wait-for liveShowVC visible 10\n"
      "shot main.png\n"
      "quit\n");
  ASSERT_EQ(r.code, 0) << r.errors.toStdString();
  QImage shot(dir + "/main.png");
  ASSERT_FALSE(shot.isNull());
  QFile json(dir + "/main.png.json");
  ASSERT_TRUE(json.open(QIODevice::ReadOnly));
  QJsonObject doc = QJsonDocument::fromJson(json.readAll()).object();
  EXPECT_EQ(shot.width(), doc["window"].toObject()["width"].toInt());
  EXPECT_EQ(doc["pages"].toObject()["current"].toString(), "liveShowVC");
  int buttons = 0;
  for (const QJsonValue& v : doc["widgets"].toArray()) {
    QJsonObject w = v.toObject();
    if (!w["objectName"].toString().startsWith("topButton")) continue;
    ++buttons;
    QJsonObject g = w["geometry"].toObject();
    EXPECT_GT(g["width"].toInt(), 0) << w["objectName"].toString().toStdString();
    EXPECT_GE(g["y"].toInt(), 0);
    EXPECT_LT(g["x"].toInt() + g["width"].toInt(), shot.width() + 1);
  }
  EXPECT_EQ(buttons, 7);
  // The widget count covers hidden ones too: at least every widget on show.
  EXPECT_GE(doc["pages"].toObject()["app"].toObject()["widgets"].toInt(), doc["widgets"].toArray().size());
  bool seenLoginText = false;
  for (const QJsonValue& v : doc["notices"].toArray()) seenLoginText |= !v.toString().isEmpty();
  EXPECT_TRUE(seenLoginText) << "the login dialog's texts were on show";
}

TEST_F(Drive, MissingTargetExitsThreeNamingTheLine) {
  Outcome r = drive("page live\nwait-for liveShowVC visible 10\nclick noSuchButton\nquit\n");
  EXPECT_EQ(r.code, 3) << r.errors.toStdString();
  EXPECT_TRUE(r.errors.contains("line 3")) << r.errors.toStdString();
  EXPECT_TRUE(r.errors.contains("noSuchButton")) << r.errors.toStdString();
  // A settings sub-page that is not there, after the login the page step opened.
  r = drive("page settings/noSuchItem\nlogin admin \"\"\nquit\n");
  EXPECT_EQ(r.code, 3) << r.errors.toStdString();
  EXPECT_TRUE(r.errors.contains("line 2")) << r.errors.toStdString();
  EXPECT_TRUE(r.errors.contains("noSuchItem")) << r.errors.toStdString();
  // A camera the client does not have.
  r = drive("wait-state NONE-000000-AAAAA 4 5\nquit\n");
  EXPECT_EQ(r.code, 3) << r.errors.toStdString();
  EXPECT_TRUE(r.errors.contains("line 1")) << r.errors.toStdString();
  EXPECT_TRUE(r.errors.contains("no camera")) << r.errors.toStdString();
  // A method the widget does not have.
  r = drive("page live\ninvoke liveShowVC noSuchHook x\nquit\n");
  EXPECT_EQ(r.code, 3) << r.errors.toStdString();
  EXPECT_TRUE(r.errors.contains("line 2")) << r.errors.toStdString();
  EXPECT_TRUE(r.errors.contains("noSuchHook")) << r.errors.toStdString();
}

TEST_F(Drive, StepPastItsLimitExitsFourWithAShot) {
  Outcome r = drive("wait-for noSuchButton visible 0.5\nquit\n");
  EXPECT_EQ(r.code, 4) << r.errors.toStdString();
  EXPECT_TRUE(r.errors.contains("line 1")) << r.errors.toStdString();
  EXPECT_TRUE(QFile::exists(dir + "/zo-drive-timeout-line1.png"));
}

TEST_F(Drive, NoDisplayExitsTwo) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("DISPLAY");
  env.remove("WAYLAND_DISPLAY");
  Outcome r = drive("quit\n", env);
  EXPECT_EQ(r.code, 2) << r.errors.toStdString();
}

}  // namespace
