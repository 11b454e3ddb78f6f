// The settings entry's page until the settings page exists: a left menu with the one entry
// "设备管理" (objectName "devices") and the device-management page beside it. It is the page's
// settings shell: a change of a region or device sets its refresh flag and runs the main window's
// block, which has the live view reload its devices.
#pragma once

#include <QPushButton>
#include <QWidget>

#include "app/core/AppServices.h"
#include "app/shell/core/Pages.h"
#include "app/shell/qt/PageTable.h"

namespace zo::devices {

class DeviceManageViewController;

class DeviceManageHost : public QWidget, public zo::shell::SettingPage {
  Q_OBJECT
 public:
  explicit DeviceManageHost(zo::app::AppServices& services, QWidget* parent = nullptr);
  bool isNeedLiveShowRefrenshData() const override { return needRefresh_; }
  void setIsNeedLiveShowRefrenshData(bool on) override { needRefresh_ = on; }
  DeviceManageViewController* page() const { return page_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QPushButton* menu_;
  DeviceManageViewController* page_;
  bool needRefresh_ = false;
};

// The page's maker for a settings shell: the page with `refresh` as its after-change block.
DeviceManageViewController* makeDeviceManagePage(zo::app::AppServices& services,
                                                 std::function<void()> refresh, QWidget* parent);
// The page table's maker of the stand-in host.
zo::shell::MadePage makeDeviceManageHost(zo::app::AppServices& services);

}  // namespace zo::devices
