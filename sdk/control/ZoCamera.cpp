// ZoCamera: identity, delegates and fan-out, getters, and the ways of ending a session.
#include "sdk/control/ZoCamera.h"

#include <algorithm>
#include <chrono>

#include "sdk/control/ZoCameraImpl.h"
#include "sdk/metalview/ZoPlayChange.h"
#include "sdk/p2p/ZoConstants.h"
#include "sdk/p2p/ZoP2P.h"
#include "sdk/tools/Zo_Log.h"

namespace {
// Room of the protocol's fixed fields.
constexpr size_t kMaxUid = 31;
// Shares the limit that the header publishes, so a form checking against kMaxCredentialBytes and
// the cuts made here cannot drift apart.
constexpr size_t kMaxCredential = ZoCamera::kMaxCredentialBytes;
// How long a disconnect lets the commands queued before it go out.
constexpr std::chrono::milliseconds kDisconnectDrain{300};

// Transport at creation, before the prefix table is read: these prefixes use the native stack.
bool nativeByPrefix(const std::string& uid) {
  static const char* const kNative[] = {"FFFF", "GGGG", "HHHH", "IIII", "JJJJ",
                                        "KKKK", "XXXX", "YYYY", "ZZZZ"};
  // A prefix alone does not count: "FFFF" gives false, "FFFF1" goes on to the table. The
  // comparison is case-sensitive.
  if (uid.size() < 5) return false;
  for (const char* p : kNative)
    if (uid.compare(0, 4, p) == 0) return true;
  return false;
}
}  // namespace

// Looks for the codes anywhere in the UID, unlike nativeByPrefix, which compares the first four
// characters: "12AAAA" matches here.
bool ZoCamera_HasFallbackCode(const std::string& uid) {
  static const char* const kCodes[] = {"AAAA", "BBBB", "CCCC", "DDDD",        "EEEE",      "IIII", "JJJJ",
                                       "KKKK", "FFFF", "HHHH", "GGGG",        "XXXX",      "YYYY", "ZZZZ",
                                       "MMMM", "AAES", "DEAA", kZoPrefixFive, kZoPrefixSix};
  for (const char* c : kCodes)
    if (uid.find(c) != std::string::npos) return true;
  return false;
}

// Stores the cut identity first, since the transport choice reads the stored UID, then makes the
// three worker threads. Their bodies capture this and work through d_, so they must be gone before
// Impl is.
ZoCamera::ZoCamera(const std::string& uid, const std::string& username, const std::string& password)
    : d_(std::make_unique<Impl>(this)) {
  // substr counts bytes and leaves shorter texts whole. A cut can therefore fall inside a
  // multi-byte UTF-8 character.
  d_->uid = uid.substr(0, kMaxUid);
  d_->username = username.substr(0, kMaxCredential);
  d_->password = password.substr(0, kMaxCredential);
  d_->p2pSDKVersion = nativeByPrefix(d_->uid) ? 1 : 0;
  d_->threadConnect = std::make_unique<ZoThread>([this] { d_->doConnect_EXT(); }, "zo-connect");
  d_->threadSendIOCtrl = std::make_unique<ZoThread>([this] { d_->doSendIOCtrl(); }, "zo-io-send");
  d_->threadReceiveIOCtrl = std::make_unique<ZoThread>([this] { d_->doReceiveIOCtrl(); }, "zo-io-recv");
  // No delegate can be registered yet, so this sets the starting state without anyone being told.
  setConnectState(ZO_CONNECT_DISCONNECTED);
  ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__, d_->uid, 1, 0);
}

// Ends the session first, then destroys the threads one by one while the rest of Impl still
// exists, because their bodies use its queues, flags and mutexes. Leaving this to Impl's own
// destructor would tie it to the order in which its members are declared.
ZoCamera::~ZoCamera() {
  d_->alive.reset();
  delete_camera();
  d_->stopP2PAlarmThread();
  SetDisable2CVPBR();
  d_->threadReceiveFrame.reset();
  d_->threadDecodeVideo.reset();
  d_->threadConnect.reset();
  d_->threadSendIOCtrl.reset();
  d_->threadReceiveIOCtrl.reset();
}

std::string ZoCamera::uid() const { return d_->uidCopy(); }
std::string ZoCamera::username() const {
  // The returned copy is made before the guard is released, so a concurrent setUsername cannot
  // change the text halfway through.
  std::lock_guard<std::mutex> g(d_->identityMutex);
  return d_->username;
}
std::string ZoCamera::password() const {
  std::lock_guard<std::mutex> g(d_->identityMutex);
  return d_->password;
}
void ZoCamera::setUsername(const std::string& username) {
  std::lock_guard<std::mutex> g(d_->identityMutex);
  d_->username = username.substr(0, kMaxCredential);
}
void ZoCamera::setPassword(const std::string& password) {
  std::lock_guard<std::mutex> g(d_->identityMutex);
  d_->password = password.substr(0, kMaxCredential);
}

