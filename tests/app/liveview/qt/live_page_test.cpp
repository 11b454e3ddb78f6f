// The live page's widgets offscreen: the tree model under Qt's model checker, the state rows'
// texts and icons, the collapse memory across a rebuild, the tree menu's items, checks and
// refusals, and the page's shot section.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QAbstractItemModelTester>
#include <QJsonArray>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <filesystem>

#include "app/core/CameraEvents.h"
#include "app/liveview/core/bar/ControlBarPresenter.h"
#include "app/liveview/qt/LiveShowViewController.h"
#include "app/liveview/qt/LiveTreeModel.h"
#include "app/liveview/qt/grid/ChoseWindowNumModeView.h"
#include "app/liveview/qt/grid/LiveControlBarView.h"
#include "app/liveview/qt/grid/LiveShowSingleView.h"
#include "app/liveview/qt/grid/LiveTotalView.h"
#include "app/model/DataBase.h"
#include "app/model/MyDefCamera.h"
#include "app/shell/core/GeneralSetsSingleClass.h"
#include "app/shell/core/MemoryStores.h"
#include "platform/manual_scheduler.h"
#include "tests/app/liveview/core/live_fixture.h"
#include "tests/app/liveview/qt/live_page_fixture.h"
#include "tests/app/model/test_util.h"
#include "tests/app/qt_test_app.h"

namespace {

using zo::liveview::LiveShowViewController;
using zo::liveview::LiveTreeModel;

class LivePage : public livetest::LivePageFixture {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(LivePageFixture::SetUp());
    services.notices = &notices;
    for (int i = 0; i < 3; ++i) {
      const std::string uid = "SIMR-00000" + std::to_string(i) + "-ABCDE";
      DevItem item(uid, "", i == 2 ? "" : "cam" + std::to_string(i), "pw", "admin", "", "0", i == 1 ? 0 : 1,
                   "", false, "区域", false);
      db->insertIntoDevicesListWithAnDevice(item);
      db->insertIntoNeedConnectedDevicesListWithAnDevice(item);
    }
  }
  void open() {
    page = std::make_unique<LiveShowViewController>(services, &commands);
    page->resize(1200, 800);
    page->show();
    queue.runDue();
  }
  // Opens the page logged in, the first device's camera logged in and shown in pane 0.
  std::shared_ptr<MyDefCamera> openWithCameraInPaneZero() {
    db->insertIntoInLiveShowViewDevicesListWithAnDeviceUID("SIMR-000000-ABCDE", 0);
    defaults->set("UserHasLogined", true);
    open();
    auto cam = DataBase::cameraWithUid(db->allCameras_TbxSet(), "SIMR-000000-ABCDE");
    cam->setConnectState(ZO_CONNECT_LOGGED_IN);
    queue.advance(1000);
    return cam;
  }
  // The row of the tree with `text` (depth first).
  QModelIndex row(const QString& text) {
    auto* model = page->treeModel();
    std::vector<QModelIndex> pending{model->index(0, 0)};
    while (!pending.empty()) {
      QModelIndex index = pending.back();
      pending.pop_back();
      if (index.data().toString() == text) return index;
      for (int r = 0; r < model->rowCount(index); ++r) pending.push_back(model->index(r, 0, index));
    }
    return {};
  }

  livetest::RecordingNotices notices;
};

