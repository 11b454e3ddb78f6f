// The page's life cycle, the search, the list replies and the hand-back. The playback itself is in
// RemotePlaybackSession.cpp.
#include "app/playback/core/remote/RemotePlaybackController.h"

#include <algorithm>

#include "app/model/PayloadTime.h"
#include "app/playback/core/remote/RemoteWire.h"

namespace zo::remote {

RemotePlaybackController::RemotePlaybackController(Deps deps, RemotePlaybackView& view)
    : deps_(std::move(deps)), view_(view) {}

RemotePlaybackController::~RemotePlaybackController() {
  *alive_ = false;
  if (searchTimeout_) deps_.scheduler->cancel(searchTimeout_);
  if (startTimeout_) deps_.scheduler->cancel(startTimeout_);
  if (pictureWatch_) deps_.scheduler->cancel(pictureWatch_);
}

std::string RemotePlaybackController::cameraUid() const { return camera_ ? camera_->uid() : std::string(); }

void RemotePlaybackController::appear() {
  canRightMouseDown_ = true;
  searched_.clear();
  list_.clear();
  showList();
  isPlaying_ = isPaused_ = false;
  nowActive_ = true;
  watchPictures();
  subscriptions_.clear();
  if (auto* hub = deps_.events) {
    subscriptions_.push_back(hub->onReply([this](const auto& e) { onReply(e); }));
    subscriptions_.push_back(hub->onConnectState([this](const auto& e) { onConnectState(e); }));
    subscriptions_.push_back(hub->onPlayState([this](const auto& e) { onPlayState(e); }));
    subscriptions_.push_back(hub->onPlayTime([this](const auto& e) { onPlayTime(e); }));
    subscriptions_.push_back(hub->onSoundDeviceLost([this](const auto& e) { onSoundDeviceLost(e); }));
  }
}

void RemotePlaybackController::disappear() {
  if (camera_) stopNowDevicePlayBack();
  startSettled();
  if (searchTimeout_) deps_.scheduler->cancel(searchTimeout_), searchTimeout_ = 0;
  subscriptions_.clear();
}

zo::TimerId RemotePlaybackController::later(int64_t ms, std::function<void()> work) {
  std::weak_ptr<bool> alive = alive_;
  return deps_.scheduler->after(ms, [alive, work = std::move(work)] {
    if (auto a = alive.lock(); a && *a) work();
  });
}

// --- hand-back ---

void RemotePlaybackController::setAllCameraIfIsOnLinePlayingBack() {
  if (deps_.cameras) deps_.cameras->clearPlayingBack();
}

std::vector<std::string> RemotePlaybackController::searched() const {
  std::vector<std::string> uids;
  for (const Searched& s : searched_) uids.push_back(s.uid);
  return uids;
}

void RemotePlaybackController::startAllDevicesLiveShow() {
  std::vector<Searched> taken;
  taken.swap(searched_);
  for (const Searched& s : taken)
    if (deps_.cameras && (s.starting || deps_.cameras->isInLiveView(s.uid))) deps_.cameras->handBack(s.uid);
}

void RemotePlaybackController::forgetSearched(const std::string& uid) {
  searched_.erase(
      std::remove_if(searched_.begin(), searched_.end(), [&](const Searched& s) { return s.uid == uid; }),
      searched_.end());
}

// --- search ---

void RemotePlaybackController::search(const Search& s) {
  if (!s.anyDevice) {
    view_.notice(text::kNoDevice);
    return;
  }
  stopPlayback(true, true);
  // A search still outstanding ends here; its late packets refill nothing.
  if (searchTimeout_) endSearch(nullptr);
  list_.begin(s.alarmOnly);
  if (s.start > s.end) {
    view_.notice(text::kEndBeforeStart);
    return;
  }
  auto start = parseLocalDateTime(s.day, s.start);
  auto end = parseLocalDateTime(s.day, s.end);
  chooseCamera(s.uid);
  if (!camera_ || !start || !end) {
    view_.notice(text::kNotConnected);
    return;
  }
  const bool loggedIn = camera_->connectState() == ZO_CONNECT_LOGGED_IN;
  // The network check only explains why a camera is offline: a logged-in camera on a LAN
  // without a default route is searched all the same.
  if (!loggedIn && deps_.networkReachable && !deps_.networkReachable()) {
    view_.longNotice(text::kNoNetwork);
    return;
  }
  // A camera whose live video was asked for but whose first picture has not come yet is not in
  // the live view's set, and is taken (and given back) all the same.
  const bool tookLive = camera_->isLiveShow();
  if (tookLive) takeFromLiveView();
  if (!loggedIn) {
    view_.notice(text::kNotConnected);
    return;
  }
  rememberTaken(tookLive);
  sendListRequest(*start, *end);
  view_.showBusy(text::kSearching);
}

void RemotePlaybackController::takeFromLiveView() {
  if (camera_->isRecording()) camera_->finishRecording();
  camera_->stopLiveShow();
}

void RemotePlaybackController::rememberTaken(bool tookLive) {
  const std::string uid = camera_->uid();
  const bool shown = deps_.cameras && deps_.cameras->isInLiveView(uid);
  const bool known =
      std::any_of(searched_.begin(), searched_.end(), [&](const Searched& s) { return s.uid == uid; });
  if ((shown || tookLive) && !known) searched_.push_back({uid, !shown});
}

void RemotePlaybackController::chooseCamera(const std::string& uid) {
  camera_.reset();
  if (deps_.cameras && !uid.empty()) camera_ = deps_.cameras->camera(uid);
}

void RemotePlaybackController::sendListRequest(int64_t start, int64_t end) {
  camera_->setSearching(true);
  ListReq req;
  req.isSerach = true;
  req.startTime = double(start);
  req.stopTime = double(end);
  int command = kListCommandFallback;
  for (int c : kListCommands)
    if (camera_->offers(c)) {
      command = c;
      break;
    }
  std::vector<uint8_t> payload = req.model();
  if (payload.size() != size_t(ListReq::kSize)) return;
  camera_->send(command, payload);
  view_.setSearchEnabled(false);
  armSearchTimeout();
}

void RemotePlaybackController::armSearchTimeout() {
  if (searchTimeout_) deps_.scheduler->cancel(searchTimeout_);
  searchTimeout_ = later(kListTimeoutMs, [this] {
    searchTimeout_ = 0;
    endSearch(text::kNoAnswer);
  });
}

void RemotePlaybackController::endSearch(const char* notice) {
  if (searchTimeout_) deps_.scheduler->cancel(searchTimeout_), searchTimeout_ = 0;
  if (camera_) camera_->setSearching(false);
  showList();
  view_.setSearchEnabled(true);
  view_.hideBusy();
  if (notice) view_.notice(notice);
}

void RemotePlaybackController::showList() {
  std::vector<std::string> rows;
  rows.reserve(list_.shown().size());
  for (const auto& item : list_.shown()) rows.push_back(item.rowText());
  view_.showRows(rows);
}

// --- camera events ---

void RemotePlaybackController::onReply(const zo::app::ReplyEvent& e) {
  if (e.command == kLiveStartCommand) {
    if (isOwnCamera(e.uid) && e.status >= 0) {
      // The live view started the page's own camera under it: a start asked for before the
      // search and answered after it, or one after a reconnect. Live video and a recording of
      // the SD card cannot share the camera (the live pane showed the recording and stayed
      // frozen once the page was left), so the page takes it again and gives it back on leaving.
      takeFromLiveView();
      rememberTaken(true);
      return;
    }
    // Another camera: the live view has taken it back.
    forgetSearched(e.uid);
    return;
  }
  if (!isOwnCamera(e.uid)) return;
  if (isListReply(e.command))
    onListReply(e);
  else if (isControlReply(e.command))
    onControlReply(e);
}

void RemotePlaybackController::onListReply(const zo::app::ReplyEvent& e) {
  if (!searchTimeout_) return;  // no search outstanding: a late or unasked-for packet
  RecordListReply reply;
  const uint8_t* data = e.payload.empty() ? nullptr : e.payload.data();
  // Never more than the bytes the event holds, whatever size the SDK reported.
  const int size = std::min<int>(e.size, static_cast<int>(e.payload.size()));
  switch (readRecordListReply(data, e.size < 0 ? e.size : size, e.status, &reply)) {
    case ListReplyRead::Failed:
      list_.clear();
      endSearch(text::kListFailed);
      return;
    case ListReplyRead::Short:
      return;  // not a packet: the time-out still runs from the last real one
    case ListReplyRead::Ok:
      break;
  }
  RemoteRecordList::Step step = list_.add(reply);
  if (step.finished) {
    endSearch(list_.shown().empty() ? text::kNoRecordings : nullptr);
    return;
  }
  armSearchTimeout();
  if (step.reload) {
    showList();
    view_.setSearchEnabled(true);
  }
}

void RemotePlaybackController::onConnectState(const zo::app::ConnectStateEvent& e) {
  const ZoConnectState state = e.state;
  if (state != ZO_CONNECT_DISCONNECTED && state != ZO_CONNECT_LOGGED_IN && state != ZO_CONNECT_STREAM_LOST)
    return;
  if (state != ZO_CONNECT_LOGGED_IN && !canRightMouseDown_) forgetSearched(e.uid);
  if (!isOwnCamera(e.uid)) return;
  if (state == ZO_CONNECT_LOGGED_IN) {
    canDownload_ = true;
    return;
  }
  canDownload_ = false;
  if (searchTimeout_) endSearch(text::kNotConnected);
  if (playing_ || isPlaying_) {
    stopPlayback(false, true);
    view_.notice(text::kDroppedWhilePlaying);
  }
}

}  // namespace zo::remote
