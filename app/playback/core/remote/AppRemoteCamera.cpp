/*
 * Adapts an application camera to the remote page's interface and finds cameras in the registry's
 * sets. Queries, flags, commands, the gain and the end of a recording act at once on the calling
 * thread, while live view, playback, decoding, sound on or off, download and connect calls become
 * jobs on a serial queue. Where a call does both, the flag changes first and the job follows.
 * AppRemoteCameraSets keeps the queues by UID, so adapters it makes for the same UID share their
 * order.
 */
#include "app/playback/core/remote/AppRemoteCamera.h"

#include "app/model/DataBase.h"
#include "app/model/MyDefCamera.h"
#include "app/model/RecordingFinisher.h"

namespace zo::remote {

namespace {
// The decoder choice every remote playback makes: system version 1013, software decoding.
constexpr int kDecodeSystemVersion = 1013;
constexpr int kDecodeSoftware = 0;
}  // namespace

AppRemoteCamera::AppRemoteCamera(std::shared_ptr<MyDefCamera> camera,
                                 std::shared_ptr<zo::dispatch::Queue> queue)
    : camera_(std::move(camera)), queue_(std::move(queue)) {}

// The job holds its own reference to the camera, so it can still run after this adapter is
// destroyed.
void AppRemoteCamera::onQueue(std::function<void(MyDefCamera&)> work) {
  std::shared_ptr<MyDefCamera> camera = camera_;
  queue_->async([camera, work = std::move(work)] { work(*camera); });
}

std::string AppRemoteCamera::uid() const { return camera_->uid(); }
int AppRemoteCamera::connectState() const { return camera_->getConnectState(); }
bool AppRemoteCamera::offers(int command) const { return camera_->getCommandFunction(command); }

void AppRemoteCamera::send(int command, const std::vector<uint8_t>& payload) {
  camera_->sendIOCtrl(command, payload.data(), static_cast<int>(payload.size()));
}

bool AppRemoteCamera::isLiveShow() const { return camera_->isLiveShow; }
bool AppRemoteCamera::isRecording() const { return camera_->isRecording; }

// The segment is saved now, and the recording goes on once the camera is back in the live view:
// looking through the card's recordings is no reason for the live recording to end for good.
void AppRemoteCamera::finishRecording() {
  camera_->endRecording(zo::model::RecordingEnd::RemoteSearch, true);
}

// The flag is set before the job is queued, so it already reads true while earlier jobs still
// delay the stop.
void AppRemoteCamera::stopLiveShow() {
  camera_->isCloseOnlinePlay = true;
  onQueue([](MyDefCamera& c) { c.stopLiveShow(); });
}

void AppRemoteCamera::setSearching(bool on) { camera_->isSerachingOnlinePlayBack = on; }

void AppRemoteCamera::startPlayback(const ZoTimeDay& start) {
  camera_->isCloseOnlinePlayBack = false;
  camera_->isOnLinePlayingBack = true;
  // Decoder choice, render hand-off and start share a job, so no other call queued for this camera
  // can come between them.
  onQueue([start](MyDefCamera& c) {
    c.SetDecodeVidtoType(kDecodeSystemVersion, kDecodeSoftware);
    // Pictures and their play times come through the render hand-off.
    c.SetEnable2CVPBR();
    c.startPlayback2(start);
  });
}

// Leaves isOnLinePlayingBack as it is; clearPlayingBack resets it.
void AppRemoteCamera::stopPlayback() {
  camera_->isCloseOnlinePlayBack = true;
  camera_->onlinePlayBackHasSetImgView = false;
  onQueue([](MyDefCamera& c) { c.stopPlayback(); });
}

void AppRemoteCamera::setDecoding(bool on) {
  onQueue([on](MyDefCamera& c) { c.SetDecode_Ing(on ? 1 : 0); });
}

void AppRemoteCamera::setSoundOn(bool on) {
  onQueue([on](MyDefCamera& c) { on ? c.ResumePlayAudio() : c.PausePlayAudio(); });
}

void AppRemoteCamera::setSoundGain(float gain) { camera_->setSoundGain(gain); }

void AppRemoteCamera::startDownload(const ZoTimeDay& start, const std::string& folder,
                                    const std::string& name) {
  onQueue([start, folder, name](MyDefCamera& c) { c.startDownloadRecording3(start, folder, name, 2); });
}

// `then` runs on the camera's queue, not on the caller's thread, once stopDownloadRecording has
// returned.
void AppRemoteCamera::stopDownload(std::function<void()> then) {
  onQueue([then = std::move(then)](MyDefCamera& c) {
    c.stopDownloadRecording();
    if (then) then();
  });
}

void AppRemoteCamera::connect() {
  onQueue([](MyDefCamera& c) { c.connect(); });
}

AppRemoteCameraSets::AppRemoteCameraSets(DataBase& db) : db_(db) {}

// A queue is made at the first request for a UID and kept, so a stop through one adapter runs
// before a start made later through another.
std::shared_ptr<zo::dispatch::Queue> AppRemoteCameraSets::queueFor(const std::string& uid) {
  std::lock_guard<std::mutex> g(mutex_);
  auto& q = queues_[uid];
  if (!q) q = zo::dispatch::makeSerialQueue("remoteplay." + uid);
  return q;
}

// Each call makes a new adapter; an unknown UID gives null.
std::shared_ptr<RemoteCamera> AppRemoteCameraSets::camera(const std::string& uid) {
  auto cam = DataBase::cameraWithUid(db_.cameras_TbxSet(), uid);
  if (!cam) return nullptr;
  return std::make_shared<AppRemoteCamera>(cam, queueFor(uid));
}

bool AppRemoteCameraSets::isInLiveView(const std::string& uid) {
  return DataBase::cameraWithUid(db_.LiveShowCameras_TbxSet(), uid) != nullptr;
}

// The live view's entry is preferred, then the one in cameras_TbxSet; a UID in neither adds
// nothing.
void AppRemoteCameraSets::handBack(const std::string& uid) {
  auto cam = DataBase::cameraWithUid(db_.LiveShowCameras_TbxSet(), uid);
  if (!cam) cam = DataBase::cameraWithUid(db_.cameras_TbxSet(), uid);
  if (cam) db_.onlineSearchArr_TbxSet().addObjectForItemArrayObject(cam);
}

void AppRemoteCameraSets::clearPlayingBack() {
  for (const auto& cam : db_.cameras_TbxSet().itemArray()) cam->isOnLinePlayingBack = false;
}

}  // namespace zo::remote
