// The live view's connect flows: the launch connect, the reconnect on return, the operator's
// disconnect with its notice and latch, and cameras whose stops never return.
#include <chrono>

#include "app/liveview/core/bar/LiveBarHost.h"
#include "tests/app/liveview/core/live_fixture.h"
#include "tests/app/model/test_util.h"

namespace {

using namespace livetest;
using zo::liveview::LiveController;

class LiveFlows : public LiveFixture {};

TEST_F(LiveFlows, LaunchConnectsTheConnectListOrWithThePreferenceEveryDevice) {
  for (bool everyDevice : {false, true}) {
    SetUp();
    addDevice(uidOf(0), true);
    addDevice(uidOf(1), false);
    defaults->set("IsNeed_AutoConnectAllDevices_WhenLuanch", everyDevice);
    start();
    EXPECT_EQ(commands->count("connect " + uidOf(0)), 1u);
    EXPECT_EQ(commands->count("connect " + uidOf(1)), everyDevice ? 1u : 0u);
    auto extra = DataBase::cameraWithUid(db->cameras_TbxSet(), uidOf(1));
    EXPECT_EQ(bool(extra), everyDevice);
    if (extra) {
      EXPECT_TRUE(extra->isAutoConnect);
    }
    // The connect list itself is not changed by the launch.
    EXPECT_FALSE(db->isExistObjectInNeedConnectDevices_TableForTheCondition({{"dev_uid", uidOf(1)}}));
    TearDown();
  }
}

// A device the connect-everything preference logged in at launch, connected again from the tree's
// menu: nothing is sent to the camera, and the connect list keeps it for a launch without the
// preference.
TEST_F(LiveFlows, ConnectingADeviceTheLaunchConnectedPutsItInTheConnectList) {
  addDevice(uidOf(1), false);
  defaults->set("IsNeed_AutoConnectAllDevices_WhenLuanch", true);
  start();
  report(uidOf(1), ZO_CONNECT_LOGGED_IN);
  commands->clear();
  controller->connectDevice(*controller->nodeOf(uidOf(1)));
  EXPECT_EQ(commands->count("connect " + uidOf(1)), 0u);
  const std::string file = (dir / "mirvane.sqlite").string();
  EXPECT_EQ(testutil::sqliteShell(
                file, "select count(*) from tab_DevicesNeedConnect where dev_uid='" + uidOf(1) + "'"),
            "1\n");
}

// A grid size no grid has (a damaged or hand-edited settings file) is read as the default, 9 panes,
// and stored so, so that the settings page shows the size the grid has.
TEST_F(LiveFlows, AStoredGridSizeNoGridHasIsTheDefault) {
  for (int64_t stored : {int64_t(0), int64_t(-3), int64_t(8), int64_t(99)}) {
    SCOPED_TRACE(stored);
    defaults->set("Total_Picture_Number_Mode", stored);
    start();
    EXPECT_EQ(defaults->integer("Total_Picture_Number_Mode"), 4);
    EXPECT_EQ(controller->grid().panes().size(), 9u);
  }
}

// A shown pane whose camera has not logged in since the start has no camera bound to it yet; it
// names the device placed there, so that it shows that device's state (a refused password, say)
// instead of a bare "无视频", and its camera's once bound.
TEST_F(LiveFlows, APaneNamesTheDevicePlacedThereUntilItsCameraLogsIn) {
  addDevice(uidOf(0), true, 0);
  addDevice(uidOf(1), true, 1);
  addDevice(uidOf(2), true, 2);
  start();
  report(uidOf(0), ZO_CONNECT_WRONG_PASSWORD);
  auto uidIn = [&](int64_t position) {
    return controller->paneDeviceUid(*controller->grid().pane(position));
  };
  EXPECT_EQ(uidIn(0), uidOf(0));
  EXPECT_EQ(controller->nodeOf(uidIn(0))->devConctState, zo::liveview::kNodeWrongPassword);
  EXPECT_EQ(uidIn(1), uidOf(1));
  EXPECT_EQ(uidIn(2), uidOf(2));
  EXPECT_EQ(uidIn(3), "");  // nothing placed there
  report(uidOf(1), ZO_CONNECT_LOGGED_IN);
  ASSERT_TRUE(controller->grid().pane(1)->camera);
  EXPECT_EQ(uidIn(1), uidOf(1));
  // A pane the grid does not show names no device placed there; one with its camera bound is
  // still that camera's.
  controller->grid().setMode(0);
  EXPECT_EQ(uidIn(0), uidOf(0));
  EXPECT_EQ(uidIn(1), uidOf(1));
  EXPECT_EQ(uidIn(2), "");
}

TEST_F(LiveFlows, ReturningToThePageConnectsTheCamerasNotLoggedIn) {
  const int states[] = {ZO_CONNECT_LOGGED_IN,      ZO_CONNECT_DISCONNECTED, ZO_CONNECT_CONNECTING,
                        ZO_CONNECT_WRONG_PASSWORD, ZO_CONNECT_STREAM_LOST,  ZO_CONNECT_OPEN_FAILED,
                        ZO_CONNECT_NO_SERVER};
  for (int i = 0; i < 7; ++i) addDevice(uidOf(i), true);
  start();
  controller->viewWillDisappear();
  for (int i = 0; i < 7; ++i) report(uidOf(i), states[i]);
  commands->clear();
  controller->viewWillAppear();
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(commands->count("connect " + uidOf(i)), states[i] == ZO_CONNECT_LOGGED_IN ? 0u : 1u)
        << states[i];
}

// A camera that never logged in stops trying at its first time-out; the network coming up gives
// the cameras of the connect list not logged in a connect each, the page shown or not, and leaves
// the logged-in ones and the devices outside the list alone.
TEST_F(LiveFlows, TheNetworkComingUpConnectsTheListedCamerasNotLoggedIn) {
  const int states[] = {ZO_CONNECT_LOGGED_IN,      ZO_CONNECT_DISCONNECTED, ZO_CONNECT_CONNECTING,
                        ZO_CONNECT_WRONG_PASSWORD, ZO_CONNECT_STREAM_LOST,  ZO_CONNECT_OPEN_FAILED,
                        ZO_CONNECT_NO_SERVER};
  zo::app::NetworkEvents& net = networkEvents;
  network = &net;
  for (int i = 0; i < 7; ++i) addDevice(uidOf(i), true);
  const std::string outside = uidOf(7);
  addDevice(outside, false);
  start();
  for (int i = 0; i < 7; ++i) report(uidOf(i), states[i]);
  ASSERT_TRUE(cam(outside));
  report(outside, ZO_CONNECT_DISCONNECTED);
  for (const bool shown : {true, false}) {
    if (!shown) controller->viewWillDisappear();
    commands->clear();
    net.networkUp();
    queue.runDue();
    for (int i = 0; i < 7; ++i)
      EXPECT_EQ(commands->count("connect " + uidOf(i)), states[i] == ZO_CONNECT_LOGGED_IN ? 0u : 1u)
          << states[i] << (shown ? " shown" : " hidden");
    EXPECT_EQ(commands->count("connect " + outside), 0u);
  }
  // A page gone hears nothing more.
  controller.reset();
  net.networkUp();
}

TEST_F(LiveFlows, TheNetworkComingUpBeforeTheLaunchConnectConnectsNothing) {
  zo::app::NetworkEvents& net = networkEvents;
  network = &net;
  addDevice(uidOf(0), true);
  controller = std::make_unique<zo::liveview::LiveController>(zo::liveview::LiveController::Deps{
      queue, *defaults, *db, zo::shell::GeneralSetsSingleClass::shareGeneralSetsSingleClass(), *commands,
      &notices, &view, nullptr, nullptr, devices, network});
  net.networkUp();
  EXPECT_TRUE(commands->calls().empty());
  controller->viewDidLoad(true, false);
  controller->setDeviceNodes(deviceNodes());
  controller->viewWillAppear();
  queue.runDue();
  EXPECT_EQ(commands->count("connect " + uidOf(0)), 1u);  // the launch connect alone
}

TEST_F(LiveFlows, DisconnectFromTheMenuEndsItsNoticeWithTheStateZero) {
  addDevice(uidOf(0), true, 0);
  addDevice(uidOf(1), true, 1);
  start();
  report(uidOf(0), ZO_CONNECT_LOGGED_IN);
  report(uidOf(1), ZO_CONNECT_LOGGED_IN);
  auto node = controller->nodeOf(uidOf(0));
  commands->blockStops(true);  // the camera's state 0 waits until the test lets its queue go on
  controller->disConnectDevice(*node);
  EXPECT_TRUE(notices.up);
  EXPECT_TRUE(notices.blocking);
  EXPECT_EQ(notices.text, "正在断开连接设备，请稍后……");
  EXPECT_EQ(controller->disconnectLatchSize(), 1u);
  // A second disconnect while the first waits does nothing.
  commands->clear();
  controller->disConnectDevice(*controller->nodeOf(uidOf(1)));
  EXPECT_EQ(commands->count("disconnect " + uidOf(1)), 0u);
  // Another camera's state 0 does not end the notice.
  report(uidOf(1), ZO_CONNECT_DISCONNECTED);
  queue.advance(LiveController::kNoticeEndDelayMs);
  EXPECT_TRUE(notices.up);
  // The camera's own state 0 comes from its queue; the notice goes half a second later.
  commands->gate_->store(true);
  commands->drainQueues();
  queue.runDue();
  EXPECT_EQ(controller->disconnectLatchSize(), 0u);
  EXPECT_TRUE(notices.up);
  queue.advance(LiveController::kNoticeEndDelayMs);
  EXPECT_FALSE(notices.up);
  EXPECT_FALSE(controller->grid().pane(0)->camera);
  EXPECT_EQ(controller->grid().pane(0)->label, "无视频");
  // The device leaves the connect list and its pane, and stays a device (checked by sqlite3).
  const std::string file = (dir / "mirvane.sqlite").string();
  const std::string uid = uidOf(0);
  EXPECT_EQ(
      testutil::sqliteShell(file, "select count(*) from tab_DevicesNeedConnect where dev_uid='" + uid + "'"),
      "0\n");
  EXPECT_EQ(testutil::sqliteShell(
                file, "select count(*) from tab_DevicesInLiveShowView where dev_uid='" + uid + "'"),
            "0\n");
  EXPECT_EQ(testutil::sqliteShell(file, "select count(*) from tab_Devices where dev_uid='" + uid + "'"),
            "1\n");
  EXPECT_EQ(DataBase::cameraWithUid(db->cameras_TbxSet(), uid), nullptr);
  EXPECT_NE(cam(uid), nullptr);
}

TEST_F(LiveFlows, ACameraThatNeverAnswersHoldsNeitherTheWindowNorTheMainQueue) {
  addDevice(uidOf(0), true, 0);
  start();
  report(uidOf(0), ZO_CONNECT_LOGGED_IN);
  commands->blockStops(true);  // every stop of this camera now waits for ever
  controller->disConnectDevice(*controller->nodeOf(uidOf(0)));
  ASSERT_TRUE(notices.up);
  // Work posted to the main queue still runs at once.
  bool ran = false;
  queue.post([&] { ran = true; });
  queue.runDue();
  EXPECT_TRUE(ran);
  queue.advance(LiveController::kLatchTimeoutMs - 1);
  EXPECT_TRUE(notices.up);
  queue.advance(1);
  EXPECT_FALSE(notices.up);
  EXPECT_EQ(controller->disconnectLatchSize(), 0u);
}

TEST_F(LiveFlows, DisconnectOfAnIdleDeviceIsRefusedSilently) {
  addDevice(uidOf(0), true);
  start();
  controller->disConnectDevice(*controller->nodeOf(uidOf(0)));
  EXPECT_FALSE(notices.up);
  EXPECT_EQ(commands->count("disconnect " + uidOf(0)), 0u);
  EXPECT_TRUE(db->isExistObjectInNeedConnectDevices_TableForTheCondition({{"dev_uid", uidOf(0)}}));
}

TEST_F(LiveFlows, ConnectingADeviceOutsideTheListMakesOneCameraWithTheHandlers) {
  addDevice(uidOf(3), false);
  start();
  ASSERT_EQ(DataBase::cameraWithUid(db->cameras_TbxSet(), uidOf(3)), nullptr);
  controller->connectDevice(*controller->nodeOf(uidOf(3)));
  auto camera = DataBase::cameraWithUid(db->cameras_TbxSet(), uidOf(3));
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera, cam(uidOf(3)));
  EXPECT_EQ(commands->count("connect " + uidOf(3)), 1u);
  EXPECT_TRUE(db->isExistObjectInNeedConnectDevices_TableForTheCondition({{"dev_uid", uidOf(3)}}));
  report(uidOf(3), ZO_CONNECT_LOGGED_IN);  // its handlers run
  EXPECT_EQ(nodeLabel(uidOf(3)), "[ 在线 ]");
}

