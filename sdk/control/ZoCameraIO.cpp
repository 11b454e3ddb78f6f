// ZoCamera: the IO-control send and receive threads and the reply-handler chain.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "sdk/control/ZoCamera.h"
#include "sdk/control/ZoCameraImpl.h"
#include "sdk/p2p/ZoP2P.h"
#include "sdk/tools/Zo_Log.h"

namespace {
constexpr double kIdleWaitSeconds = 0.1;
// A session with no command queued: sendIOCtrl() wakes the send thread, and so do the session's
// close and the stop. The hour only bounds the wait.
constexpr double kWaitForCommandSeconds = 3600;
// After a request or a reply the receive thread looks again after this short wait, for this long
// since the last of them, so a reply reaches the caller when it arrives rather than on the next
// idle pass; a pass that read something reads again at once.
constexpr double kReplyPollSeconds = 0.002;
constexpr auto kRepliesDueFor = std::chrono::seconds(1);
constexpr int kReplyWaitMs = 200;
// The alarm log on channel 1 may fill a buffer of this size (header included).
constexpr int kAlarmLogBuffer = 262176;
constexpr int kWritePartial = -15;  // the native stack took part of a request
}  // namespace

void ZoCamera::Impl::closeAfterIOError(int code) {
  IODisconnected = true;
  ZoNSLog::Zo_NSLogE1(__FILE__, __func__, __LINE__, uidCopy(), code, 0, 1, 1);
  closeSession();
  self->setConnectState(ZO_CONNECT_DISCONNECTED);
}

void ZoCamera::Impl::doSendIOCtrl() {
  ZoThread& thread = *threadSendIOCtrl;
  ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__, "doSendIOCtrl  start ", 1, 0);
  thread.lock();
  // Commands are refused at enqueue when longer than this, so every one fits.
  std::vector<uint8_t> buffer(kZoIOCtrlMaxPayload);
  uint32_t sum = 0;
  while (thread.isRunning()) {
    int handle;
    {
      std::lock_guard<std::mutex> g(handleLock);
      handle = sessionHandle.load();
      if (handle < 0) {
        bSendIOThreadState = false;
        // Commands queued while there is no session are dropped.
        queueSendIOCtrl.Enpty();
      }
    }
    if (handle < 0) {
      thread.sleep(kIdleWaitSeconds);
      continue;
    }
    if (queueSendIOCtrl.isEmpty()) {
      thread.sleep(kWaitForCommandSeconds);
      continue;
    }
    int32_t command = 0, length = 0;
    sendingIOCtrl = true;
    struct Sent {
      std::atomic<bool>& flag;
      ~Sent() { flag = false; }
    } sent{sendingIOCtrl};
    if (queueSendIOCtrl.getLast(&command, buffer.data(), &length, int32_t(buffer.size())) != 0) continue;
    bSendIOThreadState = true;
    bool isLogin = command == kCmdLogin || command == kCmdLoginOld;
    if (loginEXT == 1) {
      if (isLogin) {
        sum = 0;
        for (int i = 0; i < length; ++i) sum += buffer[size_t(i)];
      }
      if (loginNewEXT == 1)
        ZO_P2P_Aes_EncryptExt(&aes, buffer.data(), length);
      else
        ZO_P2P_Aes_Encrypt(&aes, buffer.data(), length);
    }
    int t = p2pSDKVersion;
    int r;
    if (isLogin) {
      uint32_t stamp;
      {
        std::lock_guard<std::mutex> g(aes.lock);
        stamp = uint32_t(aes.timestamp);
      }
      r = ZO_P2P_Cmd_RequestNewExt(t, handle, kZoChannelIOCtrl, command, buffer.data(), length, uint16_t(sum),
                                   stamp);
    } else {
      r = ZO_P2P_Cmd_Request(t, handle, kZoChannelIOCtrl, command, buffer.data(), length);
    }
    if (r >= 0) {
      repliesDue = true;
      threadReceiveIOCtrl->weakup();
    }
    if (r < 0) {
      ZoNSLog::Zo_NSLogE2(__FILE__, __func__, __LINE__, uidCopy(), command, r, 1, 1, 1);
      // Part of a message went out: every later message would be misframed.
      if (r == kWritePartial && sessionHandle == handle) closeAfterIOError(r);
    }
  }
  thread.unlock();
  ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__, "doSendIOCtrl  stop ", 1, 0);
}

