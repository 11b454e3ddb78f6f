// The camera's system page: the time pane ("时间设置"), the device-information pane ("设备信息")
// and the reboot and factory-reset buttons, drawn from SystemSettings and made afresh on every
// visit. The controls report only the operator's changes back; the page decides the rest.
#pragma once

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>
#include <map>

#include "app/params/core/system/SystemSettings.h"
#include "app/shell/qt/ShotSource.h"

namespace zo::params {

class SystemSettingsViewController : public QWidget, public SystemSettings, public zo::shell::ShotSource {
  Q_OBJECT
 public:
  explicit SystemSettingsViewController(Deps deps, QWidget* parent = nullptr);

  // zo-drive's shot: the camera's alert state, which the zone change and reboot flows set.
  QString shotSectionName() const override { return "system"; }
  QJsonObject shotSection() const override { return {{"isAlertState", alertState()}}; }

 protected:
  void buildViews() override;
  void dropViews() override;
  void showTimeForm(const TimeForm& form) override;
  void showDeviceFields(const DeviceFields& fields) override;
  void askToConfirm(Ask which) override;

 private:
  void buildTimePane();
  void buildDevicePane();
  void buildDeviceButtons();

  QPointer<QComboBox> timeZone_PopBtn, synchronizeInterval_PopBtn, NTPServer_PopBtn;
  QPointer<QCheckBox> synchronizeNetTime_Btn, dstSwitch_Btn;
  std::map<std::string, QPointer<QLineEdit>> deviceFields_;  // by objectName
  bool filling_ = false;                                     // the page is setting the controls
};

}  // namespace zo::params
