// Stream quality and picture fit of a device: the row of both device tables rewritten through the
// device port with only the one column changed, the camera's flags, a playing camera's connection
// restarted for the new stream, and what leaves everything unchanged (same value, a fish-eye
// device to the sub stream, a camera not logged in), and a row the tables do not take.
#include "app/core/Ports.h"
#include "app/liveview/core/bar/LiveBarHost.h"
#include "tests/app/liveview/core/live_fixture.h"

namespace {

using namespace livetest;
using zo::liveview::LiveController;

class RecordingDeviceStore : public zo::app::DeviceStore {
 public:
  bool existsInDevices(const std::string&) override { return true; }
  bool insertDevice(const zo::app::ShellDevice&) override { return false; }
  bool existsInNeedConnect(const std::string&) override { return true; }
  bool insertNeedConnect(const zo::app::ShellDevice&) override { return false; }
  int editDevice(const zo::app::ShellDevice& before, const zo::app::ShellDevice& after) override {
    edits.push_back({before, after});
    return fail ? -1 : 1;
  }
  std::vector<std::pair<zo::app::ShellDevice, zo::app::ShellDevice>> edits;
  bool fail = false;
};

class QualityFit : public LiveFixture {
 protected:
  // Device 0 plays live in pane 0; device 1 is listed but never logs in.
  void startPlaying() {
    devices = &store;
    addDevice(uidOf(0), true, 0);
    addDevice(uidOf(1), true);
    start();
    report(uidOf(0), ZO_CONNECT_LOGGED_IN);
    reply(uidOf(0), 0x1001, startReply());
    play(uidOf(0), ZO_PLAY_FIRST_PICTURE);
    commands->clear();
  }
  RecordingDeviceStore store;
};

TEST_F(QualityFit, APlayingCameraRestartsOnTheNewStreamWithTheRowRewritten) {
  startPlaying();
  auto node = controller->nodeOf(uidOf(0));
  ASSERT_EQ(node->video_quality, "1");
  controller->changeQuality(*node, true);
  ASSERT_EQ(store.edits.size(), 1u);
  const auto& [before, after] = store.edits[0];
  EXPECT_EQ(before.video_quality, 1);
  EXPECT_EQ(after.video_quality, 0);
  auto same = after;
  same.video_quality = before.video_quality;
  EXPECT_EQ(same.dev_uid, before.dev_uid);
  EXPECT_EQ(same.dev_name, before.dev_name);
  EXPECT_EQ(same.isAutoSize, before.isAutoSize);
  EXPECT_EQ(same.fatherRegion, before.fatherRegion);
  EXPECT_EQ(node->video_quality, "0");
  auto c = cam(uidOf(0));
  EXPECT_TRUE(c->isHighDefinition);
  EXPECT_TRUE(c->isChangeQuality);
  EXPECT_TRUE(controller->menuRefused(*c));
  commands->drainQueues();
  EXPECT_EQ(commands->count("stopLiveShow " + uidOf(0)), 1u);
  EXPECT_EQ(commands->count("disconnect " + uidOf(0)), 1u);
  queue.runDue();  // the camera reports the disconnect
  EXPECT_EQ(commands->count("connect " + uidOf(0)), 0u);
  queue.advance(LiveController::kReconnectDelayMs);
  EXPECT_EQ(commands->count("connect " + uidOf(0)), 1u);
  // Connected and logged in again, the pane starts the main stream.
  report(uidOf(0), ZO_CONNECT_CONNECTING);
  report(uidOf(0), ZO_CONNECT_LOGGED_IN);
  EXPECT_EQ(commands->count("startLiveShow0 " + uidOf(0)), 1u);
}

// Talk and listening through a camera whose quality is switched: they end with its session, shown
// off meanwhile, and come back on the new stream once it plays. They used to end without a word
// and stay off.
TEST_F(QualityFit, TalkAndListeningComeBackOnTheNewStream) {
  startPlaying();
  auto c = cam(uidOf(0));
  const auto* pane = controller->grid().pane(0);
  zo::liveview::LiveBarCamera bar(c, *controller);
  bar.startTalk();
  bar.startListening();
  controller->setSelectedPaneIcons(zo::liveview::icons::kTalkOn, zo::liveview::icons::kListenOn);
  queue.runDue();
  ASSERT_TRUE(c->isTalking && c->isListening);
  commands->clear();
  controller->changeQuality(*controller->nodeOf(uidOf(0)), true);
  commands->drainQueues();
  queue.runDue();  // the camera reports the disconnect
  EXPECT_EQ(commands->count("stopTalk " + uidOf(0)), 1u);
  EXPECT_EQ(commands->count("stopListening " + uidOf(0)), 1u);
  EXPECT_FALSE(c->isTalking || c->isListening);
  EXPECT_EQ(controller->talkingCam(), nullptr);
  EXPECT_EQ(controller->listeningCam(), nullptr);
  EXPECT_EQ(pane->talkIcon, zo::liveview::icons::kTalkOff);
  EXPECT_EQ(pane->listenIcon, zo::liveview::icons::kListenOff);
  queue.advance(LiveController::kReconnectDelayMs);
  report(uidOf(0), ZO_CONNECT_CONNECTING);
  report(uidOf(0), ZO_CONNECT_LOGGED_IN);
  reply(uidOf(0), 0x1001, startReply());
  play(uidOf(0), ZO_PLAY_FIRST_PICTURE);
  queue.runDue();
  EXPECT_EQ(commands->count("startTalk " + uidOf(0)), 1u);
  EXPECT_EQ(commands->count("startListening " + uidOf(0)), 1u);
  EXPECT_TRUE(c->isTalking && c->isListening);
  EXPECT_EQ(controller->talkingCam(), c);
  EXPECT_EQ(controller->listeningCam(), c);
  EXPECT_EQ(pane->talkIcon, zo::liveview::icons::kTalkOn);
  EXPECT_EQ(pane->listenIcon, zo::liveview::icons::kListenOn);
}

TEST_F(QualityFit, WhatLeavesTheQualityUnchanged) {
  startPlaying();
  auto node = controller->nodeOf(uidOf(0));
  controller->changeQuality(*node, false);  // already fluent
  defaults->set(MyDefCamera::fishDeviceDefaultsKey(uidOf(0)), true);
  node->video_quality = "0";
  controller->changeQuality(*node, false);  // a fish-eye device stays on the main stream
  auto idle = controller->nodeOf(uidOf(1));
  controller->changeQuality(*idle, true);  // not logged in
  EXPECT_TRUE(store.edits.empty());
  EXPECT_EQ(idle->video_quality, "1");
  commands->drainQueues();
  EXPECT_TRUE(commands->calls().empty());
}

TEST_F(QualityFit, FitIsStoredSetOnTheCameraAndRefitsItsPaneWhateverTheState) {
  startPlaying();
  for (int i : {0, 1}) {
    SCOPED_TRACE(i);
    store.edits.clear();
    view.fits.clear();
    auto node = controller->nodeOf(uidOf(i));
    controller->changeFit(*node, false);
    ASSERT_EQ(store.edits.size(), 1u);
    EXPECT_TRUE(store.edits[0].first.isAutoSize);
    EXPECT_FALSE(store.edits[0].second.isAutoSize);
    EXPECT_EQ(node->isAutoSize, "0");
    if (auto c = cam(uidOf(i))) {
      EXPECT_FALSE(c->isAutoSizeModel);
    }
    EXPECT_EQ(view.fits, i == 0 ? std::vector<int64_t>{0} : std::vector<int64_t>{});
    controller->changeFit(*node, false);  // already filling
    EXPECT_EQ(store.edits.size(), 1u);
  }
  // A failed write leaves the camera as it was.
  store.fail = true;
  controller->changeFit(*controller->nodeOf(uidOf(0)), true);
  EXPECT_FALSE(cam(uidOf(0))->isAutoSizeModel);
}

// A quality or fit whose row the device tables do not take (the database busy, full or read-only)
// changes nothing and says so: the node keeps the stored value, so the operator's next try is
// made against the row as it is; the camera keeps its stream and its fit.
TEST_F(QualityFit, ARowNotRewrittenChangesNothingAndIsShown) {
  struct Case {
    const char* what;
    void (LiveController::*change)(DevItem&, bool);
    bool value;
  } cases[] = {{"filling the pane", &LiveController::changeFit, false},
               {"main stream", &LiveController::changeQuality, true}};
  startPlaying();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    store.edits.clear();
    view.fits.clear();
    view.notices.clear();
    commands->clear();
    auto node = controller->nodeOf(uidOf(0));
    const DevItem stored = *node;
    auto camera = cam(uidOf(0));
    const bool highDefinition = camera->isHighDefinition, autoSize = camera->isAutoSizeModel;

    store.fail = true;
    ((*controller).*c.change)(*node, c.value);
    ASSERT_EQ(store.edits.size(), 1u);
    EXPECT_EQ(node->video_quality, stored.video_quality);
    EXPECT_EQ(node->isAutoSize, stored.isAutoSize);
    EXPECT_EQ(camera->isHighDefinition, highDefinition);
    EXPECT_EQ(camera->isAutoSizeModel, autoSize);
    EXPECT_FALSE(camera->isChangeQuality);
    EXPECT_TRUE(view.fits.empty());
    EXPECT_EQ(view.notices, std::vector<std::string>{"设置失败!"});
    commands->drainQueues();
    EXPECT_TRUE(commands->calls().empty()) << commands->calls().front();

    // Once the tables take it, the edit starts from the row as stored.
    store.fail = false;
    ((*controller).*c.change)(*node, c.value);
    ASSERT_EQ(store.edits.size(), 2u);
    EXPECT_EQ(store.edits[1].first.video_quality, std::stoi(stored.video_quality));
    EXPECT_EQ(store.edits[1].first.isAutoSize, stored.isAutoSize == "1");
    EXPECT_EQ(view.notices.size(), 1u);
  }
}

}  // namespace

