/*
 * Drives one camera: sends its commands, turns the session's reports into flags and stored
 * records, and times recordings and alarm messages. With an event adapter attached, the main
 * receive methods pass reports to it, and the reactTo overloads that take an event run the page's
 * block and then the reaction; without one, the receive methods do both themselves. Session stops
 * that follow from a report go through a serial queue of the camera's own. Timers run on the main
 * queue and are cancelled by generation numbers. A password change stays pending from
 * changePassword until a reply or the next login settles it.
 */
#include "app/model/MyDefCamera.h"

#include <array>
#include <cstdio>
#include <ctime>

#include "app/model/DataBase.h"
#include "app/model/PayloadAccount.h"
#include "app/model/PayloadBytes.h"
#include "platform/clock.h"
#include "platform/dispatch.h"
#include "platform/user_defaults.h"
#include "sdk/tools/Zo_Log.h"

using namespace zo::model;

namespace {

// Command ids of the device protocol that this class sends or handles.
enum : int {
  kCmdStartLive = 0x1001,
  kCmdStopLive = 0x1002,
  kCmdWifiGet = 0x4103,
  kCmdWifiScan = 0x4105,
  kCmdFishEye = 0x4179,
  kCmdWifiGetExt = 0x417A,
  kCmdWifiScanExt = 0x417C,
  kCmdWifiExt = 0x417D,
  kCmdMotionSetNew = 0x4182,
  kCmdAlarmSoundGet = 0x4185,
  kCmdAlarmSoundSet = 0x4186,
  kCmdMotionGet = 0x5101,
  kCmdMotionSet = 0x5102,
  kCmdExternalGet = 0x5103,
  kCmdExternalSet = 0x5104,
  kCmdAudioAlarmGet = 0x5105,
  kCmdAudioAlarmSet = 0x5106,
  kCmdLinkageGet = 0x5107,
  kCmdLinkageSet = 0x5108,
  kCmdPasswordOld = 0x7106,
  kCmdPasswordExt = 0x4166,
  kCmdTimeSet = 0x7108,
  kCmdNtpGet = 0x7109,
  kCmdPtzMove = 0x8101,
  kCmdPreset = 0x8103,
  kCmdSetVideoParam = 0xF002,
};

// A motion wrapper keeps the stored sensitivity when given this value.
constexpr int64_t kKeepSensitivity = 101;
// Pan-tilt speed of chip version 1 devices, and of every other device.
constexpr uint16_t kPtzSpeedSlow = 25;
constexpr uint16_t kPtzSpeed = 50;

int64_t wallSeconds() { return zo::clock::source().wallMs() / 1000; }

}  // namespace

std::shared_ptr<MyDefCamera> MyDefCamera::create(const std::string& uid, const std::string& username,
                                                 const std::string& password) {
  return std::shared_ptr<MyDefCamera>(new MyDefCamera(uid, username, password));
}

MyDefCamera::MyDefCamera(const std::string& uid, const std::string& username, const std::string& password)
    : ZoCamera(uid, username, password) {
  // An empty list rather than null, the same state requestWifiList sets before an extended scan.
  wifiArr_For_EXT256.set(std::make_shared<std::vector<std::shared_ptr<WifiAp>>>());
  isAfterConnectHasGetNewFishParam = false;
  registerIOSessionDelegate(this);  // first delegate of its own session
}

MyDefCamera::~MyDefCamera() {
  // A tick still waiting holds only a weak pointer, which can no longer be locked by now, so it
  // will do nothing.
  deleteTimeRecTimer();
  deleteJudgeTimer();
  // The session's threads must not call into this object once its members are gone; this waits
  // for a report in progress, which may be handing an event to the adapter.
  unregisterIOSessionDelegate(this);
  // The receive methods use the raw pointer in events_ without owning the adapter, so it may be
  // destroyed only after the unregistering above has shut them out.
  events_.store(nullptr);
  eventsOwner_.reset();
  delete_camera();
}

DataBase* MyDefCamera::dataBase() const {
  DataBase* db = database_.load();
  // A store set for this camera goes before the shared one. Callers test the result for null
  // before using it.
  return db ? db : DataBase::shareDataBase();
}

zo::UserDefaults& MyDefCamera::defaults() const {
  zo::UserDefaults* own = defaults_.load();
  return own ? *own : zo::UserDefaults::standard();
}

// --- session seams ---

int MyDefCamera::sessionSend(int command, const uint8_t* data, int size) {
  // The command wrappers below and the request made at login go out through here, so a negative
  // result has one meaning for them: the command was not sent.
  return sendIOCtrl(command, data, size);
}
bool MyDefCamera::sessionOffers(int command) const { return getCommandFunction(command); }
int MyDefCamera::sessionChipVersion() const { return getChipVersion(); }
void MyDefCamera::sessionStopLiveShow() { stopLiveShow(); }
void MyDefCamera::sessionStopPlayback() { stopPlayback(); }
void MyDefCamera::sessionStopRecording() { stopRecording(); }
void MyDefCamera::sessionStopTalk() { stopTalk(); }
void MyDefCamera::sessionStopListening() { stopListening(); }

