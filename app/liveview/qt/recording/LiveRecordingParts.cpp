/*
 * Builds the recording manager from the application's services and connects it to the page. The
 * host and the manager need each other, so the host is made first, given to the manager as a raw
 * pointer in the setup, and told of the manager afterwards. The control bar's actions come last,
 * as they take the finished manager.
 */
#include "app/liveview/qt/recording/LiveRecordingParts.h"

#include "app/liveview/core/LiveController.h"
#include "app/liveview/qt/recording/JpegSnapshotWriter.h"
#include "app/model/DataBase.h"
#include "app/model/MyDefCamera.h"
#include "platform/clock.h"
#include "platform/folders.h"

namespace zo::liveview {

std::string LiveRecordingParts::recordingsRoot() {
  return zo::folders::movies() + "/" + zo::folders::appName() + "/" + RecordingManager::kRecordFolder;
}

std::string LiveRecordingParts::snapshotsRoot() {
  return zo::folders::pictures() + "/" + zo::folders::appName() + "/" + RecordingManager::kSnapshotFolder;
}

LiveRecordingParts::LiveRecordingParts(zo::app::AppServices& services, LiveController& core, LiveView* view)
    : db_(services.database) {
  ::DataBase* db = db_;
  // Each lookup searches the connect list as it is at that moment, so cameras added later are
  // found. The lambda holds the database pointer and not this, so it does not depend on this
  // object's life.
  devices_ =
      std::make_shared<CameraRecordingDevices>([db](const std::string& uid) -> std::shared_ptr<MyDefCamera> {
        return db ? DataBase::cameraWithUid(db->cameras_TbxSet(), uid) : nullptr;
      });
  host_ = std::make_unique<PageRecordingHost>(core, view);
  RecordingSetup setup;
  setup.scheduler = services.scheduler;
  setup.clock = services.clock ? services.clock : &zo::clock::source();
  setup.preferences = services.preferences;
  setup.notices = services.notices;
  setup.events = services.cameraEvents;
  setup.devices = devices_;
  setup.index = services.recordings.get();
  setup.host = host_.get();
  setup.writeSnapshot = writeJpegSnapshot;
  setup.recordingsRoot = recordingsRoot();
  setup.snapshotsRoot = snapshotsRoot();
  setup.segmentSeconds = services.recordSegmentSeconds;
  manager_ = RecordingManager::create(std::move(setup));
  host_->setRecording(manager_.get());
  bar_ = std::make_unique<SelectedPaneRecording>(core, *manager_);
}

// Members go in reverse order of declaration: bar_ first, then this object's hold on the manager,
// then the host_ that the manager was given.
LiveRecordingParts::~LiveRecordingParts() = default;

QJsonObject LiveRecordingParts::shotSection() const {
  QJsonObject out;
  // Without a database the result is empty, with no snapshot keys either.
  if (!db_) return out;
  for (const auto& camera : db_->cameras_TbxSet().itemArray()) {
    if (!camera) continue;
    const std::string uid = camera->uid();
    out[QString::fromStdString(uid)] =
        QJsonObject{{"recording", manager_->isRecording(uid)}, {"willResume", manager_->willResume(uid)}};
  }
  out["lastSnapshot"] = QString::fromStdString(manager_->lastSnapshot());
  out["snapshots"] = static_cast<double>(manager_->snapshotsAnswered());
  return out;
}

void LiveRecordingParts::finishAllForQuit(std::function<void()> done, int64_t limitMs) {
  manager_->finishAll(RecordingEnd::Quit, limitMs, std::move(done));
}

}  // namespace zo::liveview
