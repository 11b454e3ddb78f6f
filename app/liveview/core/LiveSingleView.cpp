// The single-pane view: a double click shows a live pane alone over the grid and stops the other
// cameras' live video; a double click on it brings the remembered grid back.
#include "app/liveview/core/LiveController.h"
#include "app/model/MyDefCamera.h"
#include "app/shell/core/GeneralSetsSingleClass.h"

namespace zo::liveview {

namespace {
// Live video asked for: playing, or a start sent and not answered yet. A pane shown alone again
// right after the grid came back finds the other cameras at that second stage; left running, their
// start replies would have them stream and decode behind the pane shown alone.
bool liveAskedFor(const MyDefCamera& camera) {
  return camera.isLiveShow || (camera.isInChannelLiveShow && !camera.isCloseOnlinePlay);
}
}  // namespace

void LiveController::stopForSingleView(const std::shared_ptr<MyDefCamera>& camera, LivePane* pane) {
  camera->isCloseOnlinePlay = true;
  deps_.cameras.stopLiveShow(camera);
  deps_.cameras.setDecoding(*camera, false);
  camera->isLiveShow = false;
  recordingStop(camera, true);
  talkAndListenUntilLive(camera);
  if (deps_.view) deps_.view->bindCamera(camera, -1);  // its pictures go nowhere
  if (!pane) return;
  pane->recordIcon = icons::kRecordOff;
  pane->talkIcon = icons::kTalkOff;
  pane->alarmIcon = icons::kAlarmOff;
  pane->listenIcon = icons::kListenOff;
  paneChanged(*pane);
}

void LiveController::resumeDecoding(const std::string& exceptUid) {
  // Only cameras of panes on show: pictures of the others would go nowhere.
  for (const LivePane& pane : grid_.panes()) {
    if (!pane.camera || !grid_.isVisible(pane.position) || pane.camera->uid() == exceptUid) continue;
    if (inConnectList(*pane.camera) && deps_.cameras.connectState(*pane.camera) == ZO_CONNECT_LOGGED_IN)
      deps_.cameras.setDecoding(*pane.camera, true);
  }
}

void LiveController::showPaneAlone(int64_t position) {
  LivePane* pane = grid_.pane(position);
  if (!pane) return;
  singleLiveShowViewCam_ = pane->camera;
  grid_.setMode(0);
  grid_.showAlone(position);
  grid_.select(position);
  if (deps_.view) deps_.view->gridModeChanged(), deps_.view->refreshBar();
}

void LiveController::clearPaneShownAlone() {
  grid_.showAlone(-1);
  if (deps_.view) deps_.view->gridModeChanged();
}

void LiveController::paneDoubleClicked(int64_t position) {
  if (picturesMod_ == 0) return;  // the one-pane grid
  LivePane* pane = grid_.pane(position);
  if (!pane) return;
  if (grid_.alonePosition() < 0) {
    auto camera = pane->camera;
    if (!camera || deps_.cameras.connectState(*camera) != ZO_CONNECT_LOGGED_IN || !camera->isLiveShow ||
        !camera->isNowLiveShow || !supportMetal_)
      return;
    if (deps_.sets.needStopLiveShowWhenDoubleClick) {
      for (LivePane& other : grid_.panes())
        if (other.camera && other.camera->uid() != camera->uid() && liveAskedFor(*other.camera))
          stopForSingleView(other.camera, &other);
      const auto listedCameras = deps_.db.cameras_TbxSet().itemArray();
      for (const auto& other : listedCameras)
        if (other && other->uid() != camera->uid() && liveAskedFor(*other)) stopForSingleView(other, nullptr);
      if (deps_.view) deps_.view->reloadTree();
    }
    camera->hasHiddenLiveShowImgV = true;
    showPaneAlone(position);
    const std::string uid = camera->uid();
    std::weak_ptr<Alive> alive = alive_;
    deps_.scheduler.after(kSingleViewFollowUpMs, [this, alive, uid, camera] {
      if (alive.expired()) return;
      LivePane& selected = grid_.selected();
      if (selected.holds(uid)) {
        selected.isNeedLiveShow = true;
        camera->nowSingleShowViewNeedLiveShow = true;
        selected.checkStatusOfItemTalkAndMonitor();
        paneChanged(selected);
      }
      if (deps_.view) deps_.view->refreshBar();
    });
    return;
  }
  // Back from the pane shown alone to the remembered grid.
  const bool hadCamera = pane->camera != nullptr;
  singleLiveShowViewCam_.reset();
  if (pane->camera) pane->camera->hasHiddenLiveShowImgV = true;
  grid_.showAlone(-1);
  showGridMode(picturesMod_);
  if (const auto& selected = grid_.selected().camera)
    resumeDecoding(hadCamera ? selected->uid() : std::string());
  startPlayWithLittleDelay();
}

}  // namespace zo::liveview
