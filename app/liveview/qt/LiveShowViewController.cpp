#include "app/liveview/qt/LiveShowViewController.h"

#include <QContextMenuEvent>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeView>
#include <algorithm>

#include "app/liveview/core/bar/LiveBarHost.h"
#include "app/liveview/core/bar/LiveGridModeHost.h"
#include "app/liveview/core/geometry/ScreenLayout.h"
#include "app/liveview/qt/LiveTreeModel.h"
#include "app/liveview/qt/LiveVideoTap.h"
#include "app/liveview/qt/grid/ChoseWindowNumModeView.h"
#include "app/liveview/qt/grid/Flip.h"
#include "app/liveview/qt/grid/LiveControlBarView.h"
#include "app/liveview/qt/grid/LiveTotalView.h"
#include "app/model/MyDefCamera.h"
#include "app/model/RegionTree.h"
#include "app/shell/core/GeneralSetsSingleClass.h"
#include "app/shell/core/Texts.h"
#include "app/shell/core/UserGate.h"
#include "app/shell/core/WindowGeometry.h"
#include "app/shell/qt/Dialogs.h"
#include "app/shell/qt/PlaceholderPages.h"

namespace zo::liveview {

namespace {
QString qs(const std::string& s) { return QString::fromStdString(s); }

zo::shell::GeneralSetsSingleClass& sets(zo::app::AppServices& services) {
  return services.generalSets ? *services.generalSets
                              : zo::shell::GeneralSetsSingleClass::shareGeneralSetsSingleClass();
}

}  // namespace

LiveShowViewController::LiveShowViewController(zo::app::AppServices& services, CameraCommands* commands,
                                               QWidget* parent)
    : QWidget(parent), services_(services), commands_(services.cameraEvents, services.scheduler) {
  setObjectName("liveShowVC");
  core_ = std::make_unique<LiveController>(
      LiveController::Deps{*services.scheduler, *services.preferences, *services.database, sets(services),
                           commands ? *commands : commands_, services.notices, this, nullptr, nullptr,
                           services.devices.get(), services.network});
  ownQualityAndFit_ = std::make_unique<ControllerQualityAndFit>(*core_);
  qualityAndFit_ = ownQualityAndFit_.get();
  recordingParts_ = std::make_unique<LiveRecordingParts>(services, *core_, this);
  setRecording(&recordingParts_->manager());
  setBarRecordActions(&recordingParts_->barActions());
  tree_ = new QTreeView(this);
  tree_->setObjectName("liveDeviceTree");
  tree_->setHeaderHidden(true);
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  tree_->setStyleSheet("QTreeView { background: rgb(81, 117, 141); color: white; }");
  model_ = new LiveTreeModel(this);
  tree_->setModel(model_);
  connect(tree_, &QTreeView::customContextMenuRequested, this, &LiveShowViewController::openTreeMenu);
  tree_->installEventFilter(this);
  connect(tree_, &QTreeView::collapsed, this, [this](const QModelIndex& index) {
    if (DevItem* node = model_->nodeAt(index)) collapsed_.insert(node->regionName + "\n" + node->dev_uid);
  });
  connect(tree_, &QTreeView::expanded, this, [this](const QModelIndex& index) {
    if (DevItem* node = model_->nodeAt(index)) collapsed_.erase(node->regionName + "\n" + node->dev_uid);
  });
  connect(tree_, &QTreeView::doubleClicked, this, [this](const QModelIndex&) {
    // The selected row acts (a state row cannot be selected, so the one selected before does).
    DevItem* node = model_->nodeAt(tree_->currentIndex());
    if (!node || node->isDevConctStateItem) return;
    highlighted_ = node;
    if (!node->isNodeAsRegion()) core_->doubleClickToStartPlayDevice(node->dev_uid);
  });
  connect(tree_, &QTreeView::clicked, this, [this](const QModelIndex& index) {
    DevItem* node = model_->nodeAt(index);
    if (node && !node->isDevConctStateItem) highlighted_ = node;
  });
  // The PTZ side panel under the tree.
  ptzParts_ = std::make_unique<LivePtzParts>(services, *core_, this, this);
  // The panel sets its own fixed height as it opens and closes; the tree gives way each time.
  if (QWidget* side = ptzParts_->sidePanel()) side->installEventFilter(this);
  right_ = new QWidget(this);
  right_->setObjectName("liveRightColumn");
}

LiveShowViewController::~LiveShowViewController() {
  // The taps unregister from their cameras before the grid and its pane slots go.
  taps_.clear();
  if (barView_) barView_->setPresenter(nullptr);
  bar_.reset();
  recordingParts_.reset();
  ptzParts_.reset();
  core_.reset();
}

// --- the page's life ---

void LiveShowViewController::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous()) return;  // the window coming back: the page never went
  if (!loaded_) {
    loaded_ = true;
    // Made once at start-up, before any page shows.
    core_->viewDidLoad(services_.render.liveVideoAllowed, services_.render.highDensity);
    buildGrid();
    buildBar();
  }
  buildTree();
  core_->viewWillAppear();
  showAllPanes();
}

