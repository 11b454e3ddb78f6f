/*
 * Builds the remote playback page and carries messages between its widgets and
 * RemotePlaybackController. The operator's input goes from a widget into the search or control bar
 * model, whose callbacks call the controller, and the controller answers through the view
 * functions here. Showing the page calls appear(), hiding it calls disappear() and lets the camera
 * go. The models and the controller are made before the widgets that use them, and the download
 * dialog, of which there is one at a time, is tracked by dialog_.
 */
#include "app/playback/qt/remote/OnlinePlayBackViewController.h"

#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QMenu>
#include <QShowEvent>
#include <QVBoxLayout>
#include <ctime>

#include "app/liveview/qt/recording/JpegSnapshotWriter.h"
#include "app/model/MyDefCamera.h"
#include "app/playback/core/ControlBarModel.h"
#include "app/playback/core/remote/RemoteSnapshot.h"
#include "app/playback/qt/ControlBarView.h"
#include "app/playback/qt/SearchBarView.h"
#include "app/playback/qt/remote/DownloadWindowController.h"
#include "app/playback/qt/remote/OnlinePlayBackShowImageView.h"
#include "platform/folders.h"
#include "platform/qt/system_info.h"

namespace zo::remote {

namespace {
QString qs(const std::string& s) { return QString::fromStdString(s); }

constexpr int kLeftWidth = 200;
constexpr int kBarHeight = 25;
constexpr double kNoticeSeconds = 2.0;
constexpr double kLongNoticeSeconds = 3.5;
constexpr const char* kSnapshotNoticeShownKey = "NotFirstTime_SnapShot_OnlinePlay";
constexpr const char* kSnapshotFolderNotice = "远程回放抓拍路径:";

std::string appFolder(const std::string& base) { return base + "/" + zo::folders::appName(); }

// The devices of the device table (regions left out), for the search bar.
std::vector<zo::playback::SearchDevice> searchDevices(zo::app::AppServices& services) {
  // Without a device table the list is empty. Rows without a uid are dropped, since a search needs
  // it, and a device with an empty nickname is listed under its dev_name.
  std::vector<zo::playback::SearchDevice> out;
  if (!services.devices) return out;
  for (const auto& row : services.devices->allDeviceRows())
    if (!row.isTheRegion && !row.dev_uid.empty())
      out.push_back({row.dev_uid, row.dev_nickname.empty() ? row.dev_name : row.dev_nickname});
  return out;
}
}  // namespace

OnlinePlayBackViewController::OnlinePlayBackViewController(zo::app::AppServices& services, QWidget* parent)
    : QWidget(parent), services_(services) {
  setObjectName("onlinePlayVC");
  // Without a database sets_ stays null, and the controller gets a null camera source below.
  if (services_.database) sets_ = std::make_unique<AppRemoteCameraSets>(*services_.database);
  searchBar_ = std::make_unique<zo::playback::SearchBarModel>(
      *services_.clock, zo::playback::SearchTextForm::Separated,
      std::vector<std::string>{"全部录像", "报警录像"}, searchDevices(services_));
  bar_ = std::make_unique<zo::playback::ControlBarModel>(*services_.scheduler,
                                                         zo::playback::ControlBarKind::remote());
  RemotePlaybackController::Deps deps;
  deps.scheduler = services_.scheduler;
  deps.events = services_.cameraEvents;
  // This is a plain pointer, so sets_ has to live as long as the controller uses it.
  deps.cameras = sets_.get();
  deps.preferences = services_.preferences;
  deps.networkReachable = [] { return zo::qt::isNetworkReachable(); };
  // The permission is copied once when the page is made, whereas the network is asked again at
  // each call.
  const bool videoAllowed = services_.render.liveVideoAllowed;
  deps.videoSupported = [videoAllowed] { return videoAllowed; };
  // The controller comes before the widgets because buildRight() reads its volume. The view
  // functions that touch widgets must not run until buildLeft() and buildRight() are through.
  controller_ = std::make_unique<RemotePlaybackController>(deps, *this);

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  buildLeft();
  collapse_ = new QPushButton(this);
  collapse_->setObjectName("remoteCollapse");
  collapse_->setFixedSize(7, 45);
  collapse_->setCheckable(true);
  connect(collapse_, &QPushButton::clicked, this, [this] { toggleLeft(); });
  buildRight();
  layout->addWidget(left_);
  layout->addWidget(collapse_, 0, Qt::AlignVCenter);
  // The right column is a local of buildRight(), so it is reached here as the pane's parent.
  layout->addWidget(pane_->parentWidget(), 1);
}

OnlinePlayBackViewController::~OnlinePlayBackViewController() {
  // Deleting the dialog instead of rejecting it still tells the download controller, through the
  // dialog's destructor, but skips onClosed. The page's controller is stopped next, while the pane
  // and the bars it can call back into still exist.
  delete dialog_;
  dialog_ = nullptr;
  controller_->disappear();
  pane_->setMyCam(nullptr);
  if (services_.notices) services_.notices->remove(this);
  // The bar's widgets let go of their model as they go: they go before it, not with the page's
  // other children after its members.
  delete barView_;
  barView_ = nullptr;
}

void OnlinePlayBackViewController::buildLeft() {
  left_ = new QWidget(this);
  left_->setObjectName("remoteLeft");
  left_->setFixedWidth(kLeftWidth);
  auto* column = new QVBoxLayout(left_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  table_ = new QTableWidget(0, 1, left_);
  table_->setObjectName("remoteList");
  table_->horizontalHeader()->setVisible(false);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->verticalHeader()->setVisible(false);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(table_, &QTableWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { openListMenu(at); });
  connect(table_, &QTableWidget::cellDoubleClicked, this,
          [this](int row, int) { controller_->doubleClickRow(row, table_->currentRow()); });
  column->addWidget(table_, 1);

  auto* bar = new QWidget(left_);
  bar->setObjectName("remoteSearchBar");
  zo::playback::SearchBarView::styleBar(bar);
  auto* form = new QFormLayout(bar);
  form->setContentsMargins(4, 4, 4, 4);
  types_ = new QComboBox(bar);
  types_->setObjectName("remoteType");
  for (const auto& t : searchBar_->typeTitles()) types_->addItem(qs(t));
  // activated fires on the operator's choice and not on setCurrentIndex(), so showing the model
  // again can't write back through the two pop-ups.
  connect(types_, &QComboBox::activated, this, [this](int i) { searchBar_->setTypeIndex(i); });
  devices_ = new QComboBox(bar);
  devices_->setObjectName("remoteDevice");
  connect(devices_, &QComboBox::activated, this, [this](int i) { searchBar_->setDeviceIndex(i); });
  day_ = new QDateEdit(bar);
  day_->setObjectName("remoteDay");
  day_->setDisplayFormat("yyyy-MM-dd");
  day_->setCalendarPopup(true);
  // Unlike the pop-ups' signal, dateChanged and timeChanged also fire when code sets the value,
  // which is why showSearchBar() blocks signals.
  connect(day_, &QDateEdit::dateChanged, this, [this](const QDate& d) {
    searchBar_->setCurrentDate({d.year(), d.month(), d.day()});
  });
  start_ = new QTimeEdit(bar);
  start_->setObjectName("remoteStart");
  end_ = new QTimeEdit(bar);
  end_->setObjectName("remoteEnd");
  for (QTimeEdit* edit : {start_, end_}) {
    edit->setDisplayFormat("HH:mm:ss");
    // Both time fields share this handler; the captured edit tells which end of the span to write.
    connect(edit, &QTimeEdit::timeChanged, this, [this, edit](const QTime& t) {
      const zo::playback::TimeOfDay time{t.hour(), t.minute(), t.second()};
      edit == start_ ? searchBar_->setStartTime(time) : searchBar_->setEndTime(time);
    });
  }
  search_ = new QPushButton(QString::fromUtf8("搜索"), bar);
  search_->setObjectName("remoteSearch");
  connect(search_, &QPushButton::clicked, this, [this] { searchBar_->clickToSearchTheVideo(); });
  download_ = new QPushButton(QString::fromUtf8("下载文件"), bar);
  download_->setObjectName("remoteDownload");
  connect(download_, &QPushButton::clicked, this, [this] { openDownload(); });
  using zo::playback::SearchBarView;
  form->addRow(types_);
  form->addRow(SearchBarView::caption(SearchBarView::kDeviceCaption, bar));
  form->addRow(devices_);
  form->addRow(SearchBarView::caption(SearchBarView::kDayCaption, bar), day_);
  form->addRow(SearchBarView::caption(SearchBarView::kStartCaption, bar), start_);
  form->addRow(SearchBarView::caption(SearchBarView::kEndCaption, bar), end_);
  form->addRow(search_);
  form->addRow(download_);
  column->addWidget(bar);

  searchBar_->ClickToSearchBlock = [this](const zo::playback::SearchChoice& c) {
    // Turns the bar's choice into a search. Device index 2 with type index 1 gives the third uid
    // and alarmOnly true, because the second type title is the alarm one. Index -1 means no
    // device: anyDevice is false and uid is left unset. The range check keeps an index past the
    // list from reading outside it.
    RemotePlaybackController::Search s;
    s.anyDevice = c.deviceIndex >= 0;
    if (s.anyDevice && size_t(c.deviceIndex) < searchBar_->deviceUIDArr().size())
      s.uid = searchBar_->deviceUIDArr()[size_t(c.deviceIndex)];
    s.day = c.day, s.start = c.start, s.end = c.end;
    s.alarmOnly = c.typeIndex == 1;
    controller_->search(s);
  };
  // Set after the widgets are made, because showSearchBar() writes to each of the choice fields.
  searchBar_->changed = [this] { showSearchBar(); };
}

void OnlinePlayBackViewController::buildRight() {
  auto* right = new QWidget(this);
  right->setObjectName("remoteRight");
  right->setAttribute(Qt::WA_StyledBackground, true);
  right->setStyleSheet("QWidget#remoteRight { background: black; }");
  auto* column = new QVBoxLayout(right);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The pane keeps the address of the render objects, so services_ has to outlive it.
  pane_ = new OnlinePlayBackShowImageView(&services_.render.objects, services_.render.highDensity, right);
  barView_ = new zo::playback::ControlBarView(*bar_, "remote", right);
  barView_->setFixedHeight(kBarHeight);
  column->addWidget(pane_, 1);
  column->addWidget(barView_);
  // The first volume goes in before the callbacks are attached, so it can't come back through
  // onSlider() as if the operator had moved the slider.
  bar_->setVolume(controller_->volume());
  bar_->clickButtonBlock = [this](int index, bool flag) { onBarButton(index, flag); };
  bar_->sendSliderValueBlock = [this](int slider, double value) { onSlider(slider, value); };
}

void OnlinePlayBackViewController::loadDevices() {
  searchBar_->setDevices(searchDevices(services_));
  showSearchBar();
}

void OnlinePlayBackViewController::showSearchBar() {
  // Without the blockers each value set below would run its handler and write into the model
  // halfway through, and a change reported by the model would enter this function again.
  const QSignalBlocker b1(devices_), b2(types_), b3(day_), b4(start_), b5(end_);
  devices_->clear();
  const auto& uids = searchBar_->deviceUIDArr();
  // The uid and name lists run in parallel, so one index serves both. A device without a name is
  // shown by its uid, and the uid also goes along as the item's data.
  for (size_t i = 0; i < uids.size(); ++i) {
    const std::string& name = searchBar_->devNameArr()[i];
    devices_->addItem(qs(name.empty() ? uids[i] : name), qs(uids[i]));
  }
  // clear() has dropped the selection, so the choice is put back from the model; -1 leaves the
  // pop-up without one.
  devices_->setCurrentIndex(searchBar_->deviceIndex());
  types_->setCurrentIndex(searchBar_->typeIndex());
  const auto& d = searchBar_->currentDate();
  day_->setDate(QDate(d.year, d.month, d.day));
  const auto& s = searchBar_->startTime();
  const auto& e = searchBar_->endTime();
  start_->setTime(QTime(s.hour, s.minute, s.second));
  end_->setTime(QTime(e.hour, e.minute, e.second));
}

// --- the page's life ---

void OnlinePlayBackViewController::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (event->spontaneous()) return;  // the window coming back: the page never went
  shown_ = true;
  // Each real showing starts afresh: the search bar is reset and the devices are read again, so
  // changes to the device table made meanwhile appear. The volume is read after appear(), so that
  // a value changed there reaches the bar.
  searchBar_->becomeOrigialState();
  loadDevices();
  controller_->appear();
  bar_->setVolume(controller_->volume());
  left_->setVisible(true);
  collapse_->setChecked(false);
}

void OnlinePlayBackViewController::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A minimised window sends a spontaneous hide, which must not stop playback. shown_ pairs each
  // disappear() here with an earlier appear(), so a hide without a show does nothing.
  if (event->spontaneous() || !shown_) return;
  shown_ = false;
  // reject() runs onClosed before it returns, which stores the download's last state and sets
  // dialog_ to null.
  if (dialog_) dialog_->reject();
  controller_->disappear();
  pane_->setMyCam(nullptr);
}

