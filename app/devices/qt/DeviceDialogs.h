// The page's four form dialogs on the shell's form template: the add- and edit-region dialogs
// (name and parent) and the add- and edit-device dialogs (UID, name, user, password, region). The
// fields filter as they are edited; the page wires "确定" and decides what happens.
#pragma once

#include <QComboBox>
#include <QLineEdit>

#include "app/devices/core/DeviceManager.h"
#include "app/shell/qt/Dialogs.h"

namespace zo::devices {

class RegionWindowController : public zo::shell::DialogWindowTemplate {
  Q_OBJECT
 public:
  // `edit`: the rename dialog ("编辑区域"); else the add dialog ("添加区域").
  RegionWindowController(bool edit, const QString& name, const QString& parent,
                         QWidget* parentWidget = nullptr);
  QLineEdit* regionNameTF() const { return regionNameTF_; }
  QLineEdit* belongRegionTF() const { return belongRegionTF_; }

 private:
  QLineEdit* regionNameTF_;
  QLineEdit* belongRegionTF_;
};

class DeviceWindowController : public zo::shell::DialogWindowTemplate {
  Q_OBJECT
 public:
  // `edit`: "编辑设备" (the UID cannot change); else "添加设备".
  DeviceWindowController(bool edit, const DeviceDialog& dialog, QWidget* parentWidget = nullptr);
  QLineEdit* devUID_TF() const { return uid_; }
  QLineEdit* devName_TF() const { return name_; }
  QLineEdit* userName_TF() const { return user_; }
  QLineEdit* password_TF() const { return password_; }
  QComboBox* region_PopBtn() const { return region_; }
  DeviceFields fields() const;

 private:
  QLineEdit* uid_;
  QLineEdit* name_;
  QLineEdit* user_;
  QLineEdit* password_;
  QComboBox* region_;
  std::vector<std::string> realRegions_;
};

// Keeps `field`'s text as `rule` makes it on every edit, the cursor kept where it was.
void filterWhileEditing(QLineEdit* field, std::function<std::string(const std::string&)> rule);

}  // namespace zo::devices