TEST_F(LivePage, TreeModelPassesQtsCheckerAcrossStatesAndRebuilds) {
  open();
  QAbstractItemModelTester tester(page->treeModel(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  auto cam = DataBase::cameraWithUid(db->allCameras_TbxSet(), "SIMR-000000-ABCDE");
  ASSERT_TRUE(cam);
  cam->setConnectState(ZO_CONNECT_LOGGED_IN);
  queue.runDue();
  page->getDatasFirstTime();
  page->getDatasFirstTime();
  EXPECT_EQ(page->treeModel()->rowCount(), 1);
  EXPECT_EQ(page->treeModel()->index(0, 0).data().toString(), "区域");
}

TEST_F(LivePage, StateRowsFollowTheCamerasWithTheirTextsAndIcons) {
  open();
  struct Step {
    int state;
    const char* text;
    const char* icon;
  };
  const Step steps[] = {
      {ZO_CONNECT_CONNECTING, "[ 连接中… ]", "dev_stateNotConnect"},
      {ZO_CONNECT_LOGGED_IN, "[ 在线 ]", "dev_stateNormal"},
      {ZO_CONNECT_WRONG_PASSWORD, "[ 密码错误! ]", "dev_stateWrongPassword"},
      {ZO_CONNECT_OPEN_FAILED, "[ 无效UID! ]", "dev_stateNotConnect"},
      {ZO_CONNECT_NO_SERVER, "[ 错误UID! ]", "dev_stateNotConnect"},
      {ZO_CONNECT_DISCONNECTED, "[ 未连接 ]", "dev_stateNotConnect"},
  };
  auto cam = DataBase::cameraWithUid(db->allCameras_TbxSet(), "SIMR-000000-ABCDE");
  for (const Step& s : steps) {
    cam->setConnectState(s.state);
    queue.runDue();
    QModelIndex device = row("cam0");
    ASSERT_TRUE(device.isValid());
    EXPECT_EQ(device.data(LiveTreeModel::IconNameRole).toString(), s.icon) << s.state;
    QModelIndex state = page->treeModel()->index(0, 0, device);
    EXPECT_EQ(state.data().toString(), QString::fromUtf8(s.text)) << s.state;
    EXPECT_FALSE(state.flags() & Qt::ItemIsSelectable);
  }
  // A device without a name shows its UID; the root region its name and icon. The narrow column
  // may cut a name short: its tooltip gives it whole.
  EXPECT_TRUE(row("SIMR-000002-ABCDE").isValid());
  EXPECT_EQ(row("cam0").data(Qt::ToolTipRole).toString(), "cam0");
  EXPECT_EQ(page->treeModel()->index(0, 0).data(LiveTreeModel::IconNameRole).toString(), "zone");
}

// At a start with many devices every camera reports its state in the same turn of the main queue.
// Each redraw lays out every row of the tree (hundreds of devices: seconds for the turn), so the
// tree is drawn again once for the turn, and every device's row then shows its own state.
TEST_F(LivePage, ManyCamerasReportingInOneTurnRedrawTheTreeOnce) {
  constexpr int kDevices = 60;
  for (int i = 3; i < kDevices; ++i) {
    char uid[32];
    std::snprintf(uid, sizeof uid, "SIMR-%06d-ABCDE", i);
    DevItem item(uid, "", "cam" + std::to_string(i), "pw", "admin", "", "0", 1, "", false, "区域", false);
    db->insertIntoDevicesListWithAnDevice(item);
    db->insertIntoNeedConnectedDevicesListWithAnDevice(item);
  }
  open();
  auto* model = page->treeModel();
  int redraws = 0;  // a redraw ends with the root row
  QObject::connect(model, &QAbstractItemModel::dataChanged,
                   [&](const QModelIndex& from, const QModelIndex& to) {
                     if (from == model->index(0, 0) && to == from) ++redraws;
                   });
  for (const auto& cam : db->allCameras_TbxSet().itemArray()) cam->setConnectState(ZO_CONNECT_WRONG_PASSWORD);
  queue.runDue();
  EXPECT_EQ(redraws, 1);
  for (int i = 0; i < kDevices; ++i) {
    const QModelIndex device = row(i == 2 ? "SIMR-000002-ABCDE" : "cam" + QString::number(i));
    ASSERT_TRUE(device.isValid()) << i;
    EXPECT_EQ(model->index(0, 0, device).data().toString(), QString::fromUtf8("[ 密码错误! ]")) << i;
  }
}

TEST_F(LivePage, CollapseMemorySurvivesARebuild) {
  open();
  page->tree()->collapse(row("cam1"));
  page->getDatasFirstTime();
  EXPECT_FALSE(page->tree()->isExpanded(row("cam1")));
  EXPECT_TRUE(page->tree()->isExpanded(row("cam0")));
  page->tree()->expand(row("cam1"));
  page->getDatasFirstTime();
  EXPECT_TRUE(page->tree()->isExpanded(row("cam1")));
}

// Opens the tree menu on the row and returns its items (checked ones marked with "*"); the menu
// is closed again at once.
std::vector<std::string> menuOf(LiveShowViewController& page, QModelIndex index) {
  std::vector<std::string> items;
  QObject scope;  // a menu that never opens leaves no timer behind
  QTimer::singleShot(0, &scope, [&] {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
      for (QAction* a : menu->actions())
        items.push_back((a->isChecked() ? "*" : "") + a->text().toStdString());
      menu->close();
    }
  });
  QRect cell = page.tree()->visualRect(index);
  emit page.tree()->customContextMenuRequested(cell.center());
  return items;
}

TEST_F(LivePage, MenusOfDevicesAndRegionsWithTheirChecksAndRefusals) {
  open();
  // Not logged in: no menu.
  EXPECT_TRUE(menuOf(*page, row("cam0")).empty());
  defaults->set("UserHasLogined", true);
  EXPECT_EQ(menuOf(*page, row("cam0")),
            (std::vector<std::string>{"连接设备", "断开设备", "开始设备手动录像", "停止设备手动录像",
                                      "画质:高清", "*画质:流畅", "设备自动调整画面", "设备满屏显示画面"}));
  EXPECT_EQ(menuOf(*page, row("cam1"))[4], "*画质:高清");
  EXPECT_EQ(menuOf(*page, row("区域")),
            (std::vector<std::string>{"全部连接", "全部断开", "开始区域手动录像", "停止区域手动录像",
                                      "画质:高清", "画质:流畅", "全部自动调整画面", "全部满屏显示画面"}));
  // A state row opens nothing.
  EXPECT_TRUE(menuOf(*page, page->treeModel()->index(0, 0, row("cam0"))).empty());
  // A camera told to reboot opens nothing until it logs in again.
  auto cam = DataBase::cameraWithUid(db->cameras_TbxSet(), "SIMR-000000-ABCDE");
  cam->isAlertState = kAlertStateRebooting;
  EXPECT_TRUE(menuOf(*page, row("cam0")).empty());
}

TEST_F(LivePage, ShotSectionListsTreeRowsAndPanes) {
  defaults->set("Saved_Local_Picture_Number_Mode", int64_t(1));
  db->insertIntoInLiveShowViewDevicesListWithAnDeviceUID("SIMR-000000-ABCDE", 0);
  open();
  auto cam = DataBase::cameraWithUid(db->allCameras_TbxSet(), "SIMR-000000-ABCDE");
  cam->setConnectState(ZO_CONNECT_LOGGED_IN);
  queue.runDue();
  QJsonObject shot = page->shotSection();
  EXPECT_EQ(page->shotSectionName(), "live");
  EXPECT_EQ(shot["mode"].toInt(), 1);
  QJsonArray panes = shot["panes"].toArray();
  ASSERT_EQ(panes.size(), 4);
  EXPECT_EQ(panes[0].toObject()["uid"].toString(), "SIMR-000000-ABCDE");
  EXPECT_TRUE(panes[0].toObject()["wantsLive"].toBool());
  EXPECT_EQ(panes[1].toObject()["label"].toString(), "无视频");
  bool online = false;
  for (const auto& r : shot["tree"].toArray())
    if (r.toObject()["label"].toString() == "cam0") online = r.toObject()["state"].toString() == "在线";
  EXPECT_TRUE(online);
  EXPECT_FALSE(shot["notice"].toBool());
}

}  // namespace