// Stores before telling, so a delegate that calls getConnectState() from its callback does not
// read the state from before this call. The callbacks run on the calling thread, which returns
// after the last one.
void ZoCamera::setConnectState(int state) {
  d_->connectState.store(state);
  callbackSessionState(state);
}
int ZoCamera::getConnectState() const { return d_->connectState.load(); }
// The flags are read one after another, not under one lock, so the answer may already be out of
// date when the caller uses it.
bool ZoCamera::getThreadState() const {
  return d_->bReadIOThreadState || d_->bSendIOThreadState || d_->bConnectThreadState;
}
// Negative pauses become 0: -5 is stored as 0, 5 stays 5.
void ZoCamera::setReconnectTimes(int seconds) { d_->reconnectTimes.store(std::max(0, seconds)); }
int ZoCamera::reconnectTimes() const { return d_->reconnectTimes.load(); }
int ZoCamera::p2pSDKVersion() const { return d_->p2pSDKVersion.load(); }
int ZoCamera::connectMode() const { return d_->connectMode.load(); }
int ZoCamera::sessionHandle() const { return d_->sessionHandle.load(); }

// --- delegates ---
void ZoCamera::registerIOSessionDelegate(CameraIOSessionProtocol* delegate) {
  if (!delegate) return;
  std::vector<CameraIOSessionProtocol*> list;
  {
    std::lock_guard<std::mutex> g(d_->delegateMutex);
    // Registering twice keeps one entry and its place in the order, so one unregister is enough to
    // remove it.
    if (std::find(d_->delegates.begin(), d_->delegates.end(), delegate) == d_->delegates.end())
      d_->delegates.push_back(delegate);
    // Copied under the lock, because the hand-off receives the whole list after the lock is
    // released.
    list = d_->delegates;
  }
  // The hand-off is told outside the camera's locks: it may wait for a delivery in progress.
  std::shared_ptr<ZoPlayChange> handOff;
  {
    std::lock_guard<std::mutex> m(d_->mediaMutex);
    handOff = d_->mplaychange;
  }
  // Gets the full list rather than the new entry, also when the delegate was already registered.
  if (handOff) handOff->setAddDelegate(list);
}

void ZoCamera::unregisterIOSessionDelegate(CameraIOSessionProtocol* delegate) {
  {
    std::unique_lock<std::mutex> g(d_->delegateMutex);
    d_->delegates.erase(std::remove(d_->delegates.begin(), d_->delegates.end(), delegate),
                        d_->delegates.end());
    // No new call into it starts now; wait for those running on other threads. A call on this
    // thread (unregistering from inside the delegate) cannot end while we wait, so it is left.
    auto me = std::this_thread::get_id();
    // The wait releases delegateMutex, which deliver() needs to take its entry out of inFlight.
    // Example: thread A is inside the delegate when thread B unregisters it; B sleeps until A's
    // call returns, A erases its entry and notifies, and B finds none left.
    d_->delegateIdle.wait(g, [&] {
      return std::none_of(d_->inFlight.begin(), d_->inFlight.end(),
                          [&](const Impl::InFlight& f) { return f.delegate == delegate && f.thread != me; });
    });
  }
  std::shared_ptr<ZoPlayChange> handOff;
  {
    std::lock_guard<std::mutex> m(d_->mediaMutex);
    handOff = d_->mplaychange;
  }
  if (handOff) handOff->setRemDelegate(delegate);
}

std::vector<CameraIOSessionProtocol*> ZoCamera::delegates() const {
  std::lock_guard<std::mutex> g(d_->delegateMutex);
  return d_->delegates;
}

