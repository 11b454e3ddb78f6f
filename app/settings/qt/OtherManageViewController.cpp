/*
 * Builds the page's controls in activate() from what Preferences::load() returns and drops them in
 * deactivate(), so between visits the page holds no widgets of its own. The save button hands the
 * two editable values to Preferences::save() and shows a notice according to the result; the
 * storage paths are read-only and offer only the folder menu. Controls are held through QPointers,
 * and saveBtnPress() checks the ones it needs before use.
 */
#include "app/settings/qt/OtherManageViewController.h"

#include <QLabel>
#include <algorithm>

#include "app/settings/core/SettingTexts.h"
#include "app/shell/core/GeneralSetsSingleClass.h"
#include "app/shell/qt/Dialogs.h"
#include "app/shell/qt/Theme.h"

namespace zo::settings {

namespace {

QString qs(const char* s) { return QString::fromUtf8(s); }

const char* kRestartNotice = "设置成功，需要重启软件才能生效";

// Measures of the page, in px. The box's rows are stacked from its bottom edge upwards.
constexpr double kInset = 13.89, kBoxWidth = 444.44, kBoxAspect = 0.5689;
constexpr double kCaptionX = 5, kCaptionWidth = 119.44, kCaptionHeight = 19.44, kFieldHeight = 22.22;
constexpr double kGridRowY = 13.89, kRowGap = 16.67, kPathGap = 8.33;

// Vertical centring is added here, so callers pass the horizontal alignment only.
QLabel* caption(const QString& text, QWidget* parent, Qt::Alignment align) {
  auto* label = new QLabel(text, parent);
  label->setFont(zo::shell::theme::font(13));
  label->setStyleSheet("color: rgb(192, 192, 192); background: transparent;");
  label->setAlignment(align | Qt::AlignVCenter);
  return label;
}

}  // namespace

OtherManageViewController::OtherManageViewController(const SettingContext& context, QWidget* parent)
    : QWidget(parent), services_(context.services), folderMenu_([this](const std::string& message) {
        // The folder menu reports through this callback; without a notice service the failure is
        // silent.
        if (services_.notices) services_.notices->showFor(this, 1.0, true, message);
      }) {
  setObjectName("OtherManageVC");
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet("#OtherManageVC { background-color: rgb(33, 50, 62); }");
  // The callback sets the flag on the given settings object, or on the shared instance when none
  // was given. The pointer is captured by value, so the object must outlive prefs_.
  zo::shell::GeneralSetsSingleClass* sets = services_.generalSets;
  prefs_ = std::make_unique<Preferences>(*services_.preferences, [sets] {
    (sets ? *sets : zo::shell::GeneralSetsSingleClass::shareGeneralSetsSingleClass())
        .hasSettedTotalPicNumStyle = true;
  });
}

OtherManageViewController::~OtherManageViewController() {
  // Takes back what was shown for this page, so the notice service is not left with a notice for a
  // destroyed widget.
  if (services_.notices) services_.notices->remove(this);
}

void OtherManageViewController::activate() {
  // Has to come first: the save button is placed from the geometry of the box made here.
  setUpPathInfosViews();
  auto* save = new QPushButton(qs("保存"), this);
  save->setObjectName("saveBtn");
  save->setStyleSheet(
      "QPushButton { color: black; background-color: rgb(200, 214, 226); border-radius: 4px; }"
      "QPushButton:pressed { background-color: rgb(58, 130, 205); }");
  QRect box = border_Paths_V_->geometry();
  // QRect's right() and bottom() name the last pixel inside, hence the + 1. A full-width box ends
  // at x = 458 and y = 267, so the button lands at (383, 275), flush with the box's right edge and
  // 8 px below it.
  save->setGeometry(box.right() + 1 - 75, box.bottom() + 1 + 8, 75, 25);
  connect(save, &QPushButton::clicked, this, [this] { saveBtnPress(); });
  // A child added to a parent already on show stays hidden until it is shown explicitly.
  save->show();
  saveBtn_ = save;
}

void OtherManageViewController::deactivate() {
  dropContent(this);  // the next show builds it from the stored values again
}

void OtherManageViewController::setUpPathInfosViews() {
  // The box shrinks with a narrow page: 300 px leaves 286.11, and a page under 13.89 px gives 0
  // rather than a negative width. The height follows by the fixed aspect, 252.84 at full width.
  double width = std::min(kBoxWidth, std::max(0.0, double(this->width()) - kInset));
  if (this->width() >= kBoxWidth + kInset) width = kBoxWidth;
  double height = width * kBoxAspect;
  auto* box = new zo::shell::CircleBorderView(this);
  box->setObjectName("_border_Paths_V");
  box->setGeometry(QRectF(kInset, kInset, width, height).toRect());
  box->setTotalBgColor(QColor(33, 50, 62));
  box->titleLabel()->hide();
  border_Paths_V_ = box;
  // A rectangle given from the box's bottom edge upwards, in the box's own (top-down) pixels.
  auto place = [height](QWidget* w, double x, double yUp, double wd, double ht) {
    // For the grid pop-up, yUp 13.89 and height 22.22 in a box 252.84 high give a top of 216.73.
    w->setGeometry(QRectF(x, height - yUp - ht, wd, ht).toRect());
  };

  Preferences::Shown shown = prefs_->load();
  QLabel* gridCaption = caption(qs("单屏画面数："), box, Qt::AlignRight);
  place(gridCaption, kCaptionX, kGridRowY, kCaptionWidth, kCaptionHeight);
  auto* pop = new QComboBox(box);
  pop->setObjectName("_picNum_PopBtn");
  for (const char* title : Preferences::gridTitles()) pop->addItem(qs(title));
  // The items must be in before this; an index set on an empty combo box does not stick.
  pop->setCurrentIndex(shown.gridIndex);
  place(pop, kCaptionX + kCaptionWidth, kGridRowY, 150, kFieldHeight);
  picNum_PopBtn_ = pop;

  auto* check = new QCheckBox(qs("启动软件自动连接所有设备"), box);
  check->setObjectName("_luanchAutoConnectAllDev_Btn");
  check->setFont(zo::shell::theme::font(13));
  check->setStyleSheet("QCheckBox { color: rgb(192, 192, 192); }");
  check->setChecked(shown.autoConnect);
  // The 25 px on top of the text's width make room for the check mark's square.
  double checkWidth = zo::shell::theme::sizeForLblContent(check->text(), 10000, check->font()).width() + 25;
  // 13.89 + 19.44 + 16.67 = 50, and the lowest storage row then starts at 86.11.
  double checkY = kGridRowY + kCaptionHeight + kRowGap;
  place(check, (width - checkWidth) / 2, checkY, checkWidth, kCaptionHeight);
  luanchAutoConnectAllDev_Btn_ = check;

  std::vector<StorageRow> rows = Preferences::storageRows();
  double y = checkY + kCaptionHeight + kRowGap;  // row 5, the lowest
  // Runs from the last row to the first because y grows upwards, which leaves the first row on
  // top. Each step adds 27.77, so five rows start at 86.11, 113.88, 141.65, 169.42 and 197.19.
  // Testing before the decrement keeps the unsigned index from wrapping, also with no rows.
  for (size_t i = rows.size(); i-- > 0;) {
    const StorageRow& row = rows[i];
    QLabel* label = caption(qs(row.caption), box, Qt::AlignLeft);
    place(label, kCaptionX, y, kCaptionWidth, kCaptionHeight);
    auto* field = new zo::shell::TbxTextField(box);
    field->setObjectName(row.field);
    field->setReadOnly(true);
    field->setFrame(false);
    field->setText(QString::fromStdString(row.path));
    field->setToolTip(field->text());
    // Shows the start of a path too long for the field instead of its end.
    field->setCursorPosition(0);
    field->setStyleSheet("QLineEdit { color: black; background: rgba(255, 255, 255, 200); }");
    field->openMouseOverflowEvent();
    double x = kCaptionX + kCaptionWidth;
    // At full width this is 444.44 - 5 - 124.44 = 315; the lower limit of 0 covers a box narrower
    // than the caption column.
    place(field, x, y, std::max(0.0, width - 5 - x), kFieldHeight);
    folderMenu_.attach(field, row.path);
    y += kCaptionHeight + kPathGap;
  }
  box->show();
  // Every row, but not the box's title patch: this box has no title, and the empty patch would
  // cut a gap into its top border.
  for (QWidget* w : box->findChildren<QWidget*>())
    if (w != box->titleLabel()) w->show();
}

void OtherManageViewController::saveBtnPress() {
  // The controls exist only between activate() and deactivate(); the pointers are null once they
  // are destroyed.
  if (!picNum_PopBtn_ || !luanchAutoConnectAllDev_Btn_) return;
  Preferences::Saved saved =
      prefs_->save(picNum_PopBtn_->currentIndex(), luanchAutoConnectAllDev_Btn_->isChecked());
  if (!saved.stored) {
    // Nothing was kept: the page shows the stored settings again.
    Preferences::Shown shown = prefs_->load();
    picNum_PopBtn_->setCurrentIndex(shown.gridIndex);
    luanchAutoConnectAllDev_Btn_->setChecked(shown.autoConnect);
    showLongNotice(qs(text::kSettingsNotSaved));
    return;
  }
  // A change of auto-connect alone is saved without a notice.
  if (saved.gridChanged) showLongNotice(qs(kRestartNotice));
}

void OtherManageViewController::showLongNotice(const QString& message) {
  auto* dialog = new zo::shell::LongTipOfDevManageWindowController(window());
  // The dialog frees itself on closing, so no pointer to it is kept.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setLongMessage(message);
  zo::shell::presentModal(dialog, this);
}

}  // namespace zo::settings