namespace {

TEST_F(LivePage, AChildRegionStoredBeforeItsParentIsNestedAndNoRowIsLost) {
  auto region = [](const std::string& name, const std::string& father) {
    return DevItem("", "", "", "", "", "", "", 1, name, true, father, false);
  };
  db->insertIntoDevicesListWithAnDevice(region("B", "A"));  // the child first
  db->insertIntoDevicesListWithAnDevice(region("A", "区域"));
  db->insertIntoDevicesListWithAnDevice(
      DevItem("SIMR-000009-ABCDE", "", "cam9", "pw", "admin", "", "0", 1, "", false, "B", false));
  const std::string file = (dir / "mirvane.sqlite").string();
  const std::string before = testutil::sqliteShell(file, "select count(*) from tab_Devices");
  open();
  page->getDatasFirstTime();
  EXPECT_EQ(testutil::sqliteShell(file, "select count(*) from tab_Devices"), before);
  EXPECT_EQ(before, "6\n");
  // 区域 > A > B > cam9, each a level deeper.
  QModelIndex a = row("A"), b = row("B"), cam = row("cam9");
  ASSERT_TRUE(a.isValid() && b.isValid() && cam.isValid());
  EXPECT_EQ(a.parent(), page->treeModel()->index(0, 0));
  EXPECT_EQ(b.parent(), a);
  EXPECT_EQ(cam.parent(), b);
}

}  // namespace

