// The live page's recording, made by the page with one line and kept for its life: the recording
// manager over the application's cameras (the connect list), the recordings index, the notices,
// the camera events, and the JPEG snapshot writer; recordings go under
// <Movies>/<app>/Folder_RecordVideo_LiveShow and snapshots under
// <Pictures>/<app>/Folder_TakePhoto_LiveShow. Main thread.
//
//   recordingParts_ = std::make_unique<LiveRecordingParts>(services_, *core_, this);
//   setRecording(&recordingParts_->manager());
#pragma once

#include <QJsonObject>
#include <functional>
#include <memory>
#include <string>

#include "app/core/AppServices.h"
#include "app/liveview/core/recording/CameraRecordingDevices.h"
#include "app/liveview/core/recording/PageRecordingHost.h"
#include "app/liveview/core/recording/RecordingManager.h"

namespace zo::liveview {

class LiveController;

class LiveRecordingParts {
 public:
  // `view` may be null. Without the database (no cameras) nothing ever records.
  LiveRecordingParts(zo::app::AppServices& services, LiveController& core, LiveView* view);
  ~LiveRecordingParts();

  RecordingManager& manager() { return *manager_; }
  // The control bar's record and snapshot buttons, on the selected pane's camera.
  BarRecordActions& barActions() { return *bar_; }
  // The quit path: every recording ends and is saved; `done` runs once all are saved, or after
  // `limitMs` at the latest (RecordingManager::finishAll).
  void finishAllForQuit(std::function<void()> done, int64_t limitMs = kQuitLimitMs);
  static constexpr int64_t kQuitLimitMs = 10000;

  // For zo-drive's `shot`: by UID of each connect-list camera, whether it records and whether it
  // will record again at its next first picture; "lastSnapshot", the last snapshot's file;
  // "snapshots", how many snapshots have been answered (written or failed).
  QJsonObject shotSection() const;

  // The folders the client records into and takes snapshots into.
  static std::string recordingsRoot();
  static std::string snapshotsRoot();

 private:
  ::DataBase* db_;
  std::shared_ptr<CameraRecordingDevices> devices_;
  std::unique_ptr<PageRecordingHost> host_;
  std::shared_ptr<RecordingManager> manager_;
  std::unique_ptr<SelectedPaneRecording> bar_;
};

}  // namespace zo::liveview
