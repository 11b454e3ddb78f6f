/*
 * Runs the local playback page: it searches the recordings on disk, lists them, and hands a
 * double-clicked one to LocalPlaybackController, which drives one player per pane. Searches run on
 * a serial queue and post their result back through the scheduler; searchRun_ marks the current
 * search and alive_ tells whether the page still exists, so late results are dropped. The page
 * also implements the controller's view calls by passing them to the video area and notice box,
 * and handles snapshots and full screen itself. Models are built before the widgets that refer to
 * them and destroyed after them.
 */
#include "app/playback/qt/LocalPlayBackViewController.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QMenu>
#include <QShowEvent>
#include <QVBoxLayout>

#include "app/liveview/core/recording/RecordingFiles.h"
#include "app/liveview/qt/recording/JpegSnapshotWriter.h"
#include "app/playback/core/ControlBarModel.h"
#include "app/playback/qt/ControlBarView.h"
#include "app/playback/qt/LocalVideoPlayBackView.h"
#include "app/playback/qt/SearchBarView.h"
#include "app/shell/core/GeneralSetsSingleClass.h"
#include "app/shell/qt/ThemedTables.h"
#include "platform/folders.h"
#include "platform/qt/file_manager.h"

namespace zo::playback {

namespace {

constexpr const char* kNoDeviceNotice = "当前无设备";
constexpr const char* kEndBeforeStartNotice = "结束时间不能小于开始时间";
constexpr const char* kSearchingNotice = "搜索中……";
constexpr const char* kShowInFileManager = "在文件管理器中显示";
constexpr const char* kShowFailedNotice = "无法在文件管理器中显示该文件";
constexpr const char* kSnapshotFolder = "Folder_TakePhoto_LocalVideo";
// Stored in the preferences once the path notice has been shown; renaming the key would show that
// notice again to every operator.
constexpr const char* kFirstSnapshotKey = "NotFirstTime_SnapShot_LocalPlay";
constexpr const char* kSnapshotNotice = "本地回放抓拍路径:";
constexpr int64_t kSearchEndMs = 500;
constexpr int kLeftWidth = 200;
constexpr int kBarHeight = 25;

QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

LocalPlayBackViewController::LocalPlayBackViewController(zo::app::AppServices& services, QWidget* parent)
    : QWidget(parent), services_(services), searchQueue_(zo::dispatch::makeSerialQueue("local-search")) {
  setObjectName("localPlayVC");
  setAttribute(Qt::WA_StyledBackground, true);
  setStyleSheet("#localPlayVC { background-color: black; }");
  // Both models must exist before buildLeft and buildRight, which dereference them to construct
  // the two bars.
  barModel_ = std::make_unique<ControlBarModel>(*services_.scheduler, ControlBarKind::local());
  searchModel_ = std::make_unique<SearchBarModel>(*services_.clock, SearchTextForm::Compact,
                                                  localTypeTitles(), std::vector<SearchDevice>{});
  searchModel_->ClickToSearchBlock = [this](const SearchChoice& choice) { search(choice); };

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  buildLeft();
  buildRight();
  layout->addWidget(left_);
  layout->addWidget(right_, 1);

  std::array<LocalPlayer*, kPaneCount> players{};
  // The players are made before the controller because it takes their pointers. Their callbacks
  // look up controller_ only when called, so no report may be delivered until it is set below.
  for (int k = 0; k < kPaneCount; ++k) {
    players_[static_cast<size_t>(k)] = std::make_unique<ZoPlayerPane>(
        *services_.scheduler, [this, k](const PlayerReport& r) { controller_->report(k, r); },
        [this, k](const ZoPixelBufferRef& picture) { area_->offer(k, picture); },
        [this, k] { return area_->drawnSize(k); });
    players[static_cast<size_t>(k)] = players_[static_cast<size_t>(k)].get();
  }
  controller_ = std::make_unique<LocalPlaybackController>(
      *services_.scheduler, *services_.preferences, *barModel_, players,
      [this](int k, std::function<void()> job) {
        // Each pane's jobs go to that pane's own worker, not to one queue shared by all panes.
        players_[static_cast<size_t>(k)]->worker().async(std::move(job));
      },
      static_cast<LocalPlaybackView&>(*this));
  // The snapshot and full screen are the page's; the rest of the bar is the controller's.
  auto forward = barModel_->clickButtonBlock;
  // The wrapper calls the handler already in place first and then adds the page's two buttons. It
  // is installed after the controller is built, so that the controller's handler is the one kept.
  barModel_->clickButtonBlock = [this, forward](int index, bool flag) {
    if (forward) forward(index, flag);
    if (index == barModel_->indexOf(BarButton::Photo)) takePhoto();
    if (index == barModel_->indexOf(BarButton::FullScreen)) requestFullScreen(true);
  };
  area_->onClick = [this](int pane, bool rightClick, QPoint at) {
    // The menu acts on the controller's selected pane, so the click has to reach the controller
    // before the menu opens.
    controller_->clickPane(pane);
    if (rightClick && !searching_) openPaneMenu(area_->mapToGlobal(at));
  };
  barView_->refresh();
}

LocalPlayBackViewController::~LocalPlayBackViewController() {
  *alive_ = false;
  // An empty job on the serial queue returns only after the earlier searches are done, so none is
  // still using the raw index pointer when the page goes. Results they have already posted find
  // alive_ false or expired and do nothing.
  searchQueue_->sync([] {});
  if (services_.notices) services_.notices->remove(this);
  // The players stop (and wait for their threads) before the widgets their pictures reach go; the
  // bars' widgets go before their models.
  controller_.reset();
  for (auto& player : players_) player.reset();
  // Left to Qt, these child widgets would be deleted by the QWidget base destructor, after the
  // member models are gone, and ControlBarView's destructor still writes to its model.
  delete barView_;
  delete searchView_;
}

// --- building ---

void LocalPlayBackViewController::buildLeft() {
  left_ = new QWidget(this);
  left_->setObjectName("localLeftV");
  left_->setFixedWidth(kLeftWidth);
  auto* column = new QVBoxLayout(left_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  table_ = new zo::shell::CustomTableView(left_);
  table_->setObjectName("localVideoList");
  listModel_ = new QStandardItemModel(0, 1, table_);
  listModel_->setHorizontalHeaderLabels({QString::fromUtf8("列表")});
  table_->setModel(listModel_);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setDefaultSectionSize(20);
  table_->setContextMenuPolicy(Qt::CustomContextMenu);
  // The table row is used directly as an index into rows_, so the view must not be sorted or
  // filtered without mapping the index back.
  connect(table_, &QTableView::doubleClicked, this,
          [this](const QModelIndex& index) { playRow(index.row()); });
  connect(table_, &QTableView::customContextMenuRequested, this,
          [this](const QPoint& at) { openRowMenu(table_->viewport()->mapToGlobal(at)); });
  searchView_ = new SearchBarView(*searchModel_, "localSearch", left_);
  column->addWidget(table_, 1);
  column->addWidget(searchView_);
}

void LocalPlayBackViewController::buildRight() {
  right_ = new QWidget(this);
  right_->setObjectName("localRightV");
  auto* column = new QVBoxLayout(right_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  area_ = new LocalVideoPlayBackView(&services_.render.objects, services_.render.highDensity, right_);
  barView_ = new ControlBarView(*barModel_, "localBar", right_);
  barView_->setFixedHeight(kBarHeight);
  column->addWidget(area_, 1);
  column->addWidget(barView_);
}

// --- life of the page ---

void LocalPlayBackViewController::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous()) return;  // the window coming back: the page never went
  loaded_ = true;
  // While the miniaturize flag is set, the show and hide events leave list, search bar and players
  // as they are, so the page comes back unchanged.
  if (services_.generalSets && services_.generalSets->isInMiniaturizeState) return;
  std::vector<SearchDevice> devices;
  // Region rows only group the device list and cannot be searched, so they are left out.
  if (services_.devices)
    for (const zo::app::ShellDevice& row : services_.devices->allDeviceRows())
      if (!row.isTheRegion) devices.push_back(SearchDevice{row.dev_uid, row.dev_nickname});
  searchModel_->setDevices(devices);
  searchModel_->becomeOrigialState();
  clearList();
  controller_->aboutToShow();
}

void LocalPlayBackViewController::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A hide that comes before the first real show has nothing to undo.
  if (event->spontaneous() || !loaded_) return;
  if (services_.generalSets && services_.generalSets->isInMiniaturizeState) return;
  // The notice is removed here because clearList below may advance searchRun_, after which the
  // delayed step in applySearch that would have removed it returns early.
  if (services_.notices) services_.notices->remove(this);
  clearList();
  controller_->aboutToHide();
}

// --- the search and the list ---

void LocalPlayBackViewController::search(const SearchChoice& choice) {
  if (searchModel_->deviceUIDArr().empty() || choice.deviceIndex < 0 ||
      choice.deviceIndex >= static_cast<int64_t>(searchModel_->deviceUIDArr().size())) {
    notice(kNoDeviceNotice);
    return;
  }
  // Equal start and end times pass; only an end before the start is refused.
  if (choice.start > choice.end) {
    notice(kEndBeforeStartNotice);
    return;
  }
  // This comes before the state is set: clearList drops a search still running, lowers searching_
  // and enables the bar again, which would undo the two lines below if it ran after them.
  clearList();
  searching_ = true;
  searchModel_->setSelfBottomViewEnable(false);
  if (services_.notices) services_.notices->show(this, true, kSearchingNotice);
  // The request is a plain copy filled on this thread, so the search job never reads the search
  // model, which the page may change meanwhile.
  LocalSearchRequest request;
  request.root = localStorageRoot();
  request.uid = searchModel_->deviceUIDArr()[static_cast<size_t>(choice.deviceIndex)];
  request.day = choice.day;
  request.start = choice.start;
  request.end = choice.end;
  request.kind = searchModel_->typeIndex();
  const int run = ++searchRun_;
  std::weak_ptr<bool> alive = alive_;
  zo::app::RecordingsIndex* index = services_.recordings.get();
  zo::Scheduler* main = services_.scheduler;
  searchQueue_->async([this, request, index, main, alive, run] {
    // Without a recordings index the search still completes, with an empty result, so the bar and
    // the notice are restored in the usual way.
    const LocalSearchResult result = index ? searchLocalRecordings(request, *index) : LocalSearchResult{};
    main->post([this, alive, run, result] {
      // The alive test must come first, since searchRun_ belongs to the page. Example: search 4 is
      // running when the page is hidden, clearList raises searchRun_ to 5, and the result of run 4
      // is dropped.
      if (alive.expired() || !*alive.lock() || run != searchRun_) return;
      applySearch(result);
    });
  });
}

void LocalPlayBackViewController::applySearch(const LocalSearchResult& result) {
  // rows_ and the table model are filled in the same order and emptied together in clearList, so
  // table row i is always rows_[i].
  rows_ = result.rows;
  for (const ListedRecording& row : rows_) {
    auto* item = new QStandardItem(qs(row.item->showStr));
    item->setToolTip(qs(row.item->showStr));
    item->setForeground(Qt::white);
    listModel_->appendRow(item);
  }
  const int run = searchRun_;
  std::weak_ptr<bool> alive = alive_;
  // The rows appear at once, but the search counts as running for another 500 ms, so the notice
  // stays long enough to be seen even after a very quick search. A newer run makes this step do
  // nothing.
  services_.scheduler->after(kSearchEndMs, [this, alive, run] {
    if (alive.expired() || !*alive.lock() || run != searchRun_) return;
    searching_ = false;
    searchModel_->setSelfBottomViewEnable(true);
    if (services_.notices) services_.notices->remove(this);
  });
}

void LocalPlayBackViewController::clearList() {
  rows_.clear();
  listModel_->removeRows(0, listModel_->rowCount());
  if (searching_) {
    // A search still running is forgotten: its list never arrives, the bar comes back.
    ++searchRun_;
    searching_ = false;
    searchModel_->setSelfBottomViewEnable(true);
  }
}

void LocalPlayBackViewController::playRow(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size())) return;
  const ListedRecording& listed = rows_[static_cast<size_t>(row)];
  controller_->doubleClickFile(listed.item, listed.path, services_.render.liveVideoAllowed);
}

