// The users page "用户管理": the list of application users with their rights beside the box that
// changes a user's password. It draws what UserManage decides: the state is read back into the
// widgets after every action, and the typed fields are handed over before each.
#pragma once

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QWidget>
#include <memory>

#include "app/settings/core/SubPage.h"
#include "app/settings/core/UserManage.h"
#include "app/settings/qt/SettingPages.h"
#include "app/shell/qt/ThemedTables.h"

namespace zo::settings {

class UserManageViewController : public QWidget, public SubPage, private UserManage::View {
  Q_OBJECT
 public:
  explicit UserManageViewController(const SettingContext& context, QWidget* parent = nullptr);
  ~UserManageViewController() override;

  void activate() override;
  void deactivate() override;
  void endEditing() override;

  UserManage& manage() { return *manage_; }

 private:
  // --- UserManage::View ---
  void showTip(const std::string& message) override;
  void showLongTip(const std::string& message) override;
  void showTimed(const std::string& message, double seconds) override;
  void askToDelete() override;
  void closeDeleteConfirmation() override;

  void build();
  void pull();
  void sync();
  void act(void (UserManage::*action)());

  SettingContext context_;
  std::unique_ptr<UserManage> manage_;
  QPointer<zo::shell::CustomTableView> table_;
  QPointer<QStandardItemModel> model_;
  QPointer<QLineEdit> userNameTF_, passwordTF_, surePwdTF_;
  QPointer<QComboBox> rootPopBtn_;
  QPointer<QPushButton> addBtn_, modifyBtn_, deleteBtn_, saveBtn_, cancelBtn_;
  QPointer<QDialog> confirm_;
};

}  // namespace zo::settings