void LiveShowViewController::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (event->spontaneous() || !loaded_) return;
  core_->viewWillDisappear();
}

void LiveShowViewController::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeColumns();
}

void LiveShowViewController::placeColumns() {
  // The main window resizes by its edges: a press within the grip of its left edge never reaches
  // the page, so the hidden column's button keeps out of that strip.
  const int leftInWindow = isWindow() ? 0 : mapTo(window(), QPoint(0, 0)).x();
  const PageLayout page = pageLayout({double(width()), double(height())}, leftShown_, fullScreen_,
                                     std::max(zo::shell::kEdgeGrip - leftInWindow, 0.0));
  // The tree over the PTZ side panel.
  const QRect left = qt::flipped(page.leftColumn, height());
  QWidget* side = ptzParts_ ? ptzParts_->sidePanel() : nullptr;
  // The panel has no layout, so its size hints are empty: its fixed height is its minimum.
  const int sideHeight = side ? std::clamp(side->minimumHeight(), 0, std::max(left.height(), 0)) : 0;
  tree_->setGeometry(left.adjusted(0, 0, 0, -sideHeight));
  tree_->setVisible(page.leftColumn.width > 0);
  if (side) {
    side->setGeometry(QRect(left.x(), left.bottom() + 1 - sideHeight, left.width(), sideHeight));
    side->setVisible(page.leftColumn.width > 0);
  }
  right_->setGeometry(qt::flipped(page.rightColumn, height()));
  if (total_) total_->setGeometry(qt::flipped(page.grid, page.rightColumn.height));
  if (barView_) {
    barView_->setGeometry(qt::flipped(page.controlBar, page.rightColumn.height));
    barView_->setVisible(!fullScreen_);
  }
  if (leftButton_) {
    leftButton_->setGeometry(qt::flipped(page.leftButton, height()));
    leftButton_->setVisible(!fullScreen_);
    leftButton_->raise();
  }
  if (chooser_) {
    chooser_->setGeometry(qt::flipped(chooserFrame({double(width()), double(height())}), height()));
    chooser_->raise();
  }
}