namespace {

// Calls `call` on every delegate registered when the delivery started that is still registered
// when its turn comes, marking each call in flight for unregisterIOSessionDelegate.
template <class Call>
void deliver(ZoCamera::Impl& d, Call&& call) {
  // Works from a copy, so delegates may register or unregister during the delivery. One added
  // meanwhile misses this event and gets the next.
  std::vector<CameraIOSessionProtocol*> list;
  {
    std::lock_guard<std::mutex> g(d.delegateMutex);
    list = d.delegates;
  }
  const auto me = std::this_thread::get_id();
  for (CameraIOSessionProtocol* delegate : list) {
    {
      std::lock_guard<std::mutex> g(d.delegateMutex);
      // The check and the in-flight mark share one lock. An unregister thus either comes first and
      // the delegate is skipped, or comes later and finds the mark to wait for.
      if (std::find(d.delegates.begin(), d.delegates.end(), delegate) == d.delegates.end()) continue;
      d.inFlight.push_back({delegate, me});
    }
    // Called without the mutex, so the delegate can itself unregister, send commands or cause
    // another delivery without deadlocking on it.
    call(delegate);
    {
      std::lock_guard<std::mutex> g(d.delegateMutex);
      for (auto it = d.inFlight.begin(); it != d.inFlight.end(); ++it) {
        if (it->delegate == delegate && it->thread == me) {
          // Takes out one entry only. If a delivery was nested on this thread for the same
          // delegate, the outer call keeps its own mark.
          d.inFlight.erase(it);
          break;
        }
      }
    }
    // Wakes every waiter, since several threads may be waiting for different delegates and each
    // rechecks its own condition.
    d.delegateIdle.notify_all();
  }
}

}  // namespace

// Every delegate gets the same data pointer, one after the other, so a slow delegate delays those
// after it.
void ZoCamera::callbackIOCtrl(int type, const uint8_t* data, int size, int status) {
  deliver(*d_, [&](CameraIOSessionProtocol* d) { d->receiveIOCtrl(this, type, data, size, status); });
}
void ZoCamera::callbackSessionState(int state) {
  deliver(*d_, [&](CameraIOSessionProtocol* d) { d->receiveSessionState(this, state); });
}
void ZoCamera::callbackPlayState(int state, int width, int height) {
  deliver(*d_, [&](CameraIOSessionProtocol* d) { d->receivePlayState(this, state, width, height); });
}
void ZoCamera::callbackUTCTime(int timeMs) {
  deliver(*d_, [&](CameraIOSessionProtocol* d) { d->receivePlayUTC(this, timeMs); });
}
void ZoCamera::callbackDownloadState(int total, int curSize, int state, const std::string& path) {
  deliver(*d_,
          [&](CameraIOSessionProtocol* d) { d->receiveDownloadState(this, total, curSize, state, path); });
}
void ZoCamera::callbackAudioSendState(int total, int curSize, int state, const std::string& path) {
  deliver(*d_,
          [&](CameraIOSessionProtocol* d) { d->CallBackAudioSendState(this, total, curSize, state, path); });
}
void ZoCamera::callbackSoundDeviceLost(bool talk) {
  deliver(*d_, [&](CameraIOSessionProtocol* d) { d->receiveSoundDeviceLost(this, talk); });
}
void ZoCamera::callbackYUVData(const uint8_t* yuv, int length) {
  deliver(*d_, [&](CameraIOSessionProtocol* d) { d->GetYUVData(this, yuv, length); });
}
void ZoCamera::CallVideoInfo(int frameCount, int frameBit) {
  deliver(*d_, [&](CameraIOSessionProtocol* d) { d->CallBackVideoInfo(this, frameCount, frameBit); });
}

// --- commands and device knowledge ---
int ZoCamera::sendIOCtrl(int command, const uint8_t* data, int size) {
  // Held across both queueing and noting, so two senders cannot enter the queue in one order and
  // liveReplies in the other.
  std::lock_guard<std::mutex> g(d_->requestMutex);
  return d_->queueRequestLocked(command, data, size, 0);
}

// The caller holds requestMutex. liveTag is stored with live start requests to tell them apart
// later; sendIOCtrl passes 0.
int ZoCamera::Impl::queueRequestLocked(int command, const uint8_t* data, int size, uint32_t liveTag) {
  const char* func = "sendIOCtrl";
  ZoNSLog::Zo_NSLogE2(__FILE__, func, __LINE__, uidCopy(), command, size, 1, 1, 0);
  // The sign is tested before the cast, which would turn -1 into 4294967295. A null pointer is
  // accepted with size 0, for commands without payload.
  if (size < 0 || uint32_t(size) > kZoIOCtrlMaxPayload || (size > 0 && !data)) {
    ZoNSLog::Zo_NSLogE2(__FILE__, func, __LINE__, "command refused: payload too long", command, size, 1, 1,
                        1);
    return -1;
  }
  if (command == kCmdAlarmLog) isGetAlarmLog = true;
  int r = queueSendIOCtrl.addCtrl(command, data, size);
  // Every request of the live start ids is noted, whoever sends it: the replies pair up by order.
  if (r == 0 && (command == cmdSetVideoParam || command == kCmdLiveStart)) liveReplies.sent(command, liveTag);
  threadSendIOCtrl->weakup();
  return r == 0 ? 0 : -1;
}