void MyDefCamera::onOwnQueue(std::function<void(MyDefCamera&)> work) {
  std::weak_ptr<MyDefCamera> weak = weak_from_this();
  if (weak.expired()) return;  // not owned by a shared_ptr: nothing may outlive this call
  std::shared_ptr<zo::dispatch::Queue> queue;
  {
    // The queue is made at first use. The lock keeps two threads from making one each, which would
    // lose the order between their stops.
    std::lock_guard<std::mutex> g(stopQueueMutex_);
    if (!stopQueue_) stopQueue_ = zo::dispatch::makeSerialQueue("camera.stops." + uid());
    queue = stopQueue_;
  }
  queue->async([weak, work = std::move(work)] {
    // Waiting work does not keep the camera alive and is dropped when the camera has gone. While
    // it runs, self may become the last owner, and then the destructor runs on this queue.
    if (auto self = weak.lock()) work(*self);
  });
}

bool MyDefCamera::isFromThisCamera(ZoCamera* camera) const {
  // Another session object with the same UID counts as this camera too.
  return camera && (camera == this || camera->uid() == uid());
}

// --- event fan-out ---

void MyDefCamera::attachEvents(zo::app::CameraEvents& hub, zo::Scheduler& mainQueue) {
  // A second call changes nothing: the first hub stays. The pointer is published last, when the
  // adapter is complete, because session threads read events_ without a lock.
  if (eventsOwner_) return;
  eventsOwner_ = std::make_unique<zo::app::CameraEventAdapter>(*this, hub, mainQueue, weak_from_this());
  events_.store(eventsOwner_.get());
}

// This report and the three after it go to the adapter alone; without one they are dropped.
void MyDefCamera::receivePlayUTC(ZoCamera* camera, int timeMs) {
  if (auto* events = events_.load()) events->delegate().receivePlayUTC(camera, timeMs);
}
void MyDefCamera::receiveDownloadState(ZoCamera* camera, int total, int curSize, int state,
                                       const std::string& path) {
  if (auto* events = events_.load())
    events->delegate().receiveDownloadState(camera, total, curSize, state, path);
}
void MyDefCamera::CallBackVideoInfo(ZoCamera* camera, int frameCount, int frameBit) {
  if (auto* events = events_.load()) events->delegate().CallBackVideoInfo(camera, frameCount, frameBit);
}
void MyDefCamera::CallBackAudioSendState(ZoCamera* camera, int total, int curSize, int state,
                                         const std::string& path) {
  if (auto* events = events_.load())
    events->delegate().CallBackAudioSendState(camera, total, curSize, state, path);
}

void MyDefCamera::receiveSoundDeviceLost(ZoCamera* camera, bool talk) {
  if (auto* events = events_.load()) return events->delegate().receiveSoundDeviceLost(camera, talk);
  // Without an adapter the generation is read at the moment of the report. The event overload
  // below passes on the one its event carries.
  if (isFromThisCamera(camera))
    if (auto block = camerarecSoundLostBlock.get()) block(this, talk, soundGeneration(talk));
}

void MyDefCamera::reactToSoundDeviceLost(const zo::app::SoundDeviceLostEvent& e) {
  if (auto block = camerarecSoundLostBlock.get()) block(this, e.talk, e.generation);
}

void MyDefCamera::reactToConnectState(const zo::app::ConnectStateEvent& e) {
  // The block runs before the camera's own reaction, so it still finds the flags as they were
  // before this state. The play state and reply overloads keep the same order.
  if (auto block = camerarecSessionStateBlock.get()) block(this, e.state);
  reactToSessionState(e.state);
}

void MyDefCamera::reactToPlayState(const zo::app::PlayStateEvent& e) {
  if (auto block = camerarecPlayStateBlock.get()) block(this, e.state, e.width, e.height);
  reactToPlayState(e.state);
}

void MyDefCamera::reactToReply(const zo::app::ReplyEvent& e) {
  // An empty payload becomes a null pointer. The block still gets the size the event names, while
  // the reaction gets -1, the same mark for "no bytes" that storeReplyRecord uses.
  const uint8_t* data = e.payload.empty() ? nullptr : e.payload.data();
  if (auto block = camerarecIOCtrlBlock.get()) block(this, e.command, data, e.size, e.status);
  reactToReply(e.command, data, data ? e.size : -1, e.status);
}

void MyDefCamera::receiveSessionState(ZoCamera* camera, int status) {
  if (auto* events = events_.load()) return events->delegate().receiveSessionState(camera, status);
  if (isFromThisCamera(camera))
    if (auto block = camerarecSessionStateBlock.get()) block(this, status);
  reactToSessionState(status);
}