namespace {

using namespace livetest;
using zo::liveview::LiveController;

class QualityThenDisconnect : public LiveFixture {};

// The region is disconnected while one of its devices switches stream quality, before or after
// that device reported the switch's disconnect: the device leaves the connect list with the others
// and stays disconnected (the switch's reconnect a second later is not made), its pane empty and
// its menus open again.
TEST_F(QualityThenDisconnect, ARegionDisconnectedDuringASwitchStaysDisconnected) {
  for (const bool reported : {false, true}) {
    SCOPED_TRACE(reported ? "switch's state 0 reported" : "switch's state 0 not reported yet");
    if (!controller) {
      defaults->set("UserHasLogined", true);  // the second round places the devices by double click
      addDevice(uidOf(0), true, 0);
      addDevice(uidOf(1), true, 1);
      start();
    }
    for (int i : {0, 1}) {
      if (!DataBase::cameraWithUid(db->cameras_TbxSet(), uidOf(i)))
        controller->connectDevice(*controller->nodeOf(uidOf(i)));
      report(uidOf(i), ZO_CONNECT_LOGGED_IN);
      if (!controller->grid().pane(i)->holds(uidOf(i))) {
        controller->grid().select(i);
        controller->doubleClickToStartPlayDevice(uidOf(i));
        queue.advance(LiveController::kDoubleClickStartMs);
      }
      ASSERT_EQ(commands->count("startLiveShow0 " + uidOf(i)) + commands->count("startLiveShow1 " + uidOf(i)),
                1u);
      reply(uidOf(i), 0x1001, startReply());
      play(uidOf(i), ZO_PLAY_FIRST_PICTURE);
    }
    auto switching = cam(uidOf(0));
    ASSERT_TRUE(switching->isNowLiveShow);
    auto node = controller->nodeOf(uidOf(0));
    controller->changeQuality(*node, node->video_quality != "0");
    ASSERT_TRUE(switching->isChangeQuality);
    if (reported) {
      commands->drainQueues();
      queue.runDue();
    }
    auto region = std::make_shared<DevItem>("", "", "", "", "", "", "", 1, "A", true, "区域", false);
    for (const auto& d : controller->deviceNodes()) region->addSonItem(d);
    commands->clear();
    controller->disConnectAllDevice(*region);
    commands->drainQueues();
    queue.advance(LiveController::kReconnectDelayMs + LiveController::kNoticeEndDelayMs);
    commands->drainQueues();
    EXPECT_EQ(commands->count("connect " + uidOf(0)), 0u);
    EXPECT_EQ(DataBase::cameraWithUid(db->cameras_TbxSet(), uidOf(0)), nullptr);
    EXPECT_FALSE(db->isExistObjectInNeedConnectDevices_TableForTheCondition({{"dev_uid", uidOf(0)}}));
    EXPECT_FALSE(controller->hasAssignment(uidOf(0)));
    EXPECT_EQ(controller->grid().paneOf(uidOf(0)), nullptr);
    EXPECT_FALSE(controller->menuRefused(*switching));
    EXPECT_EQ(controller->disconnectLatchSize(), 0u);
  }
}

}  // namespace
