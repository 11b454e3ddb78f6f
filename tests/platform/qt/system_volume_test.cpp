// The desktop's volume as the client reads it at launch: the reading rules, full volume (and not a
// word on standard output) when no sound server answers, and the real reading from a PulseAudio
// daemon with a null sink that the test starts itself, which the client leaves as it found it.
#include "platform/qt/system_volume.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

class FakeSource : public zo::qt::VolumeSource {
 public:
  explicit FakeSource(std::optional<double> level) : level_(level) {}
  std::optional<double> volume() override { return level_; }

 private:
  std::optional<double> level_;
};

TEST(SystemVolume, ReadingRules) {
  for (auto [raw, expected] : {std::pair<std::optional<double>, float>{1.2, 0.0f},
                               {-0.5, 0.0f},
                               {std::nullopt, 1.0f},  // nothing answers: full volume
                               {0.25, 0.25f},
                               {1.0, 1.0f}}) {
    zo::qt::SystemVolume volume(std::make_unique<FakeSource>(raw));
    testing::internal::CaptureStdout();
    EXPECT_FLOAT_EQ(volume.get(), expected);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  }
}

// A sound server's socket is not put below the build: PULSE_SERVER is a list split at blanks, and a
// socket's path has at most 107 bytes. It goes in a folder of its own in the system's temporary
// folder, removed at the end.
const char* const kSocketFolder = "/zo-pulse-XXXXXX";

std::string scratch(const char* name) {
  const char* tmp = std::getenv("TEST_TMPDIR");
  QString dir = QString(tmp ? tmp : "/tmp") + "/" + name;
  QDir(dir).removeRecursively();
  QDir().mkpath(dir);
  return dir.toStdString();
}

TEST(SystemVolume, NoSoundServerGivesFullVolumeSilently) {
  QTemporaryDir sockets(QDir::tempPath() + kSocketFolder);
  ASSERT_TRUE(sockets.isValid());
  setenv("PULSE_SERVER", ("unix:" + sockets.path() + "/none").toUtf8().constData(), 1);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(zo::qt::pulseVolumeSource()->volume().has_value());
  EXPECT_FLOAT_EQ(zo::qt::SystemVolume().get(), 1.0f);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  unsetenv("PULSE_SERVER");
}

// A private PulseAudio daemon with one null sink, on a socket of its own.
class PulseDaemon : public testing::Test {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable("pulseaudio").isEmpty() ||
        QStandardPaths::findExecutable("pactl").isEmpty())
      GTEST_SKIP() << "pulseaudio and pactl are needed";
    dir_ = QString::fromStdString(scratch("pulse"));
    ASSERT_TRUE(sockets_.isValid());
    server_ = "unix:" + sockets_.path() + "/native";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", dir_);
    env.insert("PULSE_RUNTIME_PATH", dir_);
    env.insert("XDG_RUNTIME_DIR", dir_);
    daemon_.setProcessEnvironment(env);
    daemon_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    daemon_.start("pulseaudio",
                  {"-n", "--daemonize=no", "--exit-idle-time=-1", "--disable-shm=yes", "--use-pid-file=no",
                   "--log-level=error", "-L", "module-null-sink sink_name=zo_test", "-L",
                   "module-native-protocol-unix socket=" + sockets_.path() + "/native auth-anonymous=1"});
    ASSERT_TRUE(daemon_.waitForStarted(10000));
    // Ready once it answers.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (pactl({"info"}) != 0) {
      ASSERT_EQ(daemon_.state(), QProcess::Running) << "pulseaudio ended";
      ASSERT_LT(std::chrono::steady_clock::now(), end) << "pulseaudio does not answer";
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    setenv("PULSE_SERVER", server_.toUtf8().constData(), 1);
  }
  void TearDown() override {
    unsetenv("PULSE_SERVER");
    if (daemon_.state() != QProcess::NotRunning) {
      daemon_.terminate();
      if (!daemon_.waitForFinished(10000)) daemon_.kill();
      daemon_.waitForFinished(5000);
    }
  }
  int pactl(const QStringList& args, QString* out = nullptr) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PULSE_SERVER", server_);
    p.setProcessEnvironment(env);
    p.start("pactl", args);
    if (!p.waitForFinished(10000)) return -1;
    if (out) *out = QString::fromUtf8(p.readAllStandardOutput());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  }

  QTemporaryDir sockets_{QDir::tempPath() + kSocketFolder};
  QString dir_, server_;
  QProcess daemon_;
};

TEST_F(PulseDaemon, ReadsTheDefaultSinksVolumeAndLeavesIt) {
  ASSERT_EQ(pactl({"set-sink-volume", "zo_test", "40%"}), 0);
  EXPECT_NEAR(zo::qt::SystemVolume().get(), 0.40f, 0.005f);
  ASSERT_EQ(pactl({"set-sink-volume", "zo_test", "0%"}), 0);
  EXPECT_FLOAT_EQ(zo::qt::SystemVolume().get(), 0.0f);
  ASSERT_EQ(pactl({"set-sink-volume", "zo_test", "150%"}), 0);  // above full: the rule's 0
  EXPECT_FLOAT_EQ(zo::qt::SystemVolume().get(), 0.0f);
  QString after;
  ASSERT_EQ(pactl({"get-sink-volume", "zo_test"}, &after), 0);
  EXPECT_TRUE(after.contains("150%")) << after.toStdString();  // read, never written
}

}  // namespace
