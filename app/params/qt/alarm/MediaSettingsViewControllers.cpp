/*
 * Lays out the video and audio pages from fixed texts, lists and start values. Each activate()
 * builds its boxes on a grid of rows, shows them and then colours the radio buttons; deactivate()
 * drops them, so a new visit starts from the same values and keeps nothing that was typed. The
 * only behaviour of their own is in two helpers: pair() keeps two radio buttons opposite, and
 * threeCharacters() shortens a field's text.
 */
#include "app/params/qt/alarm/MediaSettingsViewControllers.h"

#include "app/params/qt/alarm/PageControls.h"

namespace zo::params {

using namespace controls;

namespace {
const QColor kBoxFill(231, 231, 231);
// Passed to each caption so that it is dark on the light box fill.
const QColor kCaption(0, 0, 0);
constexpr double kX = 13.9, kW = 444.4, kRow = 30, kButtonW = 75, kButtonH = 25;

// Rows start 24 below the box's top, 30 apart and 24 high, so row 6 starts at y = 24 + 180 = 204.
// Buttons beside a row repeat this sum by hand and must change with it.
QRectF row(int i, double x, double w) { return {x, 24 + i * kRow, w, 24}; }

// A pair of independent radio buttons: each sets both states.
void pair(QRadioButton* on, QRadioButton* off) {
  // The first button of the pair is the one that starts checked.
  on->setChecked(true);
  // Each handler also sets the button that was clicked, so a second click on a checked one leaves
  // it checked. setChecked() does not emit clicked, so the two handlers cannot call each other.
  QObject::connect(on, &QRadioButton::clicked, on, [on, off] {
    on->setChecked(true);
    off->setChecked(false);
  });
  QObject::connect(off, &QRadioButton::clicked, off, [on, off] {
    on->setChecked(false);
    off->setChecked(true);
  });
}

// A field that keeps at most three characters of whatever is typed or pasted.
void threeCharacters(QLineEdit* field) {
  // textChanged also fires for setText(), so the handler runs once more after a cut: "1234"
  // becomes "123", and the nested call finds it unchanged and stops. Without the comparison it
  // would depend on setText() alone to end this.
  QObject::connect(field, &QLineEdit::textChanged, field, [field](const QString& text) {
    const QString kept = qs(firstThreeCharacters(text.toStdString()));
    if (kept != text) field->setText(kept);
  });
}
}  // namespace

VideoSettingsViewController::VideoSettingsViewController(QWidget* parent) : QWidget(parent) {
  pageLook(this, "videoSetVC");
}

void VideoSettingsViewController::activate() {
  // Two rows between a 24 top margin and 8 at the bottom give a height of 92.
  auto* code = box(this, "_videoCode_V", "视频编码", {kX, 0, kW, 24 + 2 * kRow + 8}, kBoxFill);
  caption(code, "_frequency_Label", "频率：", row(0, 10, 90), kCaption);
  popUp(code, "_frequency_PopBtn", {"50HZ", "60HZ"}, row(0, 100, 200));
  caption(code, "_videoCode_Label", "视频编码：", row(1, 10, 90), kCaption);
  popUp(code, "_videoCodeType_PopBtn", {"mainprofile", "22323profileasasfdsfadsfsdfsd"}, row(1, 100, 200));
  button(code, "_videoCode_Set_Btn", "设置", {kW - 10 - kButtonW, 24 + kRow, kButtonW, kButtonH});

  // QRect::bottom() is the last row inside the box, one less than y plus height: a box at 0 that
  // is 92 high gives 91, so the next one starts at 99.
  const double y = code->geometry().bottom() + 8;
  auto* param = box(this, "_videoParam_V", "视频参数", {kX, y, kW, 24 + 8 * kRow + 8}, kBoxFill);
  caption(param, "_resolution_Label", "分辨率：", row(0, 10, 110), kCaption);
  popUp(param, "_resolution_PopBtn", {"640*252", "1640*552", "260*52"}, row(0, 120, 150));
  button(param, "_VideoParam_resolution_Set_Btn", "设置", {kW - 10 - kButtonW, 24, kButtonW, kButtonH});
  caption(param, "_codeStream_Label", "码流类型：", row(1, 10, 110), kCaption);
  popUp(param, "_codeStream_PopBtn", {"主码流", "次码流"}, row(1, 120, 150));
  caption(param, "_bitRate_Label", "码率：", row(2, 10, 110), kCaption);
  field(param, "_bitRate_TF", row(2, 120, 80))->setText("1025");
  caption(param, "_bitRate_RangeNotice_Label", "20-2048", row(2, 205, 100), kCaption);
  caption(param, "_frameRate_Label", "帧率：", row(3, 10, 110), kCaption);
  // Builds the entries "1" to "12", so a list index is one less than the rate it shows.
  std::vector<std::string> rates;
  for (int i = 1; i <= 12; ++i) rates.push_back(std::to_string(i));
  popUp(param, "_frameRate_PopBtn", rates, row(3, 120, 80));
  caption(param, "_frameRate_FPSNotice_Label", "fps", row(3, 205, 60), kCaption);
  caption(param, "_mainFrameInterval_Label", "主帧间隔", row(4, 10, 110), kCaption);
  field(param, "_mainFrameInterval_TF", row(4, 120, 80))->setText("25");
  caption(param, "_mainFrameInterval_RangeNotice_Label", "(2-150)", row(4, 205, 100), kCaption);
  caption(param, "_videoCodeControl_Label", "视频编码控制：", row(5, 10, 110), kCaption);
  pair(radio(param, "_fixFrameRate_Btn", "固定码率", row(5, 120, 100)),
       radio(param, "_variableFrameRate_Btn", "可变码率", row(5, 225, 100)));
  caption(param, "_videoCodeQuality_Label", "视频编码质量：", row(6, 10, 110), kCaption);
  popUp(param, "_videoCodeQuality_PopBtn", {"1", "2", "3", "4", "5", "6"}, row(6, 120, 80));
  // Shares the y of row 6, 204, and so stands beside the quality list.
  button(param, "_VideoParam_Set_Btn", "设置", {kW - 10 - kButtonW, 24 + 6 * kRow, kButtonW, kButtonH});
  caption(param, "_videoCodeQuality_TextNotice_Label", "(值越小，图像质量越高)", row(7, 10, kW - 20),
          kCaption);
  showAll(this);
  // Runs after the boxes are filled, because it reaches only buttons that exist; findChildren()
  // searches the boxes' contents too, not just the page's direct children.
  for (auto* c : findChildren<QRadioButton*>()) c->setStyleSheet("color: black;");
}

// Needed before the next activate(), which builds without checking for existing boxes and would
// otherwise add a second set on top.
void VideoSettingsViewController::deactivate() { dropAll(this); }

AudioSettingsViewController::AudioSettingsViewController(QWidget* parent) : QWidget(parent) {
  pageLook(this, "audioSetVC");
}

void AudioSettingsViewController::activate() {
  // Six rows plus the margins: 24 + 180 + 8 = 212.
  auto* b = box(this, "_audioSetting_V", "音频设置", {kX, 0, kW, 24 + 6 * kRow + 8}, kBoxFill);
  caption(b, "_codeStramType_Label", "码流类型：", row(0, 10, 90), kCaption);
  popUp(b, "_codeStramType_PopBtn", {"主码流", "次码流"}, row(0, 100, 150));
  caption(b, "_collectAudio_Label", "采集音频：", row(1, 10, 90), kCaption);
  pair(radio(b, "_on_CollectAudio_Btn", "开启", row(1, 100, 70)),
       radio(b, "_off_CollectAudio_Btn", "关闭", row(1, 175, 70)));
  caption(b, "_audioFormat_Label", "音频格式：", row(2, 10, 90), kCaption);
  popUp(b, "_audioFormat_PopBtn", {"G711", "Gfdfd"}, row(2, 100, 150));
  caption(b, "_audioInput_Label", "音频输入：", row(3, 10, 90), kCaption);
  popUp(b, "_audioInput_PopBtn", {"麦克风输入", "线性输入"}, row(3, 100, 150));
  // This button and the next take the y of rows 2 and 3, 84 and 114, to the right of the two
  // lists.
  button(b, "_getInfoOfAudioSettingV_btn", "获取", {kW - 10 - kButtonW, 24 + 2 * kRow, kButtonW, kButtonH});
  button(b, "_setInfoOfAudioSettingV_btn", "设置", {kW - 10 - kButtonW, 24 + 3 * kRow, kButtonW, kButtonH});
  caption(b, "_inputVolume_Label", "输入音量：", row(4, 10, 90), kCaption);
  // Limits the length only; the range next to the field is a caption and takes no part in the cut.
  threeCharacters(field(b, "_inputVolume_TF", row(4, 100, 80)));
  caption(b, "_inputVolume_RangeNotice_Label", "1-16", row(4, 185, 60), kCaption);
  caption(b, "_outputVolume_Label", "输出音量：", row(5, 10, 90), kCaption);
  threeCharacters(field(b, "_outputVolume_TF", row(5, 100, 80)));
  caption(b, "_outputVolume_RangeNotice_Label", "1-13", row(5, 185, 60), kCaption);
  showAll(this);
  for (auto* c : findChildren<QRadioButton*>()) c->setStyleSheet("color: black;");
}

// As on the video page, the controls and what was entered in them end with the visit.
void AudioSettingsViewController::deactivate() { dropAll(this); }

}  // namespace zo::params
