// The camera registry of the application store: one application camera per device UID, made from
// the device tables at start and after a one-key LAN add, kept in the six camera sets for the run.
//
// Stored UIDs that are not in the normal form are repaired in the table they came from, and the
// camera is made with the repaired UID, so every page that looks a camera up by the row's UID
// finds it. A row whose UID cannot be repaired gets no camera and the pass goes on with the next
// row. A device never gets a second camera object: a camera already made for its UID is reused.
#include <cstdio>

#include "app/model/DataBase.h"
#include "app/model/MyDefCamera.h"
#include "platform/dispatch.h"

using namespace zo::model;

namespace {

// The decode settings every registry camera gets (system version 10.13, decoder choice 0).
constexpr int kDecodeSystemVersion = 1013;
constexpr int kDecodeType = 0;
// UID normal form: middle and bottom part lengths.
constexpr int kUidMiddle = 6;
constexpr int kUidBottom = 5;

size_t dashParts(const std::string& uid) {
  size_t parts = 1;
  for (char c : uid) parts += c == '-';
  return parts;
}

// The UID in the normal form, or "" when it cannot be repaired.
std::string usableUid(const std::string& stored) {
  if (stored.empty()) return {};
  if (dashParts(stored) >= 3) return stored;
  UidJudgement j = DataBase::JudgeInputUidMidlle(kUidMiddle, kUidBottom, stored);
  return j.judgeType == 99 ? j.tureUid : std::string();
}

}  // namespace

std::shared_ptr<MyDefCamera> DataBase::cameraWithUid(const CameraSet& set, const std::string& uid) {
  return set.findFirst([&](const MyDefCamera& cam) { return cam.uid() == uid; });
}

std::shared_ptr<MyDefCamera> DataBase::makeCamera(const SqlRow& row, bool oneKeyAdded,
                                                  std::shared_ptr<DevItem>* itemOut, std::string* repaired) {
  auto item = DevItem::initWithNSDictionary(row);
  if (itemOut) *itemOut = item;
  std::string uid = usableUid(item->dev_uid);
  if (repaired) *repaired = uid;
  if (uid.empty()) {
    std::fprintf(stderr, "registry: no camera for the stored UID \"%s\" (not a device UID)\n",
                 item->dev_uid.c_str());
    return nullptr;
  }
  // A device that already has a camera keeps it.
  if (auto existing = cameraWithUid(allCameras_, uid)) return existing;
  auto camera = MyDefCamera::create(uid, item->view_acc, item->dev_pwd);
  camera->isHighDefinition = rowInteger(row, "video_quality") == 0;
  camera->isAutoSizeModel = rowInteger(row, "isAutoSize") == 1;
  camera->SetDecodeVidtoType(kDecodeSystemVersion, kDecodeType);
  if (oneKeyAdded) camera->isOneKeyAdded = true;
  camera->setDataBase(this);
  if (cameraMade_) cameraMade_(*camera);
  return camera;
}

// Rewrites the connect-list rows of a repaired UID so the table holds the normal form once. All of
// it is kept or none: a delete whose insert the file does not take would lose the device's row.
static void repairConnectList(DataBase& db, const DevItem& item, const std::string& uid) {
  const bool kept = db.runInTransaction([&] {
    if (item.dev_uid != uid && !db.deleteTheOneNeedConnectedDevItemOfOurDevicesListWithDeleteConditionDict(
                                   {{"dev_uid", item.dev_uid}}))
      return false;
    if (db.isExistObjectInNeedConnectDevices_TableForTheCondition({{"dev_uid", uid}})) return true;
    DevItem fixed = item;
    fixed.dev_uid = uid;
    return db.insertIntoNeedConnectedDevicesListWithAnDevice(fixed);
  });
  if (!kept)
    std::fprintf(stderr, "registry: the stored UID \"%s\" of the connect list stays as it is (not written)\n",
                 item.dev_uid.c_str());
}

