// The remote playback page without its widgets: the search of a camera's SD-card recordings and
// its list, the playback of one recording (start, pause, seek, stop, the end marker, the time
// read-out and progress, the control replies and lost connections) and the cameras the page took
// from the live view, handed back when the page is left.
//
// Everything runs on the main thread: camera events arrive through the camera event hub as
// values, and only the events of the page's own camera act on its search and playback.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/CameraEvents.h"
#include "app/playback/core/remote/OnlineVideoItem.h"
#include "app/playback/core/remote/RemoteCamera.h"
#include "app/playback/core/remote/RemotePlaybackView.h"
#include "app/playback/core/remote/RemoteRecordList.h"
#include "platform/scheduler.h"
#include "platform/user_defaults.h"

namespace zo::remote {

namespace text {
constexpr const char* kNoDevice = "当前无设备";
constexpr const char* kEndBeforeStart = "结束时间不能小于开始时间";
constexpr const char* kNoNetwork = "电脑未检测到有网络，请检查网络连接";
constexpr const char* kNotConnected = "设备未连接！";
constexpr const char* kSearching = "搜索中……";
constexpr const char* kNoRecordings = "SD卡录像文件不存在！";
constexpr const char* kNoAnswer = "设备无响应！";
constexpr const char* kListFailed = "获取SD卡录像列表失败！";
constexpr const char* kNoVideoSurface = "当前配置不支持，请联系技术人员";
constexpr const char* kOffline = "当前设备处于离线状态，远程回放失败!";
constexpr const char* kDroppedWhilePlaying = "设备断线，回放已停止！";
constexpr const char* kStartNoAnswer = "设备无响应，回放未能开始！";
constexpr const char* kSoundOutputLost = "声音输出设备已断开，回放声音已关闭！";
constexpr const char* kReadoutIdle = "00:00:00/00:00:00";
// Over the pane's last picture while a playing recording shows no new one (the live view's text).
constexpr const char* kNoVideo = "无视频";
}  // namespace text

constexpr const char* kVolumeKey = "OnlinePlayVoiceNumber";

class RemotePlaybackController {
 public:
  struct Deps {
    zo::Scheduler* scheduler = nullptr;
    zo::app::CameraEvents* events = nullptr;
    RemoteCameraSets* cameras = nullptr;
    zo::UserDefaults* preferences = nullptr;  // may be null
    // Whether the computer has a network route (only explains why a camera is offline).
    std::function<bool()> networkReachable;
    // Whether video can be drawn on this machine.
    std::function<bool()> videoSupported;
    // Told when a recording starts (the live view learns that a remote playback ran).
    std::function<void()> playbackStarted;
  };

  // A list request with no last packet this long after the request or the latest packet ends
  // the search as a lost connection does.
  static constexpr int64_t kListTimeoutMs = 15000;
  // The device's reply to a control command lets go of the blocking flags this much later.
  static constexpr int64_t kControlReplyDelayMs = 10;
  // A start (or a restart from the beginning) the device neither answers nor shows a time for
  // this long is given up: the playback is stopped and the list takes double clicks again.
  static constexpr int64_t kStartTimeoutMs = 15000;
  // A recording that plays, neither paused nor in the background, and has shown no new picture
  // this long says "无视频" over its last picture until pictures come again; one shown paused
  // whose pictures go on this long is shown playing again (the camera did not take the pause).
  // The pictures are looked for every kPictureCheckMs.
  static constexpr int64_t kStallMs = 5000;
  static constexpr int64_t kPictureCheckMs = 1000;

  RemotePlaybackController(Deps deps, RemotePlaybackView& view);
  ~RemotePlaybackController();
  RemotePlaybackController(const RemotePlaybackController&) = delete;
  RemotePlaybackController& operator=(const RemotePlaybackController&) = delete;

  // --- life cycle ---
  // The page comes into view (not back from a miniaturised window): empty list and searched
  // cameras, event subscriptions on.
  void appear();
  // The page leaves view: playback stopped, camera let go, subscriptions off.
  void disappear();
  void pauseForBackground();
  void resumeForActive();

  // --- hand-back (the main window, while leaving the page) ---
  void setAllCameraIfIsOnLinePlayingBack();
  void setCanRightMouseDown(bool on) { canRightMouseDown_ = on; }
  size_t searchedCount() const { return searched_.size(); }
  std::vector<std::string> searched() const;
  void stopNowDevicePlayBack();
  // Each searched camera still in the live view, or taken before its first live picture, goes into
  // the set the live view restarts; the list of searched cameras is emptied.
  void startAllDevicesLiveShow();