void LocalPlayBackViewController::openRowMenu(const QPoint& at) {
  const QModelIndex index = table_->indexAt(table_->viewport()->mapFromGlobal(at));
  if (!index.isValid() || searching_ || index.row() >= static_cast<int>(rows_.size())) return;
  table_->selectRow(index.row());
  // The path is copied because menu.exec runs an event loop, during which rows_ may be emptied or
  // replaced.
  const std::string path = rows_[static_cast<size_t>(index.row())].path;
  QMenu menu(this);
  menu.setObjectName("localRowMenu");
  menu.addAction(QString::fromUtf8(kShowInFileManager), this, [this, path] {
    if (!zo::qt::fileManager().showFile(path)) notice(kShowFailedNotice);
  });
  menu.exec(at);
}

void LocalPlayBackViewController::openPaneMenu(const QPoint& at) {
  const PaneState& p = controller_->pane(controller_->selected());
  QMenu menu(this);
  menu.setObjectName("localPaneMenu");
  QAction* full =
      menu.addAction(QString::fromUtf8("全屏"), this, [this] { requestFullScreen(!fullScreenState_); });
  full->setCheckable(true);
  full->setChecked(fullScreenState_);
  QAction* fit =
      menu.addAction(QString::fromUtf8("自动调整"), this, [this] { controller_->toggleAutoAdjust(); });
  fit->setCheckable(true);
  fit->setChecked(p.isAutoAdjust && p.item);
  fit->setEnabled(p.item != nullptr);
  // Like the bar's button: no snapshot of a file still opening.
  menu.addAction(QString::fromUtf8("抓拍"), this, [this] { takePhoto(); })->setEnabled(!p.starting);
  menu.addAction(QString::fromUtf8("停止播放"), this, [this] { controller_->stopSelected(); });
  menu.addAction(QString::fromUtf8("所有停止播放"), this, [this] { controller_->stopAll(false); });
  menu.exec(at);
  // Runs after the menu closes, whether or not an entry was chosen, so the bar matches the
  // selected pane.
  controller_->syncBar();
}

