// ZoCamera: the alarm-channel thread. It reads device messages on channel 4 and hands them to the
// delegates as they come (not deciphered). No operation starts it: the IO receive thread already
// reads channel 4 while logged in; this reader exists for callers that want the channel on its
// own thread, and only while the camera's alarm flag is on.
#include <vector>

#include "sdk/control/ZoCamera.h"
#include "sdk/control/ZoCameraImpl.h"
#include "sdk/control/ZoFraming.h"
#include "sdk/p2p/ZoP2P.h"
#include "sdk/tools/Zo_Log.h"

namespace {
constexpr int kAlarmBufferBytes = 1024;
constexpr int kAlarmReadWaitMs = 100;
constexpr double kAfterMessageSeconds = 1.0;
constexpr double kAfterEmptyReadSeconds = 2.0;
constexpr double kNoSessionSeconds = 0.1;
}  // namespace

void ZoCamera::Impl::startP2PAlarmThread() {
  std::lock_guard<std::mutex> g(alarmThreadMutex);
  if (!isP2PAlarm) return;
  if (!threadP2PAlarm) threadP2PAlarm = std::make_unique<ZoThread>([this] { doP2PAlarm(); }, "zo-alarm");
  threadP2PAlarm->start();
}

void ZoCamera::Impl::stopP2PAlarmThread() {
  std::lock_guard<std::mutex> g(alarmThreadMutex);
  if (!threadP2PAlarm) return;
  threadP2PAlarm->setIsRunning(false);
  threadP2PAlarm->weakup();
  threadP2PAlarm->stop();
}

void ZoCamera::Impl::doP2PAlarm() {
  ZoThread& thread = *threadP2PAlarm;
  ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__, "=============threadP2PAlarm start====================", 1,
                     0);
  std::vector<uint8_t> buffer(kAlarmBufferBytes);
  while (thread.isRunning()) {
    int handle = sessionHandle.load();
    if (handle < 0) {
      thread.sleep(kNoSessionSeconds);
      continue;
    }
    uint32_t command = 0;
    int flag = 0;
    uint16_t check = 0;
    int r = ZO_P2P_Cmd_ReadResponse(p2pSDKVersion, handle, kZoChannelEvent, &command, buffer.data(), &flag,
                                    &check, int(buffer.size()), kAlarmReadWaitMs);
    if (r > 0) self->callbackIOCtrl(int(command), buffer.data(), r, 0);
    thread.sleep(r > 0 ? kAfterMessageSeconds : kAfterEmptyReadSeconds);
  }
  ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__, "=============threadP2PAlarm end====================", 1,
                     0);
}
