/*
 * Joins the page's widgets to two core objects: DeviceManager holds the tree and its operations,
 * LanList the search results. Clicks go down to them; the way back is the DeviceManageView calls
 * (notice, longNotice, treeChanged) and LanList's changed callback, which redraws the table from
 * the list. Form dialogs stay open until the manager's result says close, and notices queue so
 * that one is shown at a time. Showing the page reloads the tree and hiding it stops the search,
 * with shown_ keeping the two in step.
 */
#include "app/devices/qt/DeviceManageViewController.h"

#include <QHeaderView>
#include <QJsonArray>
#include <QJsonObject>
#include <QScrollBar>
#include <QTimer>

#include "app/devices/core/DeviceTexts.h"
#include "app/devices/qt/DeviceDialogs.h"
#include "app/devices/qt/DeviceTreeModel.h"
#include "app/shell/qt/CommonWidgets.h"
#include "app/shell/qt/Dialogs.h"
#include "app/shell/qt/Overlays.h"
#include "app/shell/qt/ThemedTables.h"

namespace zo::devices {

namespace {
QString qs(const char* s) { return QString::fromUtf8(s); }
QString qs(const std::string& s) { return QString::fromStdString(s); }
// The index is the button's tag: text::kButtons, buttons_ and the switch in
// clickToManageRegionOrDeviceByButton follow the same order, so moving an entry means moving it in
// all of them. resizeEvent also lays the tags out in threes.
const char* kButtonNames[9] = {"addRegionBtn",   "modifyRegionBtn",  "deleteRegionBtn",
                               "enterDevUidBtn", "modifyDeviceBtn",  "deleteDeviceBtn",
                               "addFoundDevBtn", "searchDevicesBtn", "selectAllDevicesBtn"};
}  // namespace

DeviceManageViewController::DeviceManageViewController(zo::app::AppServices& services,
                                                       std::function<void()> refresh, QWidget* parent)
    : QWidget(parent), services_(services) {
  setObjectName("DeviceManageViewController");
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet("#DeviceManageViewController { background-color: rgb(33, 50, 62); }");
  // The manager comes before the tree model, which is built on manager_->tree(); it gets this page
  // as the view it reports to.
  manager_ = std::make_unique<DeviceManager>(services, std::move(refresh), this);
  lan_ = std::make_unique<LanList>(*services.scheduler, services.lanSearch);
  lan_->changed = [this] { reloadLanTable(); };

  // The tree, on the right.
  outline_ = new zo::shell::DeviceListOutlineView(this);
  outline_->setObjectName("outLineV");
  model_ = new DeviceTreeModel(manager_->tree(), this);
  delegate_ = new DevMangeListItemCellDelegate(this);
  outline_->setModel(model_);
  outline_->setItemDelegate(delegate_);
  outline_->setHeaderHidden(false);
  outline_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  outline_->setExpandsOnDoubleClick(false);
  outline_->header()->setStretchLastSection(true);
  outline_->header()->setMinimumSectionSize(258);
  delegate_->clickSelectButtonBlock = [this](const QModelIndex& index, bool ticked) {
    // The index is turned into its node at once, because a model reset could make the index
    // invalid before the deferred call used it.
    Node node = model_->nodeAt(index);
    // After the click's own handling: the tick rebuilds the model.
    QTimer::singleShot(0, this, [this, node, ticked] { manager_->tick(node, ticked); });
  };
  connect(outline_, &QAbstractItemView::pressed, this,
          [this](const QModelIndex& index) { highlightRow(index); });
  outline_->mouseRightDelegate = this;
  connect(outline_, &QAbstractItemView::doubleClicked, this,
          [this](const QModelIndex& index) { outLineViewDoubleClick(index); });

  // The nine buttons, in three groups.
  for (int tag = 0; tag < 9; ++tag) {
    auto* b = new zo::shell::TbxButton(qs(text::kButtons[tag]), this);
    b->setObjectName(kButtonNames[tag]);
    b->setCheckable(true);
    b->openMouseOverflowEvent();
    zo::shell::setTitleColorToColor(b, Qt::black);
    connect(b, &QPushButton::clicked, this, [this, b, tag] {
      b->setChecked(false);  // the buttons never stay on
      clickToManageRegionOrDeviceByButton(tag);
    });
    buttons_[tag] = b;
  }

  // The LAN list, on the left.
  lanTable_ = new zo::shell::CustomTableView(this);
  lanTable_->setObjectName("LeftSearchDevTabV");
  lanModel_ = new QStandardItemModel(0, 5, this);
  lanModel_->setHorizontalHeaderLabels({"", qs(text::kNumberColumn), "UID", "IP", "PORT"});
  lanTable_->setModel(lanModel_);
  lanTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lanTable_->verticalHeader()->setVisible(false);
  const int widths[5] = {30, 50, 200, 200, 50};
  for (int c = 0; c < 5; ++c) lanTable_->setColumnWidth(c, widths[c]);
  lanState_ = new QLabel(this);
  lanState_->setObjectName("lanStateLabel");
  lanState_->setStyleSheet("color: rgb(192, 192, 192);");

  resize(1200, 700);
  treeChanged();
}

// The search stops while the table and label that the changed callback writes to still exist:
// QWidget deletes its children only after this body and the members are done.
DeviceManageViewController::~DeviceManageViewController() { lan_->stop(); }

// The tree 278 wide at the right, the buttons left of it, the LAN list in the rest.
void DeviceManageViewController::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const int m = 14, treeW = 278, buttonW = 97, buttonH = 28;
  // At 1200 x 700 the tree starts at 1200 - 14 - 278 = 908, the buttons at 908 - 14 - 97 = 797,
  // and the LAN list is 797 - 28 = 769 wide.
  int treeLeft = width() - m - treeW;
  outline_->setGeometry(treeLeft, m, treeW, height() - 2 * m);
  int buttonLeft = treeLeft - 14 - buttonW;
  for (int g = 0; g < 3; ++g)
    for (int i = 0; i < 3; ++i)
      buttons_[3 * g + i]->setGeometry(buttonLeft, static_cast<int>(m + 155.56 * g + 36.11 * i), buttonW,
                                       buttonH);
  int lanW = std::max(100, buttonLeft - 2 * m);
  lanTable_->setGeometry(m, m, lanW, height() - 2 * m - 24);
  lanState_->setGeometry(m, height() - m - 22, lanW, 22);
}

