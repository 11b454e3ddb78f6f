// ZoCamera: the connect thread, the server lookup, the three login forms and the login replies.
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "sdk/control/ZoCamera.h"
#include "sdk/control/ZoCameraImpl.h"
#include "sdk/p2p/ZoConstants.h"
#include "sdk/p2p/ZoGetUid.h"
#include "sdk/p2p/ZoP2P.h"
#include "sdk/p2p/ZoP2PStack.h"
#include "sdk/tools/Zo_Log.h"
#include "sdk/tools/Zo_Primitives.h"

namespace {
constexpr double kIdleWaitSeconds = 0.1;
// Between connects nothing is due: connect() and the stop wake the thread. The hour only bounds
// the wait.
constexpr double kWaitForConnectSeconds = 3600;
constexpr double kRetryAfterNotInitialisedSeconds = 1.0;
constexpr int kUidListTimeoutMs = 5000;
constexpr size_t kUidListRequestRoom = 255;  // UID, ":" and display name
constexpr int kFallbackInitString = 4;

// Session-open codes that end the attempt series (time-out, unknown device, refused).
constexpr int kOpenTimeOut = -3;
constexpr int kOpenInvalidId = -4;
constexpr int kOpenRefused = -6;
constexpr int kOpenNotInitialised = -1;

// The login texts: 288 bytes, the credential, "0" up to byte 256, the UID, "0" up to byte 288.
void credentialText(const std::string& credential, const std::string& uid, uint8_t out[288]) {
  std::memset(out, '0', 288);
  std::memcpy(out, credential.data(), std::min(credential.size(), ZoCamera::kMaxCredentialBytes));
  std::memcpy(out + 256, uid.data(), std::min<size_t>(uid.size(), 31));
}

// 32 bytes: UID then password, cut or padded with "0"; without a password the UID padded with
// zero bytes.
void keyText(const std::string& uid, const std::string& password, uint8_t out[32]) {
  std::memset(out, 0, 32);
  std::string k = uid + password;
  if (password.empty()) {
    std::memcpy(out, k.data(), std::min<size_t>(k.size(), 32));
    return;
  }
  std::memset(out, '0', 32);
  std::memcpy(out, k.data(), std::min<size_t>(k.size(), 32));
}
}  // namespace

// --- connect ---
void ZoCamera::connect() {
  ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__, d_->uidCopy(), 1, 0);
  d_->loginFlag = 0;
  if (!d_->connectThreadExists()) {
    d_->isRunningConnectThread = true;
    // A run that disconnect() stopped may still be ending: this connect starts the next one then.
    d_->threadConnect->startWhenEnded();
  } else if (d_->isRunningConnectThread) {
    d_->threadConnect->weakup();
  } else {
    d_->isRunningConnectThread = true;
    d_->threadConnect->weakup();
  }
}

bool ZoCamera::Impl::connectThreadExists() const {
  return threadConnect && threadConnect->isAlive() && threadConnect->isRunning();
}

bool ZoCamera::Impl::reportIfRunning(int state) {
  std::lock_guard<std::recursive_mutex> g(connectGate);
  if (!threadConnect->isRunning()) return false;
  self->setConnectState(state);
  return true;
}

void ZoCamera::Impl::endConnectThread() {
  {
    std::lock_guard<std::recursive_mutex> g(connectGate);
    isRunningConnectThread = false;
    threadConnect->requestStop();
  }
  // An open in progress is broken (only this device's); one that begins just after the break is
  // broken on the next round. The run then ends within a round or two.
  const std::string id = uidCopy();
  const auto end = std::chrono::steady_clock::now() + ZoThread::kStopWait;
  do {
    if (bConnectThreadState) ZO_P2P_ConnectBreak(p2pSDKVersion, id.c_str());
  } while (!threadConnect->join(std::chrono::milliseconds(50), true) &&
           std::chrono::steady_clock::now() < end);
  threadConnect->stop();  // logs when the run did not end in time
}

bool ZoCamera::Impl::closeSession() {
  std::lock_guard<std::mutex> g(handleLock);
  int h = sessionHandle.load();
  if (h < 0) return false;
  ZO_P2P_SessionClose(p2pSDKVersion, h);
  sessionHandle = -1;
  connectMode = -1;
  threadSendIOCtrl->weakup();  // it waits for a command: it notes the session's end at once
  return true;
}