// --- full screen ---

void LocalPlayBackViewController::requestFullScreen(bool become) {
  // Ignores a request for the state already held, or one made while a switch is in progress. With
  // a handler set, dealingFullScreen_ is still raised on return, which blocks further requests
  // until it is lowered; without one it is lowered at once. The new state is stored first so that
  // the handler can read it.
  if (dealingFullScreen_ || become == fullScreenState_) return;
  fullScreenState_ = become;
  dealingFullScreen_ = true;
  if (clickTheItemFullScreen)
    clickTheItemFullScreen();
  else
    dealingFullScreen_ = false;
}

void LocalPlayBackViewController::showOrHideViewsOfLiveShowForFullScreenIsShow(bool show) {
  left_->setVisible(show);
  barView_->setVisible(show);
  // The argument is about the side panel and bar, so the video area gets its opposite: hiding them
  // means full screen.
  area_->setFullScreen(!show);
}

// --- what the controller shows ---

void LocalPlayBackViewController::setTitle(int channel, const std::string& uid, const std::string& file) {
  area_->setTitle(channel, uid, file);
}

void LocalPlayBackViewController::showPicture(int pane, bool shown) {
  if (!shown) area_->clearPictures(pane);
  area_->showPicture(pane, shown);
}

void LocalPlayBackViewController::fitPicture(int pane) {
  const PaneState& p = controller_->pane(pane);
  // The size comes from the controller's pane state, so this should be called again when the video
  // size or the auto-adjust choice changes.
  area_->fitPicture(pane, p.videoWidth, p.videoHeight, p.isAutoAdjust);
}