void MyDefCamera::reactToSessionState(int status) {
  if (status == ZO_CONNECT_LOGGED_IN) {
    // The login used the stored password: a change sent before it was not taken, and its answer
    // went with the session that carried it.
    bool unanswered = false;
    {
      std::lock_guard<std::mutex> lock(pendingPasswordMutex_);
      // Looked at and cleared under one lock, so either this login or a reply settling at the same
      // moment takes the pending password, not both.
      unanswered = pendingPassword_.has_value();
      pendingPassword_.reset();
    }
    if (unanswered)
      ZoNSLog::Zo_NSLogE1(__FILE__, __func__, __LINE__, uid() + ": password change unanswered at login", 1, 0,
                          1, 0);
    // Asks for the device's time record; the reply lands in timeInfo through storeReplyRecord.
    onOwnQueue([](MyDefCamera& cam) { cam.sessionSend(kCmdNtpGet, nullptr, 0); });
    int alert = isAlertState.load();
    // A login ends these three alert states; another value is left as it is.
    if (alert == kAlertStateRebooting || alert == kAlertStateFactoryReset || alert == kAlertStateReserved)
      isAlertState = 0;
    return;
  }
  // Reached for each state other than logged in, so the lens record counts as not yet fetched for
  // the next connection.
  isAfterConnectHasGetNewFishParam = false;
  if (status == ZO_CONNECT_DISCONNECTED || status == ZO_CONNECT_STREAM_LOST) {
    // The stops run on the camera's queue instead of the thread that delivered the report, live
    // view first and playback second.
    onOwnQueue([](MyDefCamera& cam) {
      cam.sessionStopLiveShow();
      cam.sessionStopPlayback();
    });
  }
}

void MyDefCamera::receivePlayState(ZoCamera* camera, int state, int width, int height) {
  if (auto* events = events_.load()) return events->delegate().receivePlayState(camera, state, width, height);
  if (isFromThisCamera(camera))
    if (auto block = camerarecPlayStateBlock.get()) block(this, state, width, height);
  reactToPlayState(state);
}

void MyDefCamera::reactToPlayState(int state) {
  // During playback neither a first picture nor a decoder failure touches the two live flags;
  // isBeenToDouClickToLive is cleared in both cases.
  if (state == ZO_PLAY_FIRST_PICTURE) {
    // A picture is decoded a moment before its report: one reported after the live page stopped
    // the stream (and before it started it again, which clears the mark) is not live video.
    if (!isOnLinePlayingBack && !isCloseOnlinePlay) isLiveShow = true, isNowLiveShow = true;
    isBeenToDouClickToLive = false;
  } else if (state == ZO_PLAY_H264_DECODER_FAILED || state == ZO_PLAY_H265_DECODER_FAILED) {
    if (!isOnLinePlayingBack) isLiveShow = false, isNowLiveShow = false;
    isBeenToDouClickToLive = false;
  }
}

void MyDefCamera::receiveIOCtrl(ZoCamera* camera, int type, const uint8_t* data, int size, int status) {
  if (auto* events = events_.load())
    return events->delegate().receiveIOCtrl(camera, type, data, size, status);
  if (isFromThisCamera(camera))
    if (auto block = camerarecIOCtrlBlock.get()) block(this, type, data, size, status);
  storeReplyRecord(type, data, size, status);
  reactToReply(type, data, size, status);
}

namespace {
// Stores a parsed record in its slot and hands it on with the reply.
template <class Record>
std::any keep(Guarded<std::shared_ptr<Record>>& slot, std::shared_ptr<Record> record) {
  // Slot and result share one object, not two copies. A null record is stored as well: the slot is
  // then emptied, and the returned any holds a null pointer, which is not the same as an empty
  // any.
  slot.set(record);
  return record;
}
}  // namespace