void ZoCamera::Impl::doConnect_EXT() {
  ZoThread& thread = *threadConnect;
  std::string id = uidCopy();
  ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__, "=============threadConnect start====================", 1,
                     0);
  thread.lock();
  isRunningConnectThread = true;
  std::string prefix = ZoUidPrefix(id);
  p2pSDKVersion = 0;
  std::string server = FindP2PSer(prefix);
  bool justLooked = true;
  bool loggedConnected = false;

  while (thread.isRunning()) {
    if (sessionHandle >= 0) {
      ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__,
                         "=============threadConnect reconnect error session state====================", 1,
                         1);
      stopIOThread();
      closeSession();
    }
    bool idleLogged = false;
    while (!isRunningConnectThread && thread.isRunning()) {
      bConnectThreadState = false;
      if (!idleLogged)
        ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__,
                           "=============threadConnect wait 100 ms====================", 1, 0);
      idleLogged = true;
      thread.sleep(kWaitForConnectSeconds);
    }
    // A prefix without a usable server is looked up again on the next connect() only.
    if (!serverUsable && !justLooked && thread.isRunning()) server = FindP2PSer(prefix);
    justLooked = false;
    while (isRunningConnectThread && thread.isRunning()) connectPass(server, &loggedConnected);
  }
  // Whoever stops this thread closes the session after the join; when the join gave up waiting
  // (a slow open or login under load), a session opened meanwhile would outlive it. Close it here.
  if (sessionHandle >= 0) {
    stopIOThread();
    closeSession();
  }
  bConnectThreadState = false;
  thread.unlock();
  ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__, "=============threadConnect end====================", 1,
                     0);
}

bool ZoCamera::Impl::connectPass(const std::string& server, bool* loggedConnected) {
  ZoThread& thread = *threadConnect;
  if (!serverUsable) {
    // Nothing to open through: state -8 has been reported; no retry until the next connect().
    bConnectThreadState = false;
    isRunningConnectThread = false;
    return false;
  }
  if (beforeConnected) {
    thread.sleep(reconnectTimes.load());
    if (!thread.isRunning() || !isRunningConnectThread) return false;
  }
  bConnectThreadState = false;
  if (sessionHandle >= 0) {
    thread.sleep(kIdleWaitSeconds);
    if (!*loggedConnected)
      ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__,
                         "=============threadConnect is connected====================", 1, 0);
    *loggedConnected = true;
    return true;
  }
  *loggedConnected = false;
  std::string id = uidCopy();
  bConnectThreadState = true;
  if (!reportIfRunning(ZO_CONNECT_CONNECTING)) {
    bConnectThreadState = false;
    return false;
  }
  int handle = -1;
  int r = ZO_P2P_SessionOpenByServer(p2pSDKVersion, &handle, id.c_str(), server.c_str());
  if (r == 0 && handle < 0) r = -5;  // a transport number no stack answers to
  if (!thread.isRunning()) {
    // disconnect() came during the open: what it opened is closed, and nothing is reported.
    if (r == 0) ZO_P2P_SessionClose(p2pSDKVersion, handle);
    bConnectThreadState = false;
    return false;
  }
  if (r == kOpenTimeOut || r == kOpenInvalidId || r == kOpenRefused) {
    bConnectThreadState = false;
    if (!beforeConnected) isRunningConnectThread = false;
    stopMediaThreads(false);
    reportIfRunning(r == kOpenInvalidId ? ZO_CONNECT_OPEN_FAILED : ZO_CONNECT_DISCONNECTED);
    return false;
  }
  if (r < 0) {
    bConnectThreadState = false;
    thread.sleep(r == kOpenNotInitialised ? kRetryAfterNotInitialisedSeconds : reconnectTimes.load());
    return false;
  }
  {
    std::lock_guard<std::mutex> g(handleLock);
    sessionHandle = handle;
  }
  if (isRunningConnectThread && thread.isRunning()) {
    int mode = 0;
    if (ZO_P2P_SessionStatus(p2pSDKVersion, handle, &mode) == 0) connectMode = mode;
    {
      std::lock_guard<std::mutex> g(identityMutex);
      saveUID = uid.substr(0, 31);
    }
    startIOThread();
    if (loginEXT == 1) {
      if (loginFlag == 1)
        login_EXT(mconnecttype);
      else
        login_NewEXT(mconnecttype);
    } else {
      login();
    }
  }
  bConnectThreadState = false;
  return true;
}

