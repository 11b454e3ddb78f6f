// The application's camera: one object per device UID on top of the SDK session. It registers
// itself as the first delegate of its own session, so for every session-state, play-state and
// IO-control event it first runs the live view's block for that event, then keeps its own state
// and records current, before any page hears the same event. It also carries the recording
// time-out ticker (1 s; a segment ends after 300 s or at the end of its day), the 10 s
// alarm-message timer and the command wrappers that build and send device commands.
//
// Threads: the callbacks run on the SDK thread that reports (with the event hub attached, only the
// records are kept there; the rest runs on the main queue); flags are atomics, records and texts
// are read and written whole under their own locks (Guarded). Anything that stops something in the
// session runs on the camera's one serial queue, never on the reporting thread. Timers live on
// the main queue. A camera must be owned by a shared_ptr (use create()).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/core/CameraEventAdapter.h"
#include "app/model/Guarded.h"
#include "app/model/LocalVideoItem.h"
#include "app/model/PayloadAlarm.h"
#include "app/model/PayloadTime.h"
#include "app/model/PayloadWifi.h"
#include "app/model/RecordingFinisher.h"
#include "platform/dispatch.h"
#include "platform/user_defaults.h"
#include "sdk/control/ZoCamera.h"

class DataBase;

// isAlertState values.
constexpr int kAlertStateRebooting = 101;
constexpr int kAlertStateFactoryReset = 102;
constexpr int kAlertStateReserved = 103;

