// The live page's controller without widgets: the state the page keeps between its appearances
// (the pane grid, the pane assignments, the device nodes and their states, talk and listen
// ownership, the disconnect latch), its load, appear and disappear steps, the connect flows, and
// the handlers of every camera's connection states, command replies and play states.
//
// Everything here runs on the main thread. The camera's events reach it there through the event
// hub: the page's handlers are the camera's live-view blocks, which the hub runs first in the one
// main-queue task of each event, before the camera's own reaction. What waits for a camera's
// threads goes to that camera's serial queue (CameraCommands).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/liveview/core/LiveGrid.h"
#include "app/liveview/core/LivePorts.h"
#include "app/model/DataBase.h"
#include "platform/clock.h"
#include "platform/scheduler.h"
#include "platform/user_defaults.h"

namespace zo::app {
class Notices;
class DeviceStore;
class NetworkEvents;
}  // namespace zo::app
namespace zo::shell {
class GeneralSetsSingleClass;
}

namespace zo::liveview {

// A pane-assignment row of tab_DevicesInLiveShowView.
struct PaneAssignment {
  std::string uid;
  int64_t index = 0;
};

class LiveController {
 public:
  struct Deps {
    zo::Scheduler& scheduler;
    zo::UserDefaults& defaults;
    DataBase& db;
    zo::shell::GeneralSetsSingleClass& sets;
    CameraCommands& cameras;
    zo::app::Notices* notices = nullptr;
    LiveView* view = nullptr;
    LiveRecording* recording = nullptr;
    const zo::clock::Source* clock = nullptr;  // none: the process's clock
    // The device tables' rows (the quality and fit columns); none: they are not written.
    zo::app::DeviceStore* devices = nullptr;
    // The host's network coming up; none: only the page's showing connects the offline cameras.
    zo::app::NetworkEvents* network = nullptr;
  };

  // Delays of the flows, in milliseconds.
  static constexpr int64_t kRestartDelayMs = 50;          // restart of the assigned panes
  static constexpr int64_t kDoubleClickStartMs = 300;     // start after a pane choice
  static constexpr int64_t kNoticeEndDelayMs = 500;       // disconnect notice after the last state 0
  static constexpr int64_t kLatchTimeoutMs = 10000;       // a disconnect that never reports state 0
  static constexpr int64_t kReconnectDelayMs = 1000;      // quality change: connect after disconnect
  static constexpr int64_t kRegionConnectDelayMs = 100;   // region connect: each camera's connect
  static constexpr int64_t kPasswordRetryFirstMs = 1000;  // refused password: first retry ...
  static constexpr int64_t kPasswordRetryMaxMs = 30000;   // ... doubling up to this

  // A device's pane whose row the database did not take: it plays now, not after a restart.
  static constexpr const char* kPaneNotStored = "画面位置未能保存，重启后不会恢复!";
  static constexpr double kPaneNotStoredSeconds = 3.0;

  explicit LiveController(Deps deps);
  ~LiveController();
  LiveController(const LiveController&) = delete;
  LiveController& operator=(const LiveController&) = delete;

  // The recording part of the live view (none: recordings are not touched).
  void setRecording(LiveRecording* recording) { deps_.recording = recording; }

  // --- the page's life ---
  // Once: preferences, the camera registry from the tables, the launch connect.
  void viewDidLoad(bool supportMetal, bool supportRetina);
  void viewWillAppear();
  void viewWillDisappear();
  bool isInLiveShowVC() const { return onScreen_; }
  bool isSupportMetal() const { return supportMetal_; }
  bool isSupportRetina() const { return supportRetina_; }

  // --- handlers on cameras ---
  // Installs the page's three handlers on each camera (replacing what was set).
  void setAllCamerasBlocks(const std::vector<std::shared_ptr<MyDefCamera>>& cameras);
  void onSessionState(MyDefCamera& camera, int state);
  void onIOCtrl(MyDefCamera& camera, int type, const uint8_t* data, int size, int status);
  void onPlayState(MyDefCamera& camera, int state);