void DeviceManageViewController::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // If the host has already called aboutToShow, shown_ is set and the event does not reload a
  // second time.
  if (!shown_) aboutToShow();
}

void DeviceManageViewController::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A minimised window also sends hide events, yet its widgets still count as visible; the
  // isVisible test keeps the search running then.
  if (shown_ && !isVisible()) aboutToHide();
}

// Each visit starts without the ticks of the last one and with the data reloaded. The tree widget
// is redrawn only after the reload, so it shows the new nodes.
void DeviceManageViewController::aboutToShow() {
  shown_ = true;
  lan_->stop();
  manager_->tree().clearChecks();
  manager_->reload();
  treeChanged();
  reloadLanTable();
}

void DeviceManageViewController::aboutToHide() {
  shown_ = false;
  lan_->stop();
}

void DeviceManageViewController::expandAll() {
  for (const Node& node : manager_->tree().totalItemArr())
    if (isRegion(node)) outline_->expand(model_->indexOf(node));
}

// A model reset makes the view forget its expanded rows and can move it, so the scroll offsets are
// read first and put back after the regions are open again.
void DeviceManageViewController::treeChanged() {
  int x = outline_->horizontalScrollBar()->value(), y = outline_->verticalScrollBar()->value();
  model_->reset();
  expandAll();
  if (y != 0) {
    outline_->horizontalScrollBar()->setValue(x);
    outline_->verticalScrollBar()->setValue(y);
  }
}

// --- Notices: one at a time, each modal over the window and any open dialog ---

void DeviceManageViewController::notice(const std::string& text) {
  notices_.emplace_back(false, text);
  // Recorded when asked for, so shotSection also lists notices still waiting in the queue.
  noticesShown_.push_back(text);
  showNextNotice();
}

void DeviceManageViewController::longNotice(const std::string& text) {
  notices_.emplace_back(true, text);
  noticesShown_.push_back(text);
  showNextNotice();
}

void DeviceManageViewController::showNextNotice() {
  // No code here sets noticeOnShow_ back: as a QPointer it turns null once the dialog is
  // destroyed. With two notices in a row, the second call returns here and its text stays queued.
  if (noticeOnShow_ || notices_.empty()) return;
  auto [isLong, text] = notices_.front();
  notices_.pop_front();
  zo::shell::DialogWindowTemplate* dialog;
  if (isLong) {
    auto* d = new zo::shell::LongTipOfDevManageWindowController(window());
    d->setLongMessage(qs(text));
    dialog = d;
  } else {
    dialog = new zo::shell::TipOfDevManageWindowController(window());
    dialog->setMessage(qs(text));
  }
  noticeOnShow_ = dialog;
  zo::shell::presentModal(dialog, this, [this] {
    manager_->tree().clickManageDevItem = nullptr;
    // The next try comes from the event loop, not from inside the closing dialog's callback, where
    // a dialog still alive would make showNextNotice return at once.
    QTimer::singleShot(0, this, [this] { showNextNotice(); });
  });
}

