// The live view's handlers of every camera's events: which event reaches which step on and off
// screen and under a remote playback, and what the state handlers leave behind.
#include "tests/app/liveview/core/live_fixture.h"

namespace {

using namespace livetest;
using zo::liveview::LiveController;

class LiveEvents : public LiveFixture {};

// One row per event: whether the live view acts on it on screen, off screen, and on screen while
// the camera's SD card is played back. Acting is seen as a reload of the tree, which every step
// ends with.
TEST_F(LiveEvents, RoutingTableOfEveryEvent) {
  enum Kind { State, Reply, Play };
  struct Row {
    Kind kind;
    int value;
    bool onScreen, offScreen, playingBack;
  };
  const Row rows[] = {
      {State, ZO_CONNECT_NO_SERVER, true, false, true},
      {State, ZO_CONNECT_OPEN_FAILED, true, false, true},
      {State, ZO_CONNECT_DISCONNECTED, true, false, true},
      {State, ZO_CONNECT_CONNECTING, true, false, true},
      {State, ZO_CONNECT_WRONG_PASSWORD, true, false, true},
      {State, ZO_CONNECT_LOGGED_IN, true, true, true},
      {State, ZO_CONNECT_STREAM_LOST, true, false, true},
      {State, 2, false, false, false},
      {State, -3, false, false, false},
      {Reply, 0x1001, true, true, true},
      {Reply, 0x1002, true, false, true},
      {Reply, 0xF004, true, false, true},
      {Reply, 0x7109, false, false, false},
      {Play, ZO_PLAY_FIRST_PICTURE, true, true, false},
      {Play, ZO_PLAY_H264_DECODER_FAILED, true, true, false},
      {Play, ZO_PLAY_H265_DECODER_FAILED, true, true, false},
      {Play, ZO_PLAY_LOCAL_RECORD_FAILED, true, true, true},
      {Play, ZO_PLAY_LOCAL_RECORD_ENDED, false, false, false},
  };
  const std::string uid = uidOf(1);
  addDevice(uid, true, 0);
  start();
  for (const Row& row : rows) {
    for (int where = 0; where < 3; ++where) {
      const bool want = where == 0 ? row.onScreen : where == 1 ? row.offScreen : row.playingBack;
      if (where == 1) controller->viewWillDisappear();
      cam(uid)->isOnLinePlayingBack = where == 2;
      const int before = view.treeReloads;
      if (row.kind == State)
        report(uid, row.value);
      else if (row.kind == Reply)
        reply(uid, row.value, startReply());
      else
        play(uid, row.value);
      EXPECT_EQ(view.treeReloads > before, want) << row.kind << " " << row.value << " where " << where;
      if (where == 1) controller->viewWillAppear(), queue.runDue();
    }
  }
}

TEST_F(LiveEvents, LoginStartsTheAssignedVisiblePaneOnly) {
  for (int i = 0; i < 4; ++i) addDevice(uidOf(i), true, i);
  addDevice(uidOf(5), true, 5);  // assigned to a pane the 2 x 2 grid does not show
  start();
  for (int i : {0, 1, 2, 3, 5}) report(uidOf(i), ZO_CONNECT_LOGGED_IN);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(commands->count("startLiveShow1 " + uidOf(i)), 1u) << i;
    EXPECT_TRUE(controller->grid().pane(i)->holds(uidOf(i)));
    EXPECT_TRUE(controller->grid().pane(i)->isNeedLiveShow);
    EXPECT_EQ(nodeLabel(uidOf(i)), "[ 在线 ]");
  }
  EXPECT_EQ(commands->count("startLiveShow1 " + uidOf(5)), 0u);
  EXPECT_EQ(controller->grid().paneOf(uidOf(5)), nullptr);
  EXPECT_EQ(view.binds,
            (std::vector<std::string>{uidOf(0) + "@0", uidOf(1) + "@1", uidOf(2) + "@2", uidOf(3) + "@3"}));
}

TEST_F(LiveEvents, WithoutLiveVideoSupportNothingStarts) {
  addDevice(uidOf(0), true, 0);
  start(/*canDrawLive=*/false);
  report(uidOf(0), ZO_CONNECT_LOGGED_IN);
  EXPECT_EQ(commands->count("startLiveShow1 " + uidOf(0)), 0u);
  EXPECT_EQ(nodeLabel(uidOf(0)), "[ 在线 ]");
}

