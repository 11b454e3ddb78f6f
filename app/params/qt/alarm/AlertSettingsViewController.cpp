/*
 * Builds the alarm page's four boxes and keeps their controls in step with the form held by
 * AlertSettings. Simple controls write straight into editForm(); the voice, contact mode and alarm
 * sound controls go through a base class method first and are then redrawn from form(). The
 * buttons call the base class, which in turn draws through showForm() and showDialog().
 * makeViews() must have run before showForm() has any effect, and dropViews() ends that state by
 * clearing motion_.
 */
#include "app/params/qt/alarm/AlertSettingsViewController.h"

#include <QSignalBlocker>

#include "app/params/qt/alarm/PageControls.h"
#include "app/shell/qt/Dialogs.h"

namespace zo::params {

using namespace controls;

namespace {
const QColor kBoxFill(33, 50, 62);
// The boxes are stacked by hand: each y is the sum of the heights above plus one kGap per box, so
// a changed height must also be changed in the sums of the boxes below.
constexpr double kBoxX = 13.9, kBoxW = 444.4, kGap = 4.6;
constexpr double kButtonW = 75, kButtonH = 25;
}  // namespace

AlertSettingsViewController::AlertSettingsViewController(Deps deps, AppCameraOf appCamera, QWidget* parent)
    : QWidget(parent), AlertSettings(deps, std::move(appCamera)) {
  pageLook(this, "alertSetVC");
}

void AlertSettingsViewController::makeViews() {
  makeMotionBox();
  makeVoiceBox();
  makeExternalBox();
  makeLinkageBox();
  showAll(this);
  // Both buttons are created and connected in makeLinkageBox() but kept out of sight. This has to
  // follow showAll(), and the names must match those given there, because findChild() returns null
  // for an unknown name.
  findChild<QWidget*>("_setEmailAlert_Btn")->hide();
  findChild<QWidget*>("_setFTPAlert_Btn")->hide();
}

void AlertSettingsViewController::dropViews() {
  motion_ = nullptr;  // showForm() finds no controls until the next visit
  dropAll(this);
}

void AlertSettingsViewController::makeMotionBox() {
  auto* b = box(this, "_moveDetection_V", "移动侦测", {kBoxX, 0, kBoxW, 81.8}, kBoxFill);
  motion_ = check(b, "moveDetection_Btn", "移动侦测", {10, 22, 200, 22});
  caption(b, "_sensitivity_label", "灵敏度：", {10, 50, 70, 22});
  sensitivity_ = popUp(b, "sensitivity_PopBtn", motionSensitivityChoices().texts, {80, 50, 120, 24});
  auto* set = button(b, "_setMoveDetection_Btn", "设置", {kBoxW - 10 - kButtonW, 50, kButtonW, kButtonH});
  // toggled also fires when code changes the box, which is why showForm() blocks signals while it
  // sets it.
  connect(motion_, &QCheckBox::toggled, this, [this](bool on) { editForm().motionOn = on; });
  // The index goes into the form unchecked; Qt passes -1 when the list has no current entry, so
  // selected can hold -1.
  connect(sensitivity_, &QComboBox::currentIndexChanged, this,
          [this](int i) { editForm().sensitivity.selected = i; });
  connect(set, &QPushButton::clicked, this, [this] { setForTheInfosOfMoveDetection(); });
}

void AlertSettingsViewController::makeVoiceBox() {
  // Gives 86.4: the motion box's 81.8 plus one gap of 4.6.
  const double y = 81.8 + kGap;
  auto* b = box(this, "_voiceAlert_V", "声音报警", {kBoxX, y, kBoxW, 73.4}, kBoxFill);
  caption(b, "_voiceAlert_label", "声音报警", {10, 20, 70, 22});
  voiceOn_ = radio(b, "on_voiceAlert_Btn", "开启", {90, 20, 70, 22});
  voiceOff_ = radio(b, "off_voiceAlert_Btn", "关闭", {170, 20, 70, 22});
  caption(b, "_voiceRange_label", "声音范围：", {10, 44, 80, 22});
  volume_ = field(b, "voiceRange_TF", {90, 44, 80, 22});
  volume_->setStyleSheet("QLineEdit { border: 1.5px solid rgb(58, 130, 205); }");
  caption(b, "_voiceRange_notice_label", "1-100", {176, 44, 60, 22});
  auto* set = button(b, "_setVoiceAlert_Btn", "设置", {kBoxW - 10 - kButtonW, 44, kButtonW, kButtonH});
  // clicked comes from a user's click and not from setChecked(), so the redraw cannot call this
  // handler again. The redraw also sets the opposite button and enables or greys the volume field.
  connect(voiceOn_, &QRadioButton::clicked, this, [this] {
    chooseVoice(true);
    showForm(form());
  });
  connect(voiceOff_, &QRadioButton::clicked, this, [this] {
    chooseVoice(false);
    showForm(form());
  });
  // editVolume() returns the text to keep. Writing it back raises no second textEdited, and
  // skipping equal text leaves the cursor where the operator is typing, since setText() moves it
  // to the end.
  connect(volume_, &QLineEdit::textEdited, this, [this](const QString& typed) {
    const QString kept = qs(editVolume(typed.toStdString()));
    if (kept != typed) volume_->setText(kept);
  });
  connect(set, &QPushButton::clicked, this, [this] { setForTheInfosOfVoiceAlert(); });
}

void AlertSettingsViewController::makeExternalBox() {
  // Gives 164.4: 81.8 + 73.4 + 9.2 for two gaps.
  const double y = 81.8 + 73.4 + 2 * kGap;
  auto* b = box(this, "_externalAlert_V", "外置报警", {kBoxX, y, kBoxW, 75.5}, kBoxFill);
  external_ = check(b, "externalAlert_Btn", "外置报警", {10, 20, 200, 22});
  caption(b, "_externalAlertMode_label", "外置报警模式", {10, 46, 100, 22});
  alwaysOpen_ = radio(b, "on_Always_externalAlertMode_Btn", "常开", {115, 46, 70, 22});
  alwaysClosed_ = radio(b, "off_Always_externalAlertMode_Btn", "常关", {190, 46, 70, 22});
  auto* set = button(b, "_setExternalAlert_Btn", "设置", {kBoxW - 10 - kButtonW, 46, kButtonW, kButtonH});
  connect(external_, &QCheckBox::toggled, this, [this](bool on) { editForm().externalOn = on; });
  // As with the voice pair, the choice goes into the form first and both buttons are then drawn
  // from it, so they show opposite states.
  connect(alwaysOpen_, &QRadioButton::clicked, this, [this] {
    chooseAlwaysOpen(true);
    showForm(form());
  });
  connect(alwaysClosed_, &QRadioButton::clicked, this, [this] {
    chooseAlwaysOpen(false);
    showForm(form());
  });
  connect(set, &QPushButton::clicked, this, [this] { setForTheInfosOfExternalAlert(); });
}

void AlertSettingsViewController::makeLinkageBox() {
  // Gives y = 244.5, so the box ends at 521.2 and the button below it, a child of the page, starts
  // at 531.2.
  const double y = 81.8 + 73.4 + 75.5 + 3 * kGap, h = 276.7;
  auto* b = box(this, "_alarmLinkage_V", "报警联动", {kBoxX, y, kBoxW, h}, kBoxFill);
  // 357.4 within the box; the page's own button adds kBoxX to the same sum and so lines up in this
  // column at 371.3.
  const double right = kBoxW - 12 - kButtonW;
  email_ = check(b, "emailSend_Alert_Btn", "E-mail报警并发送报警图片", {10, 20, 260, 22});
  button(b, "_setEmailAlert_Btn", "E-mail设置", {right, 20, kButtonW, kButtonH});
  ftpPicture_ = check(b, "ftp_SavePicutre_Alert_Btn", "保存图片到FTP服务器", {10, 46, 260, 22});
  button(b, "_setFTPAlert_Btn", "FTP设置", {right, 46, kButtonW, kButtonH});
  ftpVideo_ = check(b, "ftp_SaveVideo_Alert_Btn", "保存视频到FTP服务器", {10, 72, 260, 22});
  relay_ = check(b, "relayOutput_Btn", "继电器输出", {10, 98, 130, 22});
  relayTime_ = popUp(b, "relayOutput_PopBtn", secondsChoices().texts, {230, 98, 110, 24});
  sdPicture_ = check(b, "savePictureToSDCard_Btn", "保存图片到SD卡", {10, 124, 260, 22});
  sdVideo_ = check(b, "saveVideoToSDCard_Btn", "保存录像到SD卡", {10, 150, 130, 22});
  caption(b, "_video_Notice_label", "(提示：开启报警录像将停止计划录像)", {140, 150, 290, 22});
  sound_ = check(b, "alerrtVoice_Btn", "报警声音", {10, 176, 100, 22});
  caption(b, "_voiceType_label", "声音类别", {115, 176, 60, 22});
  soundType_ = popUp(b, "voiceType_PopBtn", soundTypeChoices().texts, {175, 176, 90, 24});
  caption(b, "_timeLength_label", "持续时间", {272, 176, 60, 22});
  soundDuration_ = popUp(b, "timeLength_PopBtn", secondsChoices().texts, {332, 176, 90, 24});
  caption(b, "_alarmPresetPosition_label", "报警预置位：", {10, 206, 100, 22});
  preset_ = popUp(b, "alarmPresetPosition_PopBtn", presetChoices().texts, {230, 206, 110, 24});
  auto* set = button(b, "_setAlarmLinkage_Btn", "设置", {right, h - 12 - kButtonH, kButtonW, kButtonH});
  auto* get = button(this, "_getAllInfos_btn", "获取",
                     {kBoxX + kBoxW - 12 - kButtonW, y + h + 10, kButtonW, kButtonH});

  // Ties a check box to one bool of the form by member pointer. editForm() is called anew at each
  // toggle, so no reference to the form is kept between events.
  auto flag = [this](QCheckBox* box, bool AlertForm::*field) {
    connect(box, &QCheckBox::toggled, this, [this, field](bool on) { editForm().*field = on; });
  };
  flag(email_, &AlertForm::email);
  flag(ftpPicture_, &AlertForm::ftpPicture);
  flag(ftpVideo_, &AlertForm::ftpVideo);
  flag(relay_, &AlertForm::relay);
  flag(sdPicture_, &AlertForm::sdPicture);
  flag(sdVideo_, &AlertForm::sdVideo);
  // The same for a list: only the selected index of the chosen ValueChoices member changes, not
  // its entries.
  auto choice = [this](QComboBox* popUp, ValueChoices AlertForm::*field) {
    connect(popUp, &QComboBox::currentIndexChanged, this,
            [this, field](int i) { (editForm().*field).selected = i; });
  };
  choice(relayTime_, &AlertForm::relayTime);
  choice(preset_, &AlertForm::preset);
  choice(soundType_, &AlertForm::soundType);
  choice(soundDuration_, &AlertForm::soundDuration);
  // The click has already flipped the box before toggleAlarmSound() runs. The box is then set to
  // whatever soundOn holds, so it follows the form and not the click.
  connect(sound_, &QCheckBox::clicked, this, [this](bool on) {
    toggleAlarmSound(on);
    QSignalBlocker block(sound_);
    sound_->setChecked(form().soundOn);
  });
  connect(set, &QPushButton::clicked, this, [this] { setForAlarmLinkage(); });
  connect(get, &QPushButton::clicked, this, [this] { clickToGetAllInfos(); });
  // These two buttons have no member or local pointer, so they are looked up by the names given
  // above; the lookup works only after they are created.
  connect(findChild<QPushButton*>("_setEmailAlert_Btn"), &QPushButton::clicked, this,
          [this] { setForEmailSettings(); });
  connect(findChild<QPushButton*>("_setFTPAlert_Btn"), &QPushButton::clicked, this,
          [this] { setForFTPSettings(); });
}

void AlertSettingsViewController::showForm(const AlertForm& f) {
  // motion_ stands for all the controls, because makeViews() creates them together.
  if (!motion_) return;  // between visits
  auto set = [](QAbstractButton* b, bool on) {
    // Blocked so that drawing does not run the toggled handlers, which would call editForm() as if
    // the operator had made the change.
    QSignalBlocker block(b);
    b->setChecked(on);
  };
  set(motion_, f.motionOn);
  showChoices(sensitivity_, f.sensitivity);
  set(voiceOn_, f.voiceOn);
  set(voiceOff_, !f.voiceOn);
  // With the voice alarm off the volume stays readable in grey but cannot be edited.
  volume_->setEnabled(f.voiceOn);
  volume_->setStyleSheet(
      f.voiceOn ? "QLineEdit { color: black; background: white; border: 1.5px solid rgb(58, 130, 205); }"
                : "QLineEdit { color: rgb(211, 211, 211); background: transparent; border: 1.5px "
                  "solid rgb(58, 130, 205); }");
  // Replaced only when different, because this also runs while the operator is at work and
  // setText() would move the cursor and drop the selection.
  if (volume_->text() != qs(f.volume)) volume_->setText(qs(f.volume));
  set(external_, f.externalOn);
  set(alwaysOpen_, f.alwaysOpen);
  set(alwaysClosed_, !f.alwaysOpen);
  set(email_, f.email);
  set(ftpPicture_, f.ftpPicture);
  set(ftpVideo_, f.ftpVideo);
  set(relay_, f.relay);
  showChoices(relayTime_, f.relayTime);
  set(sdPicture_, f.sdPicture);
  set(sdVideo_, f.sdVideo);
  showChoices(preset_, f.preset);
  set(sound_, f.soundOn);
  // The label's colour follows soundUnlocked and not the tick: light grey when unlocked, darker
  // when locked. The two lists below are enabled by the same flag.
  sound_->setStyleSheet(f.soundUnlocked ? "color: rgb(211, 211, 211);" : "color: rgb(85, 85, 85);");
  showChoices(soundType_, f.soundType);
  showChoices(soundDuration_, f.soundDuration);
  soundType_->setEnabled(f.soundUnlocked);
  soundDuration_->setEnabled(f.soundUnlocked);
}

void AlertSettingsViewController::showDialog(const std::string& message) {
  // The window is the parent, and the dialog deletes itself when closed, so each message gets a
  // new dialog and no pointer to it is kept.
  auto* dialog = new zo::shell::LongTipOfDevManageWindowController(window());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setLongMessage(qs(message));
  zo::shell::presentModal(dialog, this);
}

}  // namespace zo::params
