// The settings page in the real client on an X display, driven by zo-drive as a person would: every
// menu page is opened and its picture left in the build folder (settings-*.png), the run log is
// switched on by the 5-s press on the version page and off again on the run-log page. The parameter
// pages no item leads to are put on show through the navigator's test hook for their pictures.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <algorithm>

#include "tests/tools/zo-drive/drive_fixture.h"
#include "zo_test_paths.h"

namespace {

// The pages of the navigator's set that no item leads to, by objectName.
const char* const kLayoutOnlyPages[] = {"videoSetVC",       "pictureSetVC",    "audioSetVC",
                                        "networkSetVC",     "timinphotoSetVC", "cloudDeckSetVC",
                                        "moveDetetionSetVC"};
// The menu's captions, four characters each.
const char* const kCaptions[] = {"设备管理", "参数设置", "用户管理", "其他管理", "版本信息", "运行日志"};

class SettingsDrive : public zo::test::DriveTest {
 protected:
  // Runs zo-cli on the test's own home folder.
  int cli(const QStringList& args) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("ZO_HOME", dir + "/home");
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QString::fromLocal8Bit(qgetenv("ZO_CLI_BIN")), args);
    EXPECT_TRUE(p.waitForFinished(60000));
    return p.exitCode();
  }
  int drive(const QString& script, QString* errors) {
    zo::test::DriveOutcome r = DriveTest::drive(script);
    *errors = r.errors;
    return r.code;
  }
  QJsonObject settingsOf(const QString& shot) {
    QFile json(shot + ".json");
    EXPECT_TRUE(json.open(QIODevice::ReadOnly)) << shot.toStdString();
    return QJsonDocument::fromJson(json.readAll()).object()["pages"].toObject()["settings"].toObject();
  }
  // A widget's rectangle in the shot, by objectName.
  // Steps that put each page no item leads to on show and take its picture, then draw each menu
  // caption and as many code points without a glyph in the chosen device's label.
  static QString hookSteps(const QString& out) {
    QString steps;
    for (const char* name : kLayoutOnlyPages)
      steps += QString("invoke paramsVC showPageForTests %1\nshot \"%2param-%1.png\"\n").arg(name, out);
    for (size_t i = 0; i < std::size(kCaptions); ++i)
      steps += QString("invoke chosenDeviceLabel setText %1\nshot \"%2caption-%3.png\"\n")
                   .arg(QString::fromUtf8(kCaptions[i]), out)
                   .arg(i);
    QString boxes;
    for (int i = 0; i < 4; ++i) boxes += QChar(0xE000 + i);  // private use: no font has them
    steps += QString("invoke chosenDeviceLabel setText %1\nshot \"%2caption-box.png\"\n").arg(boxes, out);
    return steps;
  }
  // A widget's text in the shot, by objectName.
  QString textOf(const QString& shot, const QString& name) {
    QFile json(shot + ".json");
    EXPECT_TRUE(json.open(QIODevice::ReadOnly));
    for (const auto& w : QJsonDocument::fromJson(json.readAll()).object()["widgets"].toArray())
      if (w.toObject()["objectName"].toString() == name) return w.toObject()["text"].toString();
    return {};
  }
  QRect geometryOf(const QString& shot, const QString& name) {
    QFile json(shot + ".json");
    EXPECT_TRUE(json.open(QIODevice::ReadOnly));
    for (const auto& w : QJsonDocument::fromJson(json.readAll()).object()["widgets"].toArray()) {
      QJsonObject o = w.toObject();
      if (o["objectName"].toString() != name) continue;
      QJsonObject g = o["geometry"].toObject();
      return QRect(g["x"].toInt(), g["y"].toInt(), g["width"].toInt(), g["height"].toInt());
    }
    return {};
  }
};