bool LiveShowViewController::eventFilter(QObject* watched, QEvent* event) {
  if (ptzParts_ && right_ && watched == ptzParts_->sidePanel() && event->type() == QEvent::Resize) {
    placeColumns();
    return false;
  }
  if (watched == tree_ && event->type() == QEvent::ContextMenu) {
    auto* menu = static_cast<QContextMenuEvent*>(event);
    openTreeMenu(tree_->viewport()->mapFrom(tree_, menu->pos()));
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void LiveShowViewController::viewRefrenshAllViewByAddingAllDevicesIsInLiveShowVC(bool now) {
  core_->viewRefrenshAllViewByAddingAllDevices(now);
  getDatasFirstTime();
}

// --- the tree ---

void LiveShowViewController::getDatasFirstTime() { buildTree(); }

void LiveShowViewController::buildTree() {
  // The one region tree of the device table; rows it could not place show under the root (logged
  // once) and the table is never changed by a rebuild.
  zo::model::RegionTree tree = zo::model::buildRegionTree(services_.database->showAllDeviceItem());
  zo::model::logMisplacedOnce(tree);
  std::map<std::string, int32_t> states;
  for (const auto& node : core_->deviceNodes()) states[node->dev_uid] = node->devConctState;
  std::vector<std::shared_ptr<DevItem>> nodes{tree.root};
  for (const auto& placed : zo::model::nodesInPreorder(tree.root, false)) {
    const auto& node = placed.node;
    nodes.push_back(node);
    if (node->isNodeAsRegion()) continue;
    auto state = DevItem::initAsOneDeviceDeStateItem();
    state->fatherRegion = node->regionName;
    if (auto it = states.find(node->dev_uid); it != states.end()) node->devConctState = it->second;
    state->devConctState = node->devConctState;
    node->addSonItem(state);
  }
  highlighted_ = nullptr;
  core_->setDeviceNodes(nodes);
  model_->reset(tree.root);
  expandTree();
}

void LiveShowViewController::expandTree() {
  std::vector<QModelIndex> pending{model_->index(0, 0)};
  while (!pending.empty()) {
    QModelIndex index = pending.back();
    pending.pop_back();
    DevItem* node = model_->nodeAt(index);
    if (!node) continue;
    tree_->setExpanded(index, !collapsed_.count(node->regionName + "\n" + node->dev_uid));
    for (int r = 0; r < model_->rowCount(index); ++r) pending.push_back(model_->index(r, 0, index));
  }
}

void LiveShowViewController::reloadTree() {
  // Every camera's state change asks for this, and at a start hundreds of cameras report in the
  // same turn of the main queue: each redraw lays out every row of the tree, so they are drawn
  // once, after that turn, for all of them.
  if (!services_.scheduler) return redrawStates();
  if (statesRedrawQueued_) return;
  statesRedrawQueued_ = true;
  services_.scheduler->post([this, alive = std::weak_ptr<char>(alive_)] {
    if (alive.expired()) return;
    statesRedrawQueued_ = false;
    redrawStates();
  });
}

void LiveShowViewController::redrawStates() {
  model_->refresh();
  // A pane whose camera does not play shows the tree's state text over its picture.
  if (!total_) return;
  for (const LivePane& pane : core_->grid().panes()) {
    total_->setPaneStateText(int(pane.position), paneStateText(pane));
    total_->setPaneExpectsVideo(int(pane.position), pane.camera && pane.camera->isNowLiveShow);
  }
}

// --- dialogs ---

void LiveShowViewController::showLongNotice(const std::string& message) {
  auto* dialog = new zo::shell::LongTipOfDevManageWindowController(window());
  dialog->setLongMessage(qs(message));
  zo::shell::presentModal(dialog, this);
}

void LiveShowViewController::presentLogin() {
  if (!services_.users) return;
  auto gate = std::make_shared<zo::shell::UserGate>(*services_.users, *services_.preferences);
  const zo::shell::LoginDialogSetup setup = gate->prepareDialog();
  auto* dialog = new zo::shell::UserLoginWindowController(window());
  dialog->setUsers(setup.userNames, setup.chosen, setup.passwordEnabled);
  QPointer<zo::shell::UserLoginWindowController> weak = dialog;
  connect(dialog->sureBtn(), &QPushButton::clicked, this, [this, weak, gate] {
    if (!weak) return;
    const zo::shell::LoginResult result = gate->confirm(weak->userNamePopBtn()->currentText().toStdString(),
                                                        weak->passwordTF()->text().toStdString());
    if (result.outcome != zo::shell::LoginOutcome::LoggedIn) {
      auto* tip = new zo::shell::TipOfDevManageWindowController(weak);
      tip->setMessage(qs(result.outcome == zo::shell::LoginOutcome::UsersUnreadable
                             ? zo::shell::refusalText(result.outcome)
                             : zo::shell::text::kWrongPassword));
      zo::shell::presentModal(tip, weak);
      return;
    }
    if (result.announce && loginInSuccessBlock) loginInSuccessBlock(result.userName);
    weak->accept();
  });
  connect(dialog->cancelBtn(), &QPushButton::clicked, dialog, &QDialog::reject);
  zo::shell::presentModal(dialog, this);
}

zo::shell::MadePage makeLiveShowPage(zo::app::AppServices& services) {
  if (!services.database || !services.scheduler || !services.preferences)
    return zo::shell::makeLiveShowPlaceholder(services);
  auto* page = new LiveShowViewController(services);
  zo::shell::MadePage made;
  made.widget = page;
  made.live = page;
  return made;
}

}  // namespace zo::liveview