void LocalPlayBackViewController::showTimedNotice(const std::string& text, double seconds, bool blocking) {
  if (services_.notices) services_.notices->showFor(this, seconds, blocking, text);
}

void LocalPlayBackViewController::showLongNotice(const std::string& text) { notice(text); }

void LocalPlayBackViewController::notice(const std::string& text) {
  if (services_.notices) services_.notices->showFor(this, 2.0, false, text);
}

void LocalPlayBackViewController::takePhoto() {
  const int k = controller_->selected();
  const PaneState& p = controller_->pane(k);
  // With nothing playing in the selected pane the request ends silently, without the failure
  // notice.
  if (!p.isPlaying || !p.item) return;
  const std::string root = snapshotsRoot();
  // Shown once, at the first attempt: the key is set before the picture is saved, so a failed
  // first snapshot also uses up the notice.
  if (!services_.preferences->boolean(kFirstSnapshotKey)) {
    if (services_.notices) services_.notices->showFor(this, 3.5, false, kSnapshotNotice + root);
    services_.preferences->set(kFirstSnapshotKey, true);
  }
  // The pane's last decoded picture at the video's own size.
  const ZoImageRef image = players_[static_cast<size_t>(k)]->player().getSnapshot_EXT(0, 640, 352);
  ZoRgbImage picture;
  if (image) picture = ZoRgbImage{image->width, image->height, image->rgb};
  const bool whole = picture.isWhole();
  // Read once, in whole seconds, so the day folder and the file name agree even when the snapshot
  // is taken around midnight.
  const int64_t now = services_.clock->wallMs() / 1000;
  const std::string& uid = p.item->uidStr;
  std::string path;
  if (whole && zo::folders::makePath(zo::liveview::recfiles::dayFolder(root, uid, now)))
    path = zo::liveview::recfiles::freeSnapshotPath(root, uid, now, 1000, "PIC_");
  // A missing picture, a folder that cannot be made and a lack of free names all leave path empty,
  // so they share one notice with a failed write.
  if (path.empty() || !zo::liveview::writeJpegSnapshot(picture, path)) {
    notice(kSnapshotFailed);
    return;
  }
  lastSnapshot_ = path;
}

