// The common dialogs: small frameless windows with one look (dark content, a title strip across the
// top, image-style OK/Cancel buttons laid out as fractions of the width), opened one way
// (presentModal: centred over the opener's window, the film over the opener, application-modal
// until closed). A dialog reports only through its buttons; the opener wires OK (and the login
// dialog's Cancel). Buttons that only dismiss close the dialog themselves.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <functional>

#include "app/shell/core/DialogLayout.h"

namespace zo::shell {

class Overlays;

class DialogWindowTemplate : public QDialog {
  Q_OBJECT
 public:
  DialogWindowTemplate(DialogKind kind, const QString& title, QWidget* parent = nullptr);

  DialogKind kind() const { return kind_; }
  QPushButton* sureBtn() const { return sureBtn_; }
  QPushButton* cancelBtn() const { return cancelBtn_; }
  // The message label (notices and confirmations).
  QLabel* tipContentLabel() const { return label_; }
  void setMessage(const QString& message);
  QLabel* titleLabel() const { return titleLabel_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  // Flips a rectangle measured from the bottom-left corner into widget coordinates.
  QRect toWidget(const RectF& r) const;
  // A form: the window's height for `rows` field rows (the buttons move with the bottom), and the
  // frame of row `row`'s field that starts `captionWidth` from the left edge.
  void setFormRows(int rows);
  QRect formRow(int row, double captionWidth, double fieldWidth) const;
  QPushButton* makeButton(const QString& title, const RectF& frame, double fontPt, bool bold);

  DialogKind kind_;
  DialogLayout layout_;
  QPushButton* sureBtn_ = nullptr;
  QPushButton* cancelBtn_ = nullptr;
  QLabel* label_ = nullptr;
  QLabel* titleLabel_ = nullptr;

 private:
  QPoint dragOffset_;
};

// "提示": one button that closes it; the opener sets the message.
class TipOfDevManageWindowController : public DialogWindowTemplate {
  Q_OBJECT
 public:
  explicit TipOfDevManageWindowController(QWidget* parent = nullptr);
};

// "提示" with a message of at most two lines, sized to its text by showLongNotice().
class LongTipOfDevManageWindowController : public DialogWindowTemplate {
  Q_OBJECT
 public:
  explicit LongTipOfDevManageWindowController(QWidget* parent = nullptr);
  // Sets the message and gives the label the height the text needs (two lines at most).
  void setLongMessage(const QString& message);
};

// "警告" with OK and Cancel and a message of at most two lines.
class ChoseAndTipWindowController : public DialogWindowTemplate {
  Q_OBJECT
 public:
  explicit ChoseAndTipWindowController(QWidget* parent = nullptr);
};

class WarnOfDevManageWindowController : public DialogWindowTemplate {
  Q_OBJECT
 public:
  explicit WarnOfDevManageWindowController(QWidget* parent = nullptr);
};

class LongWarningWindowController : public DialogWindowTemplate {
  Q_OBJECT
 public:
  explicit LongWarningWindowController(QWidget* parent = nullptr);
};

// "你确定要注销用户？"
class UserLogoutWindowController : public DialogWindowTemplate {
  Q_OBJECT
 public:
  explicit UserLogoutWindowController(QWidget* parent = nullptr);
};

// "你确定要退出系统？"
class QuitAppNoitceWindowController : public DialogWindowTemplate {
  Q_OBJECT
 public:
  explicit QuitAppNoitceWindowController(QWidget* parent = nullptr);
};

// "登录": the users in a pop-up and a password field (the password is never shown).
class UserLoginWindowController : public DialogWindowTemplate {
  Q_OBJECT
 public:
  explicit UserLoginWindowController(QWidget* parent = nullptr);
  QComboBox* userNamePopBtn() const { return userNamePopBtn_; }
  QLineEdit* passwordTF() const { return passwordTF_; }
  void setUsers(const std::vector<std::string>& names, const std::string& chosen, bool passwordEnabled);
  // Esc and the window's own closing act as Cancel when the opener set this.
  std::function<void()> onCancel;

 protected:
  void reject() override;

 private:
  QComboBox* userNamePopBtn_ = nullptr;
  QLineEdit* passwordTF_ = nullptr;
};

// Shows `dialog` application-modal, centred over `opener`'s window, with the film over the opener's
// window while it is open. `onClosed` runs when it closes (by any path); the film is gone by then.
// The film comes from `overlays` (the shared overlays when none is given).
void presentModal(QDialog* dialog, QWidget* opener, std::function<void()> onClosed = {},
                  Overlays* overlays = nullptr);

}  // namespace zo::shell
