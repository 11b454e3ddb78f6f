/*
 * Builds the system page's time pane, device pane and two device buttons, and carries values
 * between them and the SystemSettings base. Operator input goes to the base through signals that
 * report user action, while showTimeForm() and showDeviceFields() write the base's values into the
 * controls. Both are called at the end of building their pane, so new controls start with the
 * current state. Actions needing consent come back through askToConfirm(), which calls confirm()
 * if the operator agrees.
 */
#include "app/params/qt/system/SystemSettingsViewController.h"

#include <QLabel>

#include "app/params/qt/ParamPageLook.h"
#include "app/shell/qt/CommonWidgets.h"
#include "app/shell/qt/Dialogs.h"
#include "app/shell/qt/Theme.h"

namespace zo::params {

namespace {

constexpr int kRowHeight = 30;
constexpr int kCaptionWidth = 110;
// The device-information pane sits below the time pane, the two device buttons below it.
constexpr int kDeviceTop = 262, kDeviceHeight = 40 + 11 * 26 + 45;
const QColor kBoxColour(231, 231, 231);

// Captions are right-aligned so that they end next to their control. The height is kRowHeight - 4
// = 26, which leaves a gap of 4 between rows.
QLabel* caption(QWidget* parent, const char* text, int x, int y, int width = kCaptionWidth) {
  auto* label = new QLabel(qs(text), parent);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label->setStyleSheet("color: rgb(33, 50, 62);");
  label->setGeometry(x, y, width, kRowHeight - 4);
  return label;
}

zo::shell::TbxButton* imageButton(QWidget* parent, const char* name, const char* title, QRect frame) {
  auto* button = new zo::shell::TbxButton(qs(title), parent);
  button->setObjectName(name);
  button->setGeometry(frame);
  return button;
}

zo::shell::CircleBorderView* box(QWidget* page, const char* name, const char* title, QRect frame) {
  auto* view = new zo::shell::CircleBorderView(page);
  view->setObjectName(name);
  view->setGeometry(frame);
  view->setTotalBgColor(kBoxColour);
  view->setTitle(qs(title));
  return view;
}

const char* askText(SystemSettings::Ask which) {
  switch (which) {
    case SystemSettings::Ask::ZoneChange:
      return "修改时区会导致设备重启，是否继续?";
    case SystemSettings::Ask::Reboot:
      return "你确定要重启系统吗？";
    case SystemSettings::Ask::FactoryReset:
      return "你确定要恢复出厂设置吗？";
  }
  // Reached for a value outside the cases above; the dialog then has no text.
  return "";
}

// A pop-up is filled anew only when its titles change, so that a render keeps an open list as it is.
void showTitles(QComboBox* box, const std::vector<std::string>& titles) {
  // The lists are compared by text and order. A refill changes the current row, so callers set the
  // index after this call.
  QStringList wanted;
  for (const std::string& title : titles) wanted << qs(title);
  QStringList shown;
  for (int i = 0; i < box->count(); ++i) shown << box->itemText(i);
  if (shown == wanted) return;
  box->clear();
  box->addItems(wanted);
}
}  // namespace

SystemSettingsViewController::SystemSettingsViewController(Deps deps, QWidget* parent)
    : QWidget(parent), SystemSettings(deps) {
  paramPageLook(this, "systemSetVC");
}

// Children added to a page already on screen start out hidden, which is why the direct children
// are shown at the end.
void SystemSettingsViewController::buildViews() {
  buildTimePane();
  buildDevicePane();
  buildDeviceButtons();
  // Each box brings its controls with it; a part kept hidden stays hidden.
  for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) child->show();
}

void SystemSettingsViewController::dropViews() {
  // Deletion is deferred, so the stored pointers would still be valid for a while. Emptying the
  // map at once makes showDeviceFields() find no field to write to.
  deviceFields_.clear();
  for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    child->hide();
    child->deleteLater();
  }
}