std::any MyDefCamera::storeReplyRecord(int type, const uint8_t* data, int size, int status) {
  const int readable = data ? size : -1;  // a reader sees no bytes without a payload
  switch (type) {
    case kCmdFishEye: {
      isAfterConnectHasGetNewFishParam = true;
      // A failed or short reply says nothing about the lens: the device is taken as an ordinary
      // one, as an all-zero record would have made it.
      auto fish = status < 0 ? nullptr : FishDevInfo::initWithData(data, readable);
      // A bad reply leaves the last good record in its slot, yet isFishDevice below still turns
      // false.
      if (fish) fishDevInfo.set(fish);
      isFishDevice = fish && fish->fish == 1;
      // motionCommand reads this stored value, not isFishDevice, when it picks the command for
      // motion settings.
      defaults().set(fishDeviceDefaultsKey(uid()), bool(isFishDevice));
      if (fish) return fish;
      return {};
    }
    case kCmdAlarmSoundGet:
      // A failed or unreadable reply keeps the earlier sound record. The external, audio, linkage
      // and time cases below differ: they store what the parser gives, null included.
      if (status >= 0)
        if (auto sound = alarmSoundModel::initWithData(data, readable)) return keep(ala_SoundModel, sound);
      return {};
    case kCmdMotionGet: {
      auto record = MdParam::initWithData(data, readable);
      // The record names its own area, so the replies to the four requests of requestMdParamAreas
      // may come in any order.
      copyMdParamArea(record);
      return record;
    }
    case kCmdExternalGet:
      return keep(ext_Ala_Param, ExternalAlarmParam::initWithData(data, readable));
    case kCmdAudioAlarmGet:
      return keep(audioAla_Param, AudioAlarmParam::initWithData(data, readable));
    case kCmdLinkageGet:
      return keep(alarmLink_Param, AlarmLinkageParam::initWithData(data, readable));
    case kCmdNtpGet:
      return keep(timeInfo, TimeNTPInfo::initWithData(data, readable));
    default:
      return {};
  }
}

void MyDefCamera::reactToReply(int type, const uint8_t* data, int size, int status) {
  switch (type) {
    case kCmdStartLive: {
      PayloadReader in(data, size);
      const uint32_t width = in.u32(4), height = in.u32(8);
      // One failed condition is enough: a reply with a good status but a width of 0 is handled
      // like a refusal, and the live stream is stopped.
      const bool ok = status >= 0 && data && size >= kStartLiveReplySize && width >= 1 &&
                      width <= kMaxVideoSide && height >= 1 && height <= kMaxVideoSide;
      if (ok) {
        // A first byte of 5 gives "5"; any other value is taken as "4".
        const std::string codec = in.u8(0) == 5 ? "5" : "4";
        if (DataBase* db = dataBase()) {
          const std::string me = uid();
          // Codec, size and chip flag go to the camera listed in the store under this UID, which
          // need not be this object. When none is listed they are not kept.
          auto listed =
              db->cameras_TbxSet().findFirst([&](const MyDefCamera& cam) { return cam.uid() == me; });
          if (listed) {
            listed->str_H264OrH265.set(codec);
            listed->u32VideoWidth = width;
            listed->u32VideoHeight = height;
            listed->isChipV1 = sessionChipVersion() == 1;
          }
        }
        // The reply of a start the live page has stopped since (and not started again, which
        // clears the mark) does not make the camera play.
        if (!isCloseOnlinePlay) isLiveShow = true, isNowLiveShow = true;
      } else {
        onOwnQueue([](MyDefCamera& cam) { cam.sessionStopLiveShow(); });
        isLiveShow = false;
        isNowLiveShow = false;
        // isRecording is cleared here only together with isRecordToLiveShowRecording; a recording
        // without that mark is left alone.
        if (isRecordToLiveShowRecording) isRecordToLiveShowRecording = false, isRecording = false;
      }
      isBeenToDouClickToLive = false;
      break;
    }
    case kCmdStopLive:
      // When the device refuses the stop, the live view is closed on this side; when it accepts,
      // the whole stop sequence runs.
      if (status < 0)
        onOwnQueue([](MyDefCamera& cam) { cam.sessionStopLiveShow(); });
      else
        stopLiveSequence();
      break;
    case kCmdSetVideoParam:
      // After an accepted change the flag stays until a first picture, a decoder failure, a start
      // reply or a stop clears it.
      if (status < 0) isBeenToDouClickToLive = false;
      break;
    case kCmdPasswordExt:
    case kCmdPasswordOld:
      settlePendingPassword(status >= 0);
      break;
    default:
      break;
  }
}

void MyDefCamera::stopLiveSequence() {
  isBeenToDouClickToLive = false;
  // Without manualCloseLiveShow, isLiveShow outlives the stop while isNowLiveShow is cleared, so
  // the two flags can differ afterwards.
  if (manualCloseLiveShow) isLiveShow = false;
  isNowLiveShow = false;
  if (isNeedToKeepCameraToReLiveShow) {
    // Good for one stop: unless it is set again, the next one runs the full sequence.
    isNeedToKeepCameraToReLiveShow = false;
    return;  // a restart: recording, talk and listening go on
  }
  // The recording ends through the one save routine, which moves its file into place and indexes
  // it once the recorder has finished it.
  if (isRecording) endRecording(zo::model::RecordingEnd::StopLive, false);
  isRecording = false;
  isRecordToLiveShowRecording = false;
  // The session's stop is only queued while the flag drops at once, so a false isTalking does not
  // prove that the sound has ended. Listening works the same way.
  if (isTalking) onOwnQueue([](MyDefCamera& cam) { cam.sessionStopTalk(); });
  isTalking = false;
  if (isListening) onOwnQueue([](MyDefCamera& cam) { cam.sessionStopListening(); });
  isListening = false;
}

