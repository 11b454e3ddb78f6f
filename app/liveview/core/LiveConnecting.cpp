// Which cameras connect (the connect list at launch, the offline ones when the page is shown again,
// those of a one-key add), the operator's disconnect routine, and the restart of live video in the
// assigned panes.
#include <algorithm>
#include <cstdio>
#include <set>

#include "app/core/Notices.h"
#include "app/liveview/core/LiveController.h"
#include "app/liveview/core/NodeStates.h"
#include "app/model/MyDefCamera.h"
#include "app/shell/core/GeneralSetsSingleClass.h"

namespace zo::liveview {

namespace {
constexpr const char* kAutoConnectAll = "IsNeed_AutoConnectAllDevices_WhenLuanch";
}

void LiveController::connectAllCameras() {
  if (deps_.defaults.boolean(kAutoConnectAll) && !notFirstTime_) {
    for (const auto& camera : deps_.db.allCameras_TbxSet().itemArray()) {
      setAllCamerasBlocks({camera});
      deps_.cameras.connect(*camera);
      if (!inConnectList(*camera)) {
        deps_.db.cameras_TbxSet().addObjectForItemArrayObject(camera);
        camera->isAutoConnect = true;
      }
    }
    return;
  }
  for (const auto& camera : deps_.db.cameras_TbxSet().itemArray()) {
    setAllCamerasBlocks({camera});
    deps_.cameras.connect(*camera);
  }
}

void LiveController::connectAllOffLineCameras() {
  for (const auto& camera : deps_.db.cameras_TbxSet().itemArray())
    if (deps_.cameras.connectState(*camera) != ZO_CONNECT_LOGGED_IN) deps_.cameras.connect(*camera);
}

// A camera that never logged in stops trying at its first time-out: one started while the host had
// no network (a station up before its DHCP lease, a cable plugged in later) would otherwise wait
// for the operator to come back to this page. The pass runs with the page hidden too: the other
// pages (recordings, playback, parameters) need the cameras logged in as well. Not before the
// launch connect, and not during a one-key add, which connects its own cameras (as at a showing).
void LiveController::networkCameUp() {
  if (!notFirstTime_ || oneKeyAdding_) return;
  std::fprintf(stderr, "liveview: the network came up; connecting the cameras not logged in\n");
  connectAllOffLineCameras();
}

void LiveController::viewRefrenshAllViewByAddingAllDevices(bool now) {
  deps_.db.refrenshByAddingAllDevices();
  auto added = deps_.db.keyAddCam_Arr_TbxSet().itemArray();
  setAllCamerasBlocks(added);
  if (!now) return;
  std::weak_ptr<Alive> alive = alive_;
  deps_.scheduler.after(kRestartDelayMs, [this, alive, added] {
    if (alive.expired()) return;
    for (const auto& camera : added) deps_.cameras.connect(*camera);
  });
}

void LiveController::disConnectTheDeviceCamera(const std::shared_ptr<MyDefCamera>& camera, bool reconnect) {
  camera->isNowLiveShow = false;
  if (!reconnect) {
    camera->isLiveShow = false;
    camera->deleteJudgeTimer();
  }
  deps_.cameras.disconnectSession(camera);
  camera->isOnLine = false;
  if (!reconnect) return;
  std::weak_ptr<Alive> alive = alive_;
  std::weak_ptr<MyDefCamera> weak = camera;
  deps_.scheduler.after(kReconnectDelayMs, [this, alive, weak] {
    if (alive.expired()) return;
    // Not after the operator disconnected the device meanwhile.
    if (auto c = weak.lock(); c && listed(c->uid())) deps_.cameras.connect(*c);
  });
}

void LiveController::startPlayWithLittleDelay() {
  std::weak_ptr<Alive> alive = alive_;
  deps_.scheduler.after(kRestartDelayMs, [this, alive] {
    if (!alive.expired()) startPlayLiveShowForAllDevices();
  });
}

// Each assignment row's camera goes into its pane when that pane is shown, empty or already its
// own, and the camera is logged in; hidden panes are never used.
void LiveController::startPlayLiveShowForAllDevices() {
  const auto rows = assignments_;
  for (const PaneAssignment& row : rows) {
    auto camera = listed(row.uid);
    if (!camera) continue;
    for (LivePane& pane : grid_.panes()) {
      if (!grid_.isVisible(pane.position)) continue;
      if (pane.position != row.index && !singleLiveShowViewCam_) continue;
      // A start under way is left to finish; one this page stopped since is not under way.
      if (pane.camera && !pane.camera->isNowLiveShow && pane.camera->isLiveShow &&
          !pane.camera->isCloseOnlinePlay)
        continue;
      if (pane.camera && pane.camera->uid() != camera->uid()) continue;
      if (supportMetal_ && deps_.cameras.connectState(*camera) == ZO_CONNECT_LOGGED_IN &&
          (pane.position == row.index || singleLiveShowViewCam_)) {
        auto chosen = grid_.mode() == 0 && singleLiveShowViewCam_ ? singleLiveShowViewCam_ : camera;
        makeFishDevToHighDefinition(*chosen);
        if (pane.camera && pane.camera != chosen) pane.camera->nowSingleShowViewNeedLiveShow = true;
        pane.camera = chosen;
        pane.isNeedLiveShow = true;
        chosen->nowSingleShowViewNeedLiveShow = true;
        // Shown now, it decodes (a camera played at a hidden place did not).
        deps_.cameras.setDecoding(*chosen, true);
        // A camera this page stopped (the grid back from a pane shown alone within the stop's
        // round trip) is started again; the start goes on its queue behind the stop. Waiting for
        // the stop's reply instead left its pane without live video, and so did the late start
        // reply or first picture of the stopped stream, which marked it live meanwhile.
        if (!chosen->isLiveShow || chosen->isCloseOnlinePlay)
          sendLiveStart(*chosen, chosen->isHighDefinition ? 0 : 1);
        chosen->nowPlayIndex = static_cast<int>(pane.position);
        chosen->isInChannelLiveShow = true;
        if (deps_.view) deps_.view->bindCamera(chosen, pane.position);
        if (chosen->isLiveShow) setPaneTitle(pane, chosen->uid());
        startDecoration(pane);
        paneChanged(pane);
      }
      break;
    }
  }
  if (deps_.view) deps_.view->refreshBar();
}

}  // namespace zo::liveview

