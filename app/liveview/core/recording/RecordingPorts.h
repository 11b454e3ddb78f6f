// What the recording needs of the cameras and the snapshot encoder, as narrow interfaces: the
// client's adapters use the SDK and Qt; tests use fakes. Rows go to the application's recordings
// index (zo::app::RecordingsIndex).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "sdk/control/ZoCamera.h"

class MyDefCamera;

namespace zo::liveview {

class RecordingDevices {
 public:
  virtual ~RecordingDevices() = default;
  // The application's camera of `uid` (the connect list's), or null.
  virtual std::shared_ptr<MyDefCamera> camera(const std::string& uid) = 0;
  // The camera's connection state (4: logged in).
  virtual int connectState(MyDefCamera& camera) = 0;
  // Runs `work` on the camera's one serial queue, never on the caller's thread.
  virtual void onCameraQueue(MyDefCamera& camera, std::function<void()> work) = 0;
  // The recorder: starts writing the live stream to `path` (a file it creates, never replaces);
  // stop returns once the file has its end written (it blocks: call it on the camera's queue);
  // false when the recorder failed to make, write or end the file.
  virtual void startRecorder(MyDefCamera& camera, const std::string& path) = 0;
  virtual bool stopRecorder(MyDefCamera& camera) = 0;
  // The last decoded picture, or null before the first.
  virtual std::shared_ptr<ZoRgbImage> snapshot(MyDefCamera& camera) = 0;
};

// Writes `picture` as JPEG data at quality 90 to `path` atomically (a temporary file renamed into
// place). False when it could not.
using SnapshotWriter = std::function<bool(const ZoRgbImage& picture, const std::string& path)>;

}  // namespace zo::liveview
