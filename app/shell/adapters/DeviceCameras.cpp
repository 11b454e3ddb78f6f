/*
 * Carries out the camera side of adding, changing and deleting a device on the camera sets of the
 * database object. The same camera can sit in several sets, so credentials, stopping and
 * forgetting work on the distinct cameras gathered by camerasOf. Stopping leaves the cameras in
 * their sets; forgetting takes them out and hands them to the caller.
 */
#include "app/shell/adapters/DeviceCameras.h"

#include "app/model/DataBase.h"
#include "app/model/MyDefCamera.h"

namespace zo::shell {

namespace {

constexpr int kDecodeSystemVersion = 1013;
constexpr int kDecodeType = 0;  // software decoding

class DataBaseDeviceCameras : public zo::app::DeviceCameras {
 public:
  DataBaseDeviceCameras(DataBase& db, zo::app::CameraEvents* hub, zo::Scheduler* mainQueue)
      : db_(db), hub_(hub), mainQueue_(mainQueue) {}

  Use connectListCamera(const std::string& uid) override {
    Use use;
    if (auto camera = DataBase::cameraWithUid(db_.cameras_TbxSet(), uid)) {
      use.present = true;
      use.connectState = camera->getConnectState();
      use.inLivePane = camera->isInChannelLiveShow;
    }
    return use;
  }

  void addCameraForNewDevice(const zo::app::ShellDevice& row) override {
    // A UID that already has a camera is left as it is, credentials included, so adding a device
    // twice makes no second camera.
    if (DataBase::cameraWithUid(db_.allCameras_TbxSet(), row.dev_uid)) return;
    auto camera = MyDefCamera::create(row.dev_uid, row.view_acc, row.dev_pwd);
    camera->isHighDefinition = row.video_quality == 0;
    camera->isAutoSizeModel = row.isAutoSize;
    camera->SetDecodeVidtoType(kDecodeSystemVersion, kDecodeType);
    // Events are attached before the camera joins the set, so a camera found there already reports
    // through the hub.
    if (hub_ && mainQueue_) camera->attachEvents(*hub_, *mainQueue_);
    db_.allCameras_TbxSet().addObjectForItemArrayObject(camera);
  }

  void setCredentials(const std::string& uid, const std::string& user, const std::string& password) override {
    for (const auto& camera : camerasOf(uid)) {
      camera->setUsername(user);
      camera->setPassword(password);
    }
  }

  void stopCameras(const std::string& uid) override {
    for (const auto& camera : camerasOf(uid)) {
      // The recording in progress is handed to the one save routine first: the disconnect below
      // finishes the recorder's file, and the save then moves it into place and indexes it.
      camera->endRecording(zo::model::RecordingEnd::DeviceDeleted, false);
      // Set before disconnect, so code that reacts to the disconnect already finds the flag on.
      camera->manualCloseLiveShow = true;
      camera->disconnect();
    }
  }

  std::vector<std::shared_ptr<MyDefCamera>> forgetCameras(const std::string& uid) override {
    // Gathered before the removal, since afterwards no set would lead to them. The returned
    // pointers keep the cameras alive for the caller.
    std::vector<std::shared_ptr<MyDefCamera>> gone = camerasOf(uid);
    for (CameraSet* set : sets())
      for (const auto& camera : set->itemArray())
        if (camera && camera->uid() == uid) set->removeObjectForItemArrayObject(camera);
    return gone;
  }

 private:
  // A set missing from this list would be passed over by setCredentials, stopCameras and
  // forgetCameras alike.
  std::vector<CameraSet*> sets() {
    return {&db_.cameras_TbxSet(),         &db_.allCameras_TbxSet(),    &db_.LiveShowCameras_TbxSet(),
            &db_.onlineSearchArr_TbxSet(), &db_.keyAddCam_Arr_TbxSet(), &db_.changePwd_Arr_TbxSet()};
  }
  // Every distinct camera of `uid` in any set.
  std::vector<std::shared_ptr<MyDefCamera>> camerasOf(const std::string& uid) {
    // Duplicates are recognised by object, not by UID: two separate cameras with the same UID are
    // both returned, and null entries are skipped.
    std::vector<std::shared_ptr<MyDefCamera>> out;
    for (CameraSet* set : sets())
      for (const auto& camera : set->itemArray())
        if (camera && camera->uid() == uid && std::find(out.begin(), out.end(), camera) == out.end())
          out.push_back(camera);
    return out;
  }

  DataBase& db_;
  zo::app::CameraEvents* hub_;
  zo::Scheduler* mainQueue_;
};

}  // namespace

std::unique_ptr<zo::app::DeviceCameras> makeDeviceCameras(::DataBase& db, zo::app::CameraEvents* hub,
                                                          zo::Scheduler* mainQueue) {
  return std::make_unique<DataBaseDeviceCameras>(db, hub, mainQueue);
}

}  // namespace zo::shell
