// The pane menu's operations that change the selected pane itself: fit and "停止显示".
#include <algorithm>

#include "app/liveview/core/LiveController.h"
#include "app/model/MyDefCamera.h"

namespace zo::liveview {

void LiveController::autoSizeForLiveShowView() {
  auto camera = grid_.selected().camera;
  if (!camera || !camera->isLiveShow) return;
  auto node = nodeOf(camera->uid());
  if (!node) return;
  // The camera's flag decides, even where the stored column says otherwise.
  const bool fit = !camera->isAutoSizeModel;
  if (node->isAutoSize != (fit ? "1" : "0")) {
    changeFit(*node, fit);
    return;
  }
  camera->isAutoSizeModel = fit;
  if (deps_.view) deps_.view->fitPane(grid_.selectedPosition());
}

void LiveController::stopAndRemoveForLiveShowView() {
  LivePane& pane = grid_.selected();
  auto camera = pane.camera;
  if (!camera) return;
  const std::string uid = camera->uid();
  // A camera without pictures never answers the stop that would take it out of the live set.
  if (!camera->isNowLiveShow) deps_.db.LiveShowCameras_TbxSet().removeObjectForItemArrayObject(camera);
  // Recording (through the save routine), talk and listening stop; no recording resumes.
  stopLiveShowForTheCamera(camera);
  camera->isNeedToKeepCameraToRecordVideo = false;
  manualClose(camera);
  camera->isChangeQuality = false;
  camera->isConnecting_ChangeQuality = false;
  changeQuality_.erase(std::remove(changeQuality_.begin(), changeQuality_.end(), camera),
                       changeQuality_.end());
  if (hasAssignment(uid)) deleteAssignments({{"dev_uid", uid}});
  camera->isInOnlinePlay = false;
  pane.camera.reset();
  pane.isNeedLiveShow = false;
  pane.label = kNoVideoLabel;
  pane.pictureHidden = true;
  pane.resetIcons();
  paneChanged(pane);
  if (deps_.view) deps_.view->reloadTree(), deps_.view->refreshBar();
}

}  // namespace zo::liveview
