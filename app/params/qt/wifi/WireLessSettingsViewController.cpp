/*
 * Builds the wireless page: a table of found networks with a search row, and below it a form for
 * the network to test or set. Clicks and edits go to the WireLessSettings base, with the form sent
 * as a whole on each edit; the base answers through the show methods, which fill the table, form,
 * buttons and search bar. Those methods return early while their controls do not exist. Controls
 * are made in buildViews() and given up in dropViews().
 */
#include "app/params/qt/wifi/WireLessSettingsViewController.h"

#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>

#include "app/params/qt/ParamPageLook.h"
#include "app/shell/qt/CommonWidgets.h"

namespace zo::params {

namespace {

const QColor kBoxColour(231, 231, 231);

QLabel* caption(QWidget* parent, const char* text, QRect frame) {
  auto* label = new QLabel(qs(text), parent);
  label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  label->setStyleSheet("color: rgb(33, 50, 62);");
  label->setGeometry(frame);
  return label;
}

QPushButton* button(QWidget* parent, const char* name, const char* title, QRect frame) {
  auto* b = new zo::shell::TbxButton(qs(title), parent);
  b->setObjectName(name);
  b->setGeometry(frame);
  return b;
}

// A progress bar under a clear button of its size: the operator cannot move it.
QProgressBar* progress(QWidget* parent, const char* name, QRect frame) {
  auto* bar = new QProgressBar(parent);
  bar->setObjectName(name);
  // A scale of 1000 steps lets showScanProgress() map a fraction to tenths of a percent.
  bar->setRange(0, 1000);
  bar->setTextVisible(false);
  bar->setGeometry(frame);
  // Created after the bar with the same parent, so it stacks above it and takes the mouse clicks.
  auto* cover = new QPushButton(parent);
  cover->setFlat(true);
  cover->setStyleSheet("background: transparent; border: none;");
  cover->setGeometry(frame);
  return bar;
}

}  // namespace

WireLessSettingsViewController::WireLessSettingsViewController(Deps deps, QWidget* parent)
    : QWidget(parent), WireLessSettings(deps) {
  paramPageLook(this, "wirelessSetVC");
}

void WireLessSettingsViewController::buildViews() {
  auto* box = new zo::shell::CircleBorderView(this);
  box->setObjectName("wirelessSetting_V");
  box->setGeometry(14, 0, 560, 620);
  box->setTotalBgColor(kBoxColour);
  box->setTitle(qs("无线连接设置"));
  // The box is 560 wide, so w is 530; the four columns add up to 500, which leaves 30 for the
  // scroll bar.
  const int w = box->width() - 30;

  searchWifi_TabV = new QTableWidget(0, 4, box);
  searchWifi_TabV->setObjectName("searchWifi_TabV");
  searchWifi_TabV->setGeometry(15, 30, w, 250);
  const char* titles[] = {"信号", "SSID", "连接方式:", "安全类型:"};
  const int widths[] = {50, 210, 120, 120};
  for (int c = 0; c < 4; ++c) {
    auto* item = new QTableWidgetItem(qs(titles[c]));
    item->setToolTip(qs(titles[c]));
    searchWifi_TabV->setHorizontalHeaderItem(c, item);
    searchWifi_TabV->setColumnWidth(c, widths[c]);
  }
  searchWifi_TabV->verticalHeader()->hide();
  searchWifi_TabV->verticalHeader()->setDefaultSectionSize(20);
  searchWifi_TabV->setEditTriggers(QAbstractItemView::NoEditTriggers);
  searchWifi_TabV->setSelectionBehavior(QAbstractItemView::SelectRows);
  searchWifi_TabV->setSelectionMode(QAbstractItemView::SingleSelection);
  // Selection alone does not call chooseRow(); it takes a click on a cell, and the column does not
  // matter.
  connect(searchWifi_TabV, &QTableWidget::cellClicked, this, [this](int row, int) { chooseRow(row); });

  searchProgress_Slider = progress(box, "searchProgress_Slider", QRect(15, 290, w - 110, 20));
  search_Btn = button(box, "search_Btn", "搜索", QRect(w - 75, 286, 90, 28));
  connect(search_Btn, &QPushButton::clicked, this, [this] { clickToSearchTheWifis(); });

  auto* form = new zo::shell::CircleBorderView(box);
  form->setObjectName("selectWifi_V");
  form->setGeometry(15, 325, w, 280);
  form->setJustBgColor(kBoxColour);
  const char* captions[] = {"SSID：", "连接方式：", "安全类型：", "密钥：", "确认密钥："};
  for (int i = 0; i < 5; ++i) caption(form, captions[i], QRect(10, 15 + i * 36, 100, 26));
  // The helper captures locals by reference and is used only during this call. The connected
  // handler captures just this, so it stays valid afterwards.
  auto field = [&](const char* name, int row, bool masked) {
    auto* f = new QLineEdit(form);
    f->setObjectName(name);
    f->setGeometry(116, 15 + row * 36, 300, 26);
    if (masked) f->setEchoMode(QLineEdit::Password);
    connect(f, &QLineEdit::textEdited, this, [this] { formEdited(); });
    return f;
  };
  // The entries keep the order of the array passed in, so the current index of a pop-up is also an
  // index into kConnectWays or kSafeTypes.
  auto popup = [&](const char* name, int row, const auto& items) {
    auto* p = new QComboBox(form);
    p->setObjectName(name);
    p->setGeometry(116, 15 + row * 36, 200, 26);
    for (const char* item : items) p->addItem(qs(item));
    connect(p, qOverload<int>(&QComboBox::activated), this, [this] { formEdited(); });
    return p;
  };
  ssid_TF = field("ssid_TF", 0, false);
  connectWay_PopBtn = popup("connectWay_PopBtn", 1, kConnectWays);
  safeType_PopBtn = popup("safeType_PopBtn", 2, kSafeTypes);
  secretKey_TF = field("secretKey_TF", 3, true);
  sureSecretKey_TF = field("sureSecretKey_TF", 4, true);
  // Below the five rows of 36: 15 + 180 + 20 = 215. In a form 530 wide the buttons start at 425
  // and 320, and the bar ends at 310.
  const int y = 15 + 5 * 36 + 20;
  wifiTest_Btn = button(form, "wifiTest_Btn", "WiFi检测", QRect(form->width() - 105, y, 95, 28));
  set_Btn = button(form, "set_Btn", "设置", QRect(form->width() - 210, y, 95, 28));
  testProgress_Slider = progress(form, "testProgress_Slider", QRect(10, y + 4, form->width() - 230, 20));
  connect(wifiTest_Btn, &QPushButton::clicked, this, [this] { clickToTestTheWifi(); });
  connect(set_Btn, &QPushButton::clicked, this, [this] { clickToSetTheSelectWifi(); });

  // The box brings its controls with it; a part kept hidden (the untitled box's title, the
  // table's row numbers) stays hidden.
  box->show();
}

void WireLessSettingsViewController::dropViews() {
  WireLessSettings::dropViews();
  // The table is deleted later, not here, so its connection to the page is cut now to keep a late
  // click from reaching chooseRow().
  if (searchWifi_TabV) searchWifi_TabV->disconnect(this);
  for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    child->hide();
    child->deleteLater();
  }
}