  // --- connecting ---
  void connectAllCameras();
  void connectAllOffLineCameras();
  // The host's network came up: the offline cameras of the connect list connect, as at a showing
  // of the page, whether or not it is shown.
  void networkCameUp();
  void viewRefrenshAllViewByAddingAllDevices(bool now);
  void setIsOneKeyAdding(bool on) { oneKeyAdding_ = on; }
  void setIsNeedToRefrenshViews(bool on) { needToRefresh_ = on; }
  // A double click on a device: its camera starts in the selected pane when that is empty, else in
  // the first free one of the preferred grid (or, beyond the visible panes, at a hidden place
  // that the assigned panes later use), 0.3 s later. Needs a logged-in user and live video.
  void doubleClickToStartPlayDevice(const std::string& uid);
  // The tree menu's "连接设备" and "断开设备" on a device node.
  void connectDevice(const DevItem& node);
  void disConnectDevice(const DevItem& node);
  // A region's device nodes at every depth, in tree order, and their cameras (made, without a
  // connect, for devices that have none yet).
  static std::vector<std::shared_ptr<DevItem>> getAllDeviceItemsOfTheRegionItem(const DevItem& region);
  std::vector<std::shared_ptr<MyDefCamera>> getAllDevicesCameraOfTheRegionItem(const DevItem& region);
  // The region menu's "全部连接" and "全部断开".
  void connectAllDevice(const DevItem& region);
  void disConnectAllDevice(const DevItem& region);
  // Disconnects `camera` on its queue; with `reconnect`, connects it again a second later.
  void disConnectTheDeviceCamera(const std::shared_ptr<MyDefCamera>& camera, bool reconnect);

  // --- the pane assignments ---
  const std::vector<PaneAssignment>& assignments() const { return assignments_; }
  void reloadAssignments();
  void deleteAssignments(const SqlPairs& condition);
  bool hasAssignment(const std::string& uid) const;
  // The device whose state a pane shows: its camera's, or, for a shown pane whose camera has not
  // logged in since the start (so none is bound to it yet), the device placed there. Empty for an
  // empty pane.
  std::string paneDeviceUid(const LivePane& pane) const;
  // Restarts live video in the assigned panes, 0.05 s from now.
  void startPlayWithLittleDelay();
  void startPlayLiveShowForAllDevices();

  // Whether the menus of this camera's device stay closed now: while it switches stream quality,
  // and while a reboot or factory reset it was told to do is under way, until it logs in again
  // and 3 minutes at most (a device that never comes back can still be disconnected).
  bool menuRefused(MyDefCamera& camera);
  // Whether a reboot or factory reset the camera was told to do is still taken to be under way
  // (the pane menu's snapshot and recording stay off meanwhile): until it logs in again, and for
  // 3 minutes at most from when this was first asked.
  bool alertUnderWay(MyDefCamera& camera);
  static constexpr int64_t kAlertMenuLockMs = 180000;

  // --- the single-pane view ---
  // A double click on the pane at `position`: from the grid, a pane whose camera plays live is shown
  // alone over the grid and (by default) every other camera's live video stops, its recording saved
  // to resume and its talk and listening to resume; on the pane shown alone, the remembered grid
  // comes back and live video is asked for again in its panes. Nothing in the one-pane grid.
  void paneDoubleClicked(int64_t position);
  static constexpr int64_t kSingleViewFollowUpMs = 500;
  // The grid mode to return to (`picturesMod`).
  int64_t rememberedMode() const { return picturesMod_; }
  void setRememberedMode(int64_t mode) { picturesMod_ = mode; }
  const std::shared_ptr<MyDefCamera>& singleViewCam() const { return singleLiveShowViewCam_; }
  void clearSingleView() { singleLiveShowViewCam_.reset(); }
  // The grid shows no pane alone; the view lays the mode out again.
  void clearPaneShownAlone();
  // The pane at `position` is shown alone, with its camera as the single-view camera.
  void showPaneAlone(int64_t position);
  // Stops the live video and decoding of `camera` for the single-pane view; its recording is saved
  // to resume and its talk and listening are marked to resume.
  void stopForSingleView(const std::shared_ptr<MyDefCamera>& camera, LivePane* pane);
  // Every logged-in camera of the connect list shown in a pane decodes again, except `exceptUid`
  // (empty: none).
  void resumeDecoding(const std::string& exceptUid);

  // --- stream quality and picture fit ---
  // The device's live video on the main stream (`high`) or the sub stream: for a logged-in camera
  // the columns of both device tables and the camera's flag change, and a camera playing live
  // restarts its connection (its recording saved, live video stopped, connected again a second
  // later), so it plays on the new stream. A fish-eye device never goes to the sub stream; nothing
  // changes for a camera that is not logged in or when live video cannot be drawn.
  // A row the device tables do not take changes nothing (node, camera, stream) and shows
  // "设置失败!".
  void changeQuality(DevItem& node, bool high);
  // The device's picture fitted in its pane (aspect kept) or filling it: stored in both device
  // tables, set on its camera and its pane fitted again at once, whatever the camera's state; as
  // for the quality, a row not rewritten changes nothing and shows "设置失败!".
  void changeFit(DevItem& node, bool fit);

  // --- the pane menu's operations on the selected pane ---
  // "自动调整": the selected live camera's picture fitted or filling, the camera's flag deciding.
  void autoSizeForLiveShowView();
  // "停止显示": the selected pane's camera stops (its recording saved) and its assignment rows go;
  // the device stays connected and the pane is left empty.
  void stopAndRemoveForLiveShowView();