std::string LocalPlayBackViewController::snapshotsRoot() {
  return zo::folders::pictures() + "/" + zo::folders::appName() + "/" + kSnapshotFolder;
}

// --- zo-drive ---

QJsonObject LocalPlayBackViewController::shotSection() const {
  QJsonArray panes;
  // Asked once for all panes, so at most one entry below is marked audible.
  const int audible = controller_->audiblePane();
  for (int k = 0; k < kPaneCount; ++k) {
    const PaneState& p = controller_->pane(k);
    const QRect at = area_->pane(k)->geometry();
    panes.append(QJsonObject{
        {"file", qs(p.path)},
        {"row", p.item ? qs(p.item->showStr) : QString()},
        {"starting", p.starting},
        {"playing", p.isPlaying},
        {"paused", p.isPaused},
        {"audible", audible == k},
        {"gain", p.voicePerc},
        {"speed", p.speedSelectItem},
        {"drawn", double(area_->drawnFrames(k))},
        {"videoWidth", p.videoWidth},
        {"videoHeight", p.videoHeight},
        {"readout", qs(p.timeLabelStr)},
        {"progress", p.progressPerc},
        {"autoAdjust", p.isAutoAdjust},
        {"rect", QJsonArray{at.x(), at.y(), at.width(), at.height()}},
    });
  }
  QJsonArray rows;
  for (const ListedRecording& row : rows_)
    rows.append(QJsonObject{{"text", qs(row.item->showStr)}, {"path", qs(row.path)}});
  return QJsonObject{
      {"searching", searching_},
      {"selected", controller_->selected()},
      {"enlarged", area_->isBigShowState()},
      {"title", area_->title()},
      {"gateClosed", controller_->isGateClosed()},
      {"readout", qs(barModel_->timeText())},
      {"panes", panes},
      {"rows", rows},
      {"lastSnapshot", qs(lastSnapshot_)},
  };
}

zo::shell::MadePage makeLocalPlayBackPage(zo::app::AppServices& services) {
  // Made without a parent; both fields of the result point to this one page, so it must be deleted
  // only once.
  auto* page = new LocalPlayBackViewController(services);
  zo::shell::MadePage made;
  made.widget = page;
  made.local = page;
  return made;
}

}  // namespace zo::playback
