// The download dialog by keyboard, offscreen, over a scripted camera: Return is "开始" and only
// while "开始" can be pressed, Escape is "取消".
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <filesystem>

#include "app/playback/qt/remote/DownloadWindowController.h"
#include "platform/manual_scheduler.h"
#include "tests/app/playback/core/remote/remote_fakes.h"
#include "tests/app/qt_test_app.h"

namespace zo::remote {
namespace {

constexpr const char* kUid = "SIMR-000001-ABCDE";

struct DialogFixture {
  DialogFixture() {
    zo::test::qtTestApp();
    root = std::filesystem::path(::testing::TempDir()) /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(root);
    camera = std::make_shared<test::ScriptedCamera>(kUid, &log);
    DownloadController::Deps deps;
    deps.scheduler = &scheduler;
    deps.root = root.string();
    OnlineVideoItem item;
    item.titleStr = "20260503_100000_100130";
    item.startTime = 1'777'802'400;
    item.endTime = item.startTime + 90;
    dialog = std::make_unique<DownloadWindowController>(deps, camera, item, nullptr);
    dialog->onClosed = [this] { ++closes; };
    dialog->show();
    EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
  }
  ~DialogFixture() {
    dialog.reset();
    std::filesystem::remove_all(root);
  }
  // A key as the operator presses it: to whatever has the keyboard focus.
  void press(Qt::Key key) {
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : dialog.get();
    QTest::keyClick(target, key);
    QApplication::processEvents();
  }
  int starts() const {
    return int(std::count(log.begin(), log.end(), std::string(kUid) + ": startDownload"));
  }

  std::filesystem::path root;
  zo::ManualScheduler scheduler;
  std::vector<std::string> log;
  std::shared_ptr<test::ScriptedCamera> camera;
  std::unique_ptr<DownloadWindowController> dialog;
  int closes = 0;
};

// Return starts the download; pressed again while it runs it does nothing (the start button is
// off), and in particular does not cancel the download it started.
TEST(DownloadDialogKeys, ReturnStartsOnceAndNeverCancels) {
  for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
    DialogFixture f;
    f.press(key);
    EXPECT_EQ(f.starts(), 1) << key;
    EXPECT_FALSE(f.dialog->findChild<QPushButton*>("downloadStartBtn")->isEnabled());
    f.press(key);
    f.press(key);
    EXPECT_TRUE(f.dialog->isVisible()) << key;
    EXPECT_EQ(f.closes, 0) << key;
    EXPECT_EQ(f.starts(), 1) << key;
  }
}

// Escape is "取消", before the start and while the download runs.
TEST(DownloadDialogKeys, EscapeCancels) {
  for (bool started : {false, true}) {
    DialogFixture f;
    if (started) f.press(Qt::Key_Return);
    EXPECT_EQ(f.starts(), started ? 1 : 0);
    f.press(Qt::Key_Escape);
    EXPECT_FALSE(f.dialog->isVisible()) << started;
    EXPECT_EQ(f.closes, 1) << started;
  }
}

}  // namespace
}  // namespace zo::remote
