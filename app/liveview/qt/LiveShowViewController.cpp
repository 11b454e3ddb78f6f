#include "app/liveview/qt/LiveShowViewController.h"

#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeView>

#include "app/gpu/ZoSubMTKView.h"
#include "app/liveview/core/NodeStates.h"
#include "app/liveview/qt/LivePaneWidgets.h"
#include "app/liveview/qt/LiveTreeModel.h"
#include "app/model/MyDefCamera.h"
#include "app/model/RegionTree.h"
#include "app/shell/core/GeneralSetsSingleClass.h"
#include "app/shell/core/Texts.h"
#include "app/shell/core/UserGate.h"
#include "app/shell/qt/Dialogs.h"
#include "app/shell/qt/PlaceholderPages.h"

namespace zo::liveview {

namespace {
QString qs(const std::string& s) { return QString::fromStdString(s); }

zo::shell::GeneralSetsSingleClass& sets(zo::app::AppServices& services) {
  return services.generalSets ? *services.generalSets
                              : zo::shell::GeneralSetsSingleClass::shareGeneralSetsSingleClass();
}

constexpr int kTreeWidth = 200;
}  // namespace

LiveShowViewController::LiveShowViewController(zo::app::AppServices& services, CameraCommands* commands,
                                               QWidget* parent)
    : QWidget(parent), services_(services), commands_(services.cameraEvents, services.scheduler) {
  setObjectName("liveShowVC");
  core_ = std::make_unique<LiveController>(
      LiveController::Deps{*services.scheduler, *services.preferences, *services.database, sets(services),
                           commands ? *commands : commands_, services.notices, this, nullptr});
  recordingParts_ = std::make_unique<LiveRecordingParts>(services, *core_, this);
  setRecording(&recordingParts_->manager());
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  tree_ = new QTreeView(this);
  tree_->setObjectName("liveDeviceTree");
  tree_->setHeaderHidden(true);
  tree_->setFixedWidth(kTreeWidth);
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
  grid_ = new QWidget(this);
  grid_->setObjectName("liveGrid");
  gridLayout_ = new QGridLayout(grid_);
  gridLayout_->setContentsMargins(0, 0, 0, 0);
  gridLayout_->setSpacing(0);
  // The tree over the PTZ side panel.
  auto* column = new QVBoxLayout();
  column->setSpacing(0);
  column->addWidget(tree_, 1);
  ptzParts_ = std::make_unique<LivePtzParts>(services, *core_, this, this);
  column->addWidget(ptzParts_->sidePanel());
  layout->addLayout(column);
  layout->addWidget(grid_, 1);
}

LiveShowViewController::~LiveShowViewController() {
  // The videos unregister from their cameras before the panes that hold their views go.
  for (auto& [uid, video] : videos_) video->placeIn(nullptr);
  videos_.clear();
  recordingParts_.reset();
  ptzParts_.reset();
  core_.reset();
}

bool LiveShowViewController::loggedIn() const {
  return services_.preferences->boolean(zo::shell::kUserHasLogined);
}

// --- the page's life ---

void LiveShowViewController::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous()) return;  // the window coming back: the page never went
  if (!loaded_) {
    loaded_ = true;
    // Made once at start-up, before any page shows.
    core_->viewDidLoad(services_.preferences->boolean("IsSupportMetal"),
                       services_.preferences->boolean("IsSupportRetina"));
    layOutPanes();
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

bool LiveShowViewController::eventFilter(QObject* watched, QEvent* event) {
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

void LiveShowViewController::reloadTree() { model_->refresh(); }

void LiveShowViewController::openTreeMenu(const QPoint& at) {
  if (core_->disconnectLatchSize() > 0 || showingOneKeyNotice_) return;
  if (DevItem* under = model_->nodeAt(tree_->indexAt(at))) {
    if (under->isDevConctStateItem) return;
    highlighted_ = under;
    tree_->setCurrentIndex(tree_->indexAt(at));
  }
  DevItem* node = highlighted_;
  if (!node) return;
  if (!loggedIn()) {
    if (notInLaunch_) presentLogin();
    return;
  }
  const bool region = node->isNodeAsRegion();
  if (!region) {
    auto camera = DataBase::cameraWithUid(services_.database->cameras_TbxSet(), node->dev_uid);
    if (camera && core_->menuRefused(*camera)) return;
  }
  QMenu menu(region ? "编辑区域" : "编辑设备", this);
  menu.setObjectName("liveTreeMenu");
  const char* const regionItems[] = {"全部连接",  "全部断开",  "开始区域手动录像", "停止区域手动录像",
                                     "画质:高清", "画质:流畅", "全部自动调整画面", "全部满屏显示画面"};
  const char* const deviceItems[] = {"连接设备",  "断开设备",  "开始设备手动录像", "停止设备手动录像",
                                     "画质:高清", "画质:流畅", "设备自动调整画面", "设备满屏显示画面"};
  std::vector<QAction*> actions;
  for (int i = 0; i < 8; ++i) actions.push_back(menu.addAction(region ? regionItems[i] : deviceItems[i]));
  actions[4]->setCheckable(true);
  actions[5]->setCheckable(true);
  if (!region) {
    const bool high = node->video_quality == "0";
    actions[4]->setChecked(high);
    actions[5]->setChecked(!high);
  }
  // Copies: the tree may be rebuilt while the menu is open.
  const DevItem target = *node;
  QAction* chosen = menu.exec(tree_->viewport()->mapToGlobal(at));
  if (!chosen) return;
  if (!region && chosen == actions[0]) core_->connectDevice(target);
  if (!region && chosen == actions[1]) core_->disConnectDevice(target);
  if (region && (chosen == actions[0] || chosen == actions[1])) {
    // The region as the tree holds it now (the copy has its children).
    if (chosen == actions[0])
      core_->connectAllDevice(target);
    else
      core_->disConnectAllDevice(target);
  }
  // Recording, quality and fit belong to the recording and grid parts of the live view.
  std::vector<std::shared_ptr<DevItem>> devices;
  if (region) {
    devices = LiveController::getAllDeviceItemsOfTheRegionItem(target);
  } else if (auto device = core_->nodeOf(target.dev_uid)) {
    devices.push_back(device);
  }
  if (chosen == actions[2] || chosen == actions[3]) {
    std::vector<std::shared_ptr<MyDefCamera>> cameras =
        region ? core_->getAllDevicesCameraOfTheRegionItem(target)
               : std::vector<std::shared_ptr<MyDefCamera>>{};
    if (!region)
      if (auto camera = DataBase::cameraWithUid(services_.database->cameras_TbxSet(), target.dev_uid))
        cameras.push_back(camera);
    if (recording_ && chosen == actions[2]) recording_->startManualRecording(cameras);
    if (recording_ && chosen == actions[3]) recording_->stopManualRecording(cameras);
  }
  if (qualityAndFit_ && (chosen == actions[4] || chosen == actions[5]))
    qualityAndFit_->changeQuality(devices, chosen == actions[4], region);
  if (qualityAndFit_ && (chosen == actions[6] || chosen == actions[7]))
    qualityAndFit_->changeFit(devices, chosen == actions[6], region);
}

// --- the panes ---

void LiveShowViewController::layOutPanes() {
  LiveGrid& grid = core_->grid();
  const int64_t perLine = grid.perLine();
  for (auto& pane : grid.panes()) {
    auto* widget = new LivePaneWidget(pane.position, grid_);
    widget->onClick = [this](int64_t position) {
      core_->grid().select(position);
      showAllPanes();
    };
    gridLayout_->addWidget(widget, int(pane.position / perLine), int(pane.position % perLine));
    panes_.push_back(widget);
  }
}

void LiveShowViewController::showAllPanes() {
  LiveGrid& grid = core_->grid();
  // The mode's panes as a square of the fewest lines that holds them.
  int64_t lines = 1;
  while (lines * lines < grid.visibleCount()) ++lines;
  for (LivePaneWidget* widget : panes_) {
    const int64_t p = widget->position();
    gridLayout_->removeWidget(widget);
    if (grid.isVisible(p)) {
      gridLayout_->addWidget(widget, int(p / lines), int(p % lines));
      widget->show();
    } else {
      widget->hide();
    }
    widget->showPane(*grid.pane(p), grid.selectedPosition() == p);
  }
}

void LiveShowViewController::paneChanged(int64_t position) {
  if (position < 0 || size_t(position) >= panes_.size()) return;
  panes_[size_t(position)]->showPane(*core_->grid().pane(position),
                                     core_->grid().selectedPosition() == position);
}

void LiveShowViewController::bindCamera(const std::shared_ptr<MyDefCamera>& camera, int64_t position) {
  auto& video = videos_[camera->uid()];
  if (!video) {
    auto& shared = sets(services_);
    video = std::make_unique<CameraVideo>(
        camera, shared.renderObjects.valid() ? &shared.renderObjects : nullptr, core_->isSupportRetina());
  }
  videoPane_[camera->uid()] = position;
  video->placeIn(position >= 0 && size_t(position) < panes_.size() ? panes_[size_t(position)]->pictureHost()
                                                                   : nullptr);
}

void LiveShowViewController::unbindCamera(const std::shared_ptr<MyDefCamera>& camera) {
  auto it = videos_.find(camera->uid());
  if (it != videos_.end()) it->second->placeIn(nullptr);
  videoPane_.erase(camera->uid());
}

void LiveShowViewController::refreshBar() {}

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
      tip->setMessage(qs(zo::shell::text::kWrongPassword));
      zo::shell::presentModal(tip, weak);
      return;
    }
    if (result.announce && loginInSuccessBlock) loginInSuccessBlock(result.userName);
    weak->accept();
  });
  connect(dialog->cancelBtn(), &QPushButton::clicked, dialog, &QDialog::reject);
  zo::shell::presentModal(dialog, this);
}

