// Adding and editing devices by UID.
#include <cctype>

#include "app/devices/core/DeviceManager.h"
#include "app/devices/core/DeviceTexts.h"
#include "app/devices/core/RegionNames.h"
#include "app/model/DataBase.h"
#include "app/model/TextCut.h"
#include "app/shell/core/Texts.h"
#include "sdk/control/ZoCamera.h"

namespace zo::devices {

namespace {

// The UID without anything but letters, digits and "-".
std::string cleanUid(const std::string& text) {
  std::string out;
  for (char c : text)
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '-') out += c;
  return out;
}

// The notice refusing a user name or password that no login could carry whole (every login form
// has room for kMaxCredentialBytes of each, and ends each at its first zero byte), or nullptr. A
// value equal to `storedUser` or `storedPassword` was not typed: the edit keeps it as it is.
const char* refuseCredentials(const DeviceFields& fields, const std::string* storedUser = nullptr,
                              const std::string* storedPassword = nullptr) {
  static_assert(ZoCamera::kMaxCredentialBytes == 255, "the notices name the limit");
  auto tooLong = [](const std::string& typed, const std::string* stored) {
    return typed.size() > ZoCamera::kMaxCredentialBytes && !(stored && typed == *stored);
  };
  auto zeroByte = [](const std::string& typed, const std::string* stored) {
    return typed.find('\0') != std::string::npos && !(stored && typed == *stored);
  };
  if (tooLong(fields.user, storedUser)) return text::kUserTooLong;
  if (tooLong(fields.password, storedPassword)) return text::kPasswordTooLong;
  if (zeroByte(fields.user, storedUser)) return text::kUserHasZeroByte;
  if (zeroByte(fields.password, storedPassword)) return text::kPasswordHasZeroByte;
  return nullptr;
}

}  // namespace

RegionChoice DeviceManager::regionChoice(const std::string& chosen) const {
  RegionChoice choice;
  for (const Node& region : tree_.regionsArr()) {
    if (choice.selected == 0 && region->regionName == chosen)
      choice.selected = static_cast<int>(choice.real.size());
    choice.shown.push_back(region->regionName);
    choice.real.push_back(region->regionName);
  }
  return choice;
}

DeviceDialog DeviceManager::addDeviceDialog() const {
  DeviceDialog dialog;
  dialog.fields.user = zo::shell::text::kFactoryUser;
  dialog.fields.password = zo::shell::text::kFactoryPassword;
  const Node& high = tree_.highlighted();
  dialog.regions = regionChoice(isRegion(high) ? high->regionName : rootRegionName());
  dialog.fields.region = dialog.regions.real.at(static_cast<size_t>(dialog.regions.selected));
  return dialog;
}

FormResult DeviceManager::addDevice(const DeviceFields& fields) {
  if (fields.uid.empty()) {
    notice(text::kUidEmpty);
    return {false, fields.uid};
  }
  UidJudgement judged = DataBase::JudgeInputUidMidlle(6, 5, cleanUid(fields.uid));
  if (judged.judgeType != 99) {
    notice(text::kUidUnavailable);
    return {false, fields.uid};
  }
  const std::string& uid = judged.tureUid;
  if (tree_.hasDeviceUid(uid)) {
    longNotice(uid + text::kDeviceExistsSuffix);
    return {false, fields.uid};
  }
  if (const char* refusal = refuseCredentials(fields)) {
    notice(refusal);
    return {false, fields.uid};
  }
  ShellDevice row;
  row.dev_uid = uid;
  row.dev_name = zo::model::cutToUtf16Units(fields.name, kDeviceNameUnits);
  row.dev_pwd = fields.password;
  row.view_acc = fields.user;
  row.view_pwd = fields.password;
  row.video_quality = 1;
  row.fatherRegion = fields.region.empty() ? rootRegionName() : fields.region;
  if (!services_.devices || !services_.devices->insertDevice(row)) {
    notice(text::kDeviceNotAdded);
    return {false, fields.uid};
  }
  reload();
  if (view_) view_->treeChanged();
  addCameraFor(row);
  if (refresh_) refresh_();
  return {true, fields.uid};
}

