/*
 * Draws the parameter navigator's tree, item buttons and page area, and passes the user's choices
 * back to it. A click on a row or button goes to ParamNavigator, which answers through the private
 * View methods (showTree, setHighlight, setItemButtons, showPage, clear). The tree and rows_ are
 * filled together: each model row stores the index of its node in rows_, so both must be rebuilt
 * or emptied as a pair. The device label is redrawn when the highlight moves and on connection
 * events.
 */
#include "app/settings/qt/ParametersViewController.h"

#include <QHeaderView>
#include <QJsonArray>
#include <algorithm>

#include "app/liveview/core/NodeStates.h"
#include "app/model/DataBase.h"
#include "app/model/RegionTree.h"
#include "app/shell/qt/Theme.h"

namespace zo::settings {

namespace {

QString qs(const char* s) { return QString::fromUtf8(s); }
QString qs(const std::string& s) { return QString::fromStdString(s); }

constexpr int kNodeRole = Qt::UserRole + 1;  // the row's index in rows_
const QColor kHighlight(68, 107, 177);

// Measures of the three columns, in px.
constexpr double kInset = 13.89, kTreeWidth = 277.78, kItemWidth = 88.89;
constexpr double kItemHeight = 27.78, kItemStep = 36.11, kLabelHeight = 40;

const char* kItemStyle =
    "QPushButton { color: white; border: 1px solid rgb(74, 104, 128); border-radius: 4px;"
    " background-color: rgb(46, 68, 84); }"
    "QPushButton:checked { background-color: rgb(58, 130, 205); border-color: rgb(140, 200, 255); }";

}  // namespace

// Builds the widgets first and the navigator last, because the navigator gets this object as its
// View and the View methods use the tree, the label and the page area without null checks.
ParametersViewController::ParametersViewController(const SettingContext& context,
                                                   std::function<ParamNavigator::PageSet()> makePages,
                                                   QWidget* parent)
    : QWidget(parent), context_(context) {
  setObjectName("paramsVC");
  // A QWidget subclass paints a style sheet background only with this attribute. The #paramsVC
  // selector below matches the object name, so the colour does not spread to child widgets.
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet("#paramsVC { background-color: rgb(33, 50, 62); }");

  leftV_ = new QWidget(this);
  leftV_->setObjectName("ParametersViewController_leftV");
  outLineV_ = new zo::shell::DeviceListOutlineView(leftV_);
  outLineV_->setObjectName("outLineV");
  outLineV_->setHeaderHidden(true);
  // The one column spans the tree's width: a row deep in the tree keeps its text beside the indent.
  outLineV_->header()->setStretchLastSection(true);
  outLineV_->setItemDelegate(new zo::shell::DevListItemCellDelegate(outLineV_));
  outLineV_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  outLineV_->mouseRightDelegate = this;
  model_ = new QStandardItemModel(this);
  outLineV_->setModel(model_);
  connect(outLineV_, &QTreeView::clicked, this, [this](const QModelIndex& index) { chooseIndex(index); });

  middleTotalV_ = new QWidget(this);
  middleTotalV_->setObjectName("middleTotalV");
  chosenDevice_ = new QLabel(this);
  chosenDevice_->setObjectName("chosenDeviceLabel");
  chosenDevice_->setFont(zo::shell::theme::font(13));
  chosenDevice_->setStyleSheet("color: rgb(192, 192, 192);");
  pageArea_ = new PageScrollArea(this);
  pageArea_->setObjectName("ParametersViewController_pageArea");
  pageArea_->stack()->setObjectName("ParametersViewController_rightV");

  // The second field, deviceRows, starts as an empty function and is filled only when there is a
  // database.
  ParamNavigator::Deps deps{*this, {}, context.services.paramCameras.get(), std::move(makePages)};
  // The rows as the database gives them (regions first); the tree is built from them in the core.
  if (::DataBase* db = context.services.database) deps.deviceRows = [db] { return db->showAllDeviceItem(); };
  navigator_ = std::make_unique<ParamNavigator>(std::move(deps));
  // The event's content is not used: whichever camera it concerns, the label is worked out again
  // from the chosen one. Without a hub the label still follows the highlight, but not later state
  // changes.
  if (zo::app::CameraEvents* hub = context.services.cameraEvents)
    states_ = hub->onConnectState([this](const zo::app::ConnectStateEvent&) { showChosenDevice(); });
}

// The subscription ends first, so no connection event can reach the label code while the navigator
// is being taken down.
ParametersViewController::~ParametersViewController() {
  states_.reset();
  navigator_.reset();  // the pages go before the page area
}

// Gives null for an unknown tag and also for a button that has been deleted, since the map holds
// QPointers.
zo::shell::TbxButton* ParametersViewController::itemButton(int tag) const {
  auto it = items_.find(tag);
  return it == items_.end() ? nullptr : it->second.data();
}

bool ParametersViewController::showPageForTests(const QString& pageName) {
  if (!navigator_->active()) return false;
  // The cast relies on the page kinds being numbered from 0 to kParamPageCount - 1. A page that is
  // missing or is no widget is passed over.
  for (size_t i = 0; i < kParamPageCount; ++i) {
    auto kind = static_cast<ParamPageKind>(i);
    auto* widget = dynamic_cast<QWidget*>(navigator_->page(kind));
    if (!widget || widget->objectName() != pageName) continue;
    navigator_->showPageForTests(kind);
    // Only the button of an item that leads to it (none for most) is on while it shows.
    for (const ParamItem& item : ParamNavigator::items())
      if (QPointer<zo::shell::TbxButton> button = items_[item.tag]) button->setChecked(item.page == kind);
    return true;
  }
  return false;
}

void ParametersViewController::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutColumns();
}

