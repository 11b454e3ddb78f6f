// What the live view does when a camera's connection state changes: disconnected (0), connecting
// (1), password refused (3), logged in (4) and stream lost (5).
#include <algorithm>

#include "app/liveview/core/LiveController.h"
#include "app/model/MyDefCamera.h"

namespace zo::liveview {

void LiveController::dealDisconnect(MyDefCamera& camera) {
  auto cam = self(camera);
  deps_.cameras.stopLiveShow(cam);
  if (camera.manualCloseLiveShow) deps_.db.LiveShowCameras_TbxSet().removeObjectForItemArrayObject(cam);
  const bool manual = camera.manualCloseLiveShow;
  if (inConnectList(camera)) {
    camera.isOnLine = false;
    if (manual) {
      camera.isCloseOnlinePlay = true;
      if (deps_.view) deps_.view->unbindCamera(cam);
      camera.isInChannelLiveShow = false;
      camera.isLiveShow = false;
      camera.isNowLiveShow = false;
      recordingStop(cam, false);
      talkAndListenRelease(camera);
    } else {
      talkAndListenEnd(cam);
      if (camera.isLiveShow) {
        deps_.cameras.setDecoding(camera, false);
        camera.isNowLiveShow = false;
        recordingStop(cam, true);
        camera.isCloseOnlinePlay = true;
      }
    }
    if (LivePane* pane = grid_.paneOf(camera.uid())) {
      if (manual) {
        pane->isNeedLiveShow = false;
        pane->camera->nowSingleShowViewNeedLiveShow = false;
        paneClear(*pane);
      } else {
        if (pane->camera != cam) talkAndListenEnd(pane->camera);
        // The pane keeps its camera and starts it again at the next login.
        pane->isNeedLiveShow = true;
        pane->camera->nowSingleShowViewNeedLiveShow = true;
        pane->camera->isCloseOnlinePlay = true;
      }
    }
    if (manual) camera.manualCloseLiveShow = false;
  }
  refrenshListOfOutlineV(camera.uid(), ZO_CONNECT_DISCONNECTED);
  recordIconRefresh(camera.uid());
}

void LiveController::dealConnecting(MyDefCamera& camera) {
  refrenshListOfOutlineV(camera.uid(), ZO_CONNECT_CONNECTING);
  recordIconRefresh(camera.uid());
}

void LiveController::dealWrongPassword(MyDefCamera& camera) {
  auto cam = self(camera);
  auto retrySteps = [this](const std::shared_ptr<MyDefCamera>& c) {
    recordingStop(c, false);
    talkAndListenRelease(*c);
    scheduleWrongPasswordRetry(c);
    c->isNowLiveShow = false;
  };
  if (inConnectList(camera)) retrySteps(cam);
  if (LivePane* pane = grid_.paneOf(camera.uid())) {
    if (pane->camera != cam) retrySteps(pane->camera);
    pane->isNeedLiveShow = true;
    pane->camera->nowSingleShowViewNeedLiveShow = true;
    pane->resetIcons();
    paneChanged(*pane);
    if (deps_.view) deps_.view->refreshBar();
  }
  refrenshListOfOutlineV(camera.uid(), ZO_CONNECT_WRONG_PASSWORD);
  recordIconRefresh(camera.uid());
}

// A refused password is tried again after a wait that doubles from 1 s up to 30 s and starts
// again after a login; one retry waits per camera, however often the refusal is reported.
void LiveController::scheduleWrongPasswordRetry(const std::shared_ptr<MyDefCamera>& camera) {
  Retry& retry = retries_[camera->uid()];
  if (retry.timer) return;
  const int64_t wait = retry.waitMs;
  retry.waitMs = std::min(retry.waitMs * 2, kPasswordRetryMaxMs);
  std::weak_ptr<Alive> alive = alive_;
  std::weak_ptr<MyDefCamera> weak = camera;
  const std::string uid = camera->uid();
  retry.timer = deps_.scheduler.after(wait, [this, alive, weak, uid] {
    if (alive.expired()) return;
    retries_[uid].timer = 0;
    if (auto c = weak.lock()) deps_.cameras.connect(*c);
  });
}

void LiveController::dealLogined(MyDefCamera& camera) {
  auto cam = self(camera);
  if (auto it = retries_.find(camera.uid()); it != retries_.end()) {
    if (it->second.timer) deps_.scheduler.cancel(it->second.timer);
    retries_.erase(it);
  }
  refrenshListOfOutlineV(camera.uid(), ZO_CONNECT_LOGGED_IN);
  if (inConnectList(camera)) {
    camera.isOnLine = true;
    if (camera.isOneKeyAdded && supportMetal_) {
      // A camera of the one-key add gets the first free pane index of the grid. Indices are handed
      // out here, on the main thread, so two cameras never get the same one. A pane that shows a
      // camera is taken even without its row: a double-clicked device's row is written only with
      // its start, 0.3 s after it took the pane.
      const SqlPairs byUid{{"dev_uid", camera.uid()}};
      if (!deps_.db.isExistObjectInLiveShowViewForDevicesList_TableForTheCondition(byUid)) {
        const int64_t n = paneCountOfMode(grid_.mode());
        for (int64_t i = 0; i < n; ++i) {
          const LivePane* shown = grid_.isVisible(i) ? grid_.pane(i) : nullptr;
          if ((shown && shown->camera) ||
              deps_.db.isExistObjectInLiveShowViewForDevicesList_TableForTheCondition(
                  {{"num_inLiveShowV", i}}))
            continue;
          deps_.db.insertIntoInLiveShowViewDevicesListWithAnDeviceUID(camera.uid(), static_cast<long>(i));
          reloadAssignments();
          oneKeyPending_.insert(camera.uid());
          break;
        }
      }
    }
    camera.isOneKeyAdded = false;
  }
  if (deps_.view) deps_.view->reloadTree();
  if (!supportMetal_) return;
  for (LivePane& pane : grid_.panes()) {
    const int64_t idx = pane.position;
    if (singleLiveShowViewCam_ && singleLiveShowViewCam_->uid() == camera.uid() &&
        grid_.visibleCount() == 1 && grid_.isVisible(idx)) {
      pane.isNeedLiveShow = true;
      pane.camera = inConnectList(*singleLiveShowViewCam_) ? singleLiveShowViewCam_ : cam;
      pane.camera->nowSingleShowViewNeedLiveShow = true;
      if (deps_.cameras.connectState(*pane.camera) == ZO_CONNECT_LOGGED_IN) startInPane(pane);
      return;
    }
    if (pane.isNeedLiveShow && pane.holds(camera.uid())) {
      // A pane out of view (another shown alone, or a smaller grid) starts when it is shown again:
      // started now, its camera played and decoded behind the pane shown alone.
      if (grid_.isVisible(idx) && hasAssignment(camera.uid()) &&
          deps_.cameras.connectState(*pane.camera) == ZO_CONNECT_LOGGED_IN)
        startInPane(pane);
      return;
    }
    if (pane.isNeedLiveShow) continue;
    const bool assignedHere = std::any_of(assignments_.begin(), assignments_.end(), [&](const auto& a) {
      return a.uid == camera.uid() && a.index == idx;
    });
    if (!assignedHere || !grid_.isVisible(idx)) continue;
    pane.isNeedLiveShow = true;
    if (pane.camera) pane.camera->nowSingleShowViewNeedLiveShow = true;
    pane.camera =
        singleLiveShowViewCam_ && inConnectList(*singleLiveShowViewCam_) ? singleLiveShowViewCam_ : cam;
    if (deps_.cameras.connectState(*pane.camera) == ZO_CONNECT_LOGGED_IN) startInPane(pane);
  }
}

void LiveController::dealChannelStreamError(MyDefCamera& camera) {
  auto cam = self(camera);
  deps_.cameras.stopLiveShow(cam);
  auto restartSteps = [this](const std::shared_ptr<MyDefCamera>& c) {
    deps_.cameras.setDecoding(*c, false);
    recordingStop(c, true);
    talkAndListenEnd(c);
    deps_.cameras.connect(*c);
  };
  if (inConnectList(camera)) {
    if (camera.isLiveShow) restartSteps(cam);
    camera.isNowLiveShow = false;
    if (LivePane* pane = grid_.paneOf(camera.uid())) {
      if (pane->camera->isLiveShow && pane->camera != cam) restartSteps(pane->camera);
      pane->camera->isNowLiveShow = false;
      pane->isNeedLiveShow = true;
      pane->camera->nowSingleShowViewNeedLiveShow = true;
    }
  }
  refrenshListOfOutlineV(camera.uid(), ZO_CONNECT_STREAM_LOST);
  recordIconRefresh(camera.uid());
}

// The start of live video in a pane, with the camera the pane holds: the main stream for a
// fish-eye device, the stored quality otherwise; the view binding follows the start command.
void LiveController::startInPane(LivePane& pane) {
  auto cam = pane.camera;
  makeFishDevToHighDefinition(*cam);
  const int quality = cam->isHighDefinition ? 0 : 1;
  cam->isInChannelLiveShow = true;
  deps_.cameras.setDecoding(*cam, true);
  sendLiveStart(*cam, quality);
  cam->nowPlayIndex = static_cast<int>(pane.position);
  if (deps_.view) deps_.view->bindCamera(cam, pane.position);
  paneChanged(pane);
}

void LiveController::makeFishDevToHighDefinition(MyDefCamera& camera) {
  if (!deps_.defaults.boolean(MyDefCamera::fishDeviceDefaultsKey(camera.uid()))) return;
  if (auto node = nodeOf(camera.uid()); node && node->video_quality == "1") {
    const SqlPairs condition = node->columns();
    node->video_quality.assign(1, '0');
    if (deps_.db.editTheInfosOfSelectedDevItemWithChangeDict(node->columns(), condition))
      deps_.db.editTheOneNeedConnectedInfosOfSelectedDevItemWithChangeDict(node->columns(), condition);
  }
  camera.isHighDefinition = true;
}

}  // namespace zo::liveview