namespace {

// What the menu's recording, quality and fit items hand on.
class SeenOperations : public zo::liveview::LiveRecording, public zo::liveview::LiveQualityAndFit {
 public:
  void startManualRecording(const std::vector<std::shared_ptr<MyDefCamera>>& c) override {
    seen.push_back("record " + std::to_string(c.size()));
  }
  void stopManualRecording(const std::vector<std::shared_ptr<MyDefCamera>>& c) override {
    seen.push_back("stop " + std::to_string(c.size()));
  }
  void changeQuality(const std::vector<std::shared_ptr<DevItem>>& d, bool high, bool region) override {
    seen.push_back(std::string(high ? "high " : "fluent ") + std::to_string(d.size()) +
                   (region ? " region" : ""));
  }
  void changeFit(const std::vector<std::shared_ptr<DevItem>>& d, bool fit, bool region) override {
    seen.push_back(std::string(fit ? "fit " : "fill ") + std::to_string(d.size()) +
                   (region ? " region" : ""));
  }
  std::vector<std::string> seen;
};

// Opens the tree menu on the row and triggers the item with `text`.
void chooseInMenu(LiveShowViewController& page, QModelIndex index, const QString& text) {
  QObject scope;
  QTimer::singleShot(0, &scope, [text] {
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
      for (QAction* a : menu->actions())
        if (a->text() == text) QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(a).center());
  });
  emit page.tree()->customContextMenuRequested(page.tree()->visualRect(index).center());
}

TEST_F(LivePage, MenuItemsOfOtherPartsReachTheirOperations) {
  open();
  defaults->set("UserHasLogined", true);
  SeenOperations ops;
  page->setRecording(&ops);
  page->setQualityAndFit(&ops);
  chooseInMenu(*page, row("cam0"), "开始设备手动录像");
  chooseInMenu(*page, row("cam0"), "画质:高清");
  chooseInMenu(*page, row("区域"), "全部满屏显示画面");
  chooseInMenu(*page, row("区域"), "停止区域手动录像");
  EXPECT_EQ(ops.seen, (std::vector<std::string>{"record 1", "high 1", "fill 3 region", "stop 3"}));
}

TEST_F(LivePage, TheLoginGateOpensTheDialogAndTheRefusedStartNeverRuns) {
  db->insertIntoInLiveShowViewDevicesListWithAnDeviceUID("SIMR-000001-ABCDE", 3);
  open();
  auto cam = DataBase::cameraWithUid(db->allCameras_TbxSet(), "SIMR-000000-ABCDE");
  cam->setConnectState(ZO_CONNECT_LOGGED_IN);
  queue.runDue();
  page->core().doubleClickToStartPlayDevice("SIMR-000000-ABCDE");
  QWidget* dialog = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "UserLoginWindowController" && w->isVisible()) dialog = w;
  ASSERT_NE(dialog, nullptr);
  // The first login of an installation: OK logs in as "admin".
  dialog->findChild<QPushButton*>("sureBtn")->click();
  EXPECT_TRUE(defaults->boolean("UserHasLogined"));
  queue.advance(1000);
  // The double click that met the gate did not run: no pane, no assignment row for it.
  EXPECT_EQ(page->core().grid().paneOf("SIMR-000000-ABCDE"), nullptr);
  for (const auto& a : page->core().assignments()) EXPECT_NE(a.uid, "SIMR-000000-ABCDE");
  // Asked again, it runs.
  page->core().doubleClickToStartPlayDevice("SIMR-000000-ABCDE");
  queue.advance(1000);
  EXPECT_NE(page->core().grid().paneOf("SIMR-000000-ABCDE"), nullptr);
}

}  // namespace

