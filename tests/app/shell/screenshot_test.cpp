// Starts the real client on an X display (Xvfb), lets it pass its splash, and checks the picture it
// leaves of its main window: the window's size limits, and that the Chinese user label is drawn in
// real glyphs, not in empty boxes. The picture stays in the build folder for a person to look at.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <csignal>
#include <vector>

#include "zo_test_paths.h"

namespace {

QGuiApplication& app() {
  static int argc = 1;
  static char name[] = "app_shell_screenshot_test";
  static char* argv[] = {name, nullptr};
  qputenv("QT_QPA_PLATFORM", "offscreen");  // this process only measures and draws references
  static QGuiApplication* instance = new QGuiApplication(argc, argv);
  return *instance;
}

// Draws `text` as the client draws its user label: right-aligned, vertically centred, light grey
// on the top bar's colour.
QImage drawLabel(const QString& text, const QFont& font, QSize size) {
  QImage image(size, QImage::Format_RGB32);
  image.fill(QColor(32, 48, 61));
  QPainter p(&image);
  p.setFont(font);
  p.setPen(QColor(192, 192, 192));
  p.drawText(QRect(QPoint(0, 0), size), Qt::AlignRight | Qt::AlignVCenter, text);
  return image;
}

// Pixels clearly lighter than the background: where text was drawn.
std::vector<bool> ink(const QImage& image) {
  std::vector<bool> mask;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) mask.push_back(qGray(image.pixel(x, y)) > 100);
  return mask;
}

size_t count(const std::vector<bool>& m) { return static_cast<size_t>(std::count(m.begin(), m.end(), true)); }

size_t differences(const std::vector<bool>& a, const std::vector<bool>& b) {
  size_t n = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) n += a[i] != b[i];
  return n;
}

TEST(Screenshot, MainWindowAfterTheSplash) {
  app();
  QStringList command{ZO_MIRVANE_BIN, "--splash-ms", "400", "--no-sdk"};
  const QString shot = QString(ZO_BINARY_DIR) + "/shell_main_window.png";
  QFile::remove(shot);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove("QT_QPA_PLATFORM");
  env.insert("QT_QPA_PLATFORM", "xcb");
  if (env.value("DISPLAY").isEmpty()) {
    QString xvfb = QStandardPaths::findExecutable("xvfb-run");
    if (xvfb.isEmpty()) GTEST_SKIP() << "no X display and no xvfb-run";
    command = QStringList{xvfb, "-a", "-s", "-screen 0 1280x1024x24"} + command;
  }
  command << "--screenshot" << shot;
  // The start-up writes the display answers afresh.
  const QString defaultsFile = qEnvironmentVariable("ZO_HOME") + "/Config/defaults.json";
  if (!qEnvironmentVariableIsEmpty("ZO_HOME")) QFile::remove(defaultsFile);
  QProcess client;
  client.setProcessEnvironment(env);
  client.setProcessChannelMode(QProcess::ForwardedChannels);
  client.start(command.takeFirst(), command);
  ASSERT_TRUE(client.waitForStarted(10000));
  ASSERT_TRUE(client.waitForFinished(60000)) << "the client did not finish";
  ASSERT_EQ(client.exitStatus(), QProcess::NormalExit);
  ASSERT_EQ(client.exitCode(), 0);

  QImage picture(shot);
  ASSERT_FALSE(picture.isNull()) << shot.toStdString();
  QFile sidecarFile(shot + ".json");
  ASSERT_TRUE(sidecarFile.open(QIODevice::ReadOnly));
  QJsonObject info = QJsonDocument::fromJson(sidecarFile.readAll()).object();
  EXPECT_EQ(info["platform"].toString(), "xcb");

  // The GL probe made the shared objects, so live video is allowed; Xvfb's screen has one device
  // pixel per pixel. The pages got the answers the start-up stored.
  QJsonObject render = info["render"].toObject();
  EXPECT_TRUE(render["objectsValid"].toBool());
  EXPECT_TRUE(render["liveVideoAllowed"].toBool());
  EXPECT_FALSE(render["highDensity"].toBool());
  if (!qEnvironmentVariableIsEmpty("ZO_HOME")) {
    QFile defaults(defaultsFile);
    ASSERT_TRUE(defaults.open(QIODevice::ReadOnly)) << defaultsFile.toStdString();
    QJsonObject stored = QJsonDocument::fromJson(defaults.readAll()).object();
    EXPECT_EQ(stored["IsSupportMetal"].toBool(), render["liveVideoAllowed"].toBool());
    EXPECT_EQ(stored["IsSupportRetina"].toBool(), render["highDensity"].toBool());
    EXPECT_TRUE(stored.contains("IsSupportRetina"));
  }

  // Size: the normal window, within its limits (at least 1200 × 800, at most the screen + 100).
  const int width = info["width"].toInt(), height = info["height"].toInt();
  EXPECT_EQ(picture.size(), QSize(width, height));
  EXPECT_EQ(info["minWidth"].toInt(), 1200);
  EXPECT_EQ(info["minHeight"].toInt(), 800);
  EXPECT_EQ(info["maxWidth"].toInt(), info["screenWidth"].toInt() + 100);
  EXPECT_EQ(info["maxHeight"].toInt(), info["screenHeight"].toInt() + 100);
  EXPECT_GE(width, 1200);
  EXPECT_GE(height, 800);
  EXPECT_LE(width, info["maxWidth"].toInt());
  EXPECT_LE(height, info["maxHeight"].toInt());
  // 0.95 of a 1280 × 1024 screen.
  if (info["screenWidth"].toInt() == 1280 && info["screenHeight"].toInt() == 1024) {
    EXPECT_EQ(width, 1216);
    EXPECT_NEAR(height, 973, 1);
  }

  // The top bar's colour is where it should be (the splash is gone).
  EXPECT_EQ(picture.pixelColor(width / 2, 27 + 95), QColor(32, 48, 61));

  // The Chinese user label: drawn with glyphs of a font that has them, matching a reference
  // drawing of the same text far better than a drawing of boxes.
  QJsonObject label = info["userLabel"].toObject();
  const QString text = label["text"].toString();
  EXPECT_EQ(text, QString::fromUtf8("用户：无"));
  QFont font;
  ASSERT_TRUE(font.fromString(label["font"].toString()));
  QFontMetrics metrics(font);
  for (QChar c : text) EXPECT_TRUE(metrics.inFont(c)) << "no glyph for U+" << std::hex << int(c.unicode());
  QRect area(label["x"].toInt(), label["y"].toInt(), label["width"].toInt(), label["height"].toInt());
  ASSERT_TRUE(picture.rect().contains(area));
  QImage drawn = picture.copy(area).convertToFormat(QImage::Format_RGB32);
  std::vector<bool> seen = ink(drawn);
  std::vector<bool> glyphs = ink(drawLabel(text, font, area.size()));
  std::vector<bool> boxes = ink(drawLabel(QString(4, QChar(0xE000)), font, area.size()));
  EXPECT_GT(count(seen), 40u) << "the user label area is empty";
  EXPECT_LT(differences(seen, glyphs), differences(seen, boxes)) << "the label looks like empty boxes";
  EXPECT_LT(differences(seen, glyphs), count(glyphs) / 3 + 5);
}

}  // namespace

