/*
 * Builds the frameless dialogs from a kind: the base constructor takes size and frames from the
 * layout helpers, creates the buttons, message label and title, and paints the background and
 * title strip itself. Subclasses add a title, a fixed message or, for login, their own fields.
 * Frames are measured from the bottom-left corner and pass through toWidget(), which depends on
 * the current height, so the size has to be set before children are placed. presentModal() then
 * centres a dialog, lays the film over the opener's window and shows it without blocking; the
 * finished signal takes the film away and calls back.
 */
#include "app/shell/qt/Dialogs.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include "app/shell/core/Texts.h"
#include "app/shell/qt/Overlays.h"
#include "app/shell/qt/Theme.h"

namespace zo::shell {

namespace {
QString qs(const char* s) { return QString::fromUtf8(s); }

const char* kButtonStyle =
    "QPushButton { color: black; border: 1px solid rgb(150, 160, 170); border-radius: 4px;"
    " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 rgb(246, 248, 250), stop:1 rgb(198, 208, "
    "218)); }"
    "QPushButton:pressed { background: qlineargradient(x1:0, y1:0, x2:0, y2:1,"
    " stop:0 rgb(170, 190, 210), stop:1 rgb(220, 230, 240)); }";
}  // namespace

DialogWindowTemplate::DialogWindowTemplate(DialogKind kind, const QString& title, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), kind_(kind) {
  SizeF size = dialogWindowSize(kind);
  // The size comes before the children because toWidget() reads height() to place them.
  setFixedSize(static_cast<int>(size.width), static_cast<int>(size.height));
  setWindowTitle(title);
  // A closed dialog deletes itself, so whoever keeps a pointer to one past its closing needs a
  // QPointer.
  setAttribute(Qt::WA_DeleteOnClose, true);
  layout_ = dialogLayout(kind, size.width);

  // A login dialog gets no buttons here; its own constructor makes them, and until then sureBtn_
  // and cancelBtn_ are null.
  if (kind != DialogKind::Login) {
    bool twoButtons = layout_.cancel.has_value();
    // With a Cancel button present, OK is left unconnected for the opener to wire, and Cancel
    // rejects. A lone OK simply accepts.
    sureBtn_ = makeButton(qs(text::kOk), layout_.ok, layout_.buttonFontPt, layout_.buttonBold);
    if (twoButtons) {
      cancelBtn_ = makeButton(qs(text::kCancel), *layout_.cancel, layout_.buttonFontPt, layout_.buttonBold);
      cancelBtn_->setObjectName("cancelBtn");
      connect(cancelBtn_, &QPushButton::clicked, this, &QDialog::reject);
    } else {
      connect(sureBtn_, &QPushButton::clicked, this, &QDialog::accept);
    }
  }
  // Login and form dialogs have no message label, so label_ stays null for them.
  if (kind != DialogKind::Login && kind != DialogKind::Form) {
    label_ = new QLabel(this);
    label_->setObjectName(layout_.cancel.has_value() &&
                                  (kind == DialogKind::ChoseAndTip || kind == DialogKind::UserLogout ||
                                   kind == DialogKind::QuitApp)
                              ? "noticeLabel"
                              : "tipContentLabel");
    label_->setGeometry(toWidget(layout_.label));
    label_->setAlignment(Qt::AlignCenter);
    label_->setWordWrap(layout_.maxLines != 1);
    label_->setFont(theme::font(layout_.labelFontPt));
    label_->setStyleSheet("color: rgb(192, 192, 192); background: transparent;");
  }

  // The title strip, last, so it lies above everything else.
  titleLabel_ = new QLabel(title, this);
  titleLabel_->setObjectName("titleLabel");
  titleLabel_->setFont(theme::font(13, true));
  titleLabel_->setStyleSheet("color: rgb(204, 204, 204); background: transparent;");
  titleLabel_->setGeometry(static_cast<int>(kDialogTitleLeft), static_cast<int>(kDialogTitleTop),
                           width() - static_cast<int>(kDialogTitleLeft),
                           static_cast<int>(kDialogTitleStripHeight - kDialogTitleTop));
}

void DialogWindowTemplate::setFormRows(int rows) {
  SizeF size = formWindowSize(rows);
  setFixedSize(static_cast<int>(size.width), static_cast<int>(size.height));
  // Frames count from the bottom, so they are worked out again after the height changes. A button
  // at y 20 and 24 high sits at top 156 in a window of 200 and at 196 in one of 240.
  if (sureBtn_) sureBtn_->setGeometry(toWidget(layout_.ok));
  if (cancelBtn_ && layout_.cancel) cancelBtn_->setGeometry(toWidget(*layout_.cancel));
}

QRect DialogWindowTemplate::formRow(int row, double captionWidth, double fieldWidth) const {
  // Rows are counted downwards from the title strip, unlike the button frames, so a row keeps its
  // place whatever the window's height.
  int top = static_cast<int>(kDialogTitleStripHeight + 16 + row * kFormRowHeight);
  return QRect(static_cast<int>(captionWidth), top, static_cast<int>(fieldWidth), 24);
}

QRect DialogWindowTemplate::toWidget(const RectF& r) const {
  // Uses the height at the time of the call; a frame converted before a resize is stale
  // afterwards.
  double top = height() - r.y - r.height;
  return QRectF(r.x, top, r.width, r.height).toRect();
}

QPushButton* DialogWindowTemplate::makeButton(const QString& title, const RectF& frame, double fontPt,
                                              bool bold) {
  auto* button = new QPushButton(title, this);
  // Every button starts out with this object name, and callers rename the Cancel button
  // afterwards. A fontPt of 0 keeps the default font.
  button->setObjectName("sureBtn");
  button->setGeometry(toWidget(frame));
  if (fontPt > 0) button->setFont(theme::font(fontPt, bold));
  button->setStyleSheet(kButtonStyle);
  button->setCursor(Qt::PointingHandCursor);
  return button;
}

void DialogWindowTemplate::setMessage(const QString& message) {
  // Does nothing for the kinds that have no message label.
  if (label_) label_->setText(message);
}

void DialogWindowTemplate::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), theme::dialogContent());
  QLinearGradient strip(0, 0, 0, kDialogTitleStripHeight);
  strip.setColorAt(0, QColor(70, 92, 112));
  strip.setColorAt(1, QColor(44, 62, 78));
  painter.fillRect(QRectF(0, 0, width(), kDialogTitleStripHeight), strip);
}