TEST_F(LiveEvents, OneKeyAddedCamerasGetTheFirstFreeIndexEachTheirOwn) {
  addDevice(uidOf(0), true, 0);
  addDevice(uidOf(1), true, 1);
  start();
  // Three cameras of a one-key add log in together: indices 2 and 3 are free in a 2 x 2 grid.
  for (int i : {7, 8, 9}) addDevice(uidOf(i), true);
  controller->viewRefrenshAllViewByAddingAllDevices(true);
  queue.advance(LiveController::kRestartDelayMs);
  for (int i : {7, 8, 9}) EXPECT_EQ(commands->count("connect " + uidOf(i)), 1u);
  std::vector<std::thread> threads;
  for (int i : {7, 8, 9}) {
    auto c = cam(uidOf(i));
    threads.emplace_back([c] { c->setConnectState(ZO_CONNECT_LOGGED_IN); });
  }
  for (auto& t : threads) t.join();
  queue.runDue();
  std::map<int64_t, int> used;
  for (const auto& a : controller->assignments()) ++used[a.index];
  for (auto [index, n] : used) EXPECT_EQ(n, 1) << "index " << index;
  EXPECT_EQ(controller->assignments().size(), 4u);  // two got 2 and 3, the third none
  for (int i : {7, 8, 9}) EXPECT_FALSE(cam(uidOf(i))->isOneKeyAdded);
}

TEST_F(LiveEvents, RefusedPasswordIsRetriedWithAGrowingWait) {
  addDevice(uidOf(0), true, 0);
  start();
  commands->clear();
  const std::string connect = "connect " + uidOf(0);
  // Each refusal waits twice as long as the one before, up to 30 s.
  for (int64_t wait : {1000, 2000, 4000, 8000, 16000, 30000, 30000}) {
    report(uidOf(0), ZO_CONNECT_WRONG_PASSWORD);
    report(uidOf(0), ZO_CONNECT_WRONG_PASSWORD);  // reported twice: still one retry
    queue.advance(wait - 1);
    EXPECT_EQ(commands->count(connect), 0u) << wait;
    queue.advance(1);
    EXPECT_EQ(commands->count(connect), 1u) << wait;
    commands->clear();
  }
  EXPECT_EQ(nodeLabel(uidOf(0)), "[ 密码错误! ]");
  // A login starts the schedule again.
  report(uidOf(0), ZO_CONNECT_LOGGED_IN);
  report(uidOf(0), ZO_CONNECT_WRONG_PASSWORD);
  queue.advance(1000);
  EXPECT_EQ(commands->count(connect), 1u);
  EXPECT_TRUE(controller->grid().pane(0)->isNeedLiveShow);
}

TEST_F(LiveEvents, LostStreamReconnectsOnlyALiveCameraAndThePaneKeepsIt) {
  addDevice(uidOf(0), true, 0);
  addDevice(uidOf(1), true, 1);
  start();
  report(uidOf(0), ZO_CONNECT_LOGGED_IN);
  reply(uidOf(0), 0x1001, startReply(1920, 1080, 5));
  EXPECT_EQ(controller->grid().pane(0)->label, "cam 000000");
  EXPECT_EQ(cam(uidOf(0))->str_H264OrH265.get(), "5");
  EXPECT_EQ(cam(uidOf(0))->u32VideoWidth, 1920u);
  commands->clear();
  report(uidOf(0), ZO_CONNECT_STREAM_LOST);
  report(uidOf(1), ZO_CONNECT_STREAM_LOST);
  EXPECT_EQ(commands->count("connect " + uidOf(0)), 1u);
  EXPECT_EQ(commands->count("connect " + uidOf(1)), 0u);
  EXPECT_TRUE(controller->grid().pane(0)->holds(uidOf(0)));
  EXPECT_TRUE(controller->grid().pane(0)->isNeedLiveShow);
  EXPECT_EQ(nodeLabel(uidOf(0)), "[ 离线 ]");
  // An unexpected disconnect keeps the pane's camera for the next login, which starts it again.
  report(uidOf(0), ZO_CONNECT_DISCONNECTED);
  EXPECT_TRUE(controller->grid().pane(0)->holds(uidOf(0)));
  report(uidOf(0), ZO_CONNECT_LOGGED_IN);
  EXPECT_EQ(commands->count("startLiveShow1 " + uidOf(0)), 1u);
}

