/*
 * Builds the SD card page's widgets on request and links them to the SDCardSettings base. Operator
 * actions go down into the base through editForm(), editLength() and the click methods; the base's
 * state comes back through showForm() and showGrid(). makeViews() has to run before those two have
 * any effect, and removeViews() makes them do nothing again. Questions and notices open as modal
 * dialogs that delete themselves on closing.
 */
#include "app/params/qt/alarm/SDCardSettingsViewController.h"

#include <QSignalBlocker>

#include "app/params/qt/alarm/OneWeekRecSelectHalfAnHourView.h"
#include "app/params/qt/alarm/PageControls.h"
#include "app/shell/qt/Dialogs.h"

namespace zo::params {

using namespace controls;

namespace {
// With these values the right-hand buttons end at 13.9 + 437 + 75 = 525.9, about level with the
// right edge of the 512-wide week editor.
constexpr double kX = 13.9, kButtonW = 75, kButtonH = 25;
const QColor kLight(211, 211, 211);
}  // namespace

SDCardSettingsViewController::SDCardSettingsViewController(Deps deps, AppCameraOf appCamera, QWidget* parent)
    : QWidget(parent), SDCardSettings(deps, std::move(appCamera)) {
  pageLook(this, "sdCardSetVC");
}

void SDCardSettingsViewController::makeViews() {
  // Entries from an earlier showing would otherwise stay in the list beside the new ones.
  recordingViews_.clear();
  plan_ = check(this, "startUsePlanRecord_Btn", "启用计划录像", {kX, 10, 200, 22});
  streamLabel_ = caption(this, "streamType_Label", "码流类型：", {kX, 40, 80, 22});
  stream_ = popUp(this, "streamType_PopBtn", form().streamItems, {kX + 80, 40, 110, 24});
  auto* lengthCaption = caption(this, "recordTimeLength_Label", "录像长度：", {kX + 210, 40, 80, 22});
  length_ = field(this, "recordTimeLength_TF", {kX + 290, 40, 60, 22});
  auto* seconds = caption(this, "recordTimeLength_Unit_Label", "秒", {kX + 354, 40, 20, 22});
  auto* hint = caption(this, "recordTimeLength_Range_Label", "(15~900)", {kX + 376, 40, 80, 22});
  caption(this, "sdCard_TotalCapacity_Label", "SD卡总空间：", {kX, 74, 110, 22});
  total_ = caption(this, "sdCard_TotalCapacity_Range_Label", "", {kX + 110, 74, 140, 22});
  getUpper_ = button(this, "_getSDCardInfos_Btn222", "获取", {kX + 437, 72, kButtonW, kButtonH});
  caption(this, "sdCard_UsefulCapacity_Label", "SD卡可用空间：", {kX, 104, 110, 22});
  available_ = caption(this, "sdCard_UsefulCapacity_Range_Label", "", {kX + 110, 104, 140, 22});
  format_ = button(this, "formatSDCard_Btn", "格式化", {kX + 437, 102, kButtonW, kButtonH});
  week_ = new OneWeekRecSelectHalfAnHourView(grid(), scheduler(), this);
  week_->move(static_cast<int>(kX), 140);
  // The editor sizes itself to 240 high in its constructor, so the button row starts at 140 + 240
  // + 10 = 390.
  const int below = 140 + week_->height() + 10;
  auto* all = button(this, "_selectAllList_Btn", "全选列表", {kX, double(below), kButtonW, kButtonH});
  auto* clear = button(this, "_clearAllList_Btn", "清除列表", {kX + 85, double(below), kButtonW, kButtonH});
  getLower_ = button(this, "getSDCardInfos_Btn", "获取", {kX + 437 - 85, double(below), kButtonW, kButtonH});
  set_ = button(this, "_setSDCardInfos_Btn", "设置", {kX + 437, double(below), kButtonW, kButtonH});
  // These are the controls that showForm() shows or hides together. The capacity rows and the
  // format button are left out, so they stay visible when recording is not shown.
  for (QWidget* w : std::initializer_list<QWidget*>{plan_, streamLabel_, stream_, lengthCaption, length_,
                                                    seconds, hint, week_, all, clear, getLower_, set_})
    recordingViews_.emplace_back(w);
  showAll(this);

  // The handlers are connected after the controls are filled, so the first filling of the stream
  // list does not write to the form.
  connect(plan_, &QCheckBox::toggled, this, [this](bool on) { editForm().planRecord = on; });
  connect(stream_, &QComboBox::currentIndexChanged, this, [this](int i) { editForm().streamIndex = i; });
  // textEdited is not emitted by setText(), so putting back the kept text does not call this
  // handler again.
  connect(length_, &QLineEdit::textEdited, this, [this](const QString& typed) {
    const QString kept = qs(editLength(typed.toStdString()));
    if (kept != typed) length_->setText(kept);
  });
  connect(getUpper_, &QPushButton::clicked, this, [this] { clickToGetInfosOfSDCard(); });
  connect(getLower_, &QPushButton::clicked, this, [this] { clickToGetInfosOfSDCard(); });
  connect(format_, &QPushButton::clicked, this, [this] { clickToFormatSDCard(); });
  connect(all, &QPushButton::clicked, this, [this] { clickToSelectAllList(); });
  connect(clear, &QPushButton::clicked, this, [this] { clickToClearAllList(); });
  connect(set_, &QPushButton::clicked, this, [this] { clickToSetInfosOfSDCard(); });
}

void SDCardSettingsViewController::removeViews() {
  // The widgets live on until the event loop deletes them, so their guarded pointers are not null
  // yet. Clearing plan_ stops showForm() and clearing week_ stops showGrid() from writing to
  // widgets about to go.
  plan_ = nullptr;
  week_ = nullptr;
  recordingViews_.clear();
  dropAll(this);
}

void SDCardSettingsViewController::showForm(const SDCardForm& f) {
  // plan_ stands for the whole set, since makeViews() creates all the controls together.
  if (!plan_) return;
  for (const auto& w : recordingViews_)
    if (w) w->setVisible(f.recordingShown);
  // The upper button takes the place of the lower one, which is hidden along with the recording
  // controls.
  getUpper_->setVisible(!f.recordingShown);
  {
    // toggled also fires on setChecked(), and its handler would write the value back into the form
    // being shown.
    QSignalBlocker block(plan_);
    plan_->setChecked(f.planRecord);
  }
  ValueChoices streams;
  streams.texts = f.streamItems;
  streams.selected = f.streamIndex;
  showChoices(stream_, streams);
  stream_->setEnabled(f.streamEnabled);
  streamLabel_->setEnabled(f.streamEnabled);
  // Setting the text moves the cursor to the end, so an unchanged text is left alone while the
  // operator types in the middle of it.
  if (length_->text() != qs(f.length)) length_->setText(qs(f.length));
  total_->setText(qs(f.total));
  available_->setText(qs(f.available));
  format_->setEnabled(f.formatEnabled);
  getLower_->setEnabled(f.getEnabled);
  set_->setEnabled(f.setEnabled);
  // A disabled widget gets no mouse input, so the grid cannot be edited until the schedule has
  // been read.
  week_->setEnabled(f.scheduleRead);
}

void SDCardSettingsViewController::showGrid(const WeekGrid&) {
  if (week_) week_->gridChanged();
}

void SDCardSettingsViewController::confirm(const std::string& message, std::function<void()> yes) {
  auto* dialog = new zo::shell::ChoseAndTipWindowController(window());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setObjectName("choseAndTipWindowC");
  dialog->setMessage(qs(message));
  // With the page as context, the connection ends if the page is destroyed first, and yes is then
  // not called. Closing only schedules the dialog's deletion, so the stored function is still
  // there for the next line.
  connect(dialog->sureBtn(), &QPushButton::clicked, this, [dialog, yes = std::move(yes)] {
    dialog->close();
    yes();
  });
  zo::shell::presentModal(dialog, this);
}

void SDCardSettingsViewController::showDialog(const std::string& message) {
  auto* dialog = new zo::shell::TipOfDevManageWindowController(window());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setObjectName("tipDevMag_WindowC");
  dialog->setMessage(qs(message));
  zo::shell::presentModal(dialog, this);
}

}  // namespace zo::params