  // --- restarts after other pages ---
  // Cameras whose password was changed start again when logged in and not live (a pane shown
  // alone with such a camera: only that one, this time).
  void startPlayAllChangedPwdCameras();
  // Cameras a remote search stopped start again when logged in; the list is emptied.
  void startPlayAllOnlineSearchedCameras();
  static constexpr int64_t kSearchedRestartDelayMs = 500;

  // --- device nodes ---
  // The device nodes of the tree (regions are the tree's; this list is every device node).
  const std::vector<std::shared_ptr<DevItem>>& deviceNodes() const { return nodes_; }
  void setDeviceNodes(std::vector<std::shared_ptr<DevItem>> nodes);
  std::shared_ptr<DevItem> nodeOf(const std::string& uid) const;
  // Sets the device node's state from the camera's new state and reloads the tree.
  void refrenshListOfOutlineV(const std::string& uid, int state);

  // --- state read by the widgets and tests ---
  LiveGrid& grid() { return grid_; }
  const LiveGrid& grid() const { return grid_; }
  // The largest grid mode, as read at load: the grid's panes and the modes the chooser offers.
  int largestGridMode() const;
  const std::shared_ptr<MyDefCamera>& talkingCam() const { return talkingCam_; }
  const std::shared_ptr<MyDefCamera>& listeningCam() const { return listeningCam_; }
  // Starts talk (listening) on `camera` and makes it the talking (listening) camera at once; the
  // microphone (sound output) is opened on the camera's queue, and a camera that turns out unable
  // to start is turned back off, its icons and the bar with it, and a notice says why.
  void startTalkOn(const std::shared_ptr<MyDefCamera>& camera);
  void startListeningOn(const std::shared_ptr<MyDefCamera>& camera);
  // The control bar's talk and listen owners and the selected pane's icons.
  void setTalkingCam(std::shared_ptr<MyDefCamera> camera) { talkingCam_ = std::move(camera); }
  void setListeningCam(std::shared_ptr<MyDefCamera> camera) { listeningCam_ = std::move(camera); }
  void setSelectedPaneIcons(const char* talk, const char* listen);
  // The application user logged out: talk and listening end on their cameras and show off, and
  // none waiting to come back with a camera's stream comes back by itself. Nobody logged in may
  // start either, so nobody should be left talking through the microphone or hearing a camera.
  void userLoggedOut();
  // Shows grid mode `mode` and keeps it for the next start: the cameras of the panes it hides stop
  // decoding (their pictures would go nowhere), those of the panes it shows decode again.
  void showGridMode(int64_t mode);
  CameraCommands& cameras() { return deps_.cameras; }
  size_t disconnectLatchSize() const { return latch_.size(); }
  bool noticeUp() const { return noticeUp_; }

 private:
  struct Alive {};
  // Helpers shared by the handlers.
  bool inConnectList(const MyDefCamera& camera) const;
  std::shared_ptr<MyDefCamera> listed(const std::string& uid) const;
  std::shared_ptr<MyDefCamera> self(MyDefCamera& camera) const;
  void paneChanged(const LivePane& pane);
  void recordIconRefresh(const std::string& uid);
  void paneClear(LivePane& pane);
  void paneRelease(LivePane& pane);
  void talkAndListenRelease(MyDefCamera& camera);
  // Talk and listening of a camera that lost its session or stream end: stopped on the camera,
  // released, and the icons of its panes and the bar off.
  void talkAndListenEnd(const std::shared_ptr<MyDefCamera>& camera);
  // As talkAndListenEnd, for a stream stopped on purpose for a while: they come back with the
  // camera's next live video.
  void talkAndListenUntilLive(const std::shared_ptr<MyDefCamera>& camera);
  void saveLostRecording(MyDefCamera& camera);
  void recordingStop(const std::shared_ptr<MyDefCamera>& camera, bool resume);
  void assignmentCleanUp(MyDefCamera& camera);
  void startInPane(LivePane& pane);
  // Sends the start of the camera's live video. Every start this page makes goes through here: it
  // clears the mark of a camera the page stopped, so that only a first picture reported before any
  // new start is taken for one of the stopped stream.
  void sendLiveStart(MyDefCamera& camera, int quality);
  void resumeTalkAndListen(MyDefCamera& camera);
  void startSound(const std::shared_ptr<MyDefCamera>& camera, bool talk);
  // What a start of talk or listening that could not open its device undoes (when it was the last
  // start of its kind and nothing stopped it since).
  void soundDidNotStart(MyDefCamera& camera, bool talk, uint64_t serial);
  // The microphone (talk) or the sound output (listening) went away while in use.
  // `generation` is the number of the start it was raised after (a report of an earlier talk or
  // listening changes nothing).
  void soundDeviceLost(MyDefCamera& camera, bool talk, uint64_t generation);
  // Talk or listening shown off on the camera's panes and the bar, with a timed notice.
  void soundOff(MyDefCamera& camera, bool talk, const char* notice);
  void setPaneTitle(LivePane& pane, const std::string& uid);
  void startDecoration(LivePane& pane);
  void makeFishDevToHighDefinition(MyDefCamera& camera);
  void scheduleWrongPasswordRetry(const std::shared_ptr<MyDefCamera>& camera);