// Rewrites a device row's UID to its normal form, so the table holds the device once: when the
// device already has a row in that form the other rows go; several rows of the same stored UID
// become one (the first one's contents); a single row is rewritten in place. All or nothing, as
// above.
static void repairDeviceRow(DataBase& db, const DevItem& item, const std::string& uid, size_t rowsOfStored) {
  const std::string& stored = item.dev_uid;
  const bool kept = db.runInTransaction([&] {
    if (db.isExistObjectInDevices_TableForTheCondition({{"dev_uid", uid}}))
      return db.deleteOneDevItemOfOurDevicesListWithDeleteConditionDict({{"dev_uid", stored}});
    if (rowsOfStored <= 1)
      return db.editTheInfosOfSelectedDevItemWithChangeDict({{"dev_uid", uid}}, {{"dev_uid", stored}});
    if (!db.deleteOneDevItemOfOurDevicesListWithDeleteConditionDict({{"dev_uid", stored}})) return false;
    DevItem fixed = item;
    fixed.dev_uid = uid;
    return db.insertIntoDevicesListWithAnDevice(fixed);
  });
  if (!kept)
    std::fprintf(stderr, "registry: the stored UID \"%s\" of the device list stays as it is (not written)\n",
                 stored.c_str());
}

void DataBase::connectCameras() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  cameras_.setItemArray({});
  allCameras_.setItemArray({});

  for (const auto& row : showAllNeedConnectJustTheDeviceItem()) {
    std::shared_ptr<DevItem> item;
    std::string uid;
    auto camera = makeCamera(row, false, &item, &uid);
    if (!camera) continue;
    if (item->dev_uid != uid) repairConnectList(*this, *item, uid);
    if (!cameraWithUid(cameras_, uid)) cameras_.addObjectForItemArrayObject(camera);
    if (!cameraWithUid(allCameras_, uid)) allCameras_.addObjectForItemArrayObject(camera);
  }

  const SqlRows devices = showAllJustTheDeviceItem();
  for (const auto& row : devices) {
    std::string stored = rowText(row, "dev_uid");
    if (cameraWithUid(allCameras_, stored)) continue;
    std::shared_ptr<DevItem> item;
    std::string uid;
    auto camera = makeCamera(row, false, &item, &uid);
    if (!camera) continue;
    if (stored != uid) {
      size_t same = 0;
      for (const auto& other : devices) same += rowText(other, "dev_uid") == stored;
      repairDeviceRow(*this, *item, uid, same);
    }
    if (!cameraWithUid(allCameras_, uid)) allCameras_.addObjectForItemArrayObject(camera);
  }
}

void DataBase::refrenshByAddingAllDevices() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  keyAddCam_.setItemArray({});
  for (const auto& row : showAllNeedConnectJustTheDeviceItem()) {
    std::string stored = rowText(row, "dev_uid");
    if (cameraWithUid(cameras_, stored)) continue;
    std::shared_ptr<DevItem> item;
    std::string uid;
    auto camera = makeCamera(row, true, &item, &uid);
    if (!camera) continue;
    repairConnectList(*this, *item, uid);
    if (!cameraWithUid(cameras_, uid)) {
      cameras_.addObjectForItemArrayObject(camera);
      keyAddCam_.addObjectForItemArrayObject(camera);
    }
    if (!cameraWithUid(allCameras_, uid)) allCameras_.addObjectForItemArrayObject(camera);
  }
}

void DataBase::GoConnect(const std::shared_ptr<MyDefCamera>& camera) {
  if (!camera) return;
  zo::dispatch::globalQueue().async([this, camera] {
    int state = camera->getConnectState();
    if ((state != ZO_CONNECT_DISCONNECTED && state != ZO_CONNECT_WRONG_PASSWORD) || camera->getThreadState())
      return;
    camera->connect();
    const std::string uid = camera->uid();
    if (!cameraWithUid(cameras_, uid)) cameras_.addObjectForItemArrayObject(camera);
    if (!cameraWithUid(allCameras_, uid)) allCameras_.addObjectForItemArrayObject(camera);
  });
}