void DeviceManageViewController::dialogClosed() { manager_->tree().clickManageDevItem = nullptr; }

// --- Buttons ---

void DeviceManageViewController::clickToManageRegionOrDeviceByButton(int tag) {
  switch (tag) {
    case 0:
      return addNewRegion();
    case 1:
      return modifyTheRegion();
    case 2:
      return askToDelete(true);
    case 3:
      return enterTheDeviceUID();
    case 4:
      return modifyTheDevice();
    case 5:
      return askToDelete(false);
    case 6:
      return addNewDevice();
    case 7:
      return lan_->search();
    case 8:
      return lan_->selectAll();
    default:
      return;
  }
}

void DeviceManageViewController::addNewRegion() {
  if (!manager_->canAddRegion()) return;
  auto* dialog = new RegionWindowController(false, {}, qs(manager_->parentOfNewRegion()), window());
  QPointer<RegionWindowController> guard(dialog);
  connect(dialog->sureBtn(), &QPushButton::clicked, dialog, [this, guard] {
    // The manager judges the name and gives back the text the field is to show. While close is
    // false the form stays open for another try.
    FormResult r = manager_->addRegion(guard->regionNameTF()->text().toStdString());
    guard->regionNameTF()->setText(qs(r.field));
    if (r.close) guard->accept();
  });
  zo::shell::presentModal(dialog, this, [this] { dialogClosed(); });
}

void DeviceManageViewController::modifyTheRegion() {
  if (Node region = manager_->regionToEdit()) openRegionDialog(region);
}

void DeviceManageViewController::openRegionDialog(const Node& region) {
  auto* dialog = new RegionWindowController(true, qs(region->regionName), qs(region->fatherRegion), window());
  QPointer<RegionWindowController> guard(dialog);
  // The form keeps its own hold on the node: a notice that closes above it clears
  // clickManageDevItem, and a second press must still reach the same region.
  connect(dialog->sureBtn(), &QPushButton::clicked, dialog, [this, guard, region] {
    FormResult r = manager_->renameRegion(region, guard->regionNameTF()->text().toStdString());
    guard->regionNameTF()->setText(qs(r.field));
    if (r.close) guard->accept();
  });
  zo::shell::presentModal(dialog, this, [this] { dialogClosed(); });
}

void DeviceManageViewController::enterTheDeviceUID() {
  auto* dialog = new DeviceWindowController(false, manager_->addDeviceDialog(), window());
  QPointer<DeviceWindowController> guard(dialog);
  connect(dialog->sureBtn(), &QPushButton::clicked, dialog, [this, guard] {
    if (manager_->addDevice(guard->fields()).close) guard->accept();
  });
  zo::shell::presentModal(dialog, this, [this] { dialogClosed(); });
}

void DeviceManageViewController::modifyTheDevice() {
  if (Node device = manager_->deviceToEdit()) openDeviceDialog(device);
}

void DeviceManageViewController::openDeviceDialog(const Node& device) {
  auto* dialog = new DeviceWindowController(true, manager_->editDeviceDialog(device), window());
  QPointer<DeviceWindowController> guard(dialog);
  connect(dialog->sureBtn(), &QPushButton::clicked, dialog, [this, guard, device] {
    if (manager_->editDevice(device, guard->fields()).close) guard->accept();
  });
  zo::shell::presentModal(dialog, this, [this] { dialogClosed(); });
}

void DeviceManageViewController::askToDelete(bool regions) {
  // Only region deletion is checked before asking; for devices the confirmation opens straight
  // away.
  if (regions && !manager_->canDeleteRegions()) return;
  auto* dialog = new zo::shell::WarnOfDevManageWindowController(window());
  dialog->setMessage(qs(text::kConfirmDelete));
  QPointer<zo::shell::WarnOfDevManageWindowController> guard(dialog);
  connect(dialog->sureBtn(), &QPushButton::clicked, dialog, [this, guard, regions] {
    // The answer can come after the dialog is gone, hence the test of guard. The dialog is enabled
    // again even when close is false, so the operator can retry or cancel.
    manager_->deleteTicked(regions, [guard](bool close) {
      if (!guard) return;
      guard->setEnabled(true);
      if (close) guard->accept();
    });
    // While the cameras stop, the confirmation takes neither clicks nor keys: its "取消" could no
    // longer cancel anything, and closing it would only hide that the deletion still runs.
    if (guard && manager_->deleting()) guard->setEnabled(false);
  });
  zo::shell::presentModal(dialog, this, [this] {
    dialogClosed();
    // A refusal shown during the deletion outlives the confirmation under it; closing the
    // confirmation took the film away, so the notice lays it again until it is dismissed.
    if (noticeOnShow_ && noticeOnShow_->isVisible()) zo::shell::Overlays::shared().addOneThinFilm(window());
  });
}