namespace {

// Whatever largest mode is stored, the drawn grid holds exactly the panes of the core's grid model,
// the chooser offers no mode needing more of them, and a remembered mode needing more is lowered.
TEST_F(LivePage, TheDrawnGridAndTheModelHoldTheSamePanesForEveryStoredLargestMode) {
  const struct {
    int64_t stored;  // "Total_Picture_Number_Mode"; 0: missing, and no grid has 8 or -1 (read as 4)
    int panes;       // built
    int choices;     // the chooser's modes 0 .. choices - 1
    int64_t mode;    // shown, remembered as 7
  } cases[] = {{0, 9, 5, 4},  {1, 4, 2, 1},  {2, 9, 3, 4}, {3, 9, 4, 4}, {4, 9, 5, 4},
               {5, 16, 6, 5}, {7, 36, 8, 7}, {8, 9, 5, 4}, {-1, 9, 5, 4}};
  using zo::liveview::paneCountOfMode;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    page.reset();
    if (c.stored)
      defaults->set("Total_Picture_Number_Mode", c.stored);
    else
      defaults->remove("Total_Picture_Number_Mode");
    defaults->set("Saved_Local_Picture_Number_Mode", int64_t(7));
    open();
    EXPECT_EQ(int(page->core().grid().panes().size()), c.panes);
    EXPECT_EQ(page->grid()->paneCount(), c.panes);
    EXPECT_EQ(page->core().grid().mode(), c.mode);
    EXPECT_EQ(page->grid()->mode(), c.mode);
    for (int p = 0; p < c.panes; ++p)
      EXPECT_EQ(page->grid()->paneRect(p).isEmpty(), p >= paneCountOfMode(c.mode)) << p;
    page->barView()->findChild<QAbstractButton*>("liveBarGridSize")->click();
    auto* chooser = page->findChild<zo::liveview::qt::ChoseWindowNumModeView*>("liveGridChooser");
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(chooser->count(), c.choices);
    EXPECT_LE(paneCountOfMode(chooser->count() - 1), c.panes);
  }
}

// The control bar acts on the selected pane's camera; the chooser, the left-column button and full
// screen lay the grid out again.
// The PTZ side panel sits at the foot of the left column, inside the page, with the tree ending
// where it starts: closed (40 high) and opened on either page, and after the page is resized.
TEST_F(LivePage, ThePtzSidePanelStaysInsideTheLeftColumnUnderTheTree) {
  open();
  auto* side = page->findChild<QWidget*>("ptzSidePanel");
  ASSERT_NE(side, nullptr);
  auto check = [&](int height, const char* when) {
    SCOPED_TRACE(when);
    queue.runDue();
    QApplication::sendPostedEvents();
    EXPECT_EQ(side->height(), height);
    EXPECT_EQ(side->geometry().bottom(), page->height() - 1);
    EXPECT_EQ(page->tree()->geometry().top(), 0);
    EXPECT_EQ(page->tree()->geometry().bottom() + 1, side->geometry().top());
    EXPECT_TRUE(side->isVisible());
  };
  check(40, "closed");
  side->findChild<QAbstractButton*>("ptzPadMode")->click();
  check(168, "pad open");
  side->findChild<QAbstractButton*>("ptzPresetMode")->click();
  check(168, "presets open");
  page->resize(1000, 600);
  check(168, "page resized");
  side->findChild<QAbstractButton*>("ptzPresetMode")->click();
  check(40, "closed again");
}