TEST_F(LiveEvents, FailedStartOfAOneKeyCameraFreesItsPaneForGood) {
  addDevice(uidOf(0), true);
  start();
  cam(uidOf(0))->isOneKeyAdded = true;
  report(uidOf(0), ZO_CONNECT_LOGGED_IN);
  ASSERT_EQ(controller->assignments().size(), 1u);
  ASSERT_TRUE(controller->grid().pane(0)->holds(uidOf(0)));
  auto shortReply = startReply();
  shortReply.resize(11);  // one byte short of a start-live reply: a failure
  reply(uidOf(0), 0x1001, shortReply);
  EXPECT_TRUE(controller->assignments().empty());
  EXPECT_FALSE(controller->grid().pane(0)->camera);
  EXPECT_EQ(controller->grid().pane(0)->label, "无视频");
  EXPECT_FALSE(cam(uidOf(0))->isLiveShow);
  report(uidOf(0), ZO_CONNECT_LOGGED_IN);
  EXPECT_TRUE(controller->assignments().empty());
}

TEST_F(LiveEvents, StateOneShowsConnectingOnlyForTheConnectList) {
  addDevice(uidOf(0), true);
  addDevice(uidOf(1), false);
  start();
  report(uidOf(0), ZO_CONNECT_CONNECTING);
  report(uidOf(1), ZO_CONNECT_CONNECTING);
  EXPECT_EQ(nodeLabel(uidOf(0)), "[ 连接中… ]");
  EXPECT_EQ(nodeLabel(uidOf(1)), "[ 未连接 ]");
  report(uidOf(0), ZO_CONNECT_NO_SERVER);
  EXPECT_EQ(nodeLabel(uidOf(0)), "[ 错误UID! ]");
}

}  // namespace

namespace {

using namespace livetest;

class Alarms : public LiveFixture {};

TEST_F(Alarms, OnlyADeviceWithAPaneShowsAnAlarmOfAnySize) {
  addDevice(uidOf(0), true, 0);
  addDevice(uidOf(1), true);     // no pane assigned
  addDevice(uidOf(2), true, 6);  // a pane the 2 x 2 grid does not show
  start();
  report(uidOf(0), ZO_CONNECT_LOGGED_IN);
  for (std::vector<uint8_t> payload : {std::vector<uint8_t>{}, std::vector<uint8_t>(3, 1)}) {
    for (int i : {0, 1, 2}) reply(uidOf(i), 0xF004, payload);
    EXPECT_TRUE(cam(uidOf(0))->isDeviceAlarmMessageState);
    EXPECT_EQ(controller->grid().pane(0)->alarmIcon, "alarm_isAlarm");
    EXPECT_FALSE(cam(uidOf(1))->isDeviceAlarmMessageState);
    EXPECT_TRUE(cam(uidOf(2))->isDeviceAlarmMessageState);  // the flag and tree, no visible pane
  }
  // Off screen an alarm is ignored entirely.
  controller->viewWillDisappear();
  cam(uidOf(2))->isDeviceAlarmMessageState = false;
  reply(uidOf(2), 0xF004, {});
  EXPECT_FALSE(cam(uidOf(2))->isDeviceAlarmMessageState);
}

// A device renamed on the devices page while its pane shows it: the rebuild of the live view's
// devices renames the pane at once (the name left empty names it by its UID); a pane of another
// device keeps its name.
TEST_F(LiveEvents, APaneShowingARenamedDeviceTakesTheNewNameAtTheRebuild) {
  struct Case {
    const char* name;
    std::string label;
  } cases[] = {{"门口", "门口"}, {"", uidOf(0)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    addDevice(uidOf(0), true, 0);
    addDevice(uidOf(1), true, 1);
    start();
    for (int i : {0, 1}) {
      report(uidOf(i), ZO_CONNECT_LOGGED_IN);
      reply(uidOf(i), 0x1001, startReply());
    }
    ASSERT_EQ(controller->grid().pane(0)->label, "cam 000000");
    ASSERT_TRUE(db->editTheInfosOfSelectedDevItemWithChangeDict({{"dev_name", std::string(c.name)}},
                                                                {{"dev_uid", uidOf(0)}}));
    controller->setDeviceNodes(deviceNodes());
    EXPECT_EQ(controller->grid().pane(0)->label, c.label);
    EXPECT_EQ(controller->grid().pane(1)->label, "cam 000001");
    TearDown();
  }
}

}  // namespace