  // The state handlers.
  void dealDisconnect(MyDefCamera& camera);
  void dealConnecting(MyDefCamera& camera);
  void dealWrongPassword(MyDefCamera& camera);
  void dealLogined(MyDefCamera& camera);
  void dealChannelStreamError(MyDefCamera& camera);
  void dealStartLiveResponse(MyDefCamera& camera, const uint8_t* data, int size, int status, bool chipV1);
  void dealStopLiveResponse(MyDefCamera& camera, int status);
  void dealSetStream(MyDefCamera& camera, int status);
  void dealPlayStateStart(MyDefCamera& camera);
  void dealInitFailed(MyDefCamera& camera);
  void dealRecordError(MyDefCamera& camera);
  void dealAlarmEvent(MyDefCamera& camera);
  void alarmEnded(const std::string& uid);
  void latchRemove(MyDefCamera& camera);
  void manualClose(const std::shared_ptr<MyDefCamera>& camera);
  void emptyPane(LivePane& pane);
  void stopLiveShowForTheCamera(const std::shared_ptr<MyDefCamera>& camera);
  void startLatch(std::vector<std::shared_ptr<MyDefCamera>> cameras);
  void restartInItsPane(const std::shared_ptr<MyDefCamera>& camera);
  void disconnectFromMenu(const std::shared_ptr<MyDefCamera>& camera);
  void switchQuality(const std::shared_ptr<MyDefCamera>& camera, LivePane* pane);
  // Rewrites the node's row as `after`; false, with the notice, when the tables did not take it.
  bool writeDeviceRow(const DevItem& before, const DevItem& after);

  Deps deps_;
  std::shared_ptr<Alive> alive_ = std::make_shared<Alive>();
  // The starts of talk and of listening so far: only the last start's answer may undo it.
  uint64_t talkStarts_ = 0;
  uint64_t listenStarts_ = 0;
  LiveGrid grid_;
  bool onScreen_ = false;
  bool notFirstTime_ = false;
  bool oneKeyAdding_ = false;
  bool needToRefresh_ = false;
  bool supportMetal_ = false;
  bool supportRetina_ = false;
  int64_t picturesMod_ = 0;
  std::vector<PaneAssignment> assignments_;
  std::vector<std::shared_ptr<DevItem>> nodes_;
  std::vector<std::shared_ptr<DevItem>> savedNodes_;
  std::shared_ptr<MyDefCamera> talkingCam_, listeningCam_, douClickToLiveCam_, singleLiveShowViewCam_;
  std::vector<std::shared_ptr<MyDefCamera>> changeQuality_;
  // Cameras given a pane by the one-key add whose first start has not succeeded yet: a failed
  // start takes the pane back.
  std::set<std::string> oneKeyPending_;
  // Hidden places a double click chose whose start (and row) is still 0.3 s away, with their
  // device: the next choice passes them by, and the same device is not placed twice meanwhile.
  std::map<int64_t, std::string> hiddenPlacesPending_;
  // The operator's disconnect in progress: its cameras until each reports state 0.
  std::vector<std::shared_ptr<MyDefCamera>> latch_;
  bool noticeUp_ = false;
  zo::TimerId latchTimer_ = 0;
  // Refused passwords: the next retry's wait and its timer, per UID.
  struct Retry {
    int64_t waitMs = kPasswordRetryFirstMs;
    zo::TimerId timer = 0;
  };
  std::map<std::string, Retry> retries_;
  std::map<std::string, int64_t> alertSeenMs_;  // when a reboot or reset was first seen, per UID
  int networkListener_ = 0;
};

// The tree menu's quality and fit items over the controller, device by device in tree order.
class ControllerQualityAndFit : public LiveQualityAndFit {
 public:
  explicit ControllerQualityAndFit(LiveController& live) : live_(live) {}
  void changeQuality(const std::vector<std::shared_ptr<DevItem>>& devices, bool high, bool) override {
    for (const auto& d : devices)
      if (d) live_.changeQuality(*d, high);
  }
  void changeFit(const std::vector<std::shared_ptr<DevItem>>& devices, bool fit, bool) override {
    for (const auto& d : devices)
      if (d) live_.changeFit(*d, fit);
  }

 private:
  LiveController& live_;
};

}  // namespace zo::liveview
