// Stream quality and picture fit of a device: both device tables' rows, the camera's flags, and a
// restart of the camera's connection for a new stream.
#include <algorithm>
#include <cstdio>

#include "app/core/Ports.h"
#include "app/liveview/core/LiveController.h"
#include "app/model/DeviceRow.h"
#include "app/model/MyDefCamera.h"

namespace zo::liveview {

namespace {
// A quality or fit the device tables did not take: nothing else changes.
constexpr const char* kNotStored = "设置失败!";
}  // namespace

bool LiveController::writeDeviceRow(const DevItem& before, const DevItem& after) {
  if (!deps_.devices) return true;  // a page without the device tables keeps its changes in memory
  if (deps_.devices->editDevice(zo::model::rowOf(before), zo::model::rowOf(after)) > 0) return true;
  std::fprintf(stderr, "liveview: the row of %s was not rewritten\n", before.dev_uid.c_str());
  if (deps_.view) deps_.view->showLongNotice(kNotStored);
  return false;
}

void LiveController::switchQuality(const std::shared_ptr<MyDefCamera>& camera, LivePane* pane) {
  camera->isChangeQuality = true;
  if (std::find(changeQuality_.begin(), changeQuality_.end(), camera) == changeQuality_.end())
    changeQuality_.push_back(camera);
  if (camera->isRecording) {
    // The segment is kept; the flag stays so the reconnect marks the recording to resume.
    if (deps_.recording) deps_.recording->stopRecordingForTheCamera(camera);
    camera->isRecording = true;
    if (pane) pane->recordIcon = icons::kRecordOff, paneChanged(*pane);
    if (deps_.view) deps_.view->refreshBar();
  }
  talkAndListenUntilLive(camera);
  camera->isNeedToKeepCameraToReLiveShow = true;
  camera->isCloseOnlinePlay = true;
  if (deps_.view) deps_.view->unbindCamera(camera);
  camera->isInChannelLiveShow = false;
  deps_.cameras.stopLiveShow(camera);
  disConnectTheDeviceCamera(camera, true);
}

void LiveController::changeQuality(DevItem& node, bool high) {
  const std::string q = high ? "0" : "1";
  if (!high && deps_.defaults.boolean(MyDefCamera::fishDeviceDefaultsKey(node.dev_uid))) return;
  if (node.video_quality == q) return;
  auto listedCamera = listed(node.dev_uid);
  if (!listedCamera) return;
  LivePane* pane = grid_.paneOf(node.dev_uid);
  std::shared_ptr<MyDefCamera> camera;
  bool restart = false;
  if (pane && supportMetal_) {
    camera = pane->camera;
    if (deps_.cameras.connectState(*camera) != ZO_CONNECT_LOGGED_IN) return;
    restart = camera->isNowLiveShow;
  } else {
    camera = listedCamera;
    if (!supportMetal_ || deps_.cameras.connectState(*camera) != ZO_CONNECT_LOGGED_IN) return;
    restart = camera->isLiveShow;
    pane = nullptr;
  }
  // The row is written first: where the tables do not take the new quality, the camera stays on
  // the stream the next start would give it.
  DevItem after = node;
  after.video_quality = q;
  if (!writeDeviceRow(node, after)) return;
  node.video_quality = q;
  if (restart) switchQuality(camera, pane);
  camera->isHighDefinition = high;
}

void LiveController::changeFit(DevItem& node, bool fit) {
  const std::string v = fit ? "1" : "0";
  if (node.isAutoSize == v) return;
  DevItem after = node;
  after.isAutoSize = v;
  if (!writeDeviceRow(node, after)) return;  // the node keeps what the row holds
  node.isAutoSize = v;
  auto camera = DataBase::cameraWithUid(deps_.db.allCameras_TbxSet(), node.dev_uid);
  if (!camera) return;
  camera->isAutoSizeModel = fit;
  if (LivePane* pane = grid_.paneOf(node.dev_uid); pane && deps_.view) deps_.view->fitPane(pane->position);
}

}  // namespace zo::liveview