void MyDefCamera::setRecordingFinisher(std::weak_ptr<zo::model::RecordingFinisher> finisher) {
  finisher_.set(std::move(finisher));
}

void MyDefCamera::endRecording(zo::model::RecordingEnd why, bool resume) {
  // A finisher takes over the whole job. It needs a shared pointer to the camera, so an object
  // without a shared owner falls through to the plain stop below.
  if (auto finisher = finisher_.get().lock()) {
    if (auto self = weak_from_this().lock()) return finisher->finishRecording(self, why, resume);
  }
  // The exchange lets one caller through: of two calls at the same time, one finds true and queues
  // the stop, the other returns.
  if (!isRecording.exchange(false)) return;
  isRecordToLiveShowRecording = false;
  localVidIntem.set(nullptr);
  onOwnQueue([](MyDefCamera& cam) { cam.sessionStopRecording(); });
}

// --- records ---

Guarded<std::shared_ptr<MdParam>>* MyDefCamera::areaSlot(uint32_t area) {
  switch (area) {
    case 1:
      return &gmMdParamArea1;
    case 2:
      return &gmMdParamArea2;
    case 3:
      return &gmMdParamArea3;
    case 4:
      return &gmMdParamArea4;
    default:
      return nullptr;
  }
}

void MyDefCamera::copyMdParamArea(const std::shared_ptr<MdParam>& param) {
  if (!param) return;
  // Areas count from 1. A record with area 0 or 5 has no slot and is not kept.
  if (auto slot = areaSlot(param->u32Area)) slot->set(param);
}

// --- timers ---

void MyDefCamera::setTimeRecTimer() {
  deleteTimeRecTimer();
  // Each start gets its own number. If the counter is at 4, the delete above makes it 5 and this
  // start takes 6; a callback that still carries 4 no longer matches and does nothing.
  const uint64_t gen = ++recTimerGen_;
  std::weak_ptr<MyDefCamera> weak = weak_from_this();
  zo::dispatch::after(std::chrono::milliseconds(kTimerStartDelayMs), zo::dispatch::mainQueue(), [weak, gen] {
    auto self = weak.lock();
    if (!self || self->recTimerGen_ != gen) return;
    self->recTimerLive_ = gen;
    self->scheduleRecTick(gen);
  });
}

void MyDefCamera::scheduleRecTick(uint64_t gen) {
  std::weak_ptr<MyDefCamera> weak = weak_from_this();
  zo::dispatch::after(std::chrono::milliseconds(kRecordTickMs), zo::dispatch::mainQueue(), [weak, gen] {
    auto self = weak.lock();
    if (!self || self->recTimerLive_ != gen || self->recTimerGen_ != gen) return;
    self->repeatStopRecordCuaseTimeOut();
    // Each tick plans the next one, so ticks do not overlap. The numbers are tested again because
    // the check may have deleted the timer, or its block started a new one, and going on would
    // leave two chains running.
    if (self->recTimerLive_ == gen && self->recTimerGen_ == gen) self->scheduleRecTick(gen);
  });
}

void MyDefCamera::deleteTimeRecTimer() {
  ++recTimerGen_;
  // All bits set, a value the counter does not reach in practice, so no waiting tick can match it.
  recTimerLive_ = ~uint64_t(0);
}

void MyDefCamera::repeatStopRecordCuaseTimeOut() {
  const int64_t now = zo::clock::source().wallMs();
  const auto start = startRecDate.get();
  const auto lastInstant = todayLastDate.get();
  const bool endOfDay = lastInstant && now >= *lastInstant;
  // Times are in milliseconds, hence the factor 1000. Without a start time or a last instant of
  // the day, that test stays false and does not end the recording.
  const bool timedOut = start && now >= *start + kRecordSegmentSeconds * 1000;
  if (!endOfDay && !timedOut) return;
  // Timer and start time are cleared before the block is called, so a block that begins the next
  // recording does not have its new ones wiped afterwards.
  deleteTimeRecTimer();
  startRecDate.set(std::nullopt);
  if (auto block = finishRecordCauseTimeOutBlock.get()) block(this);
}

void MyDefCamera::setJudgeTimer() {
  // Calling this again restarts the wait, since callbacks of the earlier start no longer match.
  // The check runs once per start, after the start delay plus kAlarmMessageMs.
  deleteJudgeTimer();
  const uint64_t gen = ++alarmTimerGen_;
  std::weak_ptr<MyDefCamera> weak = weak_from_this();
  zo::dispatch::after(std::chrono::milliseconds(kTimerStartDelayMs), zo::dispatch::mainQueue(), [weak, gen] {
    auto self = weak.lock();
    if (!self || self->alarmTimerGen_ != gen) return;
    self->alarmTimerLive_ = gen;
    zo::dispatch::after(std::chrono::milliseconds(kAlarmMessageMs), zo::dispatch::mainQueue(), [weak, gen] {
      auto cam = weak.lock();
      if (!cam || cam->alarmTimerLive_ != gen || cam->alarmTimerGen_ != gen) return;
      cam->repeatCheckTheAlarmMessage();
    });
  });
}