// Places the columns from left to right, each starting one inset after the last: the item column
// at 13.89 + 277.78 + 13.89 = 305.56 and the page area at 305.56 + 88.89 + 13.89 = 408.34. The
// page area takes the remaining width. The max calls keep sizes from going negative in a small
// window.
void ParametersViewController::layoutColumns() {
  const double h = std::max(0.0, height() - 2 * kInset);
  leftV_->setGeometry(QRectF(kInset, kInset, kTreeWidth, h).toRect());
  outLineV_->setGeometry(0, 0, leftV_->width(), leftV_->height());
  const double middleX = kInset + kTreeWidth + kInset;
  middleTotalV_->setGeometry(QRectF(middleX, kInset, kItemWidth, h).toRect());
  const double rightX = middleX + kItemWidth + kInset;
  chosenDevice_->setGeometry(
      QRectF(rightX, kInset, std::max(0.0, width() - rightX - kInset), kLabelHeight).toRect());
  pageArea_->setGeometry(QRectF(rightX, kInset + kLabelHeight, std::max(0.0, width() - rightX - kInset),
                                std::max(0.0, h - kLabelHeight))
                             .toRect());
}

// Rebuilds model and rows_ from the root; a null root leaves both empty.
void ParametersViewController::showTree(const std::shared_ptr<DevItem>& root) {
  model_->clear();
  rows_.clear();
  if (!root) return;
  // parents holds the chain of items above the current row, parents[d] being the latest item at
  // depth d. For depths 0, 1, 2, 1 the last node cuts the chain to one entry and hangs under
  // parents[0]. Preorder is required: a node may be at most one level deeper than the one before
  // it, or its parent entry would be null.
  std::vector<QStandardItem*> parents;
  for (const zo::model::PlacedNode& placed : zo::model::nodesInPreorder(root, true)) {
    auto* item = new QStandardItem(qs(ParamNavigator::displayText(*placed.node)));
    item->setEditable(false);
    // The index is taken before the push below, so it is the position this node is about to get.
    item->setData(int(rows_.size()), kNodeRole);
    rows_.push_back(placed.node);
    parents.resize(size_t(placed.depth));
    if (placed.depth == 0)
      model_->appendRow(item);
    else
      parents[size_t(placed.depth) - 1]->appendRow(item);
    parents.push_back(item);
  }
  outLineV_->expandAll();
}

// Walks the whole tree, painting rows whose node has the same key as the given one and unpainting
// the others; a null node clears every row. Comparing keys rather than pointers lets another
// object for the same node match.
void ParametersViewController::setHighlight(const std::shared_ptr<DevItem>& node) {
  std::function<void(QStandardItem*)> mark = [&](QStandardItem* item) {
    int index = item->data(kNodeRole).toInt();
    bool on =
        node && index >= 0 && size_t(index) < rows_.size() && zo::model::sameNodeKey(*rows_[index], *node);
    // An empty QVariant removes the stored brush, so the row falls back to its normal background.
    item->setData(on ? QVariant(QBrush(kHighlight)) : QVariant(), Qt::BackgroundRole);
    for (int r = 0; r < item->rowCount(); ++r) mark(item->child(r));
  };
  for (int r = 0; r < model_->rowCount(); ++r) mark(model_->item(r));
  showChosenDevice();
}

