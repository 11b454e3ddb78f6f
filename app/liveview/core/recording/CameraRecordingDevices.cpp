/*
 * Forwards the recording's device calls to the camera object itself, after finding it through the
 * caller's look-up.
 */
#include "app/liveview/core/recording/CameraRecordingDevices.h"

#include "app/model/MyDefCamera.h"

namespace zo::liveview {

std::shared_ptr<MyDefCamera> CameraRecordingDevices::camera(const std::string& uid) {
  // Without a look-up function no camera is found.
  return lookup_ ? lookup_(uid) : nullptr;
}

int CameraRecordingDevices::connectState(MyDefCamera& camera) { return camera.getConnectState(); }

void CameraRecordingDevices::onCameraQueue(MyDefCamera& camera, std::function<void()> work) {
  // The closure owns `work`, so it outlives this call if the queue runs it later; the camera
  // argument is not needed.
  camera.onOwnQueue([work = std::move(work)](MyDefCamera&) { work(); });
}

void CameraRecordingDevices::startRecorder(MyDefCamera& camera, const std::string& path) {
  camera.startRecording(path);
}

bool CameraRecordingDevices::stopRecorder(MyDefCamera& camera) { return camera.stopRecording(); }

std::shared_ptr<ZoRgbImage> CameraRecordingDevices::snapshot(MyDefCamera& camera) {
  return camera.getSnapshot();
}

}  // namespace zo::liveview