void MyDefCamera::deleteJudgeTimer() {
  ++alarmTimerGen_;
  alarmTimerLive_ = ~uint64_t(0);
}

void MyDefCamera::repeatCheckTheAlarmMessage() {
  // The flag is down and the timer gone before the block runs, so the block may set a new timer.
  isDeviceAlarmMessageState = false;
  deleteJudgeTimer();
  if (auto block = dealFinishAlarmMsgBlock.get()) block(this);
}

// --- command wrappers ---

namespace {
// The result of a wrapper that sent `first` and then `next`: the first refusal, else the last.
int thenSend(int first, int next) { return first < 0 ? first : next; }
}  // namespace

int MyDefCamera::sendPayload(int command, const std::vector<uint8_t>& payload) {
  if (payload.empty()) return -1;  // the record could not be built: nothing is sent
  return sessionSend(command, payload.data(), static_cast<int>(payload.size()));
}

int MyDefCamera::moveDirection(int64_t direction, int64_t runMode) {
  // Negative values are refused because the casts below would make them huge: -1 would go out as
  // 4294967295.
  if (direction < 0 || runMode < 0) return -1;
  const uint16_t speed = isChipV1 ? kPtzSpeedSlow : kPtzSpeed;
  PayloadWriter out(16);
  out.u32(4, static_cast<uint32_t>(direction));
  out.u32(8, static_cast<uint32_t>(runMode));
  out.u16(12, speed);
  out.u16(14, speed);
  return sendPayload(kCmdPtzMove, out.take());
}

int MyDefCamera::presetWithNumber(int64_t number, int64_t action) {
  PayloadWriter out(12);
  // The action is placed before the number in the record, the reverse of the parameter order.
  out.u32(4, static_cast<uint32_t>(action));
  out.u32(8, static_cast<uint32_t>(number));
  return sendPayload(kCmdPreset, out.take());
}

int MyDefCamera::requestCurrentWifiParam() {
  // Emptied before the request, so a record from an earlier one is not mistaken for the new
  // answer.
  cur_Wifi_param.set(nullptr);
  // The extended form is used only when the device offers both commands; requestWifiList and
  // passwordRecord also require kCmdWifiExt.
  const bool extended = sessionOffers(kCmdWifiGetExt) && sessionOffers(kCmdWifiExt);
  return sessionSend(extended ? kCmdWifiGetExt : kCmdWifiGet, nullptr, 0);
}

int MyDefCamera::requestWifiList() {
  if (sessionOffers(kCmdWifiScanExt) && sessionOffers(kCmdWifiExt)) {
    myWifi_list.set(nullptr);
    // A new list replaces the old one instead of being cleared in place, so a reader that still
    // holds the old pointer can finish with it.
    wifiArr_For_EXT256.set(std::make_shared<std::vector<std::shared_ptr<WifiAp>>>());
    return sessionSend(kCmdWifiScanExt, nullptr, 0);
  }
  return sessionSend(kCmdWifiScan, nullptr, 0);
}

int MyDefCamera::requestWithCommand(int command, const uint8_t* data, int size) {
  return sessionSend(command, data, size);
}

int MyDefCamera::requestMdParamAreas() {
  int result = 0;
  // A refusal does not end the loop: results of 0, -1, 0 and 0 still send four requests and return
  // -1.
  for (int area = 1; area <= 4; ++area)
    result = thenSend(result, sendPayload(kCmdMotionGet, MdParam::requestModelWithArea(area)));
  return result;
}

int MyDefCamera::motionCommand() const {
  // A device stored as fish-eye gets the older command even when it offers the new one.
  if (defaults().integer(fishDeviceDefaultsKey(uid())) == 1) return kCmdMotionSet;
  return sessionOffers(kCmdMotionSetNew) ? kCmdMotionSetNew : kCmdMotionSet;
}

int MyDefCamera::sendMotionArea(const std::shared_ptr<MdParam>& area) {
  // The area must not be null; turnOnMotionDetection and sendMotionAreas test it first.
  return sendPayload(motionCommand(), area->model());
}

int MyDefCamera::turnOnMotionDetection(int sensitivity) {
  auto area1 = gmMdParamArea1.get();
  if (!area1) return -1;
  // area1 is the object held in the slot, so the change shows in gmMdParamArea1 without storing it
  // again.
  area1->u32Enable = 1;
  if (sensitivity != kKeepSensitivity) area1->u32Sensi = static_cast<uint32_t>(sensitivity);
  return sendMotionArea(area1);
}