std::string ZoCamera::Impl::FindP2PSer(const std::string& prefix) {
  std::string server;
  int sdk = 0, pwd = 0;
  if (getuid.Find4UserDef(prefix, &server, &sdk, &pwd)) {
    p2pSDKVersion = sdk;
    loginEXT = pwd;
    ZoNSLog::Zo_NSLogE2(__FILE__, __func__, __LINE__, prefix, sdk, pwd, 0, 1, 0);
    if (checkServer(prefix, server)) return server;
    // A known prefix whose server string names no server: the UID-list service may know better.
    GetList4Ser2UserDef(uidCopy());
    if (getuid.Find4UserDef(prefix, &server, &sdk, &pwd)) {
      p2pSDKVersion = sdk;
      loginEXT = pwd;
    }
    if (!checkServer(prefix, server)) reportIfRunning(ZO_CONNECT_NO_SERVER);
    return server;
  }
  reportIfRunning(ZO_CONNECT_NO_SERVER);
  GetList4Ser2UserDef(uidCopy());
  if (getuid.Find4UserDef(prefix, &server, &sdk, &pwd)) {
    p2pSDKVersion = sdk;
    loginEXT = pwd;
    checkServer(prefix, server);  // -8 is reported already
    return server;
  }
  p2pSDKVersion = 1;
  loginEXT = 1;
  serverUsable = true;
  return ZoInitString(kFallbackInitString);
}

bool ZoCamera::Impl::checkServer(const std::string& prefix, const std::string& server) {
  int why = ZO_P2P_CheckServerString(p2pSDKVersion, server.c_str());
  serverUsable = why == 0;
  if (!serverUsable)
    ZoNSLog::Zo_NSLogEstr2(
        __FILE__, __func__, __LINE__, uidCopy(),
        "prefix " + prefix + ", transport " + std::to_string(p2pSDKVersion.load()),
        why == kZoServerStringNoName ? "server string names no server" : "server string does not decode", 1,
        1);
  return serverUsable;
}

int ZoCamera::Impl::GetList4Ser2UserDef(const std::string& id) {
  std::string request = id + ":" + ZoDisplayName();
  if (request.size() > kUidListRequestRoom) request.resize(kUidListRequestRoom);
  int length = 0, status = -1;
  auto reply = ZOGet_UidList(request.data(), int(request.size()), &length, &status, kUidListTimeoutMs);
  if (status == -1) return -1;
  if (!reply) return -1;
  if (reply->empty()) return -2;
  getuid.WriteUid2UserDef(reply->data(), int(reply->size()), ZoUidPrefix(id));
  return 1;
}

// --- logins ---
void ZoCamera::Impl::login() {
  std::string user, pass;
  credentials(nullptr, &user, &pass);
  if (user.size() > ZoCamera::kMaxCredentialBytes || pass.size() > ZoCamera::kMaxCredentialBytes) {
    self->sendIOCtrl(kCmdLogin, nullptr, 0);
    return;
  }
  loginFlag = 1;
  std::string text = user + ":" + pass;
  std::vector<char> b64(size_t(Zo_Base64EncodedSize(int(text.size()))) + 1, 0);
  Zo_Base64Encode(text.c_str(), b64.data());
  size_t n = std::strlen(b64.data());
  std::vector<uint8_t> payload(4 + n, 0);
  std::memcpy(payload.data() + 4, b64.data(), n);
  self->sendIOCtrl(kCmdLogin, payload.data(), int(payload.size()));
}

namespace {
std::vector<uint8_t> extendedPayload(const uint8_t userRecord[320], const uint8_t passRecord[320]) {
  std::vector<uint8_t> payload(688, 0);
  std::memcpy(payload.data() + 4, userRecord, 320);
  std::memcpy(payload.data() + 346, passRecord, 320);
  return payload;
}
}  // namespace

void ZoCamera::Impl::login_EXT(int connectionType) {
  std::string id, user, pass;
  credentials(&id, &user, &pass);
  loginNewEXT = 0;
  uint8_t userRec[320] = {}, passRec[320] = {}, key[32];
  credentialText(user, id, userRec);
  credentialText(pass, id, passRec);
  keyText(id, pass, key);
  loginFlag = 1;
  ZO_P2P_Aes_Init(&aes, kZoPayloadKey, kZoPayloadKeyLength);
  ZO_P2P_Aes_Encrypt(&aes, key, 32);
  ZO_P2P_Aes_Init(&aes, reinterpret_cast<const char*>(key), 32);
  ZO_P2P_Aes_Encrypt(&aes, userRec, int(kZoLoginTextSize));
  ZO_P2P_LoginExt_Pack(&aes, userRec, 0);
  ZO_P2P_Aes_Encrypt(&aes, passRec, int(kZoLoginTextSize));
  ZO_P2P_LoginExt_Pack(&aes, passRec, 1);
  std::vector<uint8_t> payload = extendedPayload(userRec, passRec);
  self->sendIOCtrl(connectionType == 1 ? kCmdLoginOld : kCmdLogin, payload.data(), int(payload.size()));
}