// --- shot ---

QJsonObject LiveShowViewController::shotSection() const {
  QJsonArray rows;
  std::vector<std::pair<QModelIndex, int>> pending{{model_->index(0, 0), 0}};
  while (!pending.empty()) {
    auto [index, depth] = pending.front();
    pending.erase(pending.begin());
    if (!index.isValid()) continue;
    const DevItem* node = model_->nodeAt(index);
    QJsonObject row{{"label", index.data().toString()},
                    {"icon", index.data(LiveTreeModel::IconNameRole).toString()},
                    {"depth", depth}};
    if (node && !node->isNodeAsRegion() && !node->isDevConctStateItem)
      row["state"] = QString::fromUtf8(nodeStateText(node->devConctState));
    rows << row;
    std::vector<std::pair<QModelIndex, int>> children;
    for (int r = 0; r < model_->rowCount(index); ++r)
      children.push_back({model_->index(r, 0, index), depth + 1});
    pending.insert(pending.begin(), children.begin(), children.end());
  }
  QJsonArray panes;
  const LiveGrid& grid = core_->grid();
  for (int64_t p = 0; p < grid.visibleCount(); ++p) {
    const LivePane& pane = *grid.pane(p);
    QJsonObject out{{"position", int(p)},
                    {"uid", pane.camera ? qs(pane.camera->uid()) : QString()},
                    {"label", qs(pane.label)},
                    {"icons", QJsonArray{qs(pane.talkIcon), qs(pane.listenIcon), qs(pane.alarmIcon),
                                         qs(pane.recordIcon)}},
                    {"wantsLive", pane.isNeedLiveShow}};
    int drawn = 0, width = 0, height = 0;
    QRect picture;
    if (pane.camera) {
      auto it = videos_.find(pane.camera->uid());
      auto at = videoPane_.find(pane.camera->uid());
      if (it != videos_.end() && at != videoPane_.end() && at->second == p) {
        drawn = it->second->drawnFrames();
        width = it->second->videoWidth();
        height = it->second->videoHeight();
        if (QWidget* view = it->second->view(); view && view->isVisible())
          picture = QRect(view->mapTo(window(), QPoint(0, 0)), view->size());
      }
    }
    out["drawnFrames"] = drawn;
    out["videoWidth"] = width;
    out["videoHeight"] = height;
    out["picture"] = QJsonObject{
        {"x", picture.x()}, {"y", picture.y()}, {"width", picture.width()}, {"height", picture.height()}};
    panes << out;
  }
  return QJsonObject{{"tree", rows},
                     {"panes", panes},
                     {"mode", int(grid.mode())},
                     {"selected", int(grid.selectedPosition())},
                     {"notice", core_->noticeUp()},
                     {"recording", recordingParts_->shotSection()},
                     {"ptz", ptzParts_->shotSection()}};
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
