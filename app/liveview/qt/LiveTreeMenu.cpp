// The live page's tree menu: a device's or a region's items, checked as the device keeps its
// stream quality, refused while the device switches quality, reboots or resets.
#include <QMenu>
#include <QTreeView>

#include "app/liveview/qt/LiveShowViewController.h"
#include "app/liveview/qt/LiveTreeModel.h"
#include "app/model/MyDefCamera.h"

namespace zo::liveview {

void LiveShowViewController::openTreeMenu(const QPoint& at) {
  if (core_->disconnectLatchSize() > 0 || showingOneKeyNotice_) return;
  if (DevItem* under = model_->nodeAt(tree_->indexAt(at))) {
    if (under->isDevConctStateItem) return;
    highlighted_ = under;
    tree_->setCurrentIndex(tree_->indexAt(at));
  }
  DevItem* node = highlighted_;
  if (!node) return;
  if (!loggedIn()) {
    if (notInLaunch_) presentLogin();
    return;
  }
  const bool region = node->isNodeAsRegion();
  if (!region) {
    auto camera = DataBase::cameraWithUid(services_.database->cameras_TbxSet(), node->dev_uid);
    if (camera && core_->menuRefused(*camera)) return;
  }
  QMenu menu(region ? "编辑区域" : "编辑设备", this);
  menu.setObjectName("liveTreeMenu");
  const char* const regionItems[] = {"全部连接",  "全部断开",  "开始区域手动录像", "停止区域手动录像",
                                     "画质:高清", "画质:流畅", "全部自动调整画面", "全部满屏显示画面"};
  const char* const deviceItems[] = {"连接设备",  "断开设备",  "开始设备手动录像", "停止设备手动录像",
                                     "画质:高清", "画质:流畅", "设备自动调整画面", "设备满屏显示画面"};
  std::vector<QAction*> actions;
  for (int i = 0; i < 8; ++i) actions.push_back(menu.addAction(region ? regionItems[i] : deviceItems[i]));
  actions[4]->setCheckable(true);
  actions[5]->setCheckable(true);
  if (!region) {
    const bool high = node->video_quality == "0";
    actions[4]->setChecked(high);
    actions[5]->setChecked(!high);
  }
  // Copies: the tree may be rebuilt while the menu is open.
  const DevItem target = *node;
  QAction* chosen = menu.exec(tree_->viewport()->mapToGlobal(at));
  if (!chosen) return;
  if (!region && chosen == actions[0]) core_->connectDevice(target);
  if (!region && chosen == actions[1]) core_->disConnectDevice(target);
  if (region && (chosen == actions[0] || chosen == actions[1])) {
    // The region as the tree holds it now (the copy has its children).
    if (chosen == actions[0])
      core_->connectAllDevice(target);
    else
      core_->disConnectAllDevice(target);
  }
  // Recording, quality and fit belong to the recording and grid parts of the live view.
  std::vector<std::shared_ptr<DevItem>> devices;
  if (region) {
    devices = LiveController::getAllDeviceItemsOfTheRegionItem(target);
  } else if (auto device = core_->nodeOf(target.dev_uid)) {
    devices.push_back(device);
  }
  if (chosen == actions[2] || chosen == actions[3]) {
    std::vector<std::shared_ptr<MyDefCamera>> cameras =
        region ? core_->getAllDevicesCameraOfTheRegionItem(target)
               : std::vector<std::shared_ptr<MyDefCamera>>{};
    if (!region)
      if (auto camera = DataBase::cameraWithUid(services_.database->cameras_TbxSet(), target.dev_uid))
        cameras.push_back(camera);
    if (recording_ && chosen == actions[2]) recording_->startManualRecording(cameras);
    if (recording_ && chosen == actions[3]) recording_->stopManualRecording(cameras);
  }
  if (qualityAndFit_ && (chosen == actions[4] || chosen == actions[5]))
    qualityAndFit_->changeQuality(devices, chosen == actions[4], region);
  if (qualityAndFit_ && (chosen == actions[6] || chosen == actions[7]))
    qualityAndFit_->changeFit(devices, chosen == actions[6], region);
}

}  // namespace zo::liveview