TEST_F(LiveFlows, QualityReconnectWaitsASecondAfterTheDisconnect) {
  addDevice(uidOf(0), true, 0);
  start();
  commands->clear();
  controller->disConnectTheDeviceCamera(cam(uidOf(0)), true);
  EXPECT_EQ(commands->count("disconnect " + uidOf(0)), 1u);
  queue.advance(LiveController::kReconnectDelayMs - 1);
  EXPECT_EQ(commands->count("connect " + uidOf(0)), 0u);
  queue.advance(1);
  EXPECT_EQ(commands->count("connect " + uidOf(0)), 1u);
}

// A region "A" holding device 0, a sub-region "B" with devices 1 and 2, then device 3.
std::shared_ptr<DevItem> regionTree(const std::vector<std::shared_ptr<DevItem>>& devices) {
  auto region = [](const std::string& name, const std::string& father) {
    return std::make_shared<DevItem>("", "", "", "", "", "", "", 1, name, true, father, false);
  };
  auto a = region("A", "区域"), b = region("B", "A");
  a->addSonItem(devices[0]);
  a->addSonItem(b);
  b->addSonItem(devices[1]);
  b->addSonItem(devices[2]);
  a->addSonItem(devices[3]);
  return a;
}

TEST_F(LiveFlows, RegionsActOnTheirDevicesAtEveryDepthInTreeOrder) {
  for (int i = 0; i < 4; ++i) addDevice(uidOf(i), false);
  start();
  auto a = regionTree(controller->deviceNodes());
  std::vector<std::string> uids;
  for (const auto& d : LiveController::getAllDeviceItemsOfTheRegionItem(*a)) uids.push_back(d->dev_uid);
  EXPECT_EQ(uids, (std::vector<std::string>{uidOf(0), uidOf(1), uidOf(2), uidOf(3)}));

  // Connect all: every device joins the connect list and connects 0.1 s later.
  controller->connectAllDevice(*a);
  EXPECT_EQ(commands->count("connect " + uidOf(2)), 0u);
  queue.advance(LiveController::kRegionConnectDelayMs);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(commands->count("connect " + uidOf(i)), 1u) << i;
    EXPECT_TRUE(db->isExistObjectInNeedConnectDevices_TableForTheCondition({{"dev_uid", uidOf(i)}}));
  }
  for (int i = 0; i < 4; ++i) report(uidOf(i), ZO_CONNECT_LOGGED_IN);
  // Again with all online: nothing is sent.
  commands->clear();
  controller->connectAllDevice(*a);
  queue.advance(LiveController::kRegionConnectDelayMs);
  EXPECT_TRUE(commands->calls().empty());

  // Disconnect all: one notice until the last camera's state 0.
  commands->blockStops(true);
  controller->disConnectAllDevice(*a);
  EXPECT_TRUE(notices.up);
  EXPECT_EQ(controller->disconnectLatchSize(), 4u);
  controller->disConnectAllDevice(*a);  // pressed again meanwhile: nothing more
  EXPECT_EQ(commands->count("disconnect " + uidOf(0)), 1u);
  commands->gate_->store(true);
  commands->drainQueues();
  queue.runDue();
  EXPECT_EQ(controller->disconnectLatchSize(), 0u);
  queue.advance(LiveController::kNoticeEndDelayMs);
  EXPECT_FALSE(notices.up);
  for (int i = 0; i < 4; ++i)
    EXPECT_FALSE(db->isExistObjectInNeedConnectDevices_TableForTheCondition({{"dev_uid", uidOf(i)}}));
}