  // --- search and list ---
  struct Search {
    bool anyDevice = true;   // the search bar lists at least one device
    std::string uid;         // the chosen device
    std::string day;         // "yyyy-MM-dd"
    std::string start, end;  // "HH:mm:ss"
    bool alarmOnly = false;  // "报警录像"
  };
  void search(const Search& s);
  bool isSearching() const { return searchTimeout_ != 0; }
  const std::vector<OnlineVideoItem>& items() const { return list_.shown(); }

  // --- playback ---
  // A double click on row `row` of the list (negative: not on a row).
  void doubleClickRow(int row, int selectedRow);
  void pauseButton(bool wasSelected);
  void stopButton();
  void soundButton(bool wasSelected);
  void volumeRested(double value);
  // The page's volume: "OnlinePlayVoiceNumber", 1.0 when missing or not 0 to 1.
  float volume() const;
  void progressRested(double value);
  // Stops the playback; `clearList` empties the list, `forget` forgets the recording.
  void stopPlayback(bool clearList, bool forget);

  bool isPlaying() const { return isPlaying_; }
  bool isPaused() const { return isPaused_; }
  bool isStarting() const { return dealingStart_; }
  bool isStalled() const { return stalled_; }
  const std::optional<OnlineVideoItem>& playing() const { return playing_; }
  std::string cameraUid() const;
  const std::shared_ptr<RemoteCamera>& camera() const { return camera_; }
  bool canDownload() const { return canDownload_; }
  void setCanDownload(bool on) { canDownload_ = on; }
  const std::string& readout() const { return readout_; }

 private:
  bool isOwnCamera(const std::string& uid) const { return camera_ && camera_->uid() == uid; }
  void onReply(const zo::app::ReplyEvent& e);
  void onConnectState(const zo::app::ConnectStateEvent& e);
  void onPlayState(const zo::app::PlayStateEvent& e);
  void onPlayTime(const zo::app::PlayTimeEvent& e);
  void onSoundDeviceLost(const zo::app::SoundDeviceLostEvent& e);
  void onListReply(const zo::app::ReplyEvent& e);
  void onControlReply(const zo::app::ReplyEvent& e);
  void sendListRequest(int64_t start, int64_t end);
  // Runs `work` on the main queue after `ms`, unless the controller is gone by then.
  zo::TimerId later(int64_t ms, std::function<void()> work);
  void armSearchTimeout();
  // Ends an outstanding search: list reloaded, button on, box away, then `notice` when given.
  void endSearch(const char* notice);
  void chooseCamera(const std::string& uid);
  // The page's camera leaves the live view: a recording of it ends and its live video stops.
  void takeFromLiveView();
  // The page's camera goes into the list handed back on leaving when the live view shows it, or
  // (`tookLive`) had asked for its live video; once.
  void rememberTaken(bool tookLive);
  void forgetSearched(const std::string& uid);
  void startPlaying();
  void sendPauseOrResume();
  void unblockAfterReply(bool stopToo);
  void armStartTimeout();
  // The start is settled (answered, a time shown, or given up): double clicks are taken again.
  void startSettled();
  void setReadoutText(const std::string& text);
  // Tells the view whether the recording is still opening.
  void showOpening();
  // The picture watch runs while a recording plays or is paused, not in the background; a call
  // starts its counts afresh.
  void watchPictures();
  void pictureShown();
  void checkPictures();
  void setStalled(bool on);
  void showList();

  Deps deps_;
  RemotePlaybackView& view_;
  std::vector<zo::app::CameraEvents::Subscription> subscriptions_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);  // timers check it

  std::shared_ptr<RemoteCamera> camera_;
  RemoteRecordList list_;
  zo::TimerId searchTimeout_ = 0;
  zo::TimerId startTimeout_ = 0;
  zo::TimerId pictureWatch_ = 0;
  int quietChecks_ = 0;    // checks in a row that found no new picture, playing
  int playingChecks_ = 0;  // checks in a row that found new pictures, paused
  bool pictureSeen_ = false;
  bool stalled_ = false;
  struct Searched {
    std::string uid;
    // Its live video had been asked for but not yet shown when a search took it: given back
    // although the live view's set does not hold it.
    bool starting = false;
  };
  std::vector<Searched> searched_;  // each UID once
  bool canRightMouseDown_ = false;
  bool canDownload_ = false;

  std::optional<OnlineVideoItem> playing_;
  bool isPlaying_ = false, isPaused_ = false;
  bool isFirstPlayTime_ = false;
  int32_t firstPlayTime_ = 0;
  int64_t totalTime_ = 0;
  std::string endShowStr_;
  bool nowActive_ = true, startPlayInBackground_ = false;
  bool dealingStart_ = false, cannotDoubleClick_ = false;
  std::string readout_ = text::kReadoutIdle;
};

}  // namespace zo::remote