TEST_F(SettingsDrive, EveryMenuPageOpensAndTheRunLogComesAndGoes) {
  const QString out = QString(ZO_BINARY_DIR) + "/settings-";
  // Three levels in the navigator's tree: 大楼 / 楼层 / a device.
  ASSERT_EQ(cli({"db", "add-region", "大楼"}), 0);
  ASSERT_EQ(cli({"db", "add-region", "楼层", "大楼"}), 0);
  ASSERT_EQ(cli({"db", "add-device", "SIMR-000001-ABCDE", "门口", "admin", "pw", "楼层", "--connect"}), 0);
  QString errors;
  int code = drive(QString("page settings/devices\n"
                           "wait-for UserLoginWindowController visible 10\n"
                           "login admin \"\"\n"
                           "wait-for settingVC visible 10\n"
                           "shot \"%1devices.png\"\n"
                           "click params\n"
                           "wait-for outLineV visible 10\n"
                           "row outLineV 门口\n"
                           "click sd\n"
                           "shot \"%1params.png\"\n"
                           "%2"
                           "click users\n"
                           "shot \"%1users.png\"\n"
                           "click other\n"
                           "wait-for _picNum_PopBtn visible 10\n"
                           "shot \"%1other.png\"\n"
                           "click version\n"
                           "wait-for appNameLabel visible 10\n"
                           "shot \"%1version.png\"\n"
                           "press appNameLabel 5300\n"
                           "wait-for _allLogOn_Btn visible 10\n"
                           "shot \"%1runlog.png\"\n"
                           "click _runLogIsOn_Btn\n"
                           "wait-for runlog hidden 10\n"
                           "shot \"%1after-runlog.png\"\n"
                           "quit\n")
                       .arg(out, hookSteps(out)),
                   &errors);
  ASSERT_EQ(code, 0) << errors.toStdString();
  struct Expect {
    const char* shot;
    const char* current;
    int items;
  };
  for (Expect e : {Expect{"devices", "devices", 5}, Expect{"params", "params", 5},
                   Expect{"users", "users", 5}, Expect{"other", "other", 5}, Expect{"version", "version", 5},
                   Expect{"runlog", "runlog", 6}, Expect{"after-runlog", "devices", 5}}) {
    SCOPED_TRACE(e.shot);
    QString shot = out + e.shot + ".png";
    EXPECT_FALSE(QImage(shot).isNull());
    QJsonObject settings = settingsOf(shot);
    EXPECT_EQ(settings["current"].toString(), e.current);
    QJsonArray menu = settings["menu"].toArray();
    EXPECT_EQ(menu.size(), e.items);
    int on = 0;
    for (const auto& item : menu) on += item.toObject()["on"].toBool() ? 1 : 0;
    EXPECT_EQ(on, 1);
  }
  // The version page: the display name, the version the client's --version prints, the SDK's.
  QProcess versionRun;
  versionRun.start(ZO_MIRVANE_BIN, {"--version"});
  ASSERT_TRUE(versionRun.waitForFinished(30000));
  const QString printed = QString::fromUtf8(versionRun.readAllStandardOutput()).trimmed();  // "mirvane 0.1"
  ASSERT_TRUE(printed.startsWith("mirvane ")) << printed.toStdString();
  EXPECT_EQ(textOf(out + "version.png", "appNameLabel"), "Mirvane");
  EXPECT_EQ(textOf(out + "version.png", "versionLabel"), printed.mid(8));
  EXPECT_EQ(textOf(out + "version.png", "sdkVersionLabel"), "1.0.1");

  // The navigator: the chosen device's SD card page, the tree three levels deep below 区域.
  QFile json(out + "params.png.json");
  ASSERT_TRUE(json.open(QIODevice::ReadOnly));
  QJsonObject doc = QJsonDocument::fromJson(json.readAll()).object();
  QJsonObject params = doc["pages"].toObject()["params"].toObject();
  EXPECT_EQ(params["chosen"].toString(), QString::fromUtf8("门口"));
  EXPECT_EQ(params["item"].toString(), "sd");
  EXPECT_EQ(params["page"].toString(), "sdCardSetVC");
  int deepest = 0;
  for (const auto& w : doc["widgets"].toArray())
    if (w.toObject()["objectName"].toString() == "outLineV")
      for (const auto& row : w.toObject()["rows"].toArray())
        deepest = std::max(deepest, row.toObject()["depth"].toInt());
  EXPECT_EQ(deepest, 3);

  // The pages no item leads to, each on show in its own picture.
  for (const char* name : kLayoutOnlyPages) {
    SCOPED_TRACE(name);
    QString shot = out + "param-" + name + ".png";
    EXPECT_FALSE(QImage(shot).isNull());
    QFile page(shot + ".json");
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    QJsonObject pageParams =
        QJsonDocument::fromJson(page.readAll()).object()["pages"].toObject()["params"].toObject();
    EXPECT_EQ(pageParams["page"].toString(), name);
    EXPECT_EQ(pageParams["chosen"].toString(), QString::fromUtf8("门口"));
  }
  // The captions as the client draws them on the display: each differs from the boxes the same font
  // draws for code points it lacks, and from every other caption (missing glyphs all look alike).
  const QRect label = geometryOf(out + "caption-box.png", "chosenDeviceLabel");
  ASSERT_FALSE(label.isEmpty());
  const QImage boxes = QImage(out + "caption-box.png").copy(label);
  std::vector<QImage> drawn;
  for (size_t i = 0; i < std::size(kCaptions); ++i) {
    SCOPED_TRACE(kCaptions[i]);
    QString shot = out + QString("caption-%1.png").arg(i);
    ASSERT_EQ(geometryOf(shot, "chosenDeviceLabel"), label);
    drawn.push_back(QImage(shot).copy(label));
    EXPECT_NE(drawn.back(), boxes);
    for (size_t j = 0; j < i; ++j) EXPECT_NE(drawn[i], drawn[j]) << kCaptions[j];
  }

  // The chosen menu button looks different from the others: compare their faces left of the title.
  QString shot = out + "users.png";
  QImage image(shot);
  QRect chosen = geometryOf(shot, "users"), other = geometryOf(shot, "devices");
  ASSERT_FALSE(chosen.isEmpty());
  ASSERT_FALSE(other.isEmpty());
  QPoint face(4, chosen.height() / 2);
  EXPECT_NE(image.pixel(chosen.topLeft() + face), image.pixel(other.topLeft() + face));
}