void DialogWindowTemplate::mousePressEvent(QMouseEvent* event) {
  // Remembers where inside the window the press fell, so that the same spot stays under the
  // pointer. A window at (100, 100) pressed at (130, 110) stores (30, 10); dragging to (230, 160)
  // moves it to (200, 150).
  dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
  QDialog::mousePressEvent(event);
}

void DialogWindowTemplate::mouseMoveEvent(QMouseEvent* event) {
  if (event->buttons() & Qt::LeftButton) move(event->globalPosition().toPoint() - dragOffset_);
  QDialog::mouseMoveEvent(event);
}

TipOfDevManageWindowController::TipOfDevManageWindowController(QWidget* parent)
    : DialogWindowTemplate(DialogKind::Tip, qs(text::kTitleTip), parent) {
  setObjectName("TipOfDevManageWindowController");
}

LongTipOfDevManageWindowController::LongTipOfDevManageWindowController(QWidget* parent)
    : DialogWindowTemplate(DialogKind::LongTip, qs(text::kTitleTip), parent) {
  setObjectName("LongTipOfDevManageWindowController");
}

void LongTipOfDevManageWindowController::setLongMessage(const QString& message) {
  setMessage(message);
  QFontMetricsF metrics(label_->font());
  double lineHeight = metrics.lineSpacing();
  double h = theme::sizeForLblContent(message, width(), label_->font()).height();
  h = std::min(h, 2 * lineHeight);  // at most two lines
  QRect g = label_->geometry();
  int bottom = g.bottom();
  // The label grows upwards from a fixed bottom edge. QRect::bottom() is top + height - 1, hence
  // the + 1: a label with bottom 79 and a new height of 32 gets top 48 and still ends at 79.
  label_->setGeometry(0, bottom - static_cast<int>(h + 0.5) + 1, width(), static_cast<int>(h + 0.5));
}

ChoseAndTipWindowController::ChoseAndTipWindowController(QWidget* parent)
    : DialogWindowTemplate(DialogKind::ChoseAndTip, qs(text::kTitleWarn), parent) {
  setObjectName("ChoseAndTipWindowController");
}

WarnOfDevManageWindowController::WarnOfDevManageWindowController(QWidget* parent)
    : DialogWindowTemplate(DialogKind::Warn, qs(text::kTitleWarn), parent) {
  setObjectName("WarnOfDevManageWindowController");
}

LongWarningWindowController::LongWarningWindowController(QWidget* parent)
    : DialogWindowTemplate(DialogKind::LongWarning, qs(text::kTitleWarn), parent) {
  setObjectName("LongWarningWindowController");
}

UserLogoutWindowController::UserLogoutWindowController(QWidget* parent)
    : DialogWindowTemplate(DialogKind::UserLogout, qs(text::kTitleWarn), parent) {
  setObjectName("UserLogoutWindowController");
  setMessage(qs(text::kConfirmLogout));
}

