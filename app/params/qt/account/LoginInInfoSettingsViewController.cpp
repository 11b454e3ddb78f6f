/*
 * Draws the password form and passes the operator's input to LoginInInfoSettings, which holds the
 * form and takes the decisions. An edit in a field sends all three texts to editForm(), and
 * showForm() writes a form back into the fields with filling_ raised. The button starts the base
 * class's check, and askToConfirm() puts a dialog in between: changeThePwd() runs from here only
 * after its confirm button is clicked.
 */
#include "app/params/qt/account/LoginInInfoSettingsViewController.h"

#include <QLabel>

#include "app/params/qt/ParamPageLook.h"
#include "app/shell/qt/CommonWidgets.h"
#include "app/shell/qt/Dialogs.h"

namespace zo::params {

LoginInInfoSettingsViewController::LoginInInfoSettingsViewController(Deps deps, QWidget* parent)
    : QWidget(parent), LoginInInfoSettings(deps) {
  paramPageLook(this, "loginInfosSetVC");
}

void LoginInInfoSettingsViewController::buildViews() {
  auto* box = new zo::shell::CircleBorderView(this);
  box->setObjectName("changePassword_V");
  box->setGeometry(14, 0, 460, 210);
  box->setTotalBgColor(QColor(231, 231, 231));
  box->setTitle(qs("密码修改"));
  const char* captions[] = {"旧密码：", "新密码：", "确认密码："};
  const char* names[] = {"oldPassWord_TF", "anewPassWord_TF", "surePassWord_TF"};
  QLineEdit* fields[3] = {};
  for (int i = 0; i < 3; ++i) {
    auto* label = new QLabel(qs(captions[i]), box);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setStyleSheet("color: rgb(33, 50, 62);");
    label->setGeometry(10, 40 + i * 40, 100, 28);
    fields[i] = new QLineEdit(box);
    fields[i]->setObjectName(names[i]);
    fields[i]->setEchoMode(QLineEdit::Password);
    fields[i]->setGeometry(116, 40 + i * 40, 300, 28);
    connect(fields[i], &QLineEdit::textEdited, this, [this] {
      // The members are assigned after the loop, so a null oldPassWord_TF means the three fields
      // are not all in place yet and there is no whole form to send.
      if (filling_ || !oldPassWord_TF) return;
      editForm({oldPassWord_TF->text().toStdString(), anewPassWord_TF->text().toStdString(),
                surePassWord_TF->text().toStdString()});
    });
  }
  // From here on showForm() and the edit handlers work; both test only the first pointer because
  // the three are set together.
  oldPassWord_TF = fields[0], anewPassWord_TF = fields[1], surePassWord_TF = fields[2];
  auto* set = new zo::shell::TbxButton(qs("设置"), box);
  set->setObjectName("setLoginInfos_Btn");
  set->setGeometry(box->width() - 105, 165, 90, 28);
  connect(set, &QPushButton::clicked, this, [this] { clickToSetTheInfosOfChangePassWord(); });
  // Return in any of the three fields is "设置", with its checks and its warning.
  for (QLineEdit* field : fields) connect(field, &QLineEdit::returnPressed, set, &QPushButton::click);
  box->show();
}

void LoginInInfoSettingsViewController::dropViews() {
  LoginInInfoSettings::dropViews();
  // The base class has already done its part. The QPointer members turn null by themselves once
  // the deferred deletion runs, so no pointer to a dead field remains.
  for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    child->hide();
    child->deleteLater();
  }
}

void LoginInInfoSettingsViewController::showForm(const PasswordForm& form) {
  if (!oldPassWord_TF) return;
  filling_ = true;
  oldPassWord_TF->setText(qs(form.oldPassWord));
  anewPassWord_TF->setText(qs(form.anewPassWord));
  surePassWord_TF->setText(qs(form.surePassWord));
  filling_ = false;
}

void LoginInInfoSettingsViewController::askToConfirm() {
  auto* dialog = new zo::shell::LongWarningWindowController(window());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setMessage(qs("修改密码会导致设备重连，是否继续?"));
  // The dialog belongs to the window, not to this page, so it may outlive the page; the QPointer
  // then reads null and the click merely closes the dialog.
  QPointer<LoginInInfoSettingsViewController> self(this);
  connect(dialog->sureBtn(), &QPushButton::clicked, dialog, [dialog, self] {
    // Closing first is possible because WA_DeleteOnClose defers the deletion, so the dialog and
    // this handler's captures last until the handler returns.
    dialog->close();
    if (self) self->changeThePwd();
  });
  zo::shell::presentModal(dialog, this);
}

}  // namespace zo::params