// Sends each held area of the list; -1 when none is held, else the first refusal or the last result.
int MyDefCamera::sendMotionAreas(std::initializer_list<std::shared_ptr<MdParam>> areas) {
  int result = -1;
  bool sent = false;
  for (const auto& area : areas) {
    if (!area) continue;
    const int r = sendMotionArea(area);
    // The first result replaces the initial -1 instead of being combined with it, as thenSend
    // would hold on to that -1 as a refusal.
    result = sent ? thenSend(result, r) : r;
    sent = true;
  }
  return result;
}

int MyDefCamera::turnOffMotionDetection(int sensitivity) {
  auto area1 = gmMdParamArea1.get();
  if (area1) {
    area1->u32Enable = 0;
    if (sensitivity != kKeepSensitivity) area1->u32Sensi = static_cast<uint32_t>(sensitivity);
  }
  // The other areas are switched off as well. Those not received yet are null, and sendMotionAreas
  // skips them.
  auto others = disableOtherAreas();
  return sendMotionAreas({area1, others[0], others[1], others[2]});
}

int MyDefCamera::setupMotionSensi(int64_t sensitivity, bool switchOn) {
  auto area1 = gmMdParamArea1.get();
  if (area1 && sensitivity != kKeepSensitivity) area1->u32Sensi = static_cast<uint32_t>(sensitivity);
  // Only 101 together with switchOn false goes on to disable areas 2 to 4. A new sensitivity such
  // as 60, or switchOn, sends area 1 alone.
  if (sensitivity != kKeepSensitivity || switchOn) return sendMotionAreas({area1});
  auto others = disableOtherAreas();
  return sendMotionAreas({area1, others[0], others[1], others[2]});
}

std::array<std::shared_ptr<MdParam>, 3> MyDefCamera::disableOtherAreas() {
  std::array<std::shared_ptr<MdParam>, 3> others{gmMdParamArea2.get(), gmMdParamArea3.get(),
                                                 gmMdParamArea4.get()};
  for (auto& area : others)
    if (area) area->u32Enable = 0;
  return others;
}

int MyDefCamera::requestAudibleAlarm() { return sendPayload(kCmdAudioAlarmGet, AudioAlarmParam().model()); }

int MyDefCamera::setupAudoAlarmWithSensi(int64_t sensitivity, bool switchOn) {
  auto param = audioAla_Param.get();
  // The reply to requestAudibleAlarm has to be here first: the stored record is changed and sent
  // back, so fields not set here keep the device's values. The external alarm works the same way.
  if (!param) return -1;
  param->u32Sensi = static_cast<uint32_t>(sensitivity);
  param->u32Enable = switchOn ? 1 : 0;
  return sendPayload(kCmdAudioAlarmSet, param->model());
}

int MyDefCamera::requestExternalAlarmParam() {
  return sendPayload(kCmdExternalGet, ExternalAlarmParam().model());
}

int MyDefCamera::setupExternalAlarmParamWithSwitchOn(bool switchOn, bool isAlwaysOpen) {
  auto param = ext_Ala_Param.get();
  if (!param) return -1;
  param->u32Enable = switchOn ? 1 : 0;
  param->u32Mode = isAlwaysOpen ? 1 : 0;
  return sendPayload(kCmdExternalSet, param->model());
}

int MyDefCamera::requestAllInfosOfAlarmLinkage() {
  const int linkage = requestAlarmLinkageInfos();
  // This call sets supportAlarmSound, so it must come before the flag is read below. Its -1 can
  // mean a device without the record as well as a refused send.
  const int sound = requestAlarmSoundInfos();
  // A device without the alarm-sound record sends no second request: the linkage one decides.
  return supportAlarmSound ? thenSend(linkage, sound) : linkage;
}

int MyDefCamera::requestAlarmLinkageInfos() {
  return sendPayload(kCmdLinkageGet, AlarmLinkageParam().model());
}

int MyDefCamera::requestAlarmSoundInfos() {
  supportAlarmSound = sessionOffers(kCmdAlarmSoundGet);
  return supportAlarmSound ? sessionSend(kCmdAlarmSoundGet, nullptr, 0) : -1;
}

int MyDefCamera::setUpAllInfosOfAlarmLinkageWithSelfAlarmLinkParam(
    const std::shared_ptr<AlarmLinkageParam>& p) {
  return p ? sendPayload(kCmdLinkageSet, p->model()) : -1;
}

int MyDefCamera::setUpAllInfosOfAlarmLinkageWithSelfAlarmSoundMdoel(
    const std::shared_ptr<alarmSoundModel>& p) {
  return p ? sendPayload(kCmdAlarmSoundSet, p->model()) : -1;
}

