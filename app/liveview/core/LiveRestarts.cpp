// Cameras other pages took away for a while come back: those whose password the camera-password
// page changed, and those whose live video the remote playback stopped for a search.
#include "app/liveview/core/LiveController.h"
#include "app/model/MyDefCamera.h"

namespace zo::liveview {

void LiveController::restartInItsPane(const std::shared_ptr<MyDefCamera>& camera) {
  for (LivePane& pane : grid_.panes())
    if (pane.holds(camera->uid())) {
      if (deps_.view) deps_.view->bindCamera(pane.camera, pane.position);
      camera->isInChannelLiveShow = true;
      break;
    }
  makeFishDevToHighDefinition(*camera);
  deps_.cameras.setDecoding(*camera, true);
  sendLiveStart(*camera, camera->isHighDefinition ? 0 : 1);
}

void LiveController::startPlayAllChangedPwdCameras() {
  for (const auto& camera : deps_.db.changePwd_Arr_TbxSet().itemArray()) {
    // The pane shown alone holds this camera: only it is started this time.
    if (grid_.mode() == 0 && singleLiveShowViewCam_ && grid_.selected().holds(camera->uid())) {
      if (deps_.view) deps_.view->bindCamera(camera, grid_.selectedPosition());
      camera->isInChannelLiveShow = true;
      makeFishDevToHighDefinition(*camera);
      deps_.cameras.setDecoding(*camera, true);
      sendLiveStart(*camera, camera->isHighDefinition ? 0 : 1);
      return;
    }
    // Only a camera a pane shows had live video to bring back: one of the connect list that no
    // pane holds would stream unseen for the rest of the run. It stays listed, so a pane that
    // takes it later ends the restart with its own start.
    if (deps_.cameras.connectState(*camera) == ZO_CONNECT_LOGGED_IN && !camera->isLiveShow &&
        grid_.paneOf(camera->uid()))
      restartInItsPane(camera);
  }
}

void LiveController::startPlayAllOnlineSearchedCameras() {
  CameraSet& searched = deps_.db.onlineSearchArr_TbxSet();
  for (const auto& camera : searched.itemArray())
    if (deps_.cameras.connectState(*camera) == ZO_CONNECT_LOGGED_IN) restartInItsPane(camera);
  searched.letOperationLock();
  searched.lockedItemArray().clear();
  searched.letOperationUnlock();
}

}  // namespace zo::liveview
