// The camera's account page ("密码修改"): three masked fields and "设置", drawn from
// LoginInInfoSettings and made afresh on every visit.
#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include "app/params/core/account/LoginInInfoSettings.h"

namespace zo::params {

class LoginInInfoSettingsViewController : public QWidget, public LoginInInfoSettings {
  Q_OBJECT
 public:
  explicit LoginInInfoSettingsViewController(Deps deps, QWidget* parent = nullptr);

 protected:
  void buildViews() override;
  void dropViews() override;
  void showForm(const PasswordForm& form) override;
  void askToConfirm() override;

 private:
  QPointer<QLineEdit> oldPassWord_TF, anewPassWord_TF, surePassWord_TF;
  bool filling_ = false;
};

}  // namespace zo::params