TEST_F(LiveFlows, DisconnectingARegionOfIdleCamerasShowsNothingAndKeepsTheRows) {
  for (int i = 0; i < 4; ++i) addDevice(uidOf(i), true);
  start();
  auto a = regionTree(controller->deviceNodes());
  controller->disConnectAllDevice(*a);
  EXPECT_FALSE(notices.up);
  EXPECT_EQ(controller->disconnectLatchSize(), 0u);
  for (int i = 0; i < 4; ++i)
    EXPECT_TRUE(db->isExistObjectInNeedConnectDevices_TableForTheCondition({{"dev_uid", uidOf(i)}}));
}

}  // namespace

namespace {

using namespace livetest;
using zo::liveview::LiveController;

class Restarts : public LiveFixture {};

TEST_F(Restarts, ChangedPasswordAndSearchedCamerasStartAgainWhenLoggedIn) {
  for (int i = 0; i < 4; ++i) addDevice(uidOf(i), true, i);
  start();
  for (int i = 0; i < 3; ++i) report(uidOf(i), ZO_CONNECT_LOGGED_IN);
  controller->viewWillDisappear();
  // Another page changed passwords (camera 0 logged in, not live; camera 3 not logged in) and
  // stopped camera 1 and 2 for a remote search.
  for (int i : {0, 1, 2}) cam(uidOf(i))->isLiveShow = false;
  db->changePwd_Arr_TbxSet().addObjectForItemArrayObject(cam(uidOf(0)));
  db->changePwd_Arr_TbxSet().addObjectForItemArrayObject(cam(uidOf(3)));
  db->onlineSearchArr_TbxSet().addObjectForItemArrayObject(cam(uidOf(1)));
  db->onlineSearchArr_TbxSet().addObjectForItemArrayObject(cam(uidOf(3)));
  commands->clear();
  controller->viewWillAppear();
  EXPECT_EQ(commands->count("startLiveShow1 " + uidOf(0)), 1u);
  EXPECT_EQ(commands->count("startLiveShow1 " + uidOf(3)), 0u);
  EXPECT_EQ(commands->count("startLiveShow1 " + uidOf(1)), 0u);  // half a second later
  queue.advance(LiveController::kSearchedRestartDelayMs);
  EXPECT_GE(commands->count("startLiveShow1 " + uidOf(1)), 1u);
  EXPECT_EQ(commands->count("startLiveShow1 " + uidOf(3)), 0u);
  // The searched list is used once, also for the camera that was not logged in.
  EXPECT_EQ(db->onlineSearchArr_TbxSet().count(), 0u);
  // A camera leaves the password list with its next start-live reply, whatever it says.
  reply(uidOf(0), 0x1001, {});
  EXPECT_EQ(db->changePwd_Arr_TbxSet().count(), 1u);
}

// A camera of the connect list that no pane shows has no live video to bring back after its
// password changed: starting it would stream and decode video nobody sees for the rest of the run
// (and hold one of the camera's few stream sessions). One put in a pane later starts from there.
TEST_F(Restarts, AChangedPasswordCameraNoPaneShowsIsNotStartedUnseen) {
  addDevice(uidOf(0), true, 0);
  addDevice(uidOf(1), true);  // connect list only
  start();
  for (int i : {0, 1}) report(uidOf(i), ZO_CONNECT_LOGGED_IN);
  controller->viewWillDisappear();
  for (int i : {0, 1}) {
    cam(uidOf(i))->isLiveShow = false;
    db->changePwd_Arr_TbxSet().addObjectForItemArrayObject(cam(uidOf(i)));
  }
  commands->clear();
  controller->viewWillAppear();
  queue.runDue();
  EXPECT_EQ(commands->count("startLiveShow1 " + uidOf(0)), 1u);
  EXPECT_EQ(commands->count("startLiveShow1 " + uidOf(1)), 0u);
  EXPECT_EQ(commands->count("startLiveShow0 " + uidOf(1)), 0u);
}

}  // namespace

