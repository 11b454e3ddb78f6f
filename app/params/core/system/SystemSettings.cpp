#include "app/params/core/system/SystemSettings.h"

#include <algorithm>

#include "app/model/MyDefCamera.h"
#include "app/params/core/system/SystemCommands.h"
#include "app/params/core/system/SystemTexts.h"
#include "sdk/tools/Zo_Log.h"

namespace zo::params {

namespace {
// The reply's bytes as a reader takes them: a failed reply (negative size) stays negative, a size
// past the bytes received is cut to them.
int readable(const zo::app::ReplyEvent& reply) {
  return reply.size < 0 ? reply.size : std::min<int>(reply.size, int(reply.payload.size()));
}
// The device information's network type is the u32 at 68.
constexpr int kNetTypeEnd = 72;
}  // namespace

SystemSettings::SystemSettings(Deps deps) : ParamPage(deps) {}

void SystemSettings::sendRequests() {
  // A set of an earlier visit waits no longer: its timer went with that visit.
  awaitingNtp_ = awaitingZone_ = false;
  setWait_.reset();
  syncWait_.reset();
  syncLate_ = false;
  rebootWaits_ = rebootFromButton_ = resetWaits_ = false;
  form_ = TimeForm{};
  fields_ = DeviceFields{};
  // The NTP record the device reported before this visit stands until a whole reply replaces it.
  if (!timeInfo_)
    if (auto camera = myCamera() ? myCamera()->appCamera() : nullptr) timeInfo_ = camera->timeInfo.get();
  render();
  showDeviceFields(fields_);
  getTheDeviceTime();
  requestNTPForTheTimeInfos();
  requsetTheDeviceInfos();
}

// No reply can come once the session is gone: the waits end with the verdicts of their time limits.
void SystemSettings::connectionLost() {
  rebootWaits_ = rebootFromButton_ = resetWaits_ = false;
  if (syncWait_) {
    scheduler().cancel(*syncWait_);
    syncWait_.reset();
    notice(text::kSyncFailed);
  }
  if (setWait_) {
    scheduler().cancel(*setWait_);
    setWait_.reset();
    if (!awaitingNtp_ && !awaitingZone_) return;
    awaitingNtp_ = awaitingZone_ = false;
    notice(text::kSetFailed);
  }
}

void SystemSettings::handleReply(const zo::app::ReplyEvent& reply) {
  const int size = readable(reply);
  const uint8_t* data = reply.payload.data();
  switch (reply.command) {
    case cmd::kTimeGet:
      if (reply.status >= 0 && size == TimeParam::kSize) timeParam_ = TimeParam::initWithData(data, size);
      break;
    case cmd::kTimeSet:
      // The answer of the sync that waits, or the late word of this visit's sync whose wait said it
      // failed (the camera's own result corrects that verdict, once). One left from an earlier
      // visit answers a press nobody here made.
      if (!syncWait_ && !syncLate_) {
        lateReply("time sync answer with no sync waiting: status", reply.status);
        break;
      }
      if (syncWait_) scheduler().cancel(*syncWait_), syncWait_.reset();
      syncLate_ = false;
      notice(reply.status >= 0 ? text::kSyncOk : text::kSyncFailed);
      break;
    case cmd::kNtpGet:
      // A refused or short reply keeps the record held: a later "设置" must not write zeros over
      // the device's own settings.
      if (auto info = reply.status >= 0 ? TimeNTPInfo::initWithData(data, size) : nullptr) timeInfo_ = info;
      if (timeInfo_) showNtp(*timeInfo_);
      break;
    case cmd::kNtpSet:
      onNtpResult(reply.status);
      break;
    case cmd::kZoneNameGet: {
      auto zone = reply.status >= 0 ? newTimeZone::initWithData(data, size) : nullptr;
      newsTimeZone_ = zone ? zone : std::make_shared<newTimeZone>();
      if (zone && zones_.byName()) showDeviceZone(zones_.rowForName(zone->timeName), zone->dst == 1);
      break;
    }
    case cmd::kZoneHoursGet: {
      auto zone = reply.status >= 0 && size == TimeZone::kSize ? TimeZone::initWithData(data, size) : nullptr;
      oldTimeZone_ = zone ? zone : std::make_shared<TimeZone>();
      if (zone && !zones_.byName())
        showDeviceZone(zones_.rowForHours(zone->s32TimeZone), zone->u32DstMode == 1);
      break;
    }
    case cmd::kZoneNameSet:
    case cmd::kZoneHoursSet:
      onZoneResult(reply.status);
      break;
    case cmd::kReboot:
      onRebootResult(reply.status);
      break;
    case cmd::kDeviceInfoGet:
    case cmd::kDeviceInfoGetOld:
      onDeviceInfo(reply);
      break;
    case cmd::kNetParamGet:
      onNetParam(reply);
      break;
    case cmd::kFactoryReset:
      // A refused reset does not happen, whoever asked for it; only the reset this visit sent
      // speaks.
      if (reply.status < 0) endAlertState(kAlertStateFactoryReset);
      if (!resetWaits_) {
        lateReply("factory reset answer with no reset waiting: status", reply.status);
        break;
      }
      resetWaits_ = false;
      notice(reply.status >= 0 ? text::kResetOk : text::kResetFailed);
      break;
    default:
      break;
  }
}

// --- device information ---

void SystemSettings::requsetTheDeviceInfos() {
  const int command = hasCommand(cmd::kDeviceInfoGet) ? cmd::kDeviceInfoGet : cmd::kDeviceInfoGetOld;
  if (send(command) < 0) notice(text::kDeviceInfoFailed);
}

void SystemSettings::clickToGetTheDeviceInfos() {
  if (checkConnected()) requsetTheDeviceInfos();
}

void SystemSettings::onDeviceInfo(const zo::app::ReplyEvent& reply) {
  if (reply.status < 0) return notice(text::kDeviceInfoFailed);
  if (reply.command == cmd::kDeviceInfoGetOld) send(cmd::kDeviceInfoFollowUp);
  send(cmd::kNetParamGet);
  const int size = readable(reply);
  auto info = DeviceInfo::initWithNewData(reply.payload.data(), size);
  if (!info) return;
  fields_.deviceName = info->strDeviceName;
  fields_.deviceType = info->strDeviceType;
  fields_.userConnectNum = std::to_string(info->sUserNum);
  fields_.version = info->strSoftVer;
  fields_.webVersion = info->aszWebVersion;
  // A reply too short to hold the network type tells neither the type nor which MAC is in use.
  const bool typeKnown = size >= kNetTypeEnd;
  fields_.netConnectStatus = !typeKnown ? "" : info->u32NetType != 0 ? text::kWireless : text::kWired;
  fields_.MacAddress = !typeKnown ? "" : info->u32NetType != 0 ? info->strWifiMAC : info->strCableMAC;
  showDeviceFields(fields_);
}

void SystemSettings::onNetParam(const zo::app::ReplyEvent& reply) {
  // A failed read fails as the device information's does: the fields shown stay as they are.
  auto net = reply.status < 0 || reply.size < 0
                 ? nullptr
                 : NetParam::initWithData(reply.payload.data(), readable(reply));
  if (!net) return notice(text::kDeviceInfoFailed);
  fields_.IPAddress = net->strIPAddr;
  fields_.subnetMask = net->strNetMask;
  fields_.gateway = net->strGateWay;
  fields_.preferredDNS = net->strFDNSIP;
  showDeviceFields(fields_);
}

// --- reboot and factory reset ---

// A press while the last reboot or reset still waits for its reply asks nothing and sends
// nothing: the camera gets one command and the operator one verdict.
void SystemSettings::clickToRestartSystem() {
  if (rebootFromButton_) return;
  if (checkConnected()) askToConfirm(Ask::Reboot);
}

void SystemSettings::clickToRestoreFactorySetting() {
  if (resetWaits_) return;
  if (checkConnected()) askToConfirm(Ask::FactoryReset);
}

void SystemSettings::confirm(Ask which) {
  // The camera may have gone while the warning was open: only gets are queued offline.
  if (!checkConnected()) return;
  switch (which) {
    case Ask::ZoneChange:
      return setDeviceInfosForTimeZone();
    case Ask::Reboot:
      return restartDevice();
    case Ask::FactoryReset:
      return restoreFactorySetting();
  }
}

int SystemSettings::alertState() const {
  auto camera = myCamera() ? myCamera()->appCamera() : nullptr;
  return camera ? camera->isAlertState.load() : -1;
}

void SystemSettings::setAlertState(int state) {
  if (auto camera = myCamera() ? myCamera()->appCamera() : nullptr) camera->isAlertState = state;
}

// A reboot or reset the device refused does not happen: the camera is no longer taken for one
// under way (which kept its live-view menus closed until it logged in again, or for 3 minutes).
void SystemSettings::endAlertState(int state) {
  if (alertState() == state) setAlertState(0);
}

void SystemSettings::restartDevice() {
  if (send(cmd::kReboot) < 0) return notice(text::kRebootFailed);
  rebootWaits_ = rebootFromButton_ = true;
  setAlertState(kAlertStateRebooting);
}

void SystemSettings::restoreFactorySetting() {
  auto camera = myCamera() ? myCamera()->appCamera() : nullptr;
  if (camera) camera->setReconnectTimes(kResetReconnectSeconds);
  if (send(cmd::kFactoryReset) < 0) return notice(text::kResetFailed);
  resetWaits_ = true;
  setAlertState(kAlertStateFactoryReset);
}

void SystemSettings::onRebootResult(int status) {
  // A refused reboot does not happen, whoever asked for it; only a reboot this visit sent speaks.
  if (status < 0) endAlertState(kAlertStateRebooting);
  if (!rebootWaits_) return lateReply("reboot answer with no reboot waiting: status", status);
  const bool fromButton = rebootFromButton_;
  rebootWaits_ = rebootFromButton_ = false;
  if (status < 0) return notice(text::kRebootFailed);
  // A reboot after a zone change speaks only when both halves of the set succeeded.
  if (!fromButton && !(success1TimeParam_ && success2TimeZone_)) return;
  after(kRebootNoticeDelayMs, [this] { notice(text::kRebootOk, kRebootNoticeSeconds); });
}

void SystemSettings::lateReply(std::string_view what, int status) {
  ZoNSLog::Zo_NSLogE1(__FILE__, __func__, __LINE__, what, status, 0, 1, 0);
}

}  // namespace zo::params