void DeviceManager::addCameraFor(const ShellDevice& row) {
  if (services_.deviceCameras) services_.deviceCameras->addCameraForNewDevice(row);
}

Node DeviceManager::deviceToEdit() {
  const Node& high = tree_.highlighted();
  if (!high || high->isNodeAsRegion()) {
    longNotice(text::kChooseDeviceToEdit);
    return nullptr;
  }
  const Node& clicked = tree_.clickManageDevItem;
  return clicked && !clicked->isNodeAsRegion() ? clicked : high;
}

DeviceDialog DeviceManager::editDeviceDialog(const Node& device) const {
  DeviceDialog dialog;
  if (!device) return dialog;
  dialog.fields = {device->dev_uid, device->dev_name, device->view_acc, device->dev_pwd,
                   device->fatherRegion};
  dialog.regions = regionChoice(device->fatherRegion);
  if (services_.deviceCameras) {
    zo::app::DeviceCameras::Use use = services_.deviceCameras->connectListCamera(device->dev_uid);
    dialog.passwordLocked = use.present && use.connectState == ZO_CONNECT_LOGGED_IN;
  }
  return dialog;
}

FormResult DeviceManager::editDevice(const Node& device, const DeviceFields& fields) {
  if (!device || device->isNodeAsRegion()) return {false, fields.name};
  if (const char* refusal = refuseCredentials(fields, &device->view_acc, &device->dev_pwd)) {
    notice(refusal);
    return {false, fields.name};
  }
  // The row as stored now: the live view may have stored the device's quality or fit since the
  // page read it, and the edit neither misses the row nor writes the old values back.
  ShellDevice before = rowOf(*device);
  if (services_.devices)
    for (const ShellDevice& row : services_.devices->allDeviceRows())
      if (!row.isTheRegion && row.dev_uid == before.dev_uid) {
        before = row;
        break;
      }
  ShellDevice after = before;
  after.fatherRegion = fields.region.empty() ? before.fatherRegion : fields.region;
  after.dev_pwd = fields.password;
  after.view_pwd = fields.password;  // both password columns mean the same, as the add writes them
  after.view_acc = fields.user;
  after.dev_name = zo::model::cutToUtf16Units(fields.name, kDeviceNameUnits);
  if (!services_.devices || services_.devices->editDevice(before, after) <= 0) {
    notice(text::kDeviceNotEdited);
    return {false, fields.name};
  }
  bool highlighted = tree_.isHighlighted(device);
  device->fatherRegion = after.fatherRegion;
  device->dev_pwd = after.dev_pwd;
  device->view_pwd = after.view_pwd;
  device->view_acc = after.view_acc;
  device->dev_name = after.dev_name;
  if (highlighted) tree_.setHighlighted(device);
  // The cameras of this UID log in with the new credentials from their next login on.
  if (services_.deviceCameras)
    services_.deviceCameras->setCredentials(after.dev_uid, after.view_acc, after.dev_pwd);
  finishDeviceTreeChange();
  return {true, fields.name};
}

size_t DeviceManager::addFound(const std::vector<zo::app::SearchAnswer>& found) {
  const Node target = tree_.highlighted();
  if (!isRegion(target)) {
    notice(text::kChooseRegionToAddTo);
    return 0;
  }
  size_t added = 0;
  for (const zo::app::SearchAnswer& answer : found) {
    if (tree_.hasDeviceUid(answer.uid)) {
      longNotice(answer.uid + text::kDeviceExistsSuffix);
      continue;
    }
    ShellDevice row;
    row.dev_uid = answer.uid;
    row.dev_pwd = row.view_pwd = zo::shell::text::kFactoryPassword;
    row.view_acc = zo::shell::text::kFactoryUser;
    row.video_quality = 1;
    row.fatherRegion = target->regionName.empty() ? rootRegionName() : target->regionName;
    if (!services_.devices || !services_.devices->insertDevice(row)) {
      longNotice(answer.uid + " " + text::kDeviceNotAdded);
      continue;
    }
    ++added;
    reload();  // the next UID's duplicate test sees this one
    if (view_) view_->treeChanged();
    addCameraFor(row);
  }
  if (added && refresh_) refresh_();
  return added;
}

}  // namespace zo::devices