QuitAppNoitceWindowController::QuitAppNoitceWindowController(QWidget* parent)
    : DialogWindowTemplate(DialogKind::QuitApp, qs(text::kTitleWarn), parent) {
  setObjectName("QuitAppNoitceWindowController");
  setMessage(qs(text::kConfirmQuit));
}

UserLoginWindowController::UserLoginWindowController(QWidget* parent)
    : DialogWindowTemplate(DialogKind::Login, qs(text::kTitleLogin), parent) {
  setObjectName("UserLoginWindowController");
  // Neither button is connected here: the opener wires both, so pressing one does not close the
  // dialog by itself. The login layout must carry a cancel frame, since it is dereferenced
  // directly.
  sureBtn_ = makeButton(qs(text::kOk), layout_.ok, 0, false);
  cancelBtn_ = makeButton(qs(text::kCancel), *layout_.cancel, 0, false);
  cancelBtn_->setObjectName("cancelBtn");

  auto caption = [this](const char* text, const RectF& frame, const char* name) {
    auto* label = new QLabel(QString::fromUtf8(text), this);
    label->setObjectName(name);
    label->setGeometry(toWidget(frame));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setFont(theme::font(15));
    label->setStyleSheet("color: rgb(192, 192, 192); background: transparent;");
    return label;
  };
  caption(text::kUserNameCaption, layout_.userCaption, "userNameLabel");
  caption(text::kPasswordCaption, layout_.passwordCaption, "passWordLabel");

  userNamePopBtn_ = new QComboBox(this);
  userNamePopBtn_->setObjectName("userNamePopBtn");
  userNamePopBtn_->setGeometry(toWidget(layout_.userPopup));
  passwordTF_ = new QLineEdit(this);
  passwordTF_->setObjectName("passwordTF");
  passwordTF_->setEchoMode(QLineEdit::Password);
  passwordTF_->setGeometry(toWidget(layout_.passwordField));
  // The fields were created after the base class's title, so the title has to be raised again to
  // lie on top.
  titleLabel_->raise();
}

void UserLoginWindowController::setUsers(const std::vector<std::string>& names, const std::string& chosen,
                                         bool passwordEnabled) {
  userNamePopBtn_->clear();
  for (const std::string& name : names) userNamePopBtn_->addItem(QString::fromStdString(name));
  // If the chosen name is not in the list, the combo box stays on its first entry, which Qt
  // selects as items are added. With duplicate names the first match is taken.
  int index = userNamePopBtn_->findText(QString::fromStdString(chosen));
  if (index >= 0) userNamePopBtn_->setCurrentIndex(index);
  passwordTF_->setEnabled(passwordEnabled);
  if (passwordEnabled) passwordTF_->setFocus();
}

// QDialog sends both Esc and a window close through here. With onCancel set the dialog is not
// closed by this method; the callback decides. The local copy keeps the callable alive even if the
// dialog and its member go away during the call.
void UserLoginWindowController::reject() {
  if (onCancel) {
    auto cancel = onCancel;  // may close us
    cancel();
  } else {
    QDialog::reject();
  }
}

void presentModal(QDialog* dialog, QWidget* opener, std::function<void()> onClosed, Overlays* overlays) {
  if (!overlays) overlays = &Overlays::shared();
  QWidget* window = opener ? opener->window() : nullptr;
  if (window) {
    QRect frame = window->geometry();
    // A window at x 100 and 1000 wide with a dialog 400 wide gives 100 + 500 - 200 = 400.
    dialog->move(frame.x() + frame.width() / 2 - dialog->width() / 2,
                 frame.y() + frame.height() / 2 - dialog->height() / 2);
  }
  // The opener's window may be destroyed while the dialog is open, so it is held weakly. The
  // overlays pointer is captured raw and has to outlive the dialog.
  QPointer<QWidget> content = window;
  QObject::connect(dialog, &QDialog::finished, dialog, [overlays, content, onClosed] {
    // Removing the film before the callback matters when the callback presents another dialog: the
    // film added for that one is not taken down by this removal.
    overlays->removeTheThinFilm(content);
    if (onClosed) onClosed();
  });
  if (window) overlays->addOneThinFilm(window);
  dialog->setWindowModality(Qt::ApplicationModal);
  // show() returns at once, unlike exec(), so code after presentModal() runs while the dialog is
  // still open. Work that must wait for the closing belongs in onClosed.
  dialog->show();
  dialog->raise();
  dialog->activateWindow();
}

}  // namespace zo::shell