class MyDefCamera : public ZoCamera,
                    public CameraIOSessionProtocol,
                    public zo::app::CameraReaction,
                    public std::enable_shared_from_this<MyDefCamera> {
 public:
  using SessionStateBlock = std::function<void(MyDefCamera*, int state)>;
  using PlayStateBlock = std::function<void(MyDefCamera*, int state, int width, int height)>;
  using IOCtrlBlock = std::function<void(MyDefCamera*, int type, const uint8_t* data, int size, int status)>;
  using CameraBlock = std::function<void(MyDefCamera*)>;
  // The microphone (talk) or the sound output (listening) went away while in use; `generation` is
  // that of the talk or listening it went away from (talkGeneration, listenGeneration).
  using SoundLostBlock = std::function<void(MyDefCamera*, bool talk, uint64_t generation)>;

  // Recording segments end after this long (seconds).
  static constexpr int64_t kRecordSegmentSeconds = 300;
  static constexpr int kRecordTickMs = 1000;
  static constexpr int kAlarmMessageMs = 10000;
  // Timers are made this long after they are asked for, on the main queue.
  static constexpr int kTimerStartDelayMs = 10;
  // A start-live reply: codec byte at 0, width at 4, height at 8.
  static constexpr int kStartLiveReplySize = 12;
  static constexpr uint32_t kMaxVideoSide = 4999;

  static std::shared_ptr<MyDefCamera> create(const std::string& uid, const std::string& username,
                                             const std::string& password);
  ~MyDefCamera() override;

  // --- event fan-out (CameraIOSessionProtocol) ---
  void receiveSessionState(ZoCamera* camera, int status) override;
  void receivePlayState(ZoCamera* camera, int state, int width, int height) override;
  void receiveIOCtrl(ZoCamera* camera, int type, const uint8_t* data, int size, int status) override;

  // --- events through the hub ---
  // From now on this camera's events go to `hub` as values, one main-queue task each: the live
  // view's step, then this camera's reaction (the blocks below, flags, stops), then the other
  // pages. Records are still parsed and stored on the reporting thread, before the task is posted.
  // Once per camera, before it connects; `hub` and `mainQueue` outlive the camera.
  void attachEvents(zo::app::CameraEvents& hub, zo::Scheduler& mainQueue);
  bool eventsAttached() const { return events_.load() != nullptr; }
  std::any storeReplyRecord(int command, const uint8_t* data, int size, int status) override;
  void reactToConnectState(const zo::app::ConnectStateEvent& e) override;
  void reactToPlayState(const zo::app::PlayStateEvent& e) override;
  void reactToReply(const zo::app::ReplyEvent& e) override;
  void receivePlayUTC(ZoCamera* camera, int timeMs) override;
  void receiveDownloadState(ZoCamera* camera, int total, int curSize, int state,
                            const std::string& path) override;
  void CallBackVideoInfo(ZoCamera* camera, int frameCount, int frameBit) override;
  void CallBackAudioSendState(ZoCamera* camera, int total, int curSize, int state,
                              const std::string& path) override;
  void receiveSoundDeviceLost(ZoCamera* camera, bool talk) override;
  void reactToSoundDeviceLost(const zo::app::SoundDeviceLostEvent& e) override;
  uint64_t soundGeneration(bool talk) override {
    return talk ? talkGeneration.load() : listenGeneration.load();
  }

  // The number the live page gave the talk and the listening this camera's queue started last,
  // set there just before the start: a sound-device report names the one it came from.
  std::atomic<uint64_t> talkGeneration{0};
  std::atomic<uint64_t> listenGeneration{0};

  // Blocks of the live view, run first in the matching callback when the reporting camera has
  // this camera's UID (with the hub attached: first in the camera's reaction, on the main thread).
  zo::model::Guarded<SessionStateBlock> camerarecSessionStateBlock;
  zo::model::Guarded<PlayStateBlock> camerarecPlayStateBlock;
  zo::model::Guarded<IOCtrlBlock> camerarecIOCtrlBlock;
  zo::model::Guarded<SoundLostBlock> camerarecSoundLostBlock;
  zo::model::Guarded<CameraBlock> finishRecordCauseTimeOutBlock;
  zo::model::Guarded<CameraBlock> dealFinishAlarmMsgBlock;

  // Runs `work` with this camera on its one serial queue (the reporting thread never waits; the
  // camera's stops, its own and the pages', run one after the other, in the order asked for).
  void onOwnQueue(std::function<void(MyDefCamera&)> work);

  // --- records ---
  // Stores `param` as area 1..4 by its u32Area; any other area (or null) stores nothing.
  void copyMdParamArea(const std::shared_ptr<MdParam>& param);

  // --- timers (main queue) ---
  void setTimeRecTimer();
  void deleteTimeRecTimer();
  void repeatStopRecordCuaseTimeOut();
  void setJudgeTimer();
  void deleteJudgeTimer();
  void repeatCheckTheAlarmMessage();
  bool timeRecTimerRunning() const { return recTimerGen_.load() == recTimerLive_.load(); }
  bool alarmMsgTimerRunning() const { return alarmTimerGen_.load() == alarmTimerLive_.load(); }
  void setIsDeviceAlarmMessageState(bool on) { isDeviceAlarmMessageState = on; }

  // --- command wrappers ---
  // Each returns what the session made of the command: sendIOCtrl's result (0 when queued), or -1
  // when nothing was sent (the session refused it, or a record it needs is not held). A wrapper
  // that sends several commands returns the first refusal, else the last result. A refused send
  // counts as a refused reply for whoever waits on it.
  int moveDirection(int64_t direction, int64_t runMode);
  int presetWithNumber(int64_t number, int64_t action);
  int requestCurrentWifiParam();
  int requestWifiList();
  int requestWithCommand(int command, const uint8_t* data, int size);
  int requestMdParamAreas();
  int turnOnMotionDetection(int sensitivity);
  int turnOffMotionDetection(int sensitivity);
  int setupMotionSensi(int64_t sensitivity, bool switchOn);
  int requestAudibleAlarm();
  int setupAudoAlarmWithSensi(int64_t sensitivity, bool switchOn);
  int requestExternalAlarmParam();
  int setupExternalAlarmParamWithSwitchOn(bool switchOn, bool isAlwaysOpen);
  int requestAllInfosOfAlarmLinkage();
  int requestAlarmLinkageInfos();
  int requestAlarmSoundInfos();
  int setUpAllInfosOfAlarmLinkageWithSelfAlarmLinkParam(const std::shared_ptr<AlarmLinkageParam>& p);
  int setUpAllInfosOfAlarmLinkageWithSelfAlarmSoundMdoel(const std::shared_ptr<alarmSoundModel>& p);
  // Sends the computer's local date and time (0x7108: year, month, day, hour, minute, second as
  // six u32).
  int syncWithPhoneTime();
  // Changes the login password to `newPassword`: marks the camera in the store's password-change
  // set (the live view restarts its video after the reconnection), keeps the password as this
  // camera's pending change and sends 0x4166 with the 688-byte record when the device offers it
  // and 0x417D, else 0x7106 with the 264-byte one. A success reply to either, whenever it comes
  // and whoever listens, makes the pending password the camera's and dev_pwd of the device's rows
  // in both device tables; a failure reply drops it. One change is on its way at a time: an answer
  // carries only a status, so it could not tell which of two changes it settles, and storing the
  // wrong one locks the application out of the camera. A login proves the stored password: a
  // change still unanswered then was not taken and is dropped. Returns sendIOCtrl's result, or -1
  // when a change is still unanswered, when a text does not fit its field or when the new password
  // is longer than a login carries (nothing is marked or sent).
  int changePassword(const std::string& newPassword);
  std::optional<std::string> pendingPassword() const;
  // Whether `newPassword` fits the record this device would be sent and the login after it.
  bool passwordFits(const std::string& newPassword) const;
  // The motion-area set command for this device (0x5102 for fish-eye devices, else 0x4182 when
  // offered, else 0x5102).
  int motionCommand() const;

  // The store whose connect-list set a start-live reply updates and into which finished
  // recordings are written: the one whose registry made the camera; the shared store unless set.
  void setDataBase(DataBase* db) { database_.store(db); }
  DataBase* dataBase() const;
  // The save routine that ends this camera's recordings (the live view's recording sets itself
  // when it starts one). Held weakly: a finisher that is gone leaves the recorder to be stopped.
  void setRecordingFinisher(std::weak_ptr<zo::model::RecordingFinisher> finisher);
  // Ends the running recording, if any, through the finisher (see RecordingFinisher); without
  // one the recorder is only stopped on the camera's serial queue and nothing is indexed. Any
  // thread.
  void endRecording(zo::model::RecordingEnd why, bool resume);

  // The user defaults that keep what the camera learnt of its device (the process's own unless set).
  void setUserDefaults(zo::UserDefaults* defaults) { defaults_.store(defaults); }
  zo::UserDefaults& defaults() const;

  // --- live-view state ---
  std::atomic<bool> isLiveShow{false}, isNowLiveShow{false}, isBeenToDouClickToLive{false},
      manualCloseLiveShow{false}, isNeedToKeepCameraToReLiveShow{false}, isNotRealPlaying{false},
      nowSingleShowViewNeedLiveShow{false}, isInChannelLiveShow{false}, isOnLine{false}, isAutoConnect{false},
      isOneKeyAdded{false}, isHighDefinition{false}, isAutoSizeModel{false}, isChangeQuality{false},
      isConnecting_ChangeQuality{false}, isChipV1{false};
  std::atomic<int> nowPlayIndex{-1};
  std::atomic<uint32_t> u32VideoWidth{0}, u32VideoHeight{0};
  zo::model::Guarded<std::string> devNameTitle;
  zo::model::Guarded<std::string> str_H264OrH265;                 // "4" H.264, "5" H.265
  zo::model::Guarded<std::optional<int64_t>> intoBackGroundDate;  // wall ms

  // --- render-path flags ---
  // The camera points at no widget: a page binds each pane to its camera and feeds the pane's slot.
  std::atomic<bool> hasSetImgView{false}, onlinePlayBackHasSetImgView{false}, hasHiddenLiveShowImgV{false},
      mDisplay{false}, isInOnlinePlay{false}, isCloseOnlinePlay{false}, isInOnlinePlayBack{false},
      isCloseOnlinePlayBack{false};

  // --- remote playback ---
  std::atomic<bool> isOnLinePlayingBack{false}, isSerachingOnlinePlayBack{false};

  // --- recording, talk and listen ---
  std::atomic<bool> isRecording{false}, isRecordToLiveShowRecording{false},
      isNeedToKeepCameraToRecordVideo{false}, isPauseAudioWhenLeaveLiveShowIsRecording{false},
      isTalking{false}, isListening{false}, needForCameraNextTimeToTalking{false},
      needForCameraNextTimeToListening{false};
  zo::model::Guarded<std::shared_ptr<LocalVideoItem>> localVidIntem;
  zo::model::Guarded<std::string> recordPathStr, tempRecordPath;
  zo::model::Guarded<std::optional<int64_t>> startRecDate;   // wall ms
  zo::model::Guarded<std::optional<int64_t>> todayLastDate;  // wall ms, last instant of the day

  // --- alarms, device state and parameter records ---
  // A reply shorter than its record is never stored as a record: the NTP, external, sound and
  // linkage slots then hold null, the alarm-sound and motion-area slots keep what they held.
  std::atomic<bool> isDeviceAlarmMessageState{false}, supportAlarmSound{false}, isFishDevice{false},
      isAfterConnectHasGetNewFishParam{false};
  std::atomic<int> isAlertState{0};
  zo::model::Guarded<std::shared_ptr<TimeNTPInfo>> timeInfo;
  zo::model::Guarded<std::shared_ptr<WifiParam>> cur_Wifi_param;
  zo::model::Guarded<std::shared_ptr<WifiList>> myWifi_list;
  zo::model::Guarded<std::shared_ptr<std::vector<std::shared_ptr<WifiAp>>>> wifiArr_For_EXT256;
  zo::model::Guarded<std::shared_ptr<MdParam>> gmMdParamArea1, gmMdParamArea2, gmMdParamArea3, gmMdParamArea4;
  zo::model::Guarded<std::shared_ptr<AudioAlarmParam>> audioAla_Param;
  zo::model::Guarded<std::shared_ptr<ExternalAlarmParam>> ext_Ala_Param;
  zo::model::Guarded<std::shared_ptr<AlarmLinkageParam>> alarmLink_Param;
  zo::model::Guarded<std::shared_ptr<alarmSoundModel>> ala_SoundModel;
  zo::model::Guarded<std::shared_ptr<FishDevInfo>> fishDevInfo;

  // The user-defaults key that remembers whether a device is a fish-eye device.
  static std::string fishDeviceDefaultsKey(const std::string& uid) { return "isFishDevice_" + uid; }

 protected:
  MyDefCamera(const std::string& uid, const std::string& username, const std::string& password);

  // What the camera asks of its session; tests replace these to watch the camera without a device.
  virtual int sessionSend(int command, const uint8_t* data, int size);
  virtual bool sessionOffers(int command) const;
  virtual int sessionChipVersion() const;
  virtual void sessionStopLiveShow();
  virtual void sessionStopPlayback();
  virtual void sessionStopRecording();
  virtual void sessionStopTalk();
  virtual void sessionStopListening();

 private:
  bool isFromThisCamera(ZoCamera* camera) const;
  void reactToSessionState(int status);
  void reactToPlayState(int state);
  void reactToReply(int type, const uint8_t* data, int size, int status);
  void stopLiveSequence();
  std::vector<uint8_t> passwordRecord(const std::string& newPassword, int* command) const;
  // Settles the change on its way: its password becomes the camera's when `taken`.
  void settlePendingPassword(bool taken);
  int sendPayload(int command, const std::vector<uint8_t>& payload);
  int sendMotionArea(const std::shared_ptr<MdParam>& area);
  int sendMotionAreas(std::initializer_list<std::shared_ptr<MdParam>> areas);
  std::array<std::shared_ptr<MdParam>, 3> disableOtherAreas();  // areas 2..4, each held one disabled
  void scheduleRecTick(uint64_t gen);
  zo::model::Guarded<std::shared_ptr<MdParam>>* areaSlot(uint32_t area);

  // Read on the reporting thread; set by the registry (or a test) once, before replies come.
  std::atomic<DataBase*> database_{nullptr};
  std::atomic<zo::UserDefaults*> defaults_{nullptr};
  zo::model::Guarded<std::weak_ptr<zo::model::RecordingFinisher>> finisher_;
  mutable std::mutex pendingPasswordMutex_;     // guards pendingPassword_
  std::optional<std::string> pendingPassword_;  // the change sent and not answered yet
  std::mutex stopQueueMutex_;                   // guards stopQueue_
  std::shared_ptr<zo::dispatch::Queue> stopQueue_;
  std::unique_ptr<zo::app::CameraEventAdapter> eventsOwner_;
  std::atomic<zo::app::CameraEventAdapter*> events_{nullptr};  // set once, gone with the camera
  // Timer generations: a timer runs while its generation is the live one; restarting or deleting
  // it moves the generation on, which retires every tick already scheduled.
  std::atomic<uint64_t> recTimerGen_{0}, recTimerLive_{~uint64_t(0)};
  std::atomic<uint64_t> alarmTimerGen_{0}, alarmTimerLive_{~uint64_t(0)};
};
