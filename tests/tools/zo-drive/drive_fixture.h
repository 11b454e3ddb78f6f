// Tests that run the real client under a zo-drive script (ZO_DRIVE_BIN) on an X display: each test
// has its own empty folder, which is the client's home (ZO_HOME) and working folder, and the client
// runs on the display, never on the offscreen platform a test process may have been given.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

namespace zo::test {

struct DriveOutcome {
  int code = -1;  // zo-drive's exit code; -1 when it crashed
  QString errors;
};

class DriveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static int argc = 1;
    static char name[] = "zo_drive_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no display: X window tests skipped";
    dir = QString::fromLocal8Bit(qgetenv("TEST_TMPDIR")) + "/" +
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    QDir(dir).removeRecursively();
    QDir().mkpath(dir);
  }
  // Runs `script` to its end (or two and a half minutes) and gives zo-drive's exit code and errors.
  DriveOutcome drive(const QString& script,
                     QProcessEnvironment env = QProcessEnvironment::systemEnvironment()) {
    QFile file(dir + "/script.txt");
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(script.toUtf8());
    file.close();
    env.insert("ZO_HOME", dir + "/home");
    env.remove("QT_QPA_PLATFORM");
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(dir);
    p.start(ZO_DRIVE_BIN, {file.fileName(), "--no-sdk"});
    EXPECT_TRUE(p.waitForStarted(10000));
    EXPECT_TRUE(p.waitForFinished(150000)) << "zo-drive did not end";
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardError())};
  }
  QString dir;
};

}  // namespace zo::test
