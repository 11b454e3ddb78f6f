/*
 * Builds the region and device forms and reads the device form back. Each constructor lays out the
 * rows, fills them from what the caller passes, and only then attaches the editing rules and sets
 * the focus. The rules work through filterWhileEditing, which rewrites a field after the
 * operator's own edits. The confirm button is not connected here: the owner reads regionNameTF()
 * or fields() when it is pressed and decides whether to close.
 */
#include "app/devices/qt/DeviceDialogs.h"

#include <QLabel>

#include "app/devices/core/DeviceTexts.h"
#include "app/devices/core/RegionNames.h"
#include "app/model/TextCut.h"
#include "app/shell/qt/Theme.h"

namespace zo::devices {

namespace {
QString qs(const char* s) { return QString::fromUtf8(s); }
QString qs(const std::string& s) { return QString::fromStdString(s); }
constexpr double kCaptionWidth = 120;
constexpr double kFieldWidth = 230;

QLabel* caption(QWidget* dialog, const char* text, const QRect& field, const char* name) {
  auto* label = new QLabel(qs(text), dialog);
  label->setObjectName(name);
  // The caption runs from the dialog's left edge to 6 pixels short of its field; right alignment
  // makes captions of different lengths end at the same spot.
  label->setGeometry(0, field.top(), field.left() - 6, field.height());
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label->setFont(zo::shell::theme::font(14));
  label->setStyleSheet("color: rgb(192, 192, 192); background: transparent;");
  return label;
}

QLineEdit* field(QWidget* dialog, const QRect& frame, const char* name, bool editable) {
  auto* f = new QLineEdit(dialog);
  f->setObjectName(name);
  f->setGeometry(frame);
  f->setReadOnly(!editable);
  f->setStyleSheet(editable ? "color: rgb(30, 90, 200);"
                            : "color: rgb(150, 150, 150); background: transparent; border: none;");
  return f;
}
}  // namespace

// textEdited fires for the operator's edits and not for setText, so the setText below cannot start
// the handler again, and a text set by the program is shown as given until it is edited.
void filterWhileEditing(QLineEdit* f, std::function<std::string(const std::string&)> rule) {
  QObject::connect(f, &QLineEdit::textEdited, f, [f, rule](const QString& typed) {
    QString shown = qs(rule(typed.toStdString()));
    if (shown == typed) return;
    // setText would leave the cursor at the end. Typing '!' after AB in ABC under the region rule
    // gives a typed size of 4, a shown size of 3 and a cursor at 3, so it returns to 2, behind the
    // B.
    int cursor = std::min<int>(f->cursorPosition() - (typed.size() - shown.size()), shown.size());
    f->setText(shown);
    f->setCursorPosition(std::max(0, cursor));
  });
}

RegionWindowController::RegionWindowController(bool edit, const QString& name, const QString& parent,
                                               QWidget* parentWidget)
    : DialogWindowTemplate(zo::shell::DialogKind::Form,
                           qs(edit ? text::kEditRegionTitle : text::kAddRegionTitle), parentWidget) {
  setObjectName(edit ? "ModifyRegionWindowController" : "AddNewRegionWindowController");
  setFormRows(2);
  regionNameTF_ = field(this, formRow(0, kCaptionWidth, kFieldWidth), "regionNameTF", true);
  belongRegionTF_ = field(this, formRow(1, kCaptionWidth, kFieldWidth), "belongRegionTF", false);
  // The captions copy their fields' geometry, so the fields must be placed first.
  caption(this, text::kRegionNameCaption, regionNameTF_->geometry(), "regionNameLabel");
  caption(this, text::kParentRegionCaption, belongRegionTF_->geometry(), "belongRegionLabel");
  regionNameTF_->setText(name);
  belongRegionTF_->setText(parent);
  filterWhileEditing(regionNameTF_, regionNameAfterEdit);
  // The name is what both forms are for: typing starts there, never on "确定".
  regionNameTF_->setFocus();
  // Children created later stack above earlier ones, so the title is lifted over the new rows.
  titleLabel_->raise();
}

DeviceWindowController::DeviceWindowController(bool edit, const DeviceDialog& d, QWidget* parentWidget)
    : DialogWindowTemplate(zo::shell::DialogKind::Form,
                           qs(edit ? text::kEditDeviceTitle : text::kAddDeviceTitle), parentWidget),
      realRegions_(d.regions.real) {
  setObjectName(edit ? "ModifyDeviceWindowController" : "AddNewDeviceWindowController");
  setFormRows(5);
  uid_ = field(this, formRow(0, kCaptionWidth, kFieldWidth), "devUID_TF", !edit);
  name_ = field(this, formRow(1, kCaptionWidth, kFieldWidth), "devName_TF", true);
  user_ = field(this, formRow(2, kCaptionWidth, kFieldWidth), "userName_TF", true);
  password_ = field(this, formRow(3, kCaptionWidth, kFieldWidth), "password_TF", true);
  password_->setEchoMode(QLineEdit::Password);
  region_ = new QComboBox(this);
  region_->setObjectName("region_PopBtn");
  region_->setGeometry(formRow(4, kCaptionWidth, kFieldWidth));
  caption(this, text::kUidCaption, uid_->geometry(), "devUID_Label");
  caption(this, text::kNameCaption, name_->geometry(), "devName_Label");
  caption(this, text::kUserCaption, user_->geometry(), "userName_Label");
  caption(this, text::kPasswordCaption, password_->geometry(), "password_Label");
  caption(this, text::kRegionCaption, region_->geometry(), "region_Label");
  // The list shows regions.shown, but fields() answers from regions.real by the same index, so the
  // two lists must stay in the same order.
  for (const std::string& shown : d.regions.shown) region_->addItem(qs(shown));
  region_->setCurrentIndex(d.regions.selected);
  uid_->setText(qs(d.fields.uid));
  name_->setText(qs(d.fields.name));
  user_->setText(qs(d.fields.user));
  password_->setText(qs(d.fields.password));
  // Read-only stops typing alone: fields() still returns the password set above.
  if (d.passwordLocked) {
    password_->setReadOnly(true);
    password_->setStyleSheet("color: rgb(170, 170, 170);");
    password_->setToolTip(qs(text::kPasswordLocked));
  }
  if (!edit)
    filterWhileEditing(uid_, [](const std::string& typed) {
      // Upper-casing comes before the cut because it can lengthen text: ß becomes SS.
      std::string upper = QString::fromStdString(typed).toUpper().toStdString();
      return zo::model::cutToUtf16Units(upper, kUidFieldUnits);
    });
  filterWhileEditing(
      name_, [](const std::string& typed) { return zo::model::cutToUtf16Units(typed, kDeviceNameUnits); });
  // Typing starts in the first field that takes it (the UID cannot change once added), never on
  // "确定", which would take the first key for an empty form's confirmation.
  (edit ? name_ : uid_)->setFocus();
  titleLabel_->raise();
}

DeviceFields DeviceWindowController::fields() const {
  DeviceFields f;
  f.uid = uid_->text().toStdString();
  f.name = name_->text().toStdString();
  f.user = user_->text().toStdString();
  f.password = password_->text().toStdString();
  int i = region_->currentIndex();
  // No selection gives index -1; then, or past the end of the list, region keeps its default.
  if (i >= 0 && static_cast<size_t>(i) < realRegions_.size()) f.region = realRegions_[static_cast<size_t>(i)];
  return f;
}

}  // namespace zo::devices