void ZoCamera::Impl::login_NewEXT(int) {
  std::string id, user, pass;
  credentials(&id, &user, &pass);
  loginNewEXT = 0;
  uint8_t userRec[320] = {}, passRec[320] = {}, key[32];
  credentialText(user, id, userRec);
  credentialText(pass, id, passRec);
  keyText(id, pass, key);
  loginFlag = 0;
  ZO_P2P_Aes_Init(&aes, kZoPayloadKey, kZoPayloadKeyLength);
  ZO_P2P_V22_GetNewKey(&aes, id.c_str(), user.c_str(), pass.c_str());
  ZO_P2P_Aes_Encrypt(&aes, key, 32);
  ZO_P2P_Aes_SetKey(&aes, key, 32);
  ZO_P2P_Aes_Encrypt(&aes, userRec, int(kZoLoginTextSize));
  ZO_P2P_LoginNewExt_Pack(&aes, userRec, 0);
  ZO_P2P_Aes_Encrypt(&aes, passRec, int(kZoLoginTextSize));
  ZO_P2P_LoginNewExt_Pack(&aes, passRec, 1);
  std::vector<uint8_t> payload = extendedPayload(userRec, passRec);
  self->sendIOCtrl(kCmdLogin, payload.data(), int(payload.size()));
}

// --- login and post-login replies ---
bool ZoCamera::Impl::chechCommandLogin(int command, const uint8_t* data, int size, int result) {
  switch (command) {
    case kCmdLogin:
      if (result == kZoErrReply || result == kZoErrUnsupported) {
        // The basic login sends the credentials only Base64-encoded, so it is taken only when the
        // device says it does not know the extended one (status -2), or refuses it (-1) and has
        // never accepted it from this client; otherwise a refusal is a wrong password.
        std::string id = uidCopy();
        bool downgrade = loginEXT == 1 && ZoCamera_HasFallbackCode(id) &&
                         (result == kZoErrUnsupported || !getuid.AcceptedExtendedLogin(id));
        if (downgrade) {
          ZoNSLog::Zo_NSLogE1(__FILE__, __func__, __LINE__, "extended login refused, basic login", result, 0,
                              1, 1);
          loginEXT = 0;
          login();
        } else {
          PwdError();
        }
      } else if (result >= 0) {
        if (loginEXT == 1) getuid.NoteExtendedLogin(uidCopy());
        beforeConnected = true;
        pwdErrorFlag = 0;
        for (int c : {kCmdFishParam, kCmdCapabilities, kCmdDeviceInfo, kCmdStreamCapability, kCmdCheckUid})
          self->sendIOCtrl(c, nullptr, 0);
      }
      return true;
    case kCmdCapabilities:
      if (result >= 0) {
        // A full bitmap, or its first 32 bytes (older devices) with the rest clear. A reply too
        // short for either offers nothing: its missing bytes are not read as "not offered"
        // beside bits that were sent.
        std::shared_ptr<const ZoCommandFunction> f;
        if (data && size >= int(kZoCapabilityShortBytes)) {
          uint8_t bitmap[kZoCapabilityBytes] = {};
          std::memcpy(bitmap, data,
                      size == int(kZoCapabilityBytes) ? kZoCapabilityBytes : kZoCapabilityShortBytes);
          f = std::make_shared<const ZoCommandFunction>(bitmap);
        } else {
          ZoNSLog::Zo_NSLogE1(__FILE__, __func__, __LINE__, "capability reply too short, nothing offered",
                              size, 0, 1, 1);
        }
        {
          std::lock_guard<std::mutex> g(infoMutex);
          commandFunction = f;
        }
        self->sendIOCtrl(kCmdFishParam, nullptr, 0);
      }
      return false;
    case kCmdDeviceInfo:
      if (result >= 0 && size == int(sizeof(ZoDeviceInfoRecord))) {
        ZoDeviceInfoRecord record;
        if (ZoDeviceInfo::fromBytes(data, size_t(size), &record)) {
          auto info = std::make_shared<const ZoDeviceInfo>(record);
          std::string model = info->model();
          devtype35m = model.find("Sn") != std::string::npos   ? 3
                       : model.find("So") != std::string::npos ? 5
                                                               : 0;
          {
            std::lock_guard<std::mutex> g(infoMutex);
            deviceInfo = info;
          }
          ZoNSLog::Zo_NSLogEstr(__FILE__, __func__, __LINE__, uidCopy(), model, 1, 0);
        }
      }
      return false;
    case kCmdStreamCapability:
      if (result >= 0) {
        cmdSetVideoParam = kCmdSetVideoParamNew;
      } else {
        isQos = false;
        cmdSetVideoParam = kCmdSetVideoParam;
      }
      return true;
    case kCmdFishMode:
    case kCmdFishParam:
      fishmode = (result >= 4 && data) ? int(zoLoad32(data)) : 0;
      return command == kCmdFishMode;
    case kCmdCheckUid: {
      std::string saved;
      {
        std::lock_guard<std::mutex> g(identityMutex);
        saved = saveUID;
      }
      // The device's text is read within the reply, never past it.
      std::string text;
      if (data && size > 0) text = zoFieldBytes(reinterpret_cast<const char*>(data), size_t(size));
      if (!text.empty() && !saved.empty() && text.size() >= 11 && text != saved) {
        ZoNSLog::Zo_NSLogEstr2(__FILE__, __func__, __LINE__, uidCopy(), "device answers as", text, 1, 1);
        self->disconnect_inner(0);
        self->setConnectState(ZO_CONNECT_DISCONNECTED);
        self->connect();
      } else {
        self->setConnectState(ZO_CONNECT_LOGGED_IN);
      }
      return false;
    }
    default:
      return false;
  }
}

