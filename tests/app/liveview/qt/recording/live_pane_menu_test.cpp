// The live page's pane menu offscreen: a right click on a pane opens "编辑直播视图" with the items,
// enabled and checked states that pane's state calls for, and each item reaches the selected pane:
// fit, stop and remove, the status bars and the control-panel window (one at a time, closed by
// leaving the pane's full screen).
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "app/core/CameraEvents.h"
#include "app/liveview/qt/LiveShowViewController.h"
#include "app/liveview/qt/grid/LiveTotalView.h"
#include "app/model/DataBase.h"
#include "app/model/MyDefCamera.h"
#include "app/shell/core/GeneralSetsSingleClass.h"
#include "app/shell/core/MemoryStores.h"
#include "platform/manual_scheduler.h"
#include "tests/app/liveview/qt/live_page_fixture.h"
#include "tests/app/qt_test_app.h"

namespace {

using zo::liveview::LiveShowViewController;

const std::string kLive = "SIMR-000000-ABCDE";  // in pane 0, logged in
const std::string kIdle = "SIMR-000001-ABCDE";  // assigned pane 1, never connected: not placed

// Accepts every device row change, as the database would.
class EditingDevices : public zo::shell::MemoryDeviceStore {
 public:
  int editDevice(const zo::app::ShellDevice&, const zo::app::ShellDevice& after) override {
    edits.push_back(after.dev_uid + (after.isAutoSize ? " fit" : " fill"));
    return 1;
  }
  std::vector<std::string> edits;
};

class LivePaneMenu : public livetest::LivePageFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(LivePageFixture::SetUp());
    defaults->set("UserHasLogined", true);
    defaults->set("Total_Picture_Number_Mode", int64_t(4));
    defaults->set("Saved_Local_Picture_Number_Mode", int64_t(1));  // 2 x 2
    auto store = std::make_unique<EditingDevices>();
    devices = store.get();
    services.devices = std::move(store);
    int position = 0;
    for (const std::string& uid : {kLive, kIdle}) {
      DevItem item(uid, "", uid, "pw", "admin", "", "0", 1, "", false, "区域", false);
      db->insertIntoDevicesListWithAnDevice(item);
      db->insertIntoNeedConnectedDevicesListWithAnDevice(item);
      db->insertIntoInLiveShowViewDevicesListWithAnDeviceUID(uid, position++);
    }
    page = std::make_unique<LiveShowViewController>(services, &commands);
    page->resize(1200, 800);
    page->show();
    page->setIsNotInAppLaunchState(true);
    queue.runDue();
    live = DataBase::cameraWithUid(db->allCameras_TbxSet(), kLive);
    ASSERT_TRUE(live);
    live->setConnectState(ZO_CONNECT_LOGGED_IN);
    queue.advance(1000);
    ASSERT_TRUE(page->core().grid().pane(0)->holds(kLive));
    ASSERT_FALSE(page->core().grid().pane(1)->camera);
  }
  // Right-clicks pane `position` as a mouse would; the menu that opened (null: none).
  QMenu* rightClick(int position) {
    auto* grid = page->grid();
    QTest::mousePress(grid, Qt::RightButton, {}, grid->paneRect(position).center());
    QTest::mouseRelease(grid, Qt::RightButton, {}, grid->paneRect(position).center());
    QApplication::processEvents();
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
  }
  // "+" an enabled item, "-" a disabled one, "*" after it a checked one.
  static std::vector<std::string> rows(QMenu* menu) {
    std::vector<std::string> out;
    for (QAction* a : menu->actions())
      out.push_back((a->isEnabled() ? "+" : "-") + a->text().toStdString() + (a->isChecked() ? "*" : ""));
    return out;
  }
  void choose(const std::string& title) {
    QMenu* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << title;
    for (QAction* a : menu->actions())
      if (a->text().toStdString() == title) {
        a->trigger();
        menu->close();
        QApplication::processEvents();
        return;
      }
    FAIL() << "no item " << title;
  }
  void closeMenu() {
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    QApplication::processEvents();
  }

  EditingDevices* devices = nullptr;
  std::shared_ptr<MyDefCamera> live;
};