// The button flips its check mark before clicked is sent, so checked here means that the column is
// to be hidden.
void OnlinePlayBackViewController::toggleLeft() { left_->setVisible(!collapse_->isChecked()); }

// --- what the controller shows ---

void OnlinePlayBackViewController::showRows(const std::vector<std::string>& rows) {
  // Row numbers equal positions in the controller's items(), which openDownload() depends on, so
  // the rows must keep their order. The table owns the new items and deletes those they replace.
  // The first row is selected so that a download has a target without a click.
  table_->setRowCount(int(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) table_->setItem(int(i), 0, new QTableWidgetItem(qs(rows[i])));
  if (!rows.empty()) table_->selectRow(0);
}

void OnlinePlayBackViewController::setSearchEnabled(bool on) {
  // Model and widgets are switched together. The recordings list and the download button are left
  // out and stay usable during a search.
  searchBar_->setSelfBottomViewEnable(on);
  for (QWidget* w : std::initializer_list<QWidget*>{types_, devices_, day_, start_, end_, search_})
    w->setEnabled(on);
}

void OnlinePlayBackViewController::showBusy(const std::string& text) {
  // The text is kept even when there is no notice service, so shotSection() can still report it.
  busyText_ = text;
  if (services_.notices) services_.notices->show(this, true, text);
}

void OnlinePlayBackViewController::hideBusy() {
  busyText_.clear();
  if (services_.notices) services_.notices->remove(this);
}

void OnlinePlayBackViewController::notice(const std::string& text) {
  // Kept after the notice has left the screen, so this is the last text shown and not necessarily
  // a visible one.
  lastNotice_ = text;
  if (services_.notices) services_.notices->showFor(this, kNoticeSeconds, false, text);
}

void OnlinePlayBackViewController::longNotice(const std::string& text) {
  lastNotice_ = text;
  if (services_.notices) services_.notices->showFor(this, kLongNoticeSeconds, false, text);
}

void OnlinePlayBackViewController::bindPane(const std::string& uid) {
  std::shared_ptr<MyDefCamera> camera;
  // The uid only says whether to bind; the camera itself is the controller's current one. If there
  // is none, or it is not an AppRemoteCamera, the pane is left without a camera.
  if (!uid.empty() && controller_->camera()) {
    if (auto* app = dynamic_cast<AppRemoteCamera*>(controller_->camera().get())) camera = app->shared();
  }
  pane_->setMyCam(camera);
}

void OnlinePlayBackViewController::setPaneVisible(bool on) { pane_->setPictureVisible(on); }
void OnlinePlayBackViewController::setPaneNotice(const std::string& text) { pane_->setNotice(qs(text)); }
void OnlinePlayBackViewController::setReadout(const std::string& text) { bar_->setTimeText(text); }
void OnlinePlayBackViewController::setProgress(double percent) { bar_->setProgress(percent); }

void OnlinePlayBackViewController::setPauseImage(bool on) {
  bar_->setImage(zo::playback::BarButton::PauseOrPlay, on ? "pausePlay" : "playPlay");
  bar_->setFlag(zo::playback::BarButton::PauseOrPlay, on);
}

void OnlinePlayBackViewController::setPauseButtonBlocked(bool on) { bar_->canNotClickPauseOrPlayBtn = on; }
void OnlinePlayBackViewController::setOpening(bool on) {
  // Only these two buttons are held back while a recording opens; Stop is not touched here.
  bar_->setAvailable(zo::playback::BarButton::PauseOrPlay, !on);
  bar_->setAvailable(zo::playback::BarButton::Photo, !on);
}
bool OnlinePlayBackViewController::isProgressSliderMoving() const { return bar_->isProgressSliderMoving(); }
bool OnlinePlayBackViewController::isSoundOffSelected() const {
  return bar_->flag(zo::playback::BarButton::Sound);
}
void OnlinePlayBackViewController::setSoundOffSelected(bool off) {
  // A set flag means that the sound is off, so the flag and the closed picture go together.
  bar_->setFlag(zo::playback::BarButton::Sound, off);
  bar_->setImage(zo::playback::BarButton::Sound, off ? "barV_Voice_close" : "barV_Voice_open");
}

// --- the control bar ---

void OnlinePlayBackViewController::onBarButton(int index, bool flag) {
  using zo::playback::BarButton;
  // The index is a position on this bar and not a BarButton value, so each button's place is asked
  // of the bar.
  if (index == bar_->indexOf(BarButton::PauseOrPlay)) {
    if (controller_->isPlaying())
      controller_->pauseButton(flag);
    else
      bar_->setFlag(BarButton::PauseOrPlay, true);  // the bar turns it back after the click
  } else if (index == bar_->indexOf(BarButton::Stop)) {
    controller_->stopButton();
  } else if (index == bar_->indexOf(BarButton::Photo)) {
    takePhoto();
  } else if (index == bar_->indexOf(BarButton::Sound)) {
    controller_->soundButton(flag);
  }
}

void OnlinePlayBackViewController::onSlider(int slider, double value) {
  // Any slider other than the volume counts as progress. The sliders are marked as resting only
  // after the controller has taken the value.
  if (slider == int(zo::playback::BarSlider::Volume))
    controller_->volumeRested(value);
  else
    controller_->progressRested(value);
  bar_->setSlidersResting();
}

void OnlinePlayBackViewController::takePhoto() {
  // A photo needs both a running recording and a camera bound to the pane.
  if (!controller_->isPlaying() || !pane_->myCam()) return;
  const std::string root = appFolder(zo::folders::pictures());
  // The folder notice is meant for the first photo only: the preference is set right after it and
  // holds it back from then on. Without preferences there is no way to remember this, so the
  // notice is left out.
  if (services_.preferences && !services_.preferences->boolean(kSnapshotNoticeShownKey)) {
    if (services_.notices)
      services_.notices->showFor(this, kLongNoticeSeconds, false,
                                 std::string(kSnapshotFolderNotice) + root + "/" + kSnapshotFolderName);
    services_.preferences->set(kSnapshotNoticeShownKey, true);
  }
  // The shared pointer holds the picture while saveSnapshot() works on the plain pointer.
  std::shared_ptr<ZoRgbImage> picture = pane_->myCam()->getSnapshot();
  // The day chosen in the search bar names the folder; the time of the snapshot names the file.
  std::string day = searchBar_->choice().day;
  // Takes the hyphens out, so yyyy-MM-dd becomes yyyyMMdd.
  day.erase(std::remove(day.begin(), day.end(), '-'), day.end());
  // The clock counts milliseconds and the division cuts to whole seconds: 5999 gives 5, so two
  // photos within one second pass the same time.
  const std::string path = saveSnapshot(picture.get(), root, controller_->cameraUid(), day,
                                        services_.clock->wallMs() / 1000, zo::liveview::writeJpegSnapshot);
  // An empty path means that nothing was saved; lastSnapshot_ then keeps the path of the last
  // photo that was.
  if (path.empty())
    notice(zo::playback::kSnapshotFailed);
  else
    lastSnapshot_ = path;
}

// --- download ---

void OnlinePlayBackViewController::openListMenu(const QPoint& at) {
  // A right click beside the rows opens no menu. The position is in viewport coordinates, which
  // itemAt() and rowAt() expect and which the viewport maps to the screen below.
  if (table_->rowCount() == 0 || !table_->itemAt(at)) return;
  // openDownload() works on the current row, so the clicked row has to become current before the
  // menu opens.
  table_->selectRow(table_->rowAt(at.y()));
  QMenu menu(QString::fromUtf8("处理远程文件"), this);
  menu.setObjectName("remoteListMenu");
  QAction* action = menu.addAction(QString::fromUtf8("下载文件"));
  connect(action, &QAction::triggered, this, [this] { openDownload(); });
  menu.exec(table_->viewport()->mapToGlobal(at));
}

void OnlinePlayBackViewController::openDownload() {
  const int row = table_->currentRow();
  const auto& items = controller_->items();
  // Refuses while a dialog is open, without a selected row (currentRow() is then -1), for a row
  // past the controller's list, or without a camera to download from.
  if (dialog_ || row < 0 || size_t(row) >= items.size() || !controller_->camera()) return;
  if (controller_->playing()) {
    notice(text::kStopPlaybackFirst);
    return;
  }
  DownloadController::Deps deps;
  deps.scheduler = services_.scheduler;
  deps.events = services_.cameraEvents;
  deps.root = appFolder(zo::folders::movies());
  // The callback holds a plain pointer to the index, so the services have to outlive the dialog.
  zo::app::RecordingsIndex* index = services_.recordings.get();
  // Answers whether the row is in the index afterwards: true if it was there already or has just
  // been inserted, false without an index or after a failed insert. Asking contains() first keeps
  // a repeated download from adding a second row.
  deps.storeRowIfAbsent = [index](const LocalVideoItem& item) {
    if (!index) return false;
    // The values are given by position, so their order has to match the fields of RecordingRow.
    zo::app::RecordingRow row{
        item.uidStr,     item.dateStr, item.startTimeStr(), item.endTimeStr(), item.dateAndStartTimeStr,
        item.vidRecType, item.typeStr, item.isDownLoad};
    return index->contains(row) || index->insert(row);
  };
  dialog_ = new DownloadWindowController(std::move(deps), controller_->camera(), items[size_t(row)], this);
  // Runs inside the dialog's own done(), so the dialog can't be deleted on the spot; deleteLater()
  // waits for the event loop. Its state is copied first, because shotSection() reports it after
  // the dialog has gone, and clearing dialog_ lets the next download open.
  dialog_->onClosed = [this] {
    if (!dialog_) return;
    lastDownload_ = downloadSection(dialog_->controller());
    dialog_->deleteLater();
    dialog_ = nullptr;
  };
  // show() returns at once, so the page goes on handling events while the download runs.
  dialog_->show();
}

// --- shot ---

QJsonObject OnlinePlayBackViewController::shotSection() const {
  // Collects the page's state without changing it, partly from the controller and partly from the
  // widgets, so the two can be compared.
  QJsonObject o;
  QJsonArray rows;
  for (int r = 0; r < table_->rowCount(); ++r)
    if (auto* item = table_->item(r, 0)) rows.append(item->text());
  o["rows"] = rows;
  o["device"] = qs(controller_->cameraUid());
  // The title is an empty string while no recording is chosen for playing.
  o["playing"] = controller_->playing() ? qs(controller_->playing()->titleStr) : QString();
  o["isPlaying"] = controller_->isPlaying();
  o["starting"] = controller_->isStarting();
  o["searching"] = controller_->isSearching();
  o["readout"] = qs(controller_->readout());
  o["paused"] = controller_->isPaused();
  o["gain"] = double(controller_->volume());
  o["soundOff"] = isSoundOffSelected();
  o["progress"] = bar_->progress();
  o["drawnFrames"] = pane_->drawnFrames();
  o["pictureVisible"] = pane_->isPictureVisible();
  o["paneNotice"] = pane_->notice();
  o["pictureWidth"] = pane_->pictureSize().width();
  o["pictureHeight"] = pane_->pictureSize().height();
  o["notice"] = qs(lastNotice_);
  o["busy"] = qs(busyText_);
  o["snapshot"] = qs(lastSnapshot_);
  // An open dialog is read live; after that the copy saved by onClosed is used.
  o["download"] = dialog_ ? downloadSection(dialog_->controller()) : lastDownload_;
  o["downloadOpen"] = dialog_ != nullptr;
  return o;
}

QJsonObject OnlinePlayBackViewController::downloadSection(const DownloadController& c) {
  QJsonObject d;
  d["state"] = qs(c.state());
  d["started"] = c.started();
  d["done"] = c.done();
  d["failed"] = c.failed();
  d["path"] = qs(c.finalPath());
  d["part"] = qs(c.partPath());
  return d;
}

zo::shell::MadePage makeOnlinePlayBackPage(zo::app::AppServices& services) {
  // The page is made without a parent, so whoever takes the result has to place and own it. Both
  // fields point to this one object.
  auto* page = new OnlinePlayBackViewController(services);
  zo::shell::MadePage made;
  made.widget = page;
  made.online = page;
  return made;
}

}  // namespace zo::remote
