/*
 * Builds the widgets of the users page at each showing and keeps them in step with UserManage,
 * which holds the field values, the mode and the choice of user. A click on a row or a button runs
 * one cycle: pull copies the widgets into manage_->fields, a UserManage call acts on them, and
 * sync writes the result back. UserManage reaches the page through its View functions for tips,
 * notices and the delete confirmation. The widget pointers are QPointers tested through
 * userNameTF_, so pull and sync do nothing while the page has no content.
 */
#include "app/settings/qt/UserManageViewController.h"

#include <QHeaderView>
#include <QLabel>
#include <algorithm>

#include "app/model/TextCut.h"
#include "app/settings/core/SettingTexts.h"
#include "app/shell/qt/CommonWidgets.h"
#include "app/shell/qt/Dialogs.h"
#include "app/shell/qt/Theme.h"

namespace zo::settings {

namespace {

QString qs(const char* s) { return QString::fromUtf8(s); }
QString qs(const std::string& s) { return QString::fromStdString(s); }

constexpr double kInset = 13.89, kListWidth = 277.78;

}  // namespace

UserManageViewController::UserManageViewController(const SettingContext& context, QWidget* parent)
    : QWidget(parent), context_(context) {
  setObjectName("userManageVC");
  // A plain QWidget subclass paints a style sheet background only with this attribute, and the
  // #userManageVC selector keeps the colour from spreading to the children.
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet("#userManageVC { background-color: rgb(33, 50, 62); }");
  // View is a private base, so this conversion has to be made inside the class. Preferences are
  // dereferenced below and must exist before the page is made.
  UserManage::View& view = *this;
  manage_ = std::make_unique<UserManage>(
      UserManage::Deps{view, context.services.users.get(), *context.services.preferences, context.refresh});
}

UserManageViewController::~UserManageViewController() {
  if (context_.services.notices) context_.services.notices->remove(this);
}

void UserManageViewController::activate() {
  // sync must come last: it fills the widgets that build has just made, from the state that appear
  // has left in manage_.
  manage_->appear();
  build();
  sync();
}

void UserManageViewController::deactivate() {
  // The dialog is a child of the window, not of this page, so dropping the page's content would
  // leave it open.
  if (confirm_) confirm_->close();
  dropContent(this);
}

void UserManageViewController::endEditing() {
  if (QWidget* focused = window() ? window()->focusWidget() : nullptr)
    if (isAncestorOf(focused)) focused->clearFocus();
}

void UserManageViewController::build() {
  const double h = std::max(0.0, height() - 2 * kInset);
  auto* leftV = new QWidget(this);
  leftV->setObjectName("UserManageViewController_leftV");
  leftV->setGeometry(QRectF(kInset, kInset, kListWidth, h).toRect());
  auto* table = new zo::shell::CustomTableView(leftV);
  table->setObjectName("LeftSearchDevTabV");
  table->setGeometry(0, 0, leftV->width(), leftV->height());
  auto* model = new QStandardItemModel(0, 2, table);
  model->setHorizontalHeaderLabels({qs("用户"), qs("权限")});
  table->setModel(model);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setColumnWidth(0, 100);
  table->setColumnWidth(1, 100);
  connect(table, &QTableView::clicked, this, [this](const QModelIndex& index) {
    pull();
    // The row is clamped before the cast, since -1 would become a huge size_t. pull has run first,
    // so text typed before the click reaches manage_ before the selection changes.
    manage_->selectRow(size_t(std::max(0, index.row())));
    sync();
  });
  table_ = table;
  model_ = model;

  // The box of the chosen user, 27.78 px right of the list.
  const double a = width() - 333.33;
  // The 333.33 taken off above covers the list, the gap and an inset on either side. A page 700 px
  // wide leaves a = 366.67, so the box is narrow: 0.5625 * 366.67 = 206.25 high, its first row
  // 43.54 from the bottom, with 13.75 between rows.
  const bool narrow = a < 444.44;
  const double boxW = narrow ? std::max(0.0, a) : 444.44, boxH = narrow ? 0.5625 * boxW : 250;
  const double firstRow = narrow ? 0.11875 * boxW : 55.56, step = narrow ? 0.0375 * boxW : 22.22;
  auto* box = new zo::shell::CircleBorderView(this);
  box->setObjectName("userInfosV");
  const double boxX = kInset + kListWidth + 27.78;
  box->setGeometry(QRectF(boxX, kInset, boxW, boxH).toRect());
  box->setTitle(qs("信息"));
  box->setTotalBgColor(QColor(33, 50, 62));
  struct Row {
    const char* caption;
    QWidget* control;
    double height;
  };
  auto* name = new QLineEdit(box);
  name->setObjectName("userNameTF");
  // A typed or pasted name is cut to its first 15 UTF-16 units, never inside a surrogate pair.
  connect(name, &QLineEdit::textEdited, name, [name](const QString& typed) {
    const std::string cut = zo::model::cutToUtf16Units(typed.toStdString(), UserManage::kNameUnits);
    // setText does not emit textEdited, so the cut does not call this handler again.
    if (cut != typed.toStdString()) name->setText(QString::fromStdString(cut));
  });
  auto* password = new QLineEdit(box);
  password->setObjectName("passwordTF");
  password->setEchoMode(QLineEdit::Password);
  auto* sure = new QLineEdit(box);
  sure->setObjectName("surePwdTF");
  sure->setEchoMode(QLineEdit::Password);
  auto* rights = new QComboBox(box);
  rights->setObjectName("rootPopBtn");
  for (const std::string& word : UserManage::rootsArr()) rights->addItem(qs(word));
  // From the bottom row up: rights, confirmation, password, name.
  const Row rows[] = {
      {"权限：", rights, 22.22}, {"确认密码：", sure, 25}, {"密码：", password, 25}, {"用户：", name, 25}};
  // y counts upward from the bottom of the box while Qt counts downward, hence boxH - y - height.
  // In the 250 px box the rights control has its top at 250 - 55.56 - 22.22 = 172.22; y then grows
  // to 100 and the confirmation field lands at 125.
  double y = firstRow;
  for (const Row& row : rows) {
    auto* label = new QLabel(qs(row.caption), box);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setStyleSheet("color: rgb(192, 192, 192); background: transparent;");
    label->setGeometry(QRectF(0, boxH - y - 19.44, 161.11, 19.44).toRect());
    row.control->setGeometry(QRectF(161.11, boxH - y - row.height, 152.78, row.height).toRect());
    y += row.height + step;
  }
  userNameTF_ = name;
  passwordTF_ = password;
  surePwdTF_ = sure;
  rootPopBtn_ = rights;

  // Five buttons and four gaps of 2.78 fill the width of the box: a = 366.67 gives buttons of
  // 71.11.
  const double buttonW = narrow ? (a - 11.11) / 5 : 86.67;
  struct ButtonEntry {
    const char* name;
    const char* title;
    QPointer<QPushButton>* field;
    void (UserManage::*action)();
  };
  const ButtonEntry buttons[] = {{"addDeviceBtn", "添加", &addBtn_, &UserManage::clickAdd},
                                 {"modifyDeviceBtn", "修改", &modifyBtn_, &UserManage::clickModify},
                                 {"deleteDeviceBtn", "删除", &deleteBtn_, &UserManage::clickDelete},
                                 {"saveBtn", "保存", &saveBtn_, &UserManage::clickSave},
                                 {"cancelBtn", "取消", &cancelBtn_, &UserManage::clickCancel}};
  double x = boxX;
  for (const ButtonEntry& entry : buttons) {
    auto* button = new QPushButton(qs(entry.title), this);
    button->setObjectName(entry.name);
    button->setStyleSheet(
        "QPushButton { color: black; background-color: rgb(200, 214, 226); border-radius: 4px; }"
        "QPushButton:disabled { color: rgb(120, 120, 120); background-color: rgb(120, 134, 146); }");
    button->setGeometry(QRectF(x, kInset + boxH + 25, std::max(0.0, buttonW), 25).toRect());
    // Copied out of the entry, because the handler outlives the buttons array, which ends with
    // this function.
    auto action = entry.action;
    connect(button, &QPushButton::clicked, this, [this, action] { act(action); });
    *entry.field = button;
    x += buttonW + 2.78;
  }
  // Return in a field of the box is "保存": nothing while the button is off, its checks otherwise.
  for (QLineEdit* field : {name, password, sure})
    connect(field, &QLineEdit::returnPressed, saveBtn_.data(), &QPushButton::click);
  // Widgets added to a page already on show stay hidden until shown. This also shows the add and
  // delete buttons, which the sync after build hides again.
  for (QWidget* w : findChildren<QWidget*>()) w->show();
}

void UserManageViewController::act(void (UserManage::*action)()) {
  pull();
  (manage_.get()->*action)();
  sync();
}

void UserManageViewController::pull() {
  // The input widgets are built and dropped together, so this one test stands for the four.
  if (!userNameTF_) return;
  manage_->fields.userName = userNameTF_->text().toStdString();
  manage_->fields.password = passwordTF_->text().toStdString();
  manage_->fields.surePassword = surePwdTF_->text().toStdString();
  manage_->fields.rights = rootPopBtn_->currentText().toStdString();
}

void UserManageViewController::sync() {
  if (!userNameTF_) return;
  const std::vector<zo::app::AppUser>& users = manage_->users();
  // Cells are replaced in place and the row count is touched only on a difference, so the table
  // keeps its selection while the number of users stays the same. setItem deletes the item it
  // replaces.
  if (model_ && model_->rowCount() != int(users.size())) model_->setRowCount(int(users.size()));
  for (size_t i = 0; model_ && i < users.size(); ++i) {
    model_->setItem(int(i), 0, new QStandardItem(qs(users[i].userName)));
    model_->setItem(int(i), 1, new QStandardItem(qs(users[i].rights)));
  }
  const UserManage::Fields& f = manage_->fields;
  userNameTF_->setText(qs(f.userName));
  passwordTF_->setText(qs(f.password));
  surePwdTF_->setText(qs(f.surePassword));
  const UserManage::RightsChoice rights = manage_->rightsChoice();
  QStringList items;
  for (const std::string& word : rights.items) items << qs(word);
  QStringList current;
  for (int i = 0; i < rootPopBtn_->count(); ++i) current << rootPopBtn_->itemText(i);
  // The list is refilled only when it differs; the index is set afterwards because clear resets
  // it.
  if (current != items) {
    rootPopBtn_->clear();
    rootPopBtn_->addItems(items);
  }
  rootPopBtn_->setCurrentIndex(rights.shown);
  const UserManage::Enabled& e = manage_->enabled();
  userNameTF_->setEnabled(e.fields);
  userNameTF_->setReadOnly(e.nameReadOnly);
  passwordTF_->setEnabled(e.fields);
  surePwdTF_->setEnabled(e.fields);
  rootPopBtn_->setEnabled(e.fields && e.rightsEnabled);
  modifyBtn_->setEnabled(e.modify);
  saveBtn_->setEnabled(e.save);
  cancelBtn_->setEnabled(e.cancel);
  addBtn_->setEnabled(e.add);
  deleteBtn_->setEnabled(e.remove);
  // Adding and deleting stay hidden: the page offers modification only.
  addBtn_->hide();
  deleteBtn_->hide();
  // In Modifying mode a sync brings the focus to the password field. This stands after setEnabled
  // because a disabled field cannot take the focus.
  if (manage_->mode() == UserManage::Mode::Modifying && !passwordTF_->hasFocus()) passwordTF_->setFocus();
}

void UserManageViewController::showTip(const std::string& message) {
  auto* dialog = new zo::shell::TipOfDevManageWindowController(window());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setMessage(qs(message));
  zo::shell::presentModal(dialog, this);
}

void UserManageViewController::showLongTip(const std::string& message) {
  auto* dialog = new zo::shell::LongTipOfDevManageWindowController(window());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setLongMessage(qs(message));
  zo::shell::presentModal(dialog, this);
}

void UserManageViewController::showTimed(const std::string& message, double seconds) {
  if (context_.services.notices) context_.services.notices->showFor(this, seconds, false, message);
}

void UserManageViewController::askToDelete() {
  auto* dialog = new zo::shell::WarnOfDevManageWindowController(window());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setMessage(qs(text::kConfirmDelete));
  connect(dialog->sureBtn(), &QPushButton::clicked, this, [this] { act(&UserManage::deleteTheUserReally); });
  // Kept before the dialog is presented, so closeDeleteConfirmation and deactivate can reach it
  // while it is open. Being a QPointer, it turns null once the closed dialog is deleted.
  confirm_ = dialog;
  zo::shell::presentModal(dialog, this);
}

void UserManageViewController::closeDeleteConfirmation() {
  if (confirm_) confirm_->close();
}

}  // namespace zo::settings