bool ZoCamera::getCommandFunction(int command) const {
  std::lock_guard<std::mutex> g(d_->infoMutex);
  return d_->commandFunction && d_->commandFunction->getCmdFunction(command);
}
int ZoCamera::getChipVersion() const {
  std::lock_guard<std::mutex> g(d_->infoMutex);
  // 0 also stands for "no device information yet".
  return d_->deviceInfo ? d_->deviceInfo->getChipVersion() : 0;
}
std::shared_ptr<const ZoDeviceInfo> ZoCamera::getDeviceInfo() const {
  std::lock_guard<std::mutex> g(d_->infoMutex);
  // The caller shares ownership, so the record it holds stays alive when the camera takes a new
  // one.
  return d_->deviceInfo;
}
int ZoCamera::getmold() const { return d_->fishmode.load(); }
int ZoCamera::getDevtype35m() const { return d_->devtype35m.load(); }
int ZoCamera::getEncryptionFlag() const { return d_->mpwdflag.load(); }
int ZoCamera::videoParamCommand() const { return d_->cmdSetVideoParam.load(); }
bool ZoCamera::isQos() const { return d_->isQos.load(); }
bool ZoCamera::getP2PAlarm() const { return d_->isP2PAlarm.load(); }
void ZoCamera::setP2PAlarm(bool on) {
  d_->isP2PAlarm.store(on);
  // The flag is cleared before the thread is stopped. Switching on only sets the flag here.
  if (!on) d_->stopP2PAlarmThread();
}

ZoTimeDay ZoCamera::getTimeDay(int64_t secondsSince1970) { return zoTimeDayFromSeconds(secondsSince1970); }
const ZoTimeZoneRow* ZoCamera::getTimeZone(int index) { return ZoTimeZone_GetRow(index); }
std::map<std::string, std::map<std::string, std::string>> ZoCamera::GetAllTimeZoneDictionary() {
  return ZoTimeZone_AllRows();
}

// --- ending a session ---
void ZoCamera::disconnect() {
  std::string uid = d_->uidCopy();
  ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__, uid, 1, 0);
  // Commands queued just before (the PTZ stops of the quit) go out first, for a short while. This
  // comes before the connect thread ends, since that thread closes the session on its way out.
  d_->drainSendQueue(kDisconnectDrain);
  // An open still in progress for this device is broken; other cameras' connects are not.
  d_->endConnectThread();
  // From here the order is IO, session, media, flags, and the state report last, so delegates hear
  // of state 0 after the teardown and find getThreadState() false.
  d_->stopIOThread();
  d_->closeSession();
  d_->stopMediaThreads(false);
  d_->bReadIOThreadState = false;
  d_->bSendIOThreadState = false;
  d_->bConnectThreadState = false;
  d_->beforeConnected = false;
  setConnectState(ZO_CONNECT_DISCONNECTED);
  ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__, uid, 1, 0);
}

void ZoCamera::disconnect_session() {
  // As in disconnect(): before the connect thread is told to idle, as it then closes the session.
  d_->drainSendQueue(kDisconnectDrain);
  // Clears the run flag but keeps the thread, which is what lets connect() wake it again.
  d_->isRunningConnectThread = false;
  d_->beforeConnected = false;
  // Handles count from 0, so a negative one means no session. State 0 is reported below either
  // way.
  if (d_->sessionHandle >= 0) {
    d_->closeSession();
    d_->stopMediaThreads(false);
  }
  setConnectState(ZO_CONNECT_DISCONNECTED);
}

void ZoCamera::disconnect_inner(int report) {
  // Without a session nothing is reported, even when report is 1. Unlike disconnect(), this does
  // not drain the queue or end the connect thread.
  if (d_->sessionHandle < 0) return;
  d_->isRunningConnectThread = false;
  d_->stopIOThread();
  d_->closeSession();
  d_->stopMediaThreads(true);
  if (report == 1) setConnectState(ZO_CONNECT_DISCONNECTED);
}

void ZoCamera::delete_camera() {
  // The destructor calls this again after an owner already has, so every step here must tolerate a
  // second run. Queued commands are not given time to go out, as they are in disconnect().
  if (d_->threadConnect) d_->endConnectThread();
  d_->stopIOThread();
  d_->closeSession();
  d_->stopMediaThreads(false);
  d_->bReadIOThreadState = false;
  d_->bSendIOThreadState = false;
  d_->bConnectThreadState = false;
  d_->beforeConnected = false;
}