void DeviceManageViewController::highlightRow(const QModelIndex& index) {
  int x = outline_->horizontalScrollBar()->value(), y = outline_->verticalScrollBar()->value();
  manager_->select(model_->nodeAt(index));
  // The highlight lives in the manager's tree, not in the view's selection, so the view has to be
  // told to repaint.
  outline_->viewport()->update();
  outline_->horizontalScrollBar()->setValue(x);
  outline_->verticalScrollBar()->setValue(y);
}

void DeviceManageViewController::outlineViewMouseRightToMenuForRows(zo::shell::DeviceListOutlineView*,
                                                                    const QModelIndexList& rows) {
  if (!rows.isEmpty()) highlightRow(rows.front());
}

void DeviceManageViewController::outLineViewDoubleClick(const QModelIndex& index) {
  Node node = model_->nodeAt(index);
  manager_->select(node);
  switch (manager_->doubleClick(node)) {
    case DeviceManager::Open::EditRegion:
      return openRegionDialog(node);
    case DeviceManager::Open::EditDevice:
      return openDeviceDialog(node);
    case DeviceManager::Open::Nothing:
      return;
  }
}

// --- LAN ---

void DeviceManageViewController::addNewDevice() {
  // The ticks are cleared only when something was added; at zero they stay for another try.
  if (manager_->addFound(lan_->checkedRows()) > 0) lan_->clearChecks();
}

void DeviceManageViewController::reloadLanTable() {
  const auto& rows = lan_->rows();
  // Dropping to zero rows first removes the old items with their check cells, so nothing of the
  // former list is left over.
  lanModel_->setRowCount(0);
  lanModel_->setRowCount(static_cast<int>(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    int r = static_cast<int>(i);
    lanModel_->setItem(r, 1, new QStandardItem(QString::number(r + 1)));
    lanModel_->setItem(r, 2, new QStandardItem(qs(rows[i].uid)));
    lanModel_->setItem(r, 3, new QStandardItem(qs(rows[i].ip)));
    lanModel_->setItem(r, 4, new QStandardItem(QString::number(rows[i].port)));
    auto* cell = new zo::shell::DevListTabVCellView;
    cell->setObjectName(QString("lanCheck%1").arg(r + 1));
    cell->setCellToCountButton();
    cell->setIsSelected(lan_->isChecked(i));
    // Rows count from 0 here and from 1 on screen: the first has r = 0, number 1 and the name
    // lanCheck1. The block is attached after setIsSelected, so setting the state cannot report
    // back as a click. Because r is fixed, the table must be rebuilt when the list's rows change.
    cell->clickSelectButtonBlock = [this, r](zo::shell::DevListTabVCellView* c) {
      lan_->setChecked(static_cast<size_t>(r), c->buttonSelected());
    };
    // The table takes ownership of the cell.
    lanTable_->setIndexWidget(lanModel_->index(r, 0), cell);
  }
  // Starting and searching look the same to the operator; states other than these three leave the
  // label empty.
  switch (lan_->state()) {
    case LanList::State::Starting:
    case LanList::State::Searching:
      lanState_->setText(qs(text::kSearching));
      break;
    case LanList::State::NoAnswer:
      lanState_->setText(qs(text::kNoAnswer));
      break;
    default:
      lanState_->clear();
  }
}

// Reads the ticks, highlight and checks from the core objects, so it reports the state behind the
// widgets; only lanState comes from a label.
QJsonObject DeviceManageViewController::shotSection() const {
  QJsonObject o;
  QJsonArray tree;
  for (const Node& node : manager_->tree().totalItemArr()) {
    QJsonObject n;
    n["text"] = qs(nodeText(*node));
    n["region"] = node->isNodeAsRegion();
    n["ticked"] = manager_->tree().isTicked(node);
    n["highlighted"] = manager_->tree().isHighlighted(node);
    tree.append(n);
  }
  o["tree"] = tree;
  QJsonArray lan;
  for (size_t i = 0; i < lan_->rows().size(); ++i) {
    QJsonObject r;
    r["uid"] = qs(lan_->rows()[i].uid);
    r["checked"] = lan_->isChecked(i);
    lan.append(r);
  }
  o["lan"] = lan;
  o["lanState"] = lanState_->text();
  QJsonArray notices;
  for (const std::string& t : noticesShown_) notices.append(qs(t));
  o["notices"] = notices;
  return o;
}

}  // namespace zo::devices
