// The device-management page in the real client on an X display, driven by zo-drive: nested
// regions with Chinese names and devices made with zo-cli, one row highlighted, a LAN search
// started; its picture is left in the build folder (devices-page.png) and read back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QColor>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <algorithm>
#include <cstdlib>

#include "tests/tools/zo-drive/drive_fixture.h"
#include "zo_test_paths.h"

namespace {

class DevicesDrive : public zo::test::DriveTest {
 protected:
  // Runs a program on the test's home folder; its exit code (-1 when it crashed).
  int run(const QString& program, const QStringList& args, QProcessEnvironment env, QString* errors) {
    env.insert("ZO_HOME", dir + "/home");
    env.remove("QT_QPA_PLATFORM");
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir);
    p.start(program, args);
    EXPECT_TRUE(p.waitForStarted(10000));
    EXPECT_TRUE(p.waitForFinished(150000)) << program.toStdString() << " did not end";
    *errors = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  }
  int cli(const QStringList& args) {
    QString errors;
    return run(QString::fromLocal8Bit(qgetenv("ZO_CLI_BIN")), args, QProcessEnvironment::systemEnvironment(),
               &errors);
  }
  QJsonObject shot(const QString& png) {
    QFile json(png + ".json");
    EXPECT_TRUE(json.open(QIODevice::ReadOnly)) << png.toStdString();
    return QJsonDocument::fromJson(json.readAll()).object();
  }
  static QRect geometryOf(const QJsonObject& doc, const QString& name) {
    for (const auto& w : doc["widgets"].toArray()) {
      QJsonObject o = w.toObject();
      if (o["objectName"].toString() != name) continue;
      QJsonObject g = o["geometry"].toObject();
      return QRect(g["x"].toInt(), g["y"].toInt(), g["width"].toInt(), g["height"].toInt());
    }
    return {};
  }
};

