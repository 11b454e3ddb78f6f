// The system page's time pane: device time, NTP settings and time zone.
#include <algorithm>

#include "app/model/MyDefCamera.h"
#include "app/params/core/system/SystemCommands.h"
#include "app/params/core/system/SystemSettings.h"
#include "app/params/core/system/SystemTexts.h"
#include "platform/clock.h"
#include "sdk/control/ZoCamera.h"

namespace zo::params {

void SystemSettings::getTheDeviceTime() { send(cmd::kTimeGet); }

void SystemSettings::requestNTPForTheTimeInfos() {
  send(cmd::kNtpGet);
  getDeviceTimeZone();
}

void SystemSettings::getDeviceTimeZone() {
  isSupporNewCmd_ = hasCommand(cmd::kZoneNameGet);
  zones_ = isSupporNewCmd_ ? ZoneList::named(ZoCamera::GetAllTimeZoneDictionary()) : ZoneList::builtIn();
  form_.zoneTitles = zones_.titles();
  form_.zoneRow = 0;
  form_.dstVisible = form_.dstTicked = false;
  startTimeZoneStr_ = form_.zoneTitles.empty() ? std::string() : form_.zoneTitles.front();
  deviceZoneKnown_ = zoneChosen_ = false;
  render();
  send(isSupporNewCmd_ ? cmd::kZoneNameGet : cmd::kZoneHoursGet);
}

void SystemSettings::showNtp(const TimeNTPInfo& info) {
  form_.serverTitles.assign(kNtpServers.begin(), kNtpServers.end());
  auto server = std::find(form_.serverTitles.begin(), form_.serverTitles.end(), info.strSvr);
  if (server == form_.serverTitles.end() && !info.strSvr.empty())
    server = form_.serverTitles.insert(form_.serverTitles.end(), info.strSvr);
  form_.serverIndex = server == form_.serverTitles.end() ? 0 : int(server - form_.serverTitles.begin());
  const uint32_t index = info.u32Interval - 1u;  // 0 wraps round to the last title
  form_.intervalIndex = int(std::min<uint32_t>(index, kIntervalCount - 1));
  form_.ntpOn = info.u32Enable == 1;
  ntpOnChosen_ = serverChosen_ = intervalChosen_ = false;
  render();
}

void SystemSettings::showDeviceZone(std::optional<int> found, bool deviceDst) {
  const int row = found.value_or(0);
  form_.zoneRow = row;
  form_.dstVisible = zones_.observesDst(row);
  form_.dstTicked = form_.dstVisible && deviceDst;
  if (size_t(row) < form_.zoneTitles.size()) startTimeZoneStr_ = form_.zoneTitles[row];
  deviceZoneKnown_ = found.has_value();
  zoneChosen_ = false;
  render();
}

// --- the operator's changes ---

void SystemSettings::choseTheTimeZone(int row) {
  if (row < 0 || size_t(row) >= form_.zoneTitles.size()) row = 0;
  form_.zoneRow = row;
  zoneChosen_ = true;
  form_.dstVisible = zones_.observesDst(row);
  form_.dstTicked = false;
  render();
}

void SystemSettings::setDstTicked(bool on) { form_.dstTicked = on && form_.dstVisible; }
void SystemSettings::setNtpOn(bool on) {
  form_.ntpOn = on;
  ntpOnChosen_ = true;
}
void SystemSettings::choseNtpServer(int index) {
  form_.serverIndex = index >= 0 && size_t(index) < form_.serverTitles.size() ? index : 0;
  serverChosen_ = true;
}
void SystemSettings::choseInterval(int index) {
  form_.intervalIndex = index >= 0 && index < kIntervalCount ? index : 0;
  intervalChosen_ = true;
}

// --- actions ---

// A press while the last sync or set still waits for its reply (the second half of a double click)
// sends nothing: the camera gets one command and the operator one verdict.
void SystemSettings::clickToSynchronizeDeviceTime() {
  if (!checkConnected() || syncWait_) return;
  if (!timeParam_) return notice(text::kSyncFailed);  // no device time read yet
  TimeParam now = *timeParam_;
  now.syncTime(static_cast<std::time_t>(zo::clock::source().wallMs() / 1000));  // one reading
  *timeParam_ = now;
  if (send(cmd::kTimeSet, now.model()) < 0) return notice(text::kSyncFailed);
  syncLate_ = false;
  syncWait_ = after(kSetWaitMs, [this] {
    syncWait_.reset();
    syncLate_ = true;
    notice(text::kSyncFailed);
  });
}

void SystemSettings::clickToGetTheInfosOfDeviceTime() {
  if (checkConnected()) requestNTPForTheTimeInfos();
}

std::shared_ptr<TimeNTPInfo> SystemSettings::filledNtpRecord() const {
  if (!timeInfo_) return nullptr;
  // The channel, and every field the operator left alone, go back as received: a value the page
  // cannot show as it is (an interval of 0 or above 24 shows as 24 hours, an empty server as the
  // first one, an enable flag other than 1 as off) is not replaced by what stands in for it.
  auto record = std::make_shared<TimeNTPInfo>(*timeInfo_);
  if (ntpOnChosen_) record->u32Enable = form_.ntpOn ? 1 : 0;
  if (serverChosen_) {
    const bool listed = form_.serverIndex >= 0 && size_t(form_.serverIndex) < form_.serverTitles.size();
    record->strSvr =
        listed ? form_.serverTitles[size_t(form_.serverIndex)] : std::string(kNtpServers.front());
  }
  if (intervalChosen_)
    record->u32Interval = uint32_t(std::clamp(form_.intervalIndex, 0, kIntervalCount - 1) + 1);
  return record;
}

std::vector<uint8_t> SystemSettings::filledZoneRecord() {
  const bool dst = form_.dstVisible && form_.dstTicked;
  if (zones_.byName()) {
    if (!newsTimeZone_) newsTimeZone_ = std::make_shared<newTimeZone>();
    newTimeZone record = *newsTimeZone_;
    if (!zones_.fill(record, form_.zoneRow, dst)) return {};
    return record.model();
  }
  if (!oldTimeZone_) oldTimeZone_ = std::make_shared<TimeZone>();
  TimeZone record = *oldTimeZone_;
  if (!zones_.fill(record, form_.zoneRow, dst)) return {};
  return record.model();
}

void SystemSettings::clickToSetTheInfosOfDeviceTime() {
  if (!checkConnected() || setWait_) return;
  const bool zoneUnchanged = size_t(form_.zoneRow) < form_.zoneTitles.size() &&
                             form_.zoneTitles[form_.zoneRow] == startTimeZoneStr_ &&
                             (deviceZoneKnown_ || !zoneChosen_);
  if (!zoneUnchanged) return askToConfirm(Ask::ZoneChange);
  success1TimeParam_ = false;
  success2TimeZone_ = true;
  sendNtpOnly();
}

void SystemSettings::sendNtpOnly() {
  auto record = filledNtpRecord();
  if (!record) return notice(text::kSetFailed);  // no NTP record to send from
  if (send(cmd::kNtpSet, record->model()) < 0) return notice(text::kSetFailed);
  expectSetReplies(true, false);
}

void SystemSettings::setDeviceInfosForTimeZone() {
  success1TimeParam_ = false;
  success2TimeZone_ = false;
  auto ntp = filledNtpRecord();
  const std::vector<uint8_t> zone = filledZoneRecord();
  // Both halves or neither: a zone set alone would reboot the device under a failed set.
  if (!ntp || zone.empty()) return notice(text::kSetFailed);
  if (send(cmd::kNtpSet, ntp->model()) < 0) return notice(text::kSetFailed);
  if (send(isSupporNewCmd_ ? cmd::kZoneNameSet : cmd::kZoneHoursSet, zone) < 0) {
    expectSetReplies(true, false);  // the NTP half is on its way
    return notice(text::kSetFailed);
  }
  expectSetReplies(true, true);
  followZoneSet();
}

// The device takes its new zone only at a restart, sent once the zone set is accepted. The
// operator may leave the page, or turn to another camera, before the camera answers: the restart
// must follow all the same, or the camera would keep a zone it was told to change and never apply
// it. So the zone set's reply is heard beyond the visit, once, for the camera that was set.
void SystemSettings::followZoneSet() {
  auto camera = myCamera();
  if (!camera || !hub()) return;
  const std::string uid = camera->uid();
  zoneSets_[uid] = hub()->onReply([this, camera, uid](const zo::app::ReplyEvent& reply) {
    if (reply.uid != uid || (reply.command != cmd::kZoneNameSet && reply.command != cmd::kZoneHoursSet))
      return;
    zoneSets_.erase(uid);  // the running handler (and `camera`) lives on until it returns
    if (reply.status >= 0) restartForNewZone(*camera);
  });
}

void SystemSettings::restartForNewZone(zo::app::ParamCamera& camera) {
  // Only a visit of this camera hears the restart's reply, and says when it failed to go.
  const bool shown = active() && myCamera() && myCamera()->uid() == camera.uid();
  if (shown) rebootFromButton_ = false;
  if (camera.sendIOCtrl(cmd::kReboot, {}) < 0) {
    if (shown) rebootWaits_ = false, notice(text::kRebootFailed);
    return;
  }
  if (shown) rebootWaits_ = true;
  if (auto app = camera.appCamera()) app->isAlertState = kAlertStateRebooting;
}

// --- results ---

void SystemSettings::expectSetReplies(bool ntp, bool zone) {
  awaitingNtp_ = ntp;
  awaitingZone_ = zone;
  if (setWait_) scheduler().cancel(*setWait_);
  setWait_ = after(kSetWaitMs, [this] {
    setWait_.reset();
    if (!awaitingNtp_ && !awaitingZone_) return;
    awaitingNtp_ = awaitingZone_ = false;
    notice(text::kSetFailed);
  });
}

void SystemSettings::setRepliesCame(bool ntp, bool zone) {
  if (ntp) awaitingNtp_ = false;
  if (zone) awaitingZone_ = false;
  if (!awaitingNtp_ && !awaitingZone_ && setWait_) {
    scheduler().cancel(*setWait_);
    setWait_.reset();
  }
}

// A reply counts only while its set waits for it. One that comes after the set's wait ended (which
// said "设置失败!"), or that no set of this visit asked for, is logged and dropped: it must not
// change the flags a later set decides its verdict by.
void SystemSettings::onNtpResult(int status) {
  if (!awaitingNtp_) return lateReply("NTP set answer with no set waiting: status", status);
  setRepliesCame(true, false);
  success1TimeParam_ = status >= 0;
  if (status < 0) return notice(text::kSetFailed);
  if (success2TimeZone_) notice(text::kSetOk);
}

void SystemSettings::onZoneResult(int status) {
  // The restart that applies an accepted zone follows from followZoneSet(), whatever became of the
  // NTP half and of the page's wait.
  if (!awaitingZone_) return lateReply("zone set answer with no set waiting: status", status);
  setRepliesCame(false, true);
  success2TimeZone_ = status >= 0;
  if (status < 0) return notice(text::kSetFailed);
  if (success1TimeParam_) notice(text::kSetOk);
}

}  // namespace zo::params
