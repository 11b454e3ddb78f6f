// The file-manager call on a private D-Bus session bus: a stand-in file manager service answers
// ShowItems from its own thread; without it (or when it fails) the folder is opened instead.
#include "platform/qt/file_manager.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <mutex>

namespace {

QCoreApplication& app() {
  static int argc = 1;
  static char name[] = "platform_qt_file_manager_test";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* instance = new QCoreApplication(argc, argv);
  return *instance;
}

// A file manager's D-Bus object: records the URIs of each ShowItems call, or fails it.
class FakeFileManager : public QObject, protected QDBusContext {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
 public:
  bool fail = false;
  QStringList shown() {
    std::lock_guard lock(mutex_);
    return shown_;
  }

 public slots:
  void ShowItems(const QStringList& uris, const QString& /*startupId*/) {
    if (fail) {
      sendErrorReply(QDBusError::Failed, "cannot show");
      return;
    }
    std::lock_guard lock(mutex_);
    shown_ += uris;
  }

 private:
  std::mutex mutex_;
  QStringList shown_;
};

// A session bus of the test's own, and a file manager service on it in its own thread.
class FileManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app();
    if (QStandardPaths::findExecutable("dbus-daemon").isEmpty()) GTEST_SKIP() << "no dbus-daemon";
    daemon_.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
    ASSERT_TRUE(daemon_.waitForStarted(10000));
    while (!daemon_.canReadLine()) ASSERT_TRUE(daemon_.waitForReadyRead(10000)) << "no bus address";
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    ASSERT_FALSE(address_.isEmpty());
    ASSERT_TRUE(dir_.isValid());
    file_ = dir_.filePath("clip 01.mp4");
    QFile f(file_);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  void TearDown() override {
    if (service_) {
      QDBusConnection::disconnectFromBus("fake-file-manager");
      thread_.quit();
      thread_.wait();
      delete service_;
    }
    daemon_.kill();
    daemon_.waitForFinished();
  }
  // Puts the stand-in service on the bus; its calls run in `thread_`.
  void startService(bool fail) {
    thread_.start();
    service_ = new FakeFileManager;
    service_->fail = fail;
    service_->moveToThread(&thread_);
    QDBusConnection bus = QDBusConnection::connectToBus(address_, "fake-file-manager");
    ASSERT_TRUE(bus.isConnected());
    ASSERT_TRUE(
        bus.registerObject("/org/freedesktop/FileManager1", service_, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService("org.freedesktop.FileManager1"));
  }
  zo::qt::DesktopFileManager manager() {
    return zo::qt::DesktopFileManager(address_.toStdString(), [this](const QUrl& url) {
      opened_.push_back(url);
      return openAnswer_;
    });
  }

  QProcess daemon_;
  QString address_;
  QTemporaryDir dir_;
  QString file_;
  QThread thread_;
  FakeFileManager* service_ = nullptr;
  std::vector<QUrl> opened_;
  bool openAnswer_ = true;
};

TEST_F(FileManagerTest, AFileManagerOnTheBusShowsTheFileSelected) {
  startService(false);
  auto fm = manager();
  EXPECT_TRUE(fm.showFile(file_.toStdString()));
  EXPECT_EQ(service_->shown(), QStringList{QUrl::fromLocalFile(file_).toString()});
  EXPECT_TRUE(opened_.empty());
}

TEST_F(FileManagerTest, WithoutOneOrWhenItFailsTheFolderOpens) {
  {
    auto fm = manager();
    EXPECT_TRUE(fm.showFile(file_.toStdString()));
    ASSERT_EQ(opened_.size(), 1u);
    EXPECT_EQ(opened_[0], QUrl::fromLocalFile(dir_.path()));
  }
  startService(true);
  auto fm = manager();
  EXPECT_TRUE(fm.showFile(file_.toStdString()));
  EXPECT_EQ(opened_.size(), 2u);
  // The desktop refusing too is a failure the caller reports.
  openAnswer_ = false;
  EXPECT_FALSE(fm.showFile(file_.toStdString()));
}

TEST_F(FileManagerTest, MissingPathsAndFoldersAreFailuresWithoutACall) {
  startService(false);
  auto fm = manager();
  EXPECT_FALSE(fm.showFile(dir_.filePath("gone.mp4").toStdString()));
  EXPECT_FALSE(fm.showFile(""));
  EXPECT_FALSE(fm.openFolder(file_.toStdString()));  // a file is no folder
  EXPECT_TRUE(service_->shown().isEmpty());
  EXPECT_TRUE(opened_.empty());
  EXPECT_TRUE(fm.openFolder(dir_.path().toStdString()));
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0], QUrl::fromLocalFile(dir_.path()));
}

TEST(FileManagerStandIn, RecordsCallsInPlaceOfTheDesktop) {
  zo::qt::RecordingFileManager standIn;
  standIn.answer = false;
  zo::qt::setFileManager(&standIn);
  EXPECT_FALSE(zo::qt::fileManager().showFile("/videos/a.mp4"));
  EXPECT_FALSE(zo::qt::fileManager().openFolder("/videos"));
  EXPECT_EQ(standIn.shownFiles, std::vector<std::string>{"/videos/a.mp4"});
  EXPECT_EQ(standIn.openedFolders, std::vector<std::string>{"/videos"});
  zo::qt::setFileManager(nullptr);
  EXPECT_NE(&zo::qt::fileManager(), &standIn);
}

}  // namespace

#include "file_manager_test.moc"
