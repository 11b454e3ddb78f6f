// The recording's devices over the application's cameras: the recorder and the snapshot of the
// camera SDK, the camera's own serial queue, and a look-up of cameras by UID that the caller gives
// (the connect list's cameras in the client).
#pragma once

#include <functional>

#include "app/liveview/core/recording/RecordingPorts.h"

namespace zo::liveview {

class CameraRecordingDevices : public RecordingDevices {
 public:
  using Lookup = std::function<std::shared_ptr<MyDefCamera>(const std::string& uid)>;
  explicit CameraRecordingDevices(Lookup lookup) : lookup_(std::move(lookup)) {}
  std::shared_ptr<MyDefCamera> camera(const std::string& uid) override;
  int connectState(MyDefCamera& camera) override;
  void onCameraQueue(MyDefCamera& camera, std::function<void()> work) override;
  void startRecorder(MyDefCamera& camera, const std::string& path) override;
  bool stopRecorder(MyDefCamera& camera) override;
  std::shared_ptr<ZoRgbImage> snapshot(MyDefCamera& camera) override;

 private:
  Lookup lookup_;
};

}  // namespace zo::liveview