TEST_F(LivePaneMenu, ItemsFollowTheClickedAndSelectedPane) {
  struct Case {
    const char* what;
    int position;
    bool nowLive, fullScreen, changingQuality, fit;
    std::vector<std::string> rows;
  } cases[] = {
      {"assigned, no picture yet",
       0,
       false,
       false,
       false,
       false,
       {"+全屏", "+自动调整", "-抓拍", "-录像", "+停止显示", "+显示状态栏*"}},
      {"live",
       0,
       true,
       false,
       false,
       true,
       {"+全屏", "+自动调整*", "+抓拍", "+录像", "+停止显示", "+显示状态栏*"}},
      {"full screen, switching quality",
       0,
       true,
       true,
       true,
       false,
       {"+全屏*", "+自动调整", "+抓拍", "+录像", "-停止显示", "+显示控制面板", "+显示状态栏*"}},
      // The menu follows the selected pane, here the clicked one.
      {"an empty pane", 3, false, false, false, false, {"+全屏", "+显示状态栏*"}},
      {"an empty pane in full screen",
       3,
       false,
       true,
       false,
       false,
       {"+全屏*", "+显示控制面板", "+显示状态栏*"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    live->isNowLiveShow = c.nowLive;
    live->isChangeQuality = c.changingQuality;
    live->isAutoSizeModel = c.fit;
    page->setIsFullScreenItemState(c.fullScreen);
    QMenu* menu = rightClick(c.position);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title().toStdString(), "编辑直播视图");
    EXPECT_EQ(page->core().grid().selectedPosition(), c.position);
    EXPECT_EQ(rows(menu), c.rows);
    closeMenu();
  }
}

// A camera told to reboot or reset keeps "抓拍" and "录像" off while that is under way, but not for
// good: a device that never restarts (the command unanswered, its session up) gets them back after
// 3 minutes, as its device menu does.
TEST_F(LivePaneMenu, ARebootThatNeverHappensTurnsSnapshotAndRecordingOffFor3MinutesAtMost) {
  zo::clock::FakeSource clock(1000);
  zo::clock::setSource(&clock);
  struct Restore {
    ~Restore() { zo::clock::setSource(nullptr); }
  } restore;
  const std::vector<std::string> off = {"+全屏", "+自动调整", "-抓拍", "-录像", "+停止显示", "+显示状态栏*"};
  const std::vector<std::string> on = {"+全屏", "+自动调整", "+抓拍", "+录像", "+停止显示", "+显示状态栏*"};
  live->isNowLiveShow = true;
  live->isAutoSizeModel = false;
  for (int state : {kAlertStateRebooting, kAlertStateFactoryReset}) {
    SCOPED_TRACE(state);
    live->isAlertState = state;
    for (int64_t wait : {int64_t(0), zo::liveview::LiveController::kAlertMenuLockMs - 1, int64_t(1)}) {
      clock.advance(wait);
      QMenu* menu = rightClick(0);
      ASSERT_NE(menu, nullptr);
      EXPECT_EQ(rows(menu), wait == 1 ? on : off) << wait;
      closeMenu();
    }
    EXPECT_EQ(live->isAlertState, 0);
  }
}

TEST_F(LivePaneMenu, NoMenuWithoutALoginAndNoneWhileTheOneKeyNoticeShows) {
  page->setIsShowingNoticeOfOnekeyAdd(true);
  EXPECT_EQ(rightClick(0), nullptr);
  page->setIsShowingNoticeOfOnekeyAdd(false);
  defaults->set("UserHasLogined", false);
  EXPECT_EQ(rightClick(0), nullptr);
  QWidget* dialog = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "UserLoginWindowController" && w->isVisible()) dialog = w;
  ASSERT_NE(dialog, nullptr);
  dialog->close();
}

TEST_F(LivePaneMenu, FitStatusBarsAndStopReachTheSelectedPane) {
  live->isNowLiveShow = live->isLiveShow = true;
  // The camera's flag decides the new fit, whatever the stored column says; twice returns.
  ASSERT_NE(rightClick(0), nullptr);
  choose("自动调整");
  EXPECT_TRUE(live->isAutoSizeModel);
  ASSERT_NE(rightClick(0), nullptr);
  choose("自动调整");
  EXPECT_FALSE(live->isAutoSizeModel);
  EXPECT_EQ(devices->edits, (std::vector<std::string>{kLive + " fit", kLive + " fill"}));

  ASSERT_NE(rightClick(0), nullptr);
  choose("显示状态栏");
  EXPECT_FALSE(defaults->boolean("ShowStatusBar"));
  EXPECT_EQ(rows(rightClick(0)).back(), "+显示状态栏");
  choose("显示状态栏");
  EXPECT_TRUE(defaults->boolean("ShowStatusBar"));

  // "停止显示": the pane is left empty and the assignment row goes; the device stays connected.
  ASSERT_NE(rightClick(0), nullptr);
  choose("停止显示");
  queue.advance(1000);
  EXPECT_EQ(page->core().grid().pane(0)->camera, nullptr);
  EXPECT_FALSE(page->core().grid().pane(0)->isNeedLiveShow);
  EXPECT_FALSE(page->core().hasAssignment(kLive));
  EXPECT_FALSE(db->isExistObjectInLiveShowViewForDevicesList_TableForTheCondition({{"dev_uid", kLive}}));
  EXPECT_TRUE(db->isExistObjectInLiveShowViewForDevicesList_TableForTheCondition({{"dev_uid", kIdle}}));
  EXPECT_FALSE(live->isLiveShow);
  EXPECT_EQ(live->getConnectState(), ZO_CONNECT_LOGGED_IN);
  EXPECT_EQ(rows(rightClick(0)), (std::vector<std::string>{"+全屏", "+显示状态栏*"}));
  closeMenu();
}

TEST_F(LivePaneMenu, OneControlPanelWindowClosedByLeavingFullScreen) {
  page->setIsFullScreenItemState(true);
  ASSERT_NE(rightClick(0), nullptr);
  choose("显示控制面板");
  auto* first = page->ptzParts().controlPanel();
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->windowTitle(), "控制面板");
  ASSERT_NE(rightClick(0), nullptr);
  choose("显示控制面板");
  EXPECT_EQ(page->ptzParts().controlPanel(), first);
  int open = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    open += w->objectName() == "ptzControlPanel" && w->isVisible();
  EXPECT_EQ(open, 1);
  // The shot names it while it is open.
  EXPECT_TRUE(page->shotSection()["ptz"].toObject().contains("controlPanel"));
  // Turning the pane's full screen off closes it.
  page->requestFullScreen();
  QApplication::processEvents();
  EXPECT_EQ(page->ptzParts().controlPanel(), nullptr);
  EXPECT_FALSE(page->shotSection()["ptz"].toObject().contains("controlPanel"));
}

}  // namespace