namespace {

// Starts the client offscreen with a fresh profile in `home` (under the build's test homes);
// standard output is kept for the test when `keepOutput`, else forwarded.
QString startClient(QProcess& client, const QString& name, const QStringList& args,
                    const QProcessEnvironment& extra = {}, bool keepOutput = false) {
  app();
  QString home = QString(ZO_BINARY_DIR) + "/testhome/" + name;
  QDir(home).removeRecursively();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("ZO_HOME", home);
  env.insert(extra);
  client.setProcessEnvironment(env);
  client.setProcessChannelMode(keepOutput ? QProcess::ForwardedErrorChannel : QProcess::ForwardedChannels);
  client.start(ZO_MIRVANE_BIN, args);
  return home;
}

// SIGTERM takes the quit path: quit splash and the end 1.5 s later (no camera logged in), with a
// normal exit; the profile keeps what start-up and shut-down stored. So does a hang-up (a closed
// terminal), also right after a SIGTERM as a session's end sends them. A session that keeps
// sending SIGTERM does not wait for the quit path's end, and still gets a normal exit with the
// profile kept.
struct SigtermCase {
  const char* name;
  std::vector<int> sent;  // sent at once, in this order
  bool repeat;            // SIGTERM again every 100 ms until the client has ended
};

class ClientSigterm : public ::testing::TestWithParam<SigtermCase> {};

TEST_P(ClientSigterm, QuitsTheWayTheQuitButtonDoes) {
  QProcess client;
  QString home =
      startClient(client, QString("sigterm_client_") + GetParam().name, {"--splash-ms", "100", "--no-sdk"});
  ASSERT_TRUE(client.waitForStarted(10000));
  // Wait until the launch has stored the desktop's volume: the signal handlers are in place before
  // the launch runs, so from then on SIGTERM takes the quit path. (The profile file alone appears
  // earlier, before the handlers.)
  auto launched = [&home] {
    QFile file(home + "/Config/defaults.json");
    return file.open(QIODevice::ReadOnly) &&
           QJsonDocument::fromJson(file.readAll()).object().contains("SystemVoiceNumber");
  };
  QElapsedTimer waited;
  waited.start();
  while (!launched() && waited.elapsed() < 20000) QThread::msleep(20);
  ASSERT_TRUE(launched()) << "the client never finished its launch";
  ASSERT_EQ(client.state(), QProcess::Running);
  QElapsedTimer quitting;
  quitting.start();
  for (int sig : GetParam().sent) ::kill(static_cast<pid_t>(client.processId()), sig);
  if (GetParam().repeat)
    while (!client.waitForFinished(100) && quitting.elapsed() < 10000) client.terminate();
  ASSERT_TRUE(client.state() == QProcess::NotRunning || client.waitForFinished(10000));
  EXPECT_EQ(client.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(client.exitCode(), 0);
  // A repeated signal ends the wait early; how early depends on the machine's load, so only the
  // normal exit and the kept profile are checked for it.
  if (!GetParam().repeat) {
    EXPECT_GE(quitting.elapsed(), 1400);  // the quit path's wait, not an abrupt end
  }
  QFile defaults(home + "/Config/defaults.json");
  ASSERT_TRUE(defaults.open(QIODevice::ReadOnly));
  QJsonObject stored = QJsonDocument::fromJson(defaults.readAll()).object();
  EXPECT_TRUE(stored.contains("UserHasLogined"));
  EXPECT_TRUE(stored.contains("SystemVoiceNumber"));
  EXPECT_FALSE(stored["UserHasLogined"].toBool(true));
}

INSTANTIATE_TEST_SUITE_P(Signals, ClientSigterm,
                         ::testing::Values(SigtermCase{"once", {SIGTERM}, false},
                                           SigtermCase{"repeated", {SIGTERM}, true},
                                           SigtermCase{"hangUp", {SIGHUP}, false},
                                           SigtermCase{"terminateThenHangUp", {SIGTERM, SIGHUP}, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --run-log captures the run log from the start: the start-up's own lines are in the file, before
// any settings page exists.
TEST(ClientProcess, RunLogOptionCapturesFromTheStart) {
  QProcess client;
  QString home = startClient(client, "run_log_client",
                             {"--splash-ms", "0", "--no-sdk", "--run-log", "--exit-after-first-paint"});
  ASSERT_TRUE(client.waitForStarted(10000));
  ASSERT_TRUE(client.waitForFinished(30000));
  EXPECT_EQ(client.exitCode(), 0);
  QStringList logs;
  for (const QString& folder : QDir(home + "/Downloads").entryList({"*CacheLogToDoc"}, QDir::Dirs))
    for (const QString& file : QDir(home + "/Downloads/" + folder).entryList({"*_Log_*.txt"}, QDir::Files))
      logs << home + "/Downloads/" + folder + "/" + file;
  ASSERT_EQ(logs.size(), 1) << "no run-log file under " << home.toStdString();
  QFile log(logs[0]);
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QString::fromUtf8("沙盒路径")))
      << "start-up lines missing";
}

// Without a sound server the desktop's volume is taken as full: "SystemVoiceNumber" is 1, and
// nothing about it is printed on standard output.
TEST(ClientProcess, NoSoundServerSavesFullVolumeSilently) {
  QProcess client;
  QProcessEnvironment extra;
  extra.insert("PULSE_SERVER", "unix:" + QString(ZO_BINARY_DIR) + "/testhome/no-such-pulse-socket");
  QString home = startClient(client, "no_sound_server",
                             {"--splash-ms", "0", "--no-sdk", "--exit-after-first-paint"}, extra, true);
  ASSERT_TRUE(client.waitForStarted(10000));
  ASSERT_TRUE(client.waitForFinished(30000));
  EXPECT_EQ(client.exitCode(), 0);
  QString out = QString::fromUtf8(client.readAllStandardOutput());
  EXPECT_FALSE(out.contains("volume", Qt::CaseInsensitive)) << out.toStdString();
  QFile defaults(home + "/Config/defaults.json");
  ASSERT_TRUE(defaults.open(QIODevice::ReadOnly));
  QJsonObject stored = QJsonDocument::fromJson(defaults.readAll()).object();
  EXPECT_DOUBLE_EQ(stored["SystemVoiceNumber"].toDouble(-1), 1.0);
}

}  // namespace