TEST_F(DevicesDrive, ThePageShowsNestedRegionsTheHighlightAndTheLanSearch) {
  for (const QStringList& args :
       {QStringList{"devices", "add-region", "区域", "大楼"},
        QStringList{"devices", "add-region", "大楼", "一层"},
        QStringList{"devices", "add-region", "一层", "东侧门厅"},
        QStringList{"devices", "add", "SIMR-000001-ABCDE", "--region", "一层", "--name", "门口"},
        QStringList{"devices", "add", "SIMR-000002-ABCDE", "--region", "东侧门厅", "--name", "仓库后门"},
        QStringList{"devices", "add", "SIMR-000003-ABCDE"}})
    ASSERT_EQ(cli(args), 0) << args.join(' ').toStdString();
  const QString png = QString(ZO_BINARY_DIR) + "/devices-page.png";
  const QString added = QString(ZO_BINARY_DIR) + "/devices-page-added.png";
  QFile::remove(added);
  // The LAN search gets answers where network namespaces can be made (root); elsewhere it runs
  // without any.
  const bool lan = geteuid() == 0 && std::system("unshare -n true 2>/dev/null") == 0;
  const QString script =
      QString(
          "page settings/devices\n"
          "wait-for UserLoginWindowController visible 10\n"
          "login admin \"\"\n"
          "wait-for DeviceManageViewController visible 10\n"
          "row outLineV 一层\n"
          "click searchDevicesBtn\n"
          "wait-for lanStateLabel text=正在搜索…… 10\n"
          "%2"
          "shot \"%1\"\n"
          "%3"
          "quit\n")
          .arg(png, lan ? "wait-for lanCheck3 visible 20\nclick selectAllDevicesBtn\n" : "",
               lan ? "click addFoundDevBtn\nrow outLineV CCCC-000002-QWERT\nshot \"" + added + "\"\n" : "");
  if (lan) {
    // The client runs in a namespace of its own beside simulated cameras answering the search.
    QFile file(dir + "/script.txt");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(script.toUtf8());
    file.close();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("B", ZO_BINARY_DIR);
    env.insert("H", dir);
    QString errors;
    ASSERT_EQ(
        run("sh", {ZO_SOURCE_DIR "/tests/app/devices/lan_e2e.sh", ZO_DRIVE_BIN, file.fileName(), "--no-sdk"},
            env, &errors),
        0)
        << errors.toStdString();
  } else {
    zo::test::DriveOutcome outcome = drive(script);
    ASSERT_EQ(outcome.code, 0) << outcome.errors.toStdString();
  }

  // What the page holds: the tree with 一层 highlighted, the LAN search running.
  const QJsonObject doc = shot(png);
  const QJsonObject page = doc["pages"].toObject()["devices"].toObject();
  QStringList texts, highlighted;
  for (const auto& n : page["tree"].toArray()) {
    texts << n.toObject()["text"].toString();
    if (n.toObject()["highlighted"].toBool()) highlighted << n.toObject()["text"].toString();
  }
  // In the flat order of the placement rule: a device goes at its region's position plus its
  // region's child count, so SIMR-000002 (first below 东侧门厅) lands before SIMR-000001.
  EXPECT_EQ(texts, (QStringList{"区域", "大楼", "一层", "东侧门厅", "SIMR-000002-ABCDE (仓库后门)",
                                "SIMR-000001-ABCDE (门口)", "SIMR-000003-ABCDE"}))
      << texts.join(" | ").toStdString();
  EXPECT_EQ(highlighted, QStringList{"一层"});
  // Searching says so until the first answer.
  EXPECT_EQ(page["lanState"].toString(), lan ? "" : "正在搜索……");
  if (lan) {
    // Each usable UID once, every row checked by 选择全部.
    QStringList found;
    for (const auto& r : page["lan"].toArray()) {
      found << r.toObject()["uid"].toString();
      EXPECT_TRUE(r.toObject()["checked"].toBool());
    }
    found.sort();
    EXPECT_EQ(found, (QStringList{"AAAA-123456-ABCDE", "BBBB-000001-XYZAB", "CCCC-000002-QWERT"}));
    // 添加 stored them below the highlighted region.
    QStringList below;
    for (const auto& w : shot(added)["widgets"].toArray())
      if (w.toObject()["objectName"].toString() == "outLineV")
        for (const auto& row : w.toObject()["rows"].toArray())
          if (row.toObject()["depth"].toInt() == 3) below << row.toObject()["texts"].toArray()[0].toString();
    for (const char* uid : {"AAAA-123456-ABCDE", "BBBB-000001-XYZAB", "CCCC-000002-QWERT"})
      EXPECT_TRUE(below.contains(uid)) << uid << " not below 一层: " << below.join(" | ").toStdString();
  }
  // The tree as the outline shows it: four levels below nothing, the deepest device at depth 4.
  int deepest = 0;
  for (const auto& w : doc["widgets"].toArray())
    if (w.toObject()["objectName"].toString() == "outLineV")
      for (const auto& row : w.toObject()["rows"].toArray())
        deepest = std::max(deepest, row.toObject()["depth"].toInt());
  EXPECT_EQ(deepest, 4);

  // The picture: the highlighted row is painted in 68/107/177 across the tree's width, and the
  // Chinese names are drawn as glyphs. A missing glyph is drawn as the same box for every
  // character, so the rows 大楼 and 一层 would then carry the same ink.
  const QImage image(png);
  ASSERT_FALSE(image.isNull());
  const QRect tree = geometryOf(doc, "outLineV");
  ASSERT_FALSE(tree.isEmpty());
  int highlightRows = 0, top = -1;
  for (int y = tree.top(); y <= tree.bottom(); ++y) {
    int run = 0;
    for (int x = tree.left(); x <= tree.right(); ++x) run += image.pixel(x, y) == qRgb(68, 107, 177) ? 1 : 0;
    if (run > tree.width() / 2) {
      ++highlightRows;
      if (top < 0) top = y;
    }
  }
  EXPECT_GE(highlightRows, 15);  // one row of the tree, about 20 px high
  // Ink (light text pixels) of the highlighted row and of the row above it (大楼), by column.
  auto ink = [&](int y0) {
    QVector<int> columns;
    for (int x = tree.left(); x <= tree.right(); ++x) {
      int n = 0;
      for (int y = y0; y < y0 + highlightRows; ++y) n += QColor(image.pixel(x, y)).lightness() > 200 ? 1 : 0;
      columns << n;
    }
    return columns;
  };
  ASSERT_GT(top - highlightRows, tree.top());
  const QVector<int> one = ink(top), building = ink(top - highlightRows);
  EXPECT_GT(std::count_if(one.begin(), one.end(), [](int n) { return n > 0; }), 10);
  EXPECT_NE(one, building);
}

}  // namespace
