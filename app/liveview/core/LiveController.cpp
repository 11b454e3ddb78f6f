#include "app/liveview/core/LiveController.h"

#include <algorithm>

#include "app/core/NetworkEvents.h"
#include "app/core/Notices.h"
#include "app/liveview/core/NodeStates.h"
#include "app/model/MyDefCamera.h"
#include "app/shell/core/GeneralSetsSingleClass.h"

namespace zo::liveview {

namespace {
constexpr int kCmdStartLive = 0x1001;
constexpr int kCmdStopLive = 0x1002;
constexpr int kCmdSetVideoParam = 0xF002;
constexpr int kEventAlarm = 0xF004;

constexpr const char* kTotalMode = "Total_Picture_Number_Mode";
constexpr const char* kShowStatusBar = "ShowStatusBar";
constexpr const char* kSavedLocalMode = "Saved_Local_Picture_Number_Mode";

int64_t storedMode(zo::UserDefaults& defaults, const char* key) {
  const int64_t mode = defaults.integer(key);
  return mode >= 0 && mode <= 7 ? mode : 0;
}
}  // namespace

LiveController::LiveController(Deps deps) : deps_(deps) {
  if (deps_.network) networkListener_ = deps_.network->addNetworkUpListener([this] { networkCameUp(); });
}

LiveController::~LiveController() {
  // Handlers installed on cameras hold the controller weakly: from here on they do nothing.
  alive_.reset();
  if (deps_.network) deps_.network->removeNetworkUpListener(networkListener_);
  if (latchTimer_) deps_.scheduler.cancel(latchTimer_);
  for (auto& [uid, retry] : retries_)
    if (retry.timer) deps_.scheduler.cancel(retry.timer);
}

// --- the page's life ---

void LiveController::viewDidLoad(bool supportMetal, bool supportRetina) {
  zo::UserDefaults& defaults = deps_.defaults;
  int64_t total = defaults.integer(kTotalMode);
  // Missing, or a value no grid has (a damaged or hand-edited file): the default, stored, so that
  // the grid, its size chooser and the settings page all read the same mode.
  if (total < 1 || total > 7) {
    total = 4;
    defaults.set(kTotalMode, int64_t(4));
  }
  deps_.sets.totalPicNumStyle = static_cast<int32_t>(total);
  if (!defaults.contains(kShowStatusBar)) defaults.set(kShowStatusBar, true);
  grid_ = LiveGrid(total, storedMode(defaults, kSavedLocalMode));
  // A remembered mode needing more panes than were built (a larger maximum before) is lowered to the
  // largest one the grid holds, so the model and the drawn grid show the same panes.
  while (grid_.mode() > 0 && paneCountOfMode(grid_.mode()) > int64_t(grid_.panes().size()))
    grid_.setMode(grid_.mode() - 1);
  picturesMod_ = grid_.mode();
  supportMetal_ = supportMetal;
  supportRetina_ = supportRetina;
  deps_.sets.needStopLiveShowWhenDoubleClick = true;
  // The launch connect: the registry's cameras from the tables, then the connect list.
  deps_.db.connectCameras();
  connectAllCameras();
}

int LiveController::largestGridMode() const { return deps_.sets.totalPicNumStyle; }

void LiveController::viewWillAppear() {
  if (deps_.sets.isInMiniaturizeState) return;
  onScreen_ = true;
  setAllCamerasBlocks(deps_.db.allCameras_TbxSet().itemArray());
  reloadAssignments();
  if (needToRefresh_) connectAllCameras();
  if (notFirstTime_) {
    for (const auto& node : nodes_) {
      if (node->isNodeAsRegion()) continue;
      auto camera = node->myDefCam;
      const bool wasShown = std::any_of(savedNodes_.begin(), savedNodes_.end(),
                                        [&](const auto& saved) { return saved->dev_uid == node->dev_uid; });
      if (wasShown && camera) {
        node->devConctState = nodeStateOnReentry(deps_.cameras.connectState(*camera));
        for (auto& child : node->belowArr) child->devConctState = node->devConctState;
        camera->setUsername(node->view_acc);
        camera->setPassword(node->dev_pwd);
      }
      if (auto inList = listed(node->dev_uid)) {
        inList->setUsername(node->view_acc);
        inList->setPassword(node->dev_pwd);
      }
    }
    if (!oneKeyAdding_) connectAllOffLineCameras();
    for (const auto& camera : deps_.db.onlineSearchArr_TbxSet().itemArray())
      if (LivePane* pane = grid_.paneOf(camera->uid())) {
        pane->pictureHidden = true;
        camera->isInOnlinePlay = false;
        camera->isCloseOnlinePlay = true;
        paneChanged(*pane);
      }
    startPlayAllChangedPwdCameras();
    startPlayWithLittleDelay();
  }
  notFirstTime_ = true;
  needToRefresh_ = false;
  // Cameras a remote search stopped come back half a second after every showing.
  std::weak_ptr<Alive> alive = alive_;
  deps_.scheduler.after(kSearchedRestartDelayMs, [this, alive] {
    if (!alive.expired() && onScreen_) startPlayAllOnlineSearchedCameras();
  });
  if (deps_.view) deps_.view->reloadTree();
}

void LiveController::viewWillDisappear() {
  if (deps_.sets.isInMiniaturizeState) return;
  onScreen_ = false;
  for (const auto& camera : deps_.db.cameras_TbxSet().itemArray())
    if (deps_.cameras.connectState(*camera) == ZO_CONNECT_LOGGED_IN) deps_.cameras.setDecoding(*camera, true);
  // Talk and listening end on every camera with a pane; a recording camera keeps listening with
  // its sound paused until the page is back.
  for (const auto& camera : deps_.db.cameras_TbxSet().itemArray()) {
    if (!hasAssignment(camera->uid())) continue;
    if (camera->isTalking) {
      deps_.cameras.stopTalk(camera);
      camera->isTalking = false;
      if (talkingCam_ && talkingCam_->uid() == camera->uid()) talkingCam_.reset();
    }
    if (camera->isListening) {
      if (camera->isRecording) {
        deps_.cameras.pausePlayAudio(*camera);
        camera->isPauseAudioWhenLeaveLiveShowIsRecording = true;
      } else {
        deps_.cameras.stopListening(camera);
        camera->isListening = false;
        if (listeningCam_ && listeningCam_->uid() == camera->uid()) listeningCam_.reset();
      }
    }
  }
  for (auto& pane : grid_.panes()) {
    if (pane.camera && !pane.camera->isLiveShow) pane.label = kNoVideoLabel;
    pane.resetIcons();
    paneChanged(pane);
  }
  savedNodes_ = nodes_;
}

// --- handlers ---

void LiveController::setAllCamerasBlocks(const std::vector<std::shared_ptr<MyDefCamera>>& cameras) {
  std::weak_ptr<Alive> alive = alive_;
  for (const auto& camera : cameras) {
    camera->camerarecSessionStateBlock.set([this, alive](MyDefCamera* cam, int state) {
      if (!alive.expired() && cam) onSessionState(*cam, state);
    });
    camera->camerarecIOCtrlBlock.set(
        [this, alive](MyDefCamera* cam, int type, const uint8_t* data, int size, int status) {
          if (!alive.expired() && cam) onIOCtrl(*cam, type, data, size, status);
        });
    camera->camerarecPlayStateBlock.set([this, alive](MyDefCamera* cam, int state, int, int) {
      if (!alive.expired() && cam) onPlayState(*cam, state);
    });
    camera->camerarecSoundLostBlock.set([this, alive](MyDefCamera* cam, bool talk, uint64_t generation) {
      if (!alive.expired() && cam) soundDeviceLost(*cam, talk, generation);
    });
  }
}

void LiveController::onSessionState(MyDefCamera& camera, int state) {
  switch (state) {
    case ZO_CONNECT_NO_SERVER:
    case ZO_CONNECT_OPEN_FAILED:
      if (onScreen_) refrenshListOfOutlineV(camera.uid(), state);
      break;
    case ZO_CONNECT_DISCONNECTED:
      // The reconnect of a quality change failed: the change is over.
      if (camera.isConnecting_ChangeQuality) {
        auto it = std::find_if(changeQuality_.begin(), changeQuality_.end(),
                               [&](const auto& c) { return c.get() == &camera; });
        if (it != changeQuality_.end()) changeQuality_.erase(it), camera.isChangeQuality = false;
        camera.isConnecting_ChangeQuality = false;
      }
      // The operator's disconnect waits for this report wherever the page is.
      latchRemove(camera);
      if (onScreen_)
        dealDisconnect(camera);
      else
        saveLostRecording(camera);
      break;
    case ZO_CONNECT_CONNECTING:
      if (camera.isChangeQuality) camera.isConnecting_ChangeQuality = true;
      if (onScreen_) dealConnecting(camera);
      break;
    case ZO_CONNECT_WRONG_PASSWORD:
      if (onScreen_) dealWrongPassword(camera);
      break;
    case ZO_CONNECT_LOGGED_IN:
      dealLogined(camera);
      break;
    case ZO_CONNECT_STREAM_LOST:
      if (onScreen_)
        dealChannelStreamError(camera);
      else
        saveLostRecording(camera);
      break;
    default:
      break;
  }
}

void LiveController::onIOCtrl(MyDefCamera& camera, int type, const uint8_t* data, int size, int status) {
  switch (type) {
    case kCmdStartLive:
      dealStartLiveResponse(camera, data, size, status, camera.getChipVersion() == 1);
      break;
    case kCmdStopLive:
      if (onScreen_) dealStopLiveResponse(camera, status);
      break;
    case kCmdSetVideoParam:
      if (onScreen_) dealSetStream(camera, status);
      break;
    case kEventAlarm:
      if (onScreen_) dealAlarmEvent(camera);
      break;
    default:
      break;
  }
}

void LiveController::onPlayState(MyDefCamera& camera, int state) {
  if (state == ZO_PLAY_FIRST_PICTURE) {
    if (!camera.isOnLinePlayingBack) dealPlayStateStart(camera);
  } else if (state == ZO_PLAY_H264_DECODER_FAILED || state == ZO_PLAY_H265_DECODER_FAILED) {
    if (!camera.isOnLinePlayingBack) dealInitFailed(camera);
  } else if (state == ZO_PLAY_LOCAL_RECORD_FAILED) {
    dealRecordError(camera);
  }
}

bool LiveController::menuRefused(MyDefCamera& camera) {
  return alertUnderWay(camera) || camera.isChangeQuality;
}

bool LiveController::alertUnderWay(MyDefCamera& camera) {
  const int alert = camera.isAlertState;
  const bool rebooting =
      alert == kAlertStateRebooting || alert == kAlertStateFactoryReset || alert == kAlertStateReserved;
  if (!rebooting) {
    alertSeenMs_.erase(camera.uid());
    return false;
  }
  const int64_t now = (deps_.clock ? *deps_.clock : zo::clock::source()).monotonicMs();
  const int64_t seen = alertSeenMs_.try_emplace(camera.uid(), now).first->second;
  if (now - seen < kAlertMenuLockMs) return true;
  camera.isAlertState = 0;  // the device never came back: its menus open again
  alertSeenMs_.erase(camera.uid());
  return false;
}

// --- shared helpers ---

bool LiveController::inConnectList(const MyDefCamera& camera) const {
  for (const auto& c : deps_.db.cameras_TbxSet().itemArray())
    if (c.get() == &camera) return true;
  return false;
}

std::shared_ptr<MyDefCamera> LiveController::listed(const std::string& uid) const {
  return DataBase::cameraWithUid(deps_.db.cameras_TbxSet(), uid);
}

std::shared_ptr<MyDefCamera> LiveController::self(MyDefCamera& camera) const {
  return std::static_pointer_cast<MyDefCamera>(camera.shared_from_this());
}

void LiveController::paneChanged(const LivePane& pane) {
  if (deps_.view) deps_.view->paneChanged(pane.position);
}

void LiveController::setSelectedPaneIcons(const char* talk, const char* listen) {
  LivePane& pane = grid_.selected();
  if (talk) pane.talkIcon = talk;
  if (listen) pane.listenIcon = listen;
  paneChanged(pane);
}

void LiveController::showGridMode(int64_t mode) {
  grid_.setMode(mode);
  // Once the preferences have lowered the largest grid in this run, no grid above it is remembered:
  // the next start has no more panes, and a later raise must not bring back a grid not shown since.
  int64_t remembered = mode;
  if (deps_.sets.hasSettedTotalPicNumStyle)
    remembered = std::min(remembered, deps_.defaults.integer(kTotalMode));
  deps_.defaults.set(kSavedLocalMode, remembered);
  for (LivePane& pane : grid_.panes()) {
    if (!pane.camera || !pane.camera->isLiveShow) continue;
    const bool shown = grid_.isVisible(pane.position);
    if (shown && deps_.cameras.connectState(*pane.camera) != ZO_CONNECT_LOGGED_IN) continue;
    deps_.cameras.setDecoding(*pane.camera, shown);
    if (deps_.view) deps_.view->bindCamera(pane.camera, shown ? pane.position : -1);
  }
  // Talk and listening of a camera whose pane the grid no longer shows end: the microphone stayed
  // open and the sound went on with no pane or bar button showing it or able to turn it off.
  if (grid_.alonePosition() < 0)
    for (LivePane& pane : grid_.panes())
      if (pane.camera && !grid_.isVisible(pane.position) && !grid_.visibleHolders(pane.camera->uid()))
        talkAndListenEnd(std::shared_ptr<MyDefCamera>(pane.camera));
  if (deps_.view) deps_.view->gridModeChanged(), deps_.view->refreshBar();
}

void LiveController::recordIconRefresh(const std::string& uid) {
  if (LivePane* pane = grid_.paneOf(uid)) {
    pane->recordIcon = icons::kRecordOff;
    pane->checkStatusOfItemTalkAndMonitor();
    paneChanged(*pane);
  }
}

void LiveController::paneClear(LivePane& pane) {
  if (pane.camera && deps_.view) deps_.view->unbindCamera(pane.camera);
  pane.camera.reset();
  pane.label = kNoVideoLabel;
  pane.pictureHidden = true;
  pane.resetIcons();
  paneChanged(pane);
  if (deps_.view) deps_.view->reloadTree(), deps_.view->refreshBar();
}

void LiveController::paneRelease(LivePane& pane) {
  if (auto cam = pane.camera) {
    cam->isCloseOnlinePlay = true;
    cam->hasHiddenLiveShowImgV = true;
    cam->isLiveShow = false;
    cam->isNowLiveShow = false;
    cam->isDeviceAlarmMessageState = false;
    if (deps_.view) deps_.view->unbindCamera(cam);
  }
  pane.recordIcon = icons::kRecordOff;
  pane.alarmIcon = icons::kAlarmOff;
  pane.checkStatusOfItemTalkAndMonitor();
  pane.label = kNoVideoLabel;
  pane.pictureHidden = true;
  pane.camera.reset();
  pane.isNeedLiveShow = false;
  paneChanged(pane);
}

void LiveController::talkAndListenRelease(MyDefCamera& camera) {
  if (talkingCam_ && talkingCam_->uid() == camera.uid()) talkingCam_.reset();
  camera.isTalking = false;
  if (listeningCam_ && listeningCam_->uid() == camera.uid()) listeningCam_.reset();
  camera.isListening = false;
}

// A session or stream that went away took talk and listening with it: the camera's side ends them
// (the microphone and the sound output close), and they are shown off. Kept on, the pane showed
// talk on again when the camera came back while nothing was sent, and the bar refused talk with
// any other camera, naming this one; after a lost stream the microphone stayed open.
void LiveController::talkAndListenEnd(const std::shared_ptr<MyDefCamera>& camera) {
  const bool talking = camera->isTalking || (talkingCam_ && talkingCam_->uid() == camera->uid());
  const bool listening = camera->isListening || (listeningCam_ && listeningCam_->uid() == camera->uid());
  if (!talking && !listening) return;
  if (talking) deps_.cameras.stopTalk(camera);
  if (listening) deps_.cameras.stopListening(camera);
  camera->isPauseAudioWhenLeaveLiveShowIsRecording = false;
  talkAndListenRelease(*camera);
  for (LivePane& pane : grid_.panes()) {
    if (!pane.holds(camera->uid())) continue;
    if (talking) pane.talkIcon = icons::kTalkOff;
    if (listening) pane.listenIcon = icons::kListenOff;
    paneChanged(pane);
  }
  if (deps_.view) deps_.view->refreshBar();
}

// A camera lost while another page is shown: the rest waits for the page to come back, but the
// segment is saved now (a crash meanwhile would leave only a part file), to go on at its return.
void LiveController::saveLostRecording(MyDefCamera& camera) {
  if (!camera.isRecording) return;
  recordingStop(self(camera), true);
  recordIconRefresh(camera.uid());
}

void LiveController::recordingStop(const std::shared_ptr<MyDefCamera>& camera, bool resume) {
  if (camera->isRecording) {
    if (deps_.recording) deps_.recording->stopRecordingForTheCamera(camera);
    camera->isNeedToKeepCameraToRecordVideo = resume;
  }
  camera->isRecording = false;
}

void LiveController::assignmentCleanUp(MyDefCamera& camera) {
  const SqlPairs byUid{{"dev_uid", camera.uid()}};
  if (camera.isOneKeyAdded || oneKeyPending_.erase(camera.uid())) {
    if (deps_.db.isExistObjectInLiveShowViewForDevicesList_TableForTheCondition(byUid))
      deleteAssignments(byUid);
    camera.isOneKeyAdded = false;
  }
  if (camera.isBeenToDouClickToLive &&
      deps_.db.isExistObjectInLiveShowViewForDevicesList_TableForTheCondition(byUid))
    deleteAssignments(byUid);
  if (douClickToLiveCam_ && douClickToLiveCam_->uid() == camera.uid()) douClickToLiveCam_.reset();
  camera.isBeenToDouClickToLive = false;
}

// --- the pane assignments ---

void LiveController::reloadAssignments() {
  assignments_.clear();
  for (const SqlRow& row : deps_.db.showAllDevicesInLiveShowView())
    assignments_.push_back(
        {zo::model::rowText(row, "dev_uid"), zo::model::rowInteger(row, "num_inLiveShowV")});
}

void LiveController::deleteAssignments(const SqlPairs& condition) {
  deps_.db.deleteDeviceInLiveShowViewOfOurDevicesListWithDeleteConditionDict(condition);
  reloadAssignments();
}

bool LiveController::hasAssignment(const std::string& uid) const {
  return std::any_of(assignments_.begin(), assignments_.end(), [&](const auto& a) { return a.uid == uid; });
}

std::string LiveController::paneDeviceUid(const LivePane& pane) const {
  if (pane.camera) return pane.camera->uid();
  if (!grid_.isVisible(pane.position)) return {};
  auto placed = std::find_if(assignments_.begin(), assignments_.end(),
                             [&](const auto& a) { return a.index == pane.position; });
  return placed == assignments_.end() ? std::string() : placed->uid;
}

// --- device nodes ---

void LiveController::setDeviceNodes(std::vector<std::shared_ptr<DevItem>> nodes) {
  nodes_ = std::move(nodes);
  for (auto& node : nodes_) {
    if (node->isNodeAsRegion()) continue;
    if (auto camera = listed(node->dev_uid)) {
      node->myDefCam = camera;
      camera->devNameTitle.set(node->dev_name);
    }
  }
  // A pane that names its camera's device follows a rename made on the devices page.
  for (LivePane& pane : grid_.panes()) {
    if (!pane.camera || pane.label == kNoVideoLabel) continue;
    const std::string before = pane.label;
    setPaneTitle(pane, pane.camera->uid());
    if (pane.label != before) paneChanged(pane);
  }
}

std::shared_ptr<DevItem> LiveController::nodeOf(const std::string& uid) const {
  for (const auto& node : nodes_)
    if (!node->isNodeAsRegion() && node->dev_uid == uid) return node;
  return nullptr;
}

void LiveController::refrenshListOfOutlineV(const std::string& uid, int state) {
  if (auto node = nodeOf(uid)) {
    const int32_t code =
        nodeStateForEvent(state, node->devConctState, hasAssignment(uid), listed(uid) != nullptr);
    node->devConctState = code;
    if (!node->belowArr.empty()) node->belowArr.front()->devConctState = code;
  }
  if (deps_.view) deps_.view->reloadTree();
}

// --- the disconnect latch ---

void LiveController::latchRemove(MyDefCamera& camera) {
  auto it = std::find_if(latch_.begin(), latch_.end(), [&](const auto& c) { return c.get() == &camera; });
  if (it == latch_.end()) return;
  latch_.erase(it);
  if (!latch_.empty()) return;
  // This report emptied the latch: the notice goes half a second later.
  if (latchTimer_) deps_.scheduler.cancel(latchTimer_), latchTimer_ = 0;
  std::weak_ptr<Alive> alive = alive_;
  deps_.scheduler.after(kNoticeEndDelayMs, [this, alive] {
    if (alive.expired() || !latch_.empty()) return;
    if (noticeUp_ && deps_.notices) deps_.notices->remove(this);
    noticeUp_ = false;
  });
}

}  // namespace zo::liveview