namespace {

using namespace livetest;
using zo::liveview::LiveController;

class MenuLock : public LiveFixture {};

TEST_F(MenuLock, ARebootingCameraKeepsItsMenusClosedUntilItLogsInOrThreeMinutesPass) {
  addDevice(uidOf(0), true);
  addDevice(uidOf(1), true);
  zo::clock::FakeSource clock;
  start();
  // The fixture's controller reads the process clock; this one reads the test's.
  controller = std::make_unique<LiveController>(LiveController::Deps{
      queue, *defaults, *db, zo::shell::GeneralSetsSingleClass::shareGeneralSetsSingleClass(), *commands,
      &notices, &view, nullptr, &clock});
  auto rebooting = cam(uidOf(0)), resetting = cam(uidOf(1));
  rebooting->isAlertState = kAlertStateRebooting;
  resetting->isAlertState = kAlertStateFactoryReset;
  EXPECT_TRUE(controller->menuRefused(*rebooting));
  EXPECT_TRUE(controller->menuRefused(*resetting));
  // The control bar refuses their recording and snapshots by the same rule.
  EXPECT_TRUE(zo::liveview::LiveBarCamera(rebooting, *controller).isRestarting());
  // One logs in again: its own reaction clears the state, and the menu opens.
  report(uidOf(0), ZO_CONNECT_LOGGED_IN);
  EXPECT_FALSE(controller->menuRefused(*rebooting));
  EXPECT_FALSE(zo::liveview::LiveBarCamera(rebooting, *controller).isRestarting());
  // The other never comes back: after 3 minutes its menu opens all the same.
  clock.advance(LiveController::kAlertMenuLockMs - 1);
  EXPECT_TRUE(controller->menuRefused(*resetting));
  clock.advance(1);
  EXPECT_FALSE(controller->menuRefused(*resetting));
  EXPECT_EQ(resetting->isAlertState, 0);
  // A quality switch closes the menu whatever the clock says.
  resetting->isChangeQuality = true;
  EXPECT_TRUE(controller->menuRefused(*resetting));
}

}  // namespace