void ZoCamera::Impl::decipherReply(uint8_t* data, int length) {
  if (loginNewEXT == 1)
    ZO_P2P_Aes_DecryptExt(&aes, data, length);
  else
    ZO_P2P_Aes_Decrypt(&aes, data, length);
}

bool ZoCamera::Impl::chechTransparent(int command, const uint8_t* data, int size, int result) {
  if (command != kCmdTransparent) return false;
  // A fragment: u32 kind (101 last, 115 more follow), u16 data length, u16, data.
  if (result < 8 || !data || size < 8) {
    TransparentRecvlen = 0;
    return false;
  }
  uint32_t kind = zoLoad32(data);
  int len = zoLoad16(data + 4);
  if (8 + len > size || TransparentRecvlen + len > kTransparentLen) {
    // A length that lies about the reply or overflows the gathering buffer drops the fragments.
    TransparentRecvlen = 0;
    return false;
  }
  std::memcpy(bytTransparentRecv.data() + TransparentRecvlen, data + 8, size_t(len));
  TransparentRecvlen += len;
  if (kind == 115) return false;  // more to come: nothing reaches the delegates yet
  return kind == 101;
}

bool ZoCamera::Impl::runReplyHandlers(int command, uint8_t* data, int size, int result) {
  if (chechCommandLogin(command, data, size, result)) return true;
  if (chechCommandLiveShow(command, data, size, result)) return true;
  if (chechCommandTalk(command, data, size, result)) return true;
  if (chechCommandRecordAudio(command, data, size, result)) return true;
  if (chechCommandPlackback(command, data, size, result)) return true;
  if (chechCommandDownload(command, data, size, result)) return true;
  // Talk, playback and download replies join here with their operations.
  if (chechTransparent(command, data, size, result)) {
    self->callbackIOCtrl(command, bytTransparentRecv.data(), TransparentRecvlen, 0);
    TransparentRecvlen = 0;
    return true;
  }
  return false;
}

bool ZoCamera::Impl::processReply(uint32_t command, int r, int flag, uint16_t check, uint8_t* buffer) {
  if (r > int(kZoIOCtrlMaxPayload)) {  // the reader never gives more; refuse rather than trust it
    closeAfterIOError(kZoErrReplyTooLong);
    return false;
  }
  if (command != 0) {
    int cmd = int(command);
    if (cmd == kCmdLogin || cmd == kCmdLoginOld) {
      if (loginFlag == 0 && flag != kZoIOCtrlFlagExtended) {
        // The device does not know the newer form: try the older one.
        loginFlag = 1;
        login_EXT(mconnecttype);
        return false;
      }
      if (loginFlag == 1 && flag == kZoIOCtrlFlagExtended && mconnecttype != 0) {
        login_NewEXT(mconnecttype);
        loginFlag = 0;
        return false;
      }
    }
    if (r >= 0 && loginEXT == 1) {
      mpwdflag = flag;
      if (flag == kZoIOCtrlFlagExtended && loginNewEXT != 1) {
        loginNewEXT = 1;
        std::string id, user, pass;
        credentials(&id, &user, &pass);
        P2PPublicKey(&aes, id.c_str(), user.c_str(), pass.c_str());
      }
      if (loginNewEXT == 1) {
        ZO_P2P_Aes_DecryptExt(&aes, buffer, r);
        if ((cmd == kCmdLogin || cmd == kCmdCapabilities || cmd == kCmdCheckUid) &&
            ZoAes_ByteSum16(buffer, size_t(r)) != check && connectThreadExists()) {
          ZoNSLog::Zo_NSLogE1(__FILE__, __func__, __LINE__, "reply check mismatch", cmd, 1, 1, 1);
          self->disconnect_inner(0);
          self->connect();
          return false;
        }
      } else {
        ZO_P2P_Aes_Decrypt(&aes, buffer, r);
      }
      if (ZoNSLog::Zo_GetDebugFlag() > 0)
        ZoNSLog::Zo_NSLogEstr(__FILE__, __func__, __LINE__, uidCopy(),
                              zoHexString(buffer, size_t(std::min(r, 64))), 1, 0);
    }
  }
  if (r < 0 && r != kZoErrReply && r != kZoErrUnsupported && r != kZoErrNothing) {
    closeAfterIOError(r);
    return false;
  }
  if (command != 0 && (r >= 0 || r == kZoErrReply || r == kZoErrUnsupported)) {
    int cmd = int(command);
    if (!runReplyHandlers(cmd, buffer, r >= 0 ? r : 0, r)) {
      if (r == kZoErrReply)
        self->callbackIOCtrl(cmd, buffer, kZoErrReply, -1);
      else if (r >= 0 && cmd != kCmdTransparent)
        self->callbackIOCtrl(cmd, buffer, r, 0);
    }
  }
  return true;
}