void WireLessSettingsViewController::formEdited() {
  // Skips calls made while showForm() is filling the controls, which would send a half-filled form
  // back to the base.
  if (filling_ || !ssid_TF) return;
  // All five values are read from the controls, so an edit to one field also carries the others as
  // they stand.
  editForm(WifiForm{ssid_TF->text().toStdString(), connectWay_PopBtn->currentIndex(),
                    safeType_PopBtn->currentIndex(), secretKey_TF->text().toStdString(),
                    sureSecretKey_TF->text().toStdString()});
}

void WireLessSettingsViewController::showForm(const WifiForm& form) {
  // ssid_TF stands for all the form's controls, which are built in the same pass.
  if (!ssid_TF) return;
  filling_ = true;
  ssid_TF->setText(qs(form.ssid));
  connectWay_PopBtn->setCurrentIndex(form.connectWay);
  safeType_PopBtn->setCurrentIndex(form.safeType);
  secretKey_TF->setText(qs(form.secretKey));
  sureSecretKey_TF->setText(qs(form.sureSecretKey));
  filling_ = false;
}

void WireLessSettingsViewController::showTable(const WifiAps& rows) {
  if (!searchWifi_TabV) return;
  // The scroll position is kept across the refill so that new results do not make the list jump.
  // If fewer rows remain, the scroll bar limits the restored value to its range.
  const int keep = searchWifi_TabV->verticalScrollBar()->value();
  searchWifi_TabV->setRowCount(int(rows.size()));
  for (int r = 0; r < int(rows.size()); ++r) {
    // Entries are dereferenced without a test, so none may be null.
    const WifiAp& ap = *rows[size_t(r)];
    // Mode and EncType are turned into indexes of the arrays that fill the pop-ups, so table and
    // form use the same wording.
    const QString cells[] = {QString::number(ap.Signal), qs(ap.strSSID),
                             qs(kConnectWays[connectWayIndex(ap.Mode)]),
                             qs(kSafeTypes[safeTypeIndex(ap.EncType)])};
    // The table owns its items and deletes the one it replaces; lowering the row count removes the
    // surplus rows with theirs.
    for (int c = 0; c < 4; ++c) searchWifi_TabV->setItem(r, c, new QTableWidgetItem(cells[c]));
  }
  searchWifi_TabV->verticalScrollBar()->setValue(keep);
}

void WireLessSettingsViewController::showButtons(const WifiButtons& buttons) {
  if (!search_Btn) return;
  search_Btn->setEnabled(buttons.search);
  wifiTest_Btn->setEnabled(buttons.test);
  set_Btn->setEnabled(buttons.set);
}

void WireLessSettingsViewController::showScanProgress(double fraction) {
  // The product is cut to a whole number: 0.25 gives 250 and 0.9999 gives 999. QProgressBar
  // ignores values outside 0 to 1000, so a fraction above 1 leaves the bar where it was.
  if (searchProgress_Slider) searchProgress_Slider->setValue(int(fraction * 1000));
}

}  // namespace zo::params