namespace zo::liveview {

namespace {
constexpr const char* kDisconnectingNotice = "正在断开连接设备，请稍后……";
}

void LiveController::connectDevice(const DevItem& node) {
  if (auto camera = listed(node.dev_uid)) {
    auto bound = nodeOf(node.dev_uid);
    if (!bound || !bound->myDefCam) return;
    auto& cam = *bound->myDefCam;
    cam.setUsername(node.view_acc);
    cam.setPassword(node.dev_pwd);
    cam.isHighDefinition = node.video_quality == "0";
    cam.isAutoSizeModel = node.isAutoSize == "1";
    cam.isLiveShow = bool(camera->isLiveShow);
    if (deps_.cameras.connectState(cam) != ZO_CONNECT_LOGGED_IN) deps_.cameras.connect(cam);
    // The operator's connect is remembered even for a camera that the launch's connect-everything
    // preference had logged in already: it is connected at the next launch without the preference.
    if (!deps_.db.isExistObjectInNeedConnectDevices_TableForTheCondition({{"dev_uid", node.dev_uid}}))
      deps_.db.insertIntoNeedConnectedDevicesListWithAnDevice(node);
    return;
  }
  auto camera = DataBase::cameraWithUid(deps_.db.allCameras_TbxSet(), node.dev_uid);
  if (camera) {
    camera->setUsername(node.view_acc);
    camera->setPassword(node.dev_pwd);
  } else {
    camera = deps_.cameras.makeCamera(node.dev_uid, node.view_acc, node.dev_pwd);
    deps_.db.allCameras_TbxSet().addObjectForItemArrayObject(camera);
  }
  // The page's handlers go on every camera it makes or takes into the connect list.
  setAllCamerasBlocks({camera});
  camera->isHighDefinition = node.video_quality == "0";
  camera->isAutoSizeModel = node.isAutoSize == "1";
  camera->SetDecodeVidtoType(1013, 0);
  if (!deps_.db.isExistObjectInNeedConnectDevices_TableForTheCondition({{"dev_uid", node.dev_uid}}))
    deps_.db.insertIntoNeedConnectedDevicesListWithAnDevice(node);
  deps_.db.cameras_TbxSet().addObjectForItemArrayObject(camera);
  if (auto bound = nodeOf(node.dev_uid)) {
    bound->myDefCam = camera;
    camera->devNameTitle.set(bound->dev_name);
  }
  deps_.cameras.connect(*camera);
}

void LiveController::disConnectDevice(const DevItem& node) {
  if (!latch_.empty()) return;
  auto camera = listed(node.dev_uid);
  if (!camera) return;
  if (!camera->nowSingleShowViewNeedLiveShow &&
      deps_.cameras.connectState(*camera) == ZO_CONNECT_DISCONNECTED)
    return;
  startLatch({camera});
  disconnectFromMenu(camera);
}

// The latch of an operator's disconnect and its notice with a cover. A camera that never reports
// its state 0 must not keep the window covered: the latch and the notice end after 10 s at the
// latest.
void LiveController::startLatch(std::vector<std::shared_ptr<MyDefCamera>> cameras) {
  latch_ = std::move(cameras);
  if (latch_.empty()) return;
  if (deps_.notices) deps_.notices->show(this, true, kDisconnectingNotice);
  noticeUp_ = true;
  std::weak_ptr<Alive> alive = alive_;
  if (latchTimer_) deps_.scheduler.cancel(latchTimer_);
  latchTimer_ = deps_.scheduler.after(kLatchTimeoutMs, [this, alive] {
    if (alive.expired()) return;
    latchTimer_ = 0;
    latch_.clear();
    if (noticeUp_ && deps_.notices) deps_.notices->remove(this);
    noticeUp_ = false;
  });
}

void LiveController::disconnectFromMenu(const std::shared_ptr<MyDefCamera>& camera) {
  const std::string uid = camera->uid();
  if (singleLiveShowViewCam_ && singleLiveShowViewCam_->uid() == uid) singleLiveShowViewCam_.reset();
  setAllCamerasBlocks({camera});
  if (auto bound = nodeOf(uid)) bound->devConctState = kNodeNotConnected;
  // A stream-quality switch under way ends here: its reconnect is not made.
  camera->isChangeQuality = false;
  camera->isConnecting_ChangeQuality = false;
  changeQuality_.erase(std::remove(changeQuality_.begin(), changeQuality_.end(), camera),
                       changeQuality_.end());
  manualClose(camera);
  disConnectTheDeviceCamera(camera, false);
  if (deps_.view) deps_.view->reloadTree();
  deps_.db.cameras_TbxSet().removeObjectForItemArrayObject(camera);
  deps_.db.deleteTheOneNeedConnectedDevItemOfOurDevicesListWithDeleteConditionDict({{"dev_uid", uid}});
  if (hasAssignment(uid)) deleteAssignments({{"dev_uid", uid}});
  for (LivePane& pane : grid_.panes())
    if (pane.holds(uid)) {
      emptyPane(pane);
      break;
    }
}

namespace {
// Depth first, in child order; a device's own child is its state row, never descended into. Each
// region is walked once.
void collectDevices(const DevItem& node, std::set<const DevItem*>& seen,
                    std::vector<std::shared_ptr<DevItem>>& out) {
  for (const auto& child : node.belowArr) {
    if (child->isDevConctStateItem) continue;
    if (!child->isNodeAsRegion())
      out.push_back(child);
    else if (seen.insert(child.get()).second)
      collectDevices(*child, seen, out);
  }
}
}  // namespace

std::vector<std::shared_ptr<DevItem>> LiveController::getAllDeviceItemsOfTheRegionItem(
    const DevItem& region) {
  std::vector<std::shared_ptr<DevItem>> devices;
  std::set<const DevItem*> seen{&region};
  collectDevices(region, seen, devices);
  return devices;
}

std::vector<std::shared_ptr<MyDefCamera>> LiveController::getAllDevicesCameraOfTheRegionItem(
    const DevItem& region) {
  std::vector<std::shared_ptr<MyDefCamera>> cameras;
  for (const auto& device : getAllDeviceItemsOfTheRegionItem(region)) {
    auto camera = listed(device->dev_uid);
    if (!camera) camera = DataBase::cameraWithUid(deps_.db.allCameras_TbxSet(), device->dev_uid);
    if (camera) {
      camera->setUsername(device->view_acc);
      camera->setPassword(device->dev_pwd);
    } else {
      camera = deps_.cameras.makeCamera(device->dev_uid, device->view_acc, device->dev_pwd);
      deps_.db.allCameras_TbxSet().addObjectForItemArrayObject(camera);
      camera->SetDecodeVidtoType(1013, 0);
    }
    // The page's handlers go on every camera it makes or takes.
    setAllCamerasBlocks({camera});
    cameras.push_back(camera);
  }
  return cameras;
}

void LiveController::connectAllDevice(const DevItem& region) {
  for (const auto& camera : getAllDevicesCameraOfTheRegionItem(region)) {
    if (camera->isOnLine) continue;
    auto node = nodeOf(camera->uid());
    if (!node) continue;
    if (!listed(camera->uid())) deps_.db.cameras_TbxSet().addObjectForItemArrayObject(camera);
    if (!node->myDefCam) node->myDefCam = camera;
    auto& cam = *node->myDefCam;
    cam.setUsername(node->view_acc);
    cam.setPassword(node->dev_pwd);
    cam.devNameTitle.set(node->dev_name);
    cam.isHighDefinition = node->video_quality == "0";
    cam.isAutoSizeModel = node->isAutoSize == "1";
    cam.isLiveShow = bool(camera->isLiveShow);
    if (deps_.cameras.connectState(cam) == ZO_CONNECT_LOGGED_IN) continue;
    std::weak_ptr<Alive> alive = alive_;
    std::weak_ptr<MyDefCamera> weak = camera;
    deps_.scheduler.after(kRegionConnectDelayMs, [this, alive, weak] {
      auto c = weak.lock();
      if (!alive.expired() && c) deps_.cameras.connect(*c);
    });
    if (!deps_.db.isExistObjectInNeedConnectDevices_TableForTheCondition({{"dev_uid", node->dev_uid}}))
      deps_.db.insertIntoNeedConnectedDevicesListWithAnDevice(*node);
  }
}

void LiveController::disConnectAllDevice(const DevItem& region) {
  auto cameras = getAllDevicesCameraOfTheRegionItem(region);
  if (!latch_.empty()) return;
  std::vector<std::shared_ptr<MyDefCamera>> waiting;
  for (const auto& camera : cameras)
    if (deps_.cameras.connectState(*camera) != ZO_CONNECT_DISCONNECTED) waiting.push_back(camera);
  // One notice for the whole region, only when some camera has a state 0 to report.
  startLatch(waiting);
  for (const auto& camera : waiting) disconnectFromMenu(camera);
  // A camera between the disconnect and the reconnect of a stream-quality switch has reported its
  // state 0 already: it leaves the connect list too, or it came back a second later.
  for (const auto& camera : cameras)
    if (camera->isChangeQuality && listed(camera->uid()) &&
        std::find(waiting.begin(), waiting.end(), camera) == waiting.end())
      disconnectFromMenu(camera);
}

void LiveController::manualClose(const std::shared_ptr<MyDefCamera>& camera) {
  camera->isCloseOnlinePlay = true;
  camera->manualCloseLiveShow = true;
  if (deps_.view) deps_.view->unbindCamera(camera);
  camera->isInChannelLiveShow = false;
  deps_.cameras.stopLiveShow(camera);
  camera->isLiveShow = false;
  camera->isNowLiveShow = false;
}

void LiveController::emptyPane(LivePane& pane) {
  auto camera = pane.camera;
  stopLiveShowForTheCamera(camera);
  if (deps_.sets.needStopLiveShowWhenDoubleClick) camera->isNeedToKeepCameraToReLiveShow = false;
  manualClose(camera);
  pane.isNeedLiveShow = false;
  camera->nowSingleShowViewNeedLiveShow = false;
  camera->isNowLiveShow = false;
  camera->isOnLine = false;
  pane.label = kNoVideoLabel;
  pane.pictureHidden = true;
  camera->hasHiddenLiveShowImgV = true;
  pane.resetIcons();
  if (deps_.view) deps_.view->refreshBar();
  pane.camera.reset();
  paneChanged(pane);
}

void LiveController::stopLiveShowForTheCamera(const std::shared_ptr<MyDefCamera>& camera) {
  if (camera->isRecording && deps_.recording) deps_.recording->stopRecordingForTheCamera(camera);
  camera->isRecording = false;
  if (camera->isTalking) deps_.cameras.stopTalk(camera);
  camera->isTalking = false;
  if (talkingCam_ && talkingCam_->uid() == camera->uid()) talkingCam_.reset();
  if (camera->isListening) deps_.cameras.stopListening(camera);
  camera->isListening = false;
  if (listeningCam_ && listeningCam_->uid() == camera->uid()) listeningCam_.reset();
}

}  // namespace zo::liveview