bool ZoCamera::Impl::processEvent(uint32_t command, int r, uint8_t* buffer) {
  if (r < 0 && r != kZoErrNothing) {
    closeAfterIOError(r);
    return false;
  }
  if (r > 0 && connectState == ZO_CONNECT_LOGGED_IN) {
    if (loginEXT == 1) decipherReply(buffer, r);
    self->callbackIOCtrl(int(command), buffer, r, 0);
  }
  return true;
}

void ZoCamera::Impl::doReceiveIOCtrl() {
  ZoThread& thread = *threadReceiveIOCtrl;
  ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__,
                     "=============threadReceiveIOCtrl start====================", 1, 0);
  thread.lock();
  std::vector<uint8_t> buffer(kZoIOCtrlMaxPayload);
  uint16_t check = 0;
  auto pollOftenUntil = std::chrono::steady_clock::time_point{};
  while (thread.isRunning()) {
    int handle;
    {
      std::lock_guard<std::mutex> g(handleLock);
      handle = sessionHandle.load();
      if (handle < 0) bReadIOThreadState = false;
    }
    if (handle < 0) {
      thread.sleep(kIdleWaitSeconds);
      continue;
    }
    bReadIOThreadState = true;
    int t = p2pSDKVersion;

    // Channel 0: replies.
    std::memset(buffer.data(), 0, buffer.size());
    uint32_t command = 0;
    int flag = 0;
    int r = ZO_P2P_Cmd_ReadResponse(t, handle, kZoChannelIOCtrl, &command, buffer.data(), &flag, &check,
                                    int(buffer.size()), kReplyWaitMs);
    if (!thread.isRunning()) break;
    bool endPass = false;
    bool readSomething = command != 0;
    if (!processReply(command, r, flag, check, buffer.data())) continue;
    if (!thread.isRunning()) break;

    // Channel 4: device events, used only while logged in.
    std::memset(buffer.data(), 0, buffer.size());
    command = 0;
    uint16_t eventCheck = 0;
    r = ZO_P2P_Cmd_ReadResponse(t, handle, kZoChannelEvent, &command, buffer.data(), &flag, &eventCheck,
                                int(buffer.size()), kReplyWaitMs);
    if (!processEvent(command, r, buffer.data())) continue;
    readSomething = readSomething || command != 0;

    // Channel 1: the alarm log, while one was asked for.
    if (isGetAlarmLog) {
      std::vector<uint8_t> log(kAlarmLogBuffer - kZoIOCtrlHeaderSize, 0);
      command = 0;
      r = ZO_P2P_Cmd_ReadResponse(t, handle, kZoChannelTalk, &command, log.data(), &flag, &eventCheck,
                                  int(log.size()), kReplyWaitMs);
      if (command == kCmdAlarmLog || r == kZoErrNothing) {
        if (r >= 0) {
          if (loginEXT == 1) decipherReply(log.data(), r);
          self->callbackIOCtrl(kCmdAlarmLog, log.data(), r, 0);
          isGetAlarmLog = false;
        } else if (r == kZoErrNothing) {
          isGetAlarmLog = false;
        } else {
          endPass = true;
        }
      } else if (r < 0) {
        endPass = true;
      }
      if (endPass) {
        closeAfterIOError(r);
        continue;
      }
    }
    const auto now = std::chrono::steady_clock::now();
    if (repliesDue.exchange(false) || readSomething) pollOftenUntil = now + kRepliesDueFor;
    if (readSomething) continue;  // another reply or event may be waiting already
    thread.sleep(now < pollOftenUntil ? kReplyPollSeconds : kIdleWaitSeconds);
  }
  thread.unlock();
  ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__, "doReceiveIOCtrl  stop ", 1, 0);
}