void SystemSettingsViewController::buildTimePane() {
  auto* pane = box(this, "timeSetting_V", "时间设置", QRect(14, 0, 460, 250));
  const int x = 10, field = 300;
  // Rows step down by 30: the zone at 40, the check boxes at 70, the server at 100, the interval
  // at 130, and the buttons at 180.
  int y = 40;
  caption(pane, "时区：", x, y);
  timeZone_PopBtn = new QComboBox(pane);
  timeZone_PopBtn->setObjectName("timeZone_PopBtn");
  timeZone_PopBtn->setGeometry(x + kCaptionWidth + 6, y, field, kRowHeight - 4);
  // activated is emitted when the operator picks an entry, even the one already selected, and not
  // by setCurrentIndex(). The filling_ test is a second guard for the time showTimeForm() is
  // running.
  connect(timeZone_PopBtn, qOverload<int>(&QComboBox::activated), this, [this](int row) {
    if (!filling_) choseTheTimeZone(row);
  });
  y += kRowHeight;
  dstSwitch_Btn = new QCheckBox(qs("夏令时"), pane);
  dstSwitch_Btn->setObjectName("dstSwitch_Btn");
  dstSwitch_Btn->setGeometry(x + kCaptionWidth + 6, y, 150, kRowHeight - 4);
  // clicked, unlike toggled, is not emitted by setChecked(), so showing a form does not report a
  // change back.
  connect(dstSwitch_Btn, &QCheckBox::clicked, this, [this](bool on) { setDstTicked(on); });
  synchronizeNetTime_Btn = new QCheckBox(qs("网络时间同步"), pane);
  synchronizeNetTime_Btn->setObjectName("synchronizeNetTime_Btn");
  synchronizeNetTime_Btn->setGeometry(x + kCaptionWidth + 160, y, 140, kRowHeight - 4);
  connect(synchronizeNetTime_Btn, &QCheckBox::clicked, this, [this](bool on) { setNtpOn(on); });
  y += kRowHeight;
  caption(pane, "NTP服务器：", x, y);
  NTPServer_PopBtn = new QComboBox(pane);
  NTPServer_PopBtn->setObjectName("NTPServer_PopBtn");
  NTPServer_PopBtn->setGeometry(x + kCaptionWidth + 6, y, field, kRowHeight - 4);
  connect(NTPServer_PopBtn, qOverload<int>(&QComboBox::activated), this,
          [this](int i) { choseNtpServer(i); });
  y += kRowHeight;
  caption(pane, "同步间隔：", x, y);
  synchronizeInterval_PopBtn = new QComboBox(pane);
  synchronizeInterval_PopBtn->setObjectName("synchronizeInterval_PopBtn");
  synchronizeInterval_PopBtn->setGeometry(x + kCaptionWidth + 6, y, field, kRowHeight - 4);
  // The index is one less than the hours: index 0 reads 1 hour and index 5 reads 6 hours.
  // choseInterval() is given the index.
  for (int n = 1; n <= kIntervalCount; ++n)
    synchronizeInterval_PopBtn->addItem(QString::number(n) + qs("小时"));
  connect(synchronizeInterval_PopBtn, qOverload<int>(&QComboBox::activated), this,
          [this](int i) { choseInterval(i); });
  y += kRowHeight + 20;
  // The buttons are laid out from the right: with a pane 460 wide, right is 445 and they start at
  // 355, 255 and 155.
  const int w = 90, right = pane->width() - 15;
  connect(imageButton(pane, "getTime_Btn", "获取", QRect(right - w, y, w, 28)), &QPushButton::clicked, this,
          [this] { clickToGetTheInfosOfDeviceTime(); });
  connect(imageButton(pane, "setTime_Btn", "设置", QRect(right - 2 * w - 10, y, w, 28)),
          &QPushButton::clicked, this, [this] { clickToSetTheInfosOfDeviceTime(); });
  connect(imageButton(pane, "synchronizeTime_Btn", "时间同步", QRect(right - 3 * w - 20, y, w, 28)),
          &QPushButton::clicked, this, [this] { clickToSynchronizeDeviceTime(); });
  // This has to come after every control of the pane exists, because showTimeForm() checks only
  // the zone list before using the others.
  showTimeForm(form());
}

void SystemSettingsViewController::buildDevicePane() {
  // The object names are also the keys of deviceFields_, so each must match its entry in
  // showDeviceFields(); a name that differs leaves that field blank.
  static const std::pair<const char*, const char*> rows[] = {
      {"deviceName_noEdit_TF", "设备名称："},
      {"deviceType_noEdit_TF", "设备类型："},
      {"netConnectStatus_noEdit_TF", "网络连接状态："},
      {"userConnectNum_noEdit_TF", "用户连接数："},
      {"version_noEdit_TF", "版本："},
      {"webVersion_noEdit_TF", "网页版本："},
      {"IPAddress_noEdit_TF", "IP地址："},
      {"subnetMask_noEdit_TF", "子网掩码："},
      {"gateway_noEdit_TF", "网关："},
      {"preferredDNS_noEdit_TF", "首选DNS："},
      {"MacAddress_noEdit_TF", "Mac地址："},
  };
  auto* pane = box(this, "deviceInfo_V", "设备信息", QRect(14, kDeviceTop, 460, kDeviceHeight));
  int y = 38;
  for (const auto& [name, text] : rows) {
    caption(pane, text, 10, y, 120);
    auto* field = new QLineEdit(pane);
    field->setObjectName(name);
    // Read-only fields without a frame look like labels but still let the operator select and copy
    // the text.
    field->setReadOnly(true);
    field->setFrame(false);
    field->setStyleSheet("background: transparent; color: rgb(33, 50, 62);");
    field->setGeometry(136, y, 310, 24);
    deviceFields_[name] = field;
    y += 26;
  }
  // After eleven rows of 26, y is 38 + 286 = 324, so the button spans 330 to 358 inside a pane 371
  // high.
  connect(imageButton(pane, "getDeviceInfos_Btn", "获取", QRect(pane->width() - 105, y + 6, 90, 28)),
          &QPushButton::clicked, this, [this] { clickToGetTheDeviceInfos(); });
  showDeviceFields(deviceFields());
}

