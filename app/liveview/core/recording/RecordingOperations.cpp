// The live page's recording operations by device (a device's menu, a region's, the bar's record
// button) and its snapshots; each start and stop goes through the manager's one routine.
#include <memory>
#include <string>
#include <vector>

#include "app/liveview/core/recording/RecordingFiles.h"
#include "app/liveview/core/recording/RecordingManager.h"
#include "app/model/MyDefCamera.h"
#include "platform/clock.h"
#include "platform/folders.h"
#include "platform/scheduler.h"

namespace zo::liveview {

namespace {
constexpr int kLoggedIn = ZO_CONNECT_LOGGED_IN;
}  // namespace

void RecordingManager::startRecordVideoWithTheDeviceItemUID(const std::string& uid) {
  if (!s_.host || !s_.host->hasPaneAssignment(uid)) return;
  auto cam = s_.devices->camera(uid);
  if (!cam || !cam->isLiveShow || s_.devices->connectState(*cam) != kLoggedIn || isRecording(uid)) return;
  firstUseNotice(kFirstRecordKey, kRecordNotice, s_.recordingsRoot);
  startRecordWithTheCamera(uid);
}

void RecordingManager::stopRecordVideoWithTheDeviceItemUID(const std::string& uid) {
  if (!s_.host || !s_.host->hasPaneAssignment(uid)) return;
  auto cam = s_.devices->camera(uid);
  if (!cam || !cam->isLiveShow || s_.devices->connectState(*cam) != kLoggedIn || !isRecording(uid)) return;
  stopRecording(uid, RecordingEnd::Operator);
}

void RecordingManager::startAllRecordTheVideo(const std::vector<std::string>& uids) {
  for (const auto& uid : uids) startRecordVideoWithTheDeviceItemUID(uid);
}

void RecordingManager::stopAllRecordTheVideo(const std::vector<std::string>& uids) {
  for (const auto& uid : uids) stopRecordVideoWithTheDeviceItemUID(uid);
}

void RecordingManager::recordVideoForLiveShowView(const std::string& uid) {
  if (uid.empty()) return;
  auto cam = s_.devices->camera(uid);
  if (!cam || !cam->isLiveShow) return;
  if (isRecording(uid)) return stopRecording(uid, RecordingEnd::Operator);
  firstUseNotice(kFirstRecordKey, kRecordNotice, s_.recordingsRoot);
  startRecordWithTheCamera(uid);
}

// --- snapshots ---

// The picture is taken, converted and written on the camera's queue: at a large picture size the
// conversion and the JPEG encoding took the window's thread for a noticeable moment. Two quick
// snapshots of one camera queue one behind the other, so each finds its own free name.
void RecordingManager::takePhoto(const std::string& uid) {
  if (uid.empty()) return;
  auto cam = s_.devices->camera(uid);
  if (!cam || !cam->isLiveShow) return;
  firstUseNotice(kFirstSnapshotKey, kSnapshotNotice, s_.snapshotsRoot);
  const int64_t now = recfiles::floorSeconds(s_.clock->wallMs());
  std::shared_ptr<RecordingDevices> devices = s_.devices;
  zo::Scheduler* main = s_.scheduler;
  std::weak_ptr<RecordingManager> weak = weak_from_this();
  devices->onCameraQueue(
      *cam, [devices, main, weak, cam, uid, now, root = s_.snapshotsRoot, write = s_.writeSnapshot] {
        auto picture = devices->snapshot(*cam);
        std::string path;
        if (picture && picture->isWhole() && zo::folders::makePath(recfiles::dayFolder(root, uid, now)))
          path = recfiles::freeSnapshotPath(root, uid, now);
        const bool written = !path.empty() && write && write(*picture, path);
        main->post([weak, uid, path, written] {
          auto self = weak.lock();
          if (!self) return;
          ++self->snapshotsAnswered_;
          if (written) {
            self->lastSnapshot_ = path;
          } else {
            self->failNotice(uid, kSnapshotFailed);
          }
        });
      });
}

}  // namespace zo::liveview
