// The camera's system page without its widgets: the time pane (device time, NTP, time zone), the
// device-information pane and the reboot and factory-reset actions. The widget derives from it,
// draws what the show…() calls hand it and reports the operator's changes and clicks back; the
// page keeps the form's state, so what is sent never depends on what a widget happens to hold.
//
// Every wait ends: a set of the NTP record or the zone without its replies within 10 s shows
// "设置失败!", a time sync without its reply within 10 s "时间同步失败!", and a session that ends
// while they wait gives those verdicts at once; a reply counts only while its own request waits,
// a later one is logged and dropped; a command the session refuses
// counts as a refused reply; an action that cannot send for want of a record says so. Only gets are queued
// while the camera is not logged in: a zone change confirmed offline stops at "设备未连接!". A failed read of
// the device information or of the network settings shows "设备信息获取失败!" and leaves the fields shown as
// they were. An accepted zone set restarts the camera (the device applies a new zone only then), also
// when the operator left the page, or turned to another camera, before the camera answered. Main
// thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/model/PayloadTime.h"
#include "app/params/core/TimeZoneLists.h"
#include "app/settings/core/ParamPage.h"

namespace zo::params {

// What the time pane shows and what a set sends from.
struct TimeForm {
  std::vector<std::string> zoneTitles;
  int zoneRow = 0;
  bool dstVisible = false;
  bool dstTicked = false;  // never ticked while hidden
  bool ntpOn = false;
  // The fixed servers, then the device's own when it uses another: a set sends back the server the
  // operator sees, never a fixed one in place of one the device was given elsewhere.
  std::vector<std::string> serverTitles{kNtpServers.begin(), kNtpServers.end()};
  int serverIndex = 0;    // into serverTitles
  int intervalIndex = 0;  // 0 .. 23: 1 .. 24 hours
};

// The device-information pane's eleven texts, in the order shown.
struct DeviceFields {
  std::string deviceName, deviceType, netConnectStatus, userConnectNum, version, webVersion;
  std::string IPAddress, subnetMask, gateway, preferredDNS, MacAddress;
  bool operator==(const DeviceFields&) const = default;
};

class SystemSettings : public zo::settings::ParamPage {
 public:
  static constexpr int kIntervalCount = 24;
  static constexpr int64_t kSetWaitMs = 10000;
  static constexpr int64_t kRebootNoticeDelayMs = 1000;
  static constexpr double kRebootNoticeSeconds = 1.5;
  static constexpr int kResetReconnectSeconds = 10;

  // The confirmations the widget asks for; it answers with confirm(which) or nothing.
  enum class Ask { ZoneChange, Reboot, FactoryReset };

  explicit SystemSettings(Deps deps);

  // --- The operator (the widget's calls) ---
  void choseTheTimeZone(int row);
  void setDstTicked(bool on);
  void setNtpOn(bool on);
  void choseNtpServer(int index);
  void choseInterval(int index);
  void clickToSynchronizeDeviceTime();
  void clickToSetTheInfosOfDeviceTime();
  void clickToGetTheInfosOfDeviceTime();
  void clickToGetTheDeviceInfos();
  void clickToRestartSystem();
  void clickToRestoreFactorySetting();
  // The confirm button of an open warning ("取消" only closes it).
  void confirm(Ask which);

  // --- State ---
  const TimeForm& form() const { return form_; }
  const DeviceFields& deviceFields() const { return fields_; }
  const std::string& startTimeZoneStr() const { return startTimeZoneStr_; }
  bool success1TimeParam() const { return success1TimeParam_; }
  bool success2TimeZone() const { return success2TimeZone_; }
  bool isSupporNewCmd() const { return isSupporNewCmd_; }
  const std::shared_ptr<TimeNTPInfo>& timeInfo() const { return timeInfo_; }
  const std::shared_ptr<TimeParam>& timeParam() const { return timeParam_; }
  // The page's camera's alert state (0 in its usual running), -1 without a camera.
  int alertState() const;