void ParametersViewController::chooseIndex(const QModelIndex& index) {
  int row = index.data(kNodeRole).toInt();
  // The validity test matters although the range is checked too: an invalid index has no data,
  // which reads as 0 and would otherwise choose the first row.
  if (!index.isValid() || row < 0 || size_t(row) >= rows_.size()) return;
  navigator_->chooseRow(rows_[size_t(row)]);
}

void ParametersViewController::outlineViewMouseRightToMenuForRows(zo::shell::DeviceListOutlineView*,
                                                                  const QModelIndexList& rows) {
  // A right click chooses its row as a left click does: the highlight and the bound camera agree.
  if (!rows.isEmpty()) chooseIndex(rows.first());
}

void ParametersViewController::showChosenDevice() {
  // navigator_ is null until the constructor has assigned it and again while it is being reset.
  // The conditional yields a shared_ptr of its own, which the reference keeps alive to the end of
  // the method.
  const std::shared_ptr<DevItem>& node = navigator_ ? navigator_->nowHighLightItem() : nullptr;
  if (!node || node->isNodeAsRegion()) {
    chosenDevice_->clear();
    return;
  }
  const auto& camera = navigator_->selectCam();
  // A chosen device without a camera object counts as state 0.
  int code = zo::liveview::nodeStateOnReentry(camera ? camera->connectState() : 0);
  chosenDevice_->setText(qs(ParamNavigator::displayText(*node)) + "  " +
                         qs(zo::liveview::nodeStateLabel(code)));
}

// Replaces all item buttons, turning on the one whose tag is onTag; a tag that matches none leaves
// them all off.
void ParametersViewController::setItemButtons(int onTag) {
  for (auto& [tag, button] : items_)
    if (button) {
      // Deletion waits for the event loop, so a button survives a rebuild started by its own
      // click. Until then it is hidden and nameless, so a search by object name finds only its
      // successor.
      button->hide();
      button->setObjectName(QString());
      button->deleteLater();
    }
  items_.clear();
  int i = 0;
  for (const ParamItem& item : ParamNavigator::items()) {
    auto* button = new zo::shell::TbxButton(qs(item.text), middleTotalV_);
    button->setObjectName(item.name);
    button->openMouseOverflowEvent();
    button->setCheckable(true);
    button->setChecked(item.tag == onTag);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFont(zo::shell::theme::font(13));
    button->setStyleSheet(kItemStyle);
    // Tops are 36.11 apart and buttons 27.78 high, leaving a gap of 8.33; the fourth button (i =
    // 3) starts at 108.33.
    button->setGeometry(QRectF(0, i * kItemStep, kItemWidth, kItemHeight).toRect());
    int tag = item.tag;
    connect(button, &QPushButton::clicked, this, [this, tag] {
      navigator_->clickToChoseTheSettingItem(tag);
      // A checkable button flips itself before clicked is emitted, so every button is set again
      // from the item the navigator reports as on.
      for (auto& [t, b] : items_)
        if (b) b->setChecked(t == navigator_->itemOn());
    });
    button->show();
    items_[item.tag] = button;
    ++i;
  }
}

void ParametersViewController::showPage(ParamPageKind, BoundPage* page) {
  // BoundPage is not a QWidget, so the cast goes across to the page's other base class. A null
  // page, or one that is no widget, leaves the area as it was.
  auto* widget = dynamic_cast<QWidget*>(page);
  if (!widget) return;
  pageArea_->showPage(widget);
}

void ParametersViewController::clear() {
  model_->clear();
  rows_.clear();
  chosenDevice_->clear();
}

// Reports what is on show. "item" stays empty when no item button leads to the current page kind.
QJsonObject ParametersViewController::shotSection() const {
  const std::shared_ptr<DevItem>& chosen = navigator_->nowHighLightItem();
  const auto& camera = navigator_->selectCam();
  QString current;
  for (const ParamItem& item : ParamNavigator::items())
    if (item.page == navigator_->currentKind()) current = item.name;
  return QJsonObject{
      {"chosen", chosen ? qs(ParamNavigator::displayText(*chosen)) : QString()},
      {"camera", camera ? qs(camera->uid()) : QString()},
      {"item", current},
      {"page", rightV()->currentWidget() ? rightV()->currentWidget()->objectName() : QString()},
      {"deviceLabel", chosenDevice_->text()}};
}

}  // namespace zo::settings