void ZoCamera::Impl::PwdError() {
  if (pwdErrorFlag == 1) {
    ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__, uidCopy(), 1, 1);
    pwdErrorFlag = 0;
    self->setConnectState(ZO_CONNECT_WRONG_PASSWORD);
    if (beforeConnected)
      Pwd_Error();
    else
      self->disconnect_inner(0);
    return;
  }
  if (connectThreadExists()) {
    ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__, uidCopy(), 1, 1);
    loginFlag = 0;
    closeSession();
    pwdErrorFlag = 1;
    return;
  }
  pwdErrorFlag = 0;
  if (beforeConnected)
    Pwd_Error();
  else
    self->disconnect_inner(0);
}

void ZoCamera::Impl::Pwd_Error() {
  stopIOThread();
  stopMediaThreads(true);
  ZoNSLog::Zo_NSLogE1(__FILE__, __func__, __LINE__, uidCopy(), reconnectTimes, 0, 1, 0);
  closeSession();
}

// --- IO threads' start and stop ---
void ZoCamera::Impl::startIOThread() {
  {
    // A new session: nothing queued or awaited for the last one will be answered.
    std::lock_guard<std::mutex> g(requestMutex);
    queueSendIOCtrl.Enpty();
    liveReplies.clear();
  }
  threadSendIOCtrl->start();
  threadReceiveIOCtrl->start();
}

void ZoCamera::Impl::drainSendQueue(std::chrono::milliseconds limit) {
  ZoThread* sender = threadSendIOCtrl.get();
  if (sessionHandle < 0 || !sender || !sender->isRunning()) return;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto open = [&] { return sessionHandle >= 0 && std::chrono::steady_clock::now() < deadline; };
  // The queue is looked at before the flag: a command taken between the two looks has set the flag.
  auto queued = [&] { return !queueSendIOCtrl.isEmpty() || sendingIOCtrl; };
  while (queued() && open()) {
    sender->weakup();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Then until the device has acknowledged them: a close drops what it has not.
  ZoP2PStack* stack = ZoP2P_Stack(p2pSDKVersion);
  uint32_t unacknowledged = 0, readable = 0;
  while (stack && open() &&
         stack->bufferCheck(sessionHandle, kZoChannelIOCtrl, &unacknowledged, &readable) == 0 &&
         unacknowledged > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void ZoCamera::Impl::stopIOThread() {
  for (ZoThread* t : {threadSendIOCtrl.get(), threadReceiveIOCtrl.get()}) {
    if (!t) continue;
    t->setIsRunning(false);
    t->weakup();
    t->stop();
  }
  bReadIOThreadState = false;
  bSendIOThreadState = false;
}