TEST_F(LivePage, TheBarTheChooserTheLeftColumnAndFullScreen) {
  auto cam = openWithCameraInPaneZero();
  ASSERT_TRUE(page->core().grid().pane(0)->holds("SIMR-000000-ABCDE"));
  ASSERT_EQ(page->core().grid().selectedPosition(), 0);
  auto* talk = page->barView()->findChild<QAbstractButton*>("liveBarTalk");
  ASSERT_NE(talk, nullptr);
  talk->click();  // no live video yet: refused
  EXPECT_EQ(page->core().talkingCam(), nullptr);
  cam->isNowLiveShow = true;
  talk->click();
  EXPECT_EQ(page->core().talkingCam(), cam);
  EXPECT_TRUE(cam->isTalking);
  using Icon = zo::liveview::qt::LiveShowSingleView::Icon;
  EXPECT_EQ(page->grid()->pane(0)->iconName(Icon::kTalk), "talk_Sel");
  talk->click();
  EXPECT_EQ(page->core().talkingCam(), nullptr);
  EXPECT_EQ(page->grid()->pane(0)->iconName(Icon::kTalk), "talk_nor");

  // The chooser: mode 4 shows nine panes and is kept.
  page->barView()->findChild<QAbstractButton*>("liveBarGridSize")->click();
  auto* chooser = page->findChild<zo::liveview::qt::ChoseWindowNumModeView*>("liveGridChooser");
  ASSERT_NE(chooser, nullptr);
  EXPECT_TRUE(chooser->isVisible());
  chooser->modeButton(4)->click();
  queue.advance(1000);
  EXPECT_EQ(page->core().grid().mode(), 4);
  EXPECT_EQ(page->grid()->mode(), 4);
  EXPECT_EQ(defaults->integer("Saved_Local_Picture_Number_Mode"), 4);
  for (int p = 0; p < 9; ++p) EXPECT_FALSE(page->grid()->paneRect(p).isEmpty()) << p;
  EXPECT_TRUE(page->grid()->paneRect(9).isEmpty());
  EXPECT_TRUE(page->core().grid().pane(0)->holds("SIMR-000000-ABCDE"));

  // The left column goes and comes back; full screen hides it, its button and the bar.
  const int gridWidth = page->grid()->width();
  auto* leftButton = page->findChild<QPushButton*>("liveLeftColumnButton");
  leftButton->click();
  EXPECT_FALSE(page->tree()->isVisible());
  // The button keeps clear of the window's 5-point resize strip along its left edge.
  EXPECT_GE(leftButton->geometry().left(), 5);
  EXPECT_EQ(page->grid()->width(), gridWidth + 200 - 5);
  page->findChild<QPushButton*>("liveLeftColumnButton")->click();
  EXPECT_TRUE(page->tree()->isVisible());
  EXPECT_EQ(page->grid()->width(), gridWidth);
  page->showOrHideViewsOfLiveShowForFullScreenIsShow(false);
  EXPECT_FALSE(page->tree()->isVisible());
  EXPECT_FALSE(page->barView()->isVisible());
  EXPECT_EQ(page->grid()->height(), page->height());
  EXPECT_EQ(page->grid()->mapTo(page.get(), QPoint(0, 0)).x(), 6);  // the columns' gap stays
  page->showOrHideViewsOfLiveShowForFullScreenIsShow(true);
  EXPECT_TRUE(page->tree()->isVisible());
  EXPECT_TRUE(page->barView()->isVisible());
  EXPECT_EQ(page->grid()->height(), page->height() - 25);
}

}  // namespace

namespace {

// Talk and listening show on at the click, before the camera's queue has opened the microphone or
// the sound output (which may take long); without one, the button goes back off once the answer
// comes, with a notice saying why, and the camera and its pane are left as they were.
TEST_F(LivePage, TalkWithoutAMicrophoneAndListeningWithoutASoundOutputGoBackOff) {
  auto cam = openWithCameraInPaneZero();
  cam->isNowLiveShow = true;
  commands.microphone = false;
  commands.soundOutput = false;
  using Icon = zo::liveview::qt::LiveShowSingleView::Icon;
  const struct {
    const char* button;
    const char* shotKey;
    const char* notice;
    Icon icon;
    const char* iconOff;
  } cases[] = {
      {"liveBarTalk", "talk", zo::liveview::kNoMicrophoneNotice, Icon::kTalk, "talk_nor"},
      {"liveBarListen", "listen", zo::liveview::kNoSoundOutputNotice, Icon::kListen, "voiceClose_nor"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    notices.up = false;
    page->barView()->findChild<QAbstractButton*>(c.button)->click();
    EXPECT_TRUE(page->shotSection()["bar"].toObject()[c.shotKey].toBool());
    EXPECT_FALSE(notices.up);
    queue.advance(0);  // the camera's answer
    EXPECT_FALSE(page->shotSection()["bar"].toObject()[c.shotKey].toBool());
    EXPECT_TRUE(notices.up);
    EXPECT_EQ(notices.text, c.notice);
    EXPECT_EQ(page->grid()->pane(0)->iconName(c.icon), c.iconOff);
  }
  EXPECT_EQ(page->core().talkingCam(), nullptr);
  EXPECT_EQ(page->core().listeningCam(), nullptr);
  EXPECT_FALSE(cam->isTalking);
  EXPECT_FALSE(cam->isListening);

  // The devices are back: the same clicks start both.
  commands.microphone = true;
  commands.soundOutput = true;
  for (const auto& c : cases) page->barView()->findChild<QAbstractButton*>(c.button)->click();
  queue.advance(0);
  EXPECT_TRUE(page->shotSection()["bar"].toObject()["talk"].toBool());
  EXPECT_TRUE(page->shotSection()["bar"].toObject()["listen"].toBool());
  EXPECT_EQ(page->core().talkingCam(), cam);
  EXPECT_EQ(page->core().listeningCam(), cam);
}

}  // namespace