int MyDefCamera::syncWithPhoneTime() {
  std::time_t t = static_cast<std::time_t>(wallSeconds());
  std::tm tm{};
  zo::clock::localTime(t, tm);
  PayloadWriter out(24);
  // The C fields count years from 1900 and months from 0: March 2024 is held as 124 and 2 and goes
  // out as 2024 and 3.
  out.u32(0, static_cast<uint32_t>(tm.tm_year + 1900));
  out.u32(4, static_cast<uint32_t>(tm.tm_mon + 1));
  out.u32(8, static_cast<uint32_t>(tm.tm_mday));
  out.u32(12, static_cast<uint32_t>(tm.tm_hour));
  out.u32(16, static_cast<uint32_t>(tm.tm_min));
  out.u32(20, static_cast<uint32_t>(tm.tm_sec));
  return sendPayload(kCmdTimeSet, out.take());
}

// --- password change ---

std::vector<uint8_t> MyDefCamera::passwordRecord(const std::string& newPassword, int* command) const {
  // A password no login can carry whole would lock the application out of the camera: the
  // extended record has room for 258 bytes, every login for kMaxCredentialBytes.
  if (newPassword.size() > kMaxCredentialBytes) return {};
  if (newPassword.find('\0') != std::string::npos) return {};  // every login ends it there
  if (sessionOffers(kCmdPasswordExt) && sessionOffers(kCmdWifiExt)) {
    LoginInInfoCredentialRecordExt record;
    record.userName = username();
    record.password = newPassword;
    *command = kCmdPasswordExt;
    return record.model();
  }
  LoginInInfoCredentialRecord record;
  // The older record carries the current name and password beside the new ones; the extended
  // record above is given only the name and the new password.
  record.userName = record.oldUserName = username();
  record.password = newPassword;
  record.oldPassword = password();
  *command = kCmdPasswordOld;
  return record.model();
}

bool MyDefCamera::passwordFits(const std::string& newPassword) const {
  int command = 0;
  // Builds the same record changePassword would send and looks only at whether it came out, so the
  // two cannot disagree about what fits.
  return !passwordRecord(newPassword, &command).empty();
}

int MyDefCamera::changePassword(const std::string& newPassword) {
  int command = 0;
  const std::vector<uint8_t> record = passwordRecord(newPassword, &command);
  if (record.empty()) return -1;  // never cut: a text that does not fit is not sent
  {
    // Set before it is sent: its answer may come before sessionSend returns.
    std::lock_guard<std::mutex> lock(pendingPasswordMutex_);
    // A reply is settled by its status alone. With two changes waiting, nothing would tell which
    // of them it answers, so the second is refused.
    if (pendingPassword_) {
      ZoNSLog::Zo_NSLogE1(__FILE__, __func__, __LINE__, uid() + ": password change while one is unanswered",
                          1, 0, 1, 0);
      return -1;
    }
    pendingPassword_ = newPassword;
  }
  // Also done before the send, so the camera is already in the set if the answer comes at once.
  if (DataBase* db = dataBase())
    if (auto self = weak_from_this().lock()) db->changePwd_Arr_TbxSet().addObjectForItemArrayObject(self);
  const int sent = sessionSend(command, record.data(), static_cast<int>(record.size()));
  // No answer follows a refused send. Without this reset, further changes would be turned away
  // until the next login.
  if (sent < 0) {
    std::lock_guard<std::mutex> lock(pendingPasswordMutex_);
    pendingPassword_.reset();
  }
  return sent;
}

std::optional<std::string> MyDefCamera::pendingPassword() const {
  std::lock_guard<std::mutex> lock(pendingPasswordMutex_);
  return pendingPassword_;
}

void MyDefCamera::settlePendingPassword(bool taken) {
  std::optional<std::string> pending;
  {
    std::lock_guard<std::mutex> lock(pendingPasswordMutex_);
    // Taken out under the lock, so a second reply or a login finds nothing left to settle. The
    // database work below runs with the lock released.
    pending.swap(pendingPassword_);
  }
  if (!pending || !taken) return;
  // The session switches to the new password only after the device has accepted it; until then a
  // reconnect uses the old one.
  setPassword(*pending);
  DataBase* db = dataBase();
  if (!db) return;
  const SqlPairs change{{"dev_pwd", *pending}}, condition{{"dev_uid", uid()}};
  int64_t devices = 0, toConnect = 0;
  // The second update is skipped when the first fails, and toConnect is then still 0 in the log
  // entry.
  const bool ok =
      db->editTheInfosOfSelectedDevItemWithChangeDict(change, condition, &devices) &&
      db->editTheOneNeedConnectedInfosOfSelectedDevItemWithChangeDict(change, condition, &toConnect);
  // Both counts are checked as well as ok, because an update can succeed without matching a row.
  if (!ok || devices == 0 || toConnect == 0)
    ZoNSLog::Zo_NSLogE2(__FILE__, __func__, __LINE__,
                        uid() + ": new password not stored in every device table", int(devices),
                        int(toConnect), 0, 1, 1);
}