// The users page in the real client: a password changed there is stored as a salted hash (read
// with the sqlite3 shell), and the next start of the client logs in with it.
TEST_F(SettingsDrive, UsersPageStoresTheNewPasswordHashedAndTheNextLoginTakesIt) {
  QString errors;
  ASSERT_EQ(drive("page settings/users\n"
                  "wait-for UserLoginWindowController visible 10\n"
                  "login admin \"\"\n"
                  "wait-for LeftSearchDevTabV visible 10\n"
                  "row LeftSearchDevTabV admin\n"
                  "click modifyDeviceBtn\n"
                  "wait-for passwordTF enabled 10\n"
                  "type passwordTF Neu-Pass7\n"
                  "type surePwdTF Neu-Pass7\n"
                  "click saveBtn\n"
                  "wait-for modifyDeviceBtn enabled 10\n"
                  "quit\n",
                  &errors),
            0)
      << errors.toStdString();
  QDirIterator files(dir + "/home", {"mirvane.sqlite"}, QDir::Files, QDirIterator::Subdirectories);
  ASSERT_TRUE(files.hasNext());
  QProcess sqlite;
  sqlite.start("sqlite3", {files.next(), "SELECT userName, password FROM tab_Users;"});
  ASSERT_TRUE(sqlite.waitForFinished(10000));
  const QStringList rows = QString::fromUtf8(sqlite.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
  ASSERT_EQ(rows.size(), 1);
  EXPECT_TRUE(rows[0].startsWith("admin|pbkdf2")) << rows[0].toStdString();
  EXPECT_FALSE(rows[0].contains("Neu")) << rows[0].toStdString();

  EXPECT_EQ(drive("page settings/users\n"
                  "wait-for UserLoginWindowController visible 10\n"
                  "login admin Neu-Pass7\n"
                  "wait-for LeftSearchDevTabV visible 10\n"
                  "quit\n",
                  &errors),
            0)
      << errors.toStdString();
}

// A client started with its standard descriptors closed (a launcher that closes them): the first
// connection it opens, the display's, would take descriptor 1, and the run log, which puts its file
// on descriptors 1 and 2, wrote the display's requests into the log and froze the window. The run
// log is on from the start (--run-log) and switched off on its page; the client answers every step
// and quits, and the log holds the run log's own text.
TEST_F(SettingsDrive, TheRunLogOfAClientStartedWithoutStandardStreamsLeavesTheWindowWorking) {
  QFile script(dir + "/script.txt");
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  script.write(
      "page settings/runlog\n"
      "wait-for UserLoginWindowController visible 10\n"
      "login admin \"\"\n"
      "wait-for _allLogOn_Btn visible 10\n"
      "click _runLogIsOn_Btn\n"
      "wait-for runlog hidden 10\n"
      "quit\n");
  script.close();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("ZO_HOME", dir + "/home");
  env.remove("QT_QPA_PLATFORM");
  QProcess p;
  p.setProcessEnvironment(env);
  p.setWorkingDirectory(dir);
  p.start("/bin/sh",
          {"-c", "exec \"$0\" \"$@\" >&-", ZO_DRIVE_BIN, script.fileName(), "--no-sdk", "--run-log"});
  ASSERT_TRUE(p.waitForStarted(10000));
  const bool ended = p.waitForFinished(90000);
  if (!ended) p.kill(), p.waitForFinished(10000);
  ASSERT_TRUE(ended) << "the client stopped answering";
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 0);
  QDirIterator logs(dir + "/home", {"*_Log_*.txt"}, QDir::Files, QDirIterator::Subdirectories);
  ASSERT_TRUE(logs.hasNext());
  QFile log(logs.next());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(log.readAll().contains("stopTheTaskNSlogToDocumentFolder"));
}

}  // namespace