void SystemSettingsViewController::buildDeviceButtons() {
  // The pane ends at 262 + 371 = 633, so the buttons start at 645; their right edge lines up with
  // the pane's at 474.
  const int y = kDeviceTop + kDeviceHeight + 12, right = 14 + 460;
  connect(imageButton(this, "restoreFactorySet_Btn", "恢复出厂设置", QRect(right - 120, y, 120, 30)),
          &QPushButton::clicked, this, [this] { clickToRestoreFactorySetting(); });
  connect(imageButton(this, "restartSystem_Btn", "重启系统", QRect(right - 240, y, 110, 30)),
          &QPushButton::clicked, this, [this] { clickToRestartSystem(); });
}

void SystemSettingsViewController::showTimeForm(const TimeForm& form) {
  // The base may send a form while no controls exist; the values are shown when the pane is next
  // built.
  if (!timeZone_PopBtn) return;
  filling_ = true;
  // Titles go in before the index, since the row to select must already be in the list. The same
  // holds for the servers below.
  showTitles(timeZone_PopBtn, form.zoneTitles);
  timeZone_PopBtn->setCurrentIndex(form.zoneRow);
  dstSwitch_Btn->setVisible(form.dstVisible);
  dstSwitch_Btn->setChecked(form.dstTicked);
  synchronizeNetTime_Btn->setChecked(form.ntpOn);
  showTitles(NTPServer_PopBtn, form.serverTitles);
  NTPServer_PopBtn->setCurrentIndex(form.serverIndex);
  synchronizeInterval_PopBtn->setCurrentIndex(form.intervalIndex);
  filling_ = false;
}

void SystemSettingsViewController::showDeviceFields(const DeviceFields& f) {
  // Holds pointers to the strings in f, so nothing is copied; the table is used only within this
  // call.
  const std::pair<const char*, const std::string*> values[] = {
      {"deviceName_noEdit_TF", &f.deviceName},
      {"deviceType_noEdit_TF", &f.deviceType},
      {"netConnectStatus_noEdit_TF", &f.netConnectStatus},
      {"userConnectNum_noEdit_TF", &f.userConnectNum},
      {"version_noEdit_TF", &f.version},
      {"webVersion_noEdit_TF", &f.webVersion},
      {"IPAddress_noEdit_TF", &f.IPAddress},
      {"subnetMask_noEdit_TF", &f.subnetMask},
      {"gateway_noEdit_TF", &f.gateway},
      {"preferredDNS_noEdit_TF", &f.preferredDNS},
      {"MacAddress_noEdit_TF", &f.MacAddress},
  };
  for (const auto& [name, value] : values) {
    auto it = deviceFields_.find(name);
    // A field that is not in the map, or whose widget has been deleted, is skipped, so calls
    // before building or after dropping do nothing.
    if (it != deviceFields_.end() && it->second) it->second->setText(qs(*value));
  }
}

void SystemSettingsViewController::askToConfirm(Ask which) {
  auto* dialog = new zo::shell::ChoseAndTipWindowController(window());
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setMessage(qs(askText(which)));
  // The dialog belongs to the window and is the connection's context, so it can outlast the page.
  // The guarded pointer turns null in that case and the answer is dropped.
  QPointer<SystemSettingsViewController> self(this);
  connect(dialog->sureBtn(), &QPushButton::clicked, dialog, [dialog, self, which] {
    // The dialog is closed before confirm() runs, so whatever that starts does not find this
    // question still open.
    dialog->close();
    if (self) self->confirm(which);
  });
  zo::shell::presentModal(dialog, this);
}

}  // namespace zo::params