 protected:
  // --- What the widget draws ---
  virtual void showTimeForm(const TimeForm& /*form*/) {}
  virtual void showDeviceFields(const DeviceFields& /*fields*/) {}
  virtual void askToConfirm(Ask /*which*/) {}

  // The frame's visit.
  void sendRequests() override;
  void handleReply(const zo::app::ReplyEvent& reply) override;
  void connectionLost() override;

 private:
  // time pane
  void getTheDeviceTime();
  void requestNTPForTheTimeInfos();
  void getDeviceTimeZone();
  void showNtp(const TimeNTPInfo& info);
  // The device's zone read: its row, or none when it is not in the list (row 0 is shown).
  void showDeviceZone(std::optional<int> row, bool deviceDst);
  std::shared_ptr<TimeNTPInfo> filledNtpRecord() const;
  std::vector<uint8_t> filledZoneRecord();
  void setDeviceInfosForTimeZone();
  void sendNtpOnly();
  void onNtpResult(int status);
  void onZoneResult(int status);
  void onRebootResult(int status);
  // Hears the zone set just sent until its reply, also after the visit, and then restarts the camera.
  void followZoneSet();
  void restartForNewZone(zo::app::ParamCamera& camera);
  // The camera's alert state goes back to 0 when it is still `state`.
  void endAlertState(int state);
  void expectSetReplies(bool ntp, bool zone);
  void setRepliesCame(bool ntp, bool zone);
  void render() { showTimeForm(form_); }
  // device pane
  void requsetTheDeviceInfos();
  void onDeviceInfo(const zo::app::ReplyEvent& reply);
  void onNetParam(const zo::app::ReplyEvent& reply);
  void restartDevice();
  void restoreFactorySetting();
  void setAlertState(int state);
  // A reply of a request nobody waits on any more: logged, never shown.
  void lateReply(std::string_view what, int status);

  TimeForm form_;
  ZoneList zones_ = ZoneList::builtIn();
  std::string startTimeZoneStr_;
  // Whether the device's zone was read and found in the list, and whether the operator chose a
  // row since: with the device's zone unknown the shown row is only a stand-in, so choosing any
  // row (the stand-in too) is a change, and leaving it untouched is none.
  bool deviceZoneKnown_ = false;
  bool zoneChosen_ = false;
  // The NTP fields the operator changed since the record was shown; the others go back as read.
  bool ntpOnChosen_ = false, serverChosen_ = false, intervalChosen_ = false;
  bool isSupporNewCmd_ = false;
  std::shared_ptr<TimeParam> timeParam_;
  std::shared_ptr<TimeNTPInfo> timeInfo_;
  std::shared_ptr<newTimeZone> newsTimeZone_;
  std::shared_ptr<TimeZone> oldTimeZone_;
  bool success1TimeParam_ = false, success2TimeZone_ = false;
  // The set waiting for its replies (each cleared by its reply), and its 10 s end.
  bool awaitingNtp_ = false, awaitingZone_ = false;
  std::optional<zo::TimerId> setWait_;
  // The time sync waiting for its reply, and its 10 s end; a reply counts only while it waits, or
  // once after that end said it failed (the sync of this visit answered late).
  std::optional<zo::TimerId> syncWait_;
  bool syncLate_ = false;
  // Zone sets not answered yet, by camera UID: each ends with its reply (or with the page).
  std::map<std::string, zo::app::CameraEvents::Subscription> zoneSets_;
  // A reboot this visit sent (from the button, or after a zone set) and not answered yet, and
  // whether it came from the button (which always reports its result).
  bool rebootWaits_ = false;
  bool rebootFromButton_ = false;
  // A factory reset sent and not answered yet.
  bool resetWaits_ = false;
  DeviceFields fields_;
};

}  // namespace zo::params
