// The alarm page's decisions ("报警设置"): motion detection, the sound alarm, the external alarm
// input and the alarm linkage with the alarm sound, read and set through the application camera's
// records and command wrappers. The camera stores each reply's record before the page hears the
// reply; the page fills its form from a snapshot of that record and keeps no reference to it.
// A set is sent only while the camera is logged in; every set reply of a group this visit set gives
// "设置成功!" or "设置失败!" for 1 s (also after its wait ended), and a set the session refuses
// gives "设置失败!" at once. One 设置 can send several records (motion sends area 1 twice, or every
// area when switching off; the linkage its record and the alarm sound's): once one of them is
// refused, the later replies of that press say "设置失败!" too, so the last word on show is never
// a success of half the press. A set of one group
// (motion, sound alarm, external alarm, linkage, alarm sound) waits for a reply to each record it
// sent; when they are not all in within kSetWaitMs of the last send it gives "设置失败!" too: a
// camera gone after the click never leaves the click unanswered, nor a record answered for the rest.
// A session that ends while sets wait gives that verdict at once, once for all of them.
// Main thread only (replies come from the event hub).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "app/params/core/alarm/AlarmValues.h"
#include "app/settings/core/ParamPage.h"

class MyDefCamera;

namespace zo::params {

namespace alarmcmd {
inline constexpr int kMotionGet = 0x5101, kMotionSet = 0x5102, kMotionSetNew = 0x4182;
inline constexpr int kExternalGet = 0x5103, kExternalSet = 0x5104;
inline constexpr int kAudioAlarmGet = 0x5105, kAudioAlarmSet = 0x5106;
inline constexpr int kLinkageGet = 0x5107, kLinkageSet = 0x5108;
inline constexpr int kAlarmSoundGet = 0x4185, kAlarmSoundSet = 0x4186;
}  // namespace alarmcmd

namespace alarmtext {
inline constexpr const char* kSetOk = "设置成功!";
inline constexpr const char* kSetFailed = "设置失败!";
inline constexpr const char* kVolumeRange = "音量超出范围(1-100)，请重新设置！";
}  // namespace alarmtext

// What the page's controls show; the widget writes the operator's changes into it.
struct AlertForm {
  // 移动侦测
  bool motionOn = false;
  ValueChoices sensitivity = motionSensitivityChoices();
  // 声音报警: the volume field is enabled exactly while 开启 is on.
  bool voiceOn = false;
  std::string volume;
  // 外置报警: 常开 when alwaysOpen, else 常关.
  bool externalOn = false;
  bool alwaysOpen = true;
  // 报警联动
  bool email = false, ftpPicture = false, ftpVideo = false, relay = false, sdPicture = false, sdVideo = false;
  ValueChoices relayTime = secondsChoices();
  ValueChoices preset = presetChoices();
  // 报警声音: locked (not tickable, type and duration disabled) until the camera offers it.
  bool soundUnlocked = false;
  bool soundOn = false;
  ValueChoices soundType = soundTypeChoices();
  ValueChoices soundDuration = secondsChoices();
};

class AlertSettings : public zo::settings::ParamPage {
 public:
  // The application camera behind the bound one (none: the page reads and sends nothing).
  using AppCameraOf = std::function<std::shared_ptr<MyDefCamera>(const zo::app::ParamCamera&)>;
  static constexpr int64_t kSetWaitMs = 10000;

  AlertSettings(Deps deps, AppCameraOf appCamera);

  const AlertForm& form() const { return form_; }
  // The operator's edits (the widget calls these as the controls change).
  AlertForm& editForm() { return form_; }
  // The volume field's text after an edit: digits only, at most three, never a lone "0".
  std::string editVolume(const std::string& typed);
  void chooseVoice(bool on);
  void chooseAlwaysOpen(bool alwaysOpen);
  // The alarm-sound check box after it toggled: it stays off while the alarm sound is locked.
  void toggleAlarmSound(bool on);

  // --- Buttons ---
  void setForTheInfosOfMoveDetection();
  void setForTheInfosOfVoiceAlert();
  void setForTheInfosOfExternalAlert();
  void setForAlarmLinkage();
  void setForEmailSettings();
  void setForFTPSettings();
  void clickToGetAllInfos();

 protected:
  // --- What the widget supplies ---
  virtual void makeViews() {}
  // The form changed from the camera's side: every control shows it anew.
  virtual void showForm(const AlertForm& /*form*/) {}
  // The one-button notice dialog.
  virtual void showDialog(const std::string& /*message*/) {}

  void buildViews() final;
  void sendRequests() final;
  void handleReply(const zo::app::ReplyEvent& reply) final;
  void connectionLost() final;

 private:
  std::shared_ptr<MyDefCamera> appCamera() const;
  void getAllInfosAboutAlertSettings();
  // A set wrapper's outcome: a send the session refused is a refused reply; one sent waits for a
  // reply of `group` (the group's set command) to each of the `records` it sent.
  template <class Call>
  void sendSet(int group, Call call, int records = 1);
  // A set reply of `group` came: its wait ends with the last reply it waits for.
  void setAnswered(int group);
  // A 设置 press starts: what its sends and replies say is its own from here on. The linkage's
  // alarm-sound record is part of the linkage's press.
  void beginPress(int group) { refusedPresses_.erase(pressOf(group)); }
  static int pressOf(int group) { return group == alarmcmd::kAlarmSoundSet ? alarmcmd::kLinkageSet : group; }
  // A set of `group` was sent and waits for its reply: a second press of its button (the second
  // half of a double click) sends nothing, so the camera gets one set and the operator one verdict.
  bool setWaiting(int group) const { return setWaits_.count(group) > 0; }
  // The get rule: true when the form is to be filled from `held` (the record the camera holds now).
  bool getRule(const zo::app::ReplyEvent& reply, bool held);
  void fillMotion(MyDefCamera& camera);
  void fillVoice(MyDefCamera& camera);
  void fillExternal(MyDefCamera& camera);
  void fillLinkage(MyDefCamera& camera);
  void fillAlarmSound(MyDefCamera& camera);

  AppCameraOf appCameraOf_;
  AlertForm form_;
  struct SetWait {
    zo::TimerId timer = 0;
    int owed = 0;  // records sent and not answered yet
  };
  std::map<int, SetWait> setWaits_;  // by group: a set sent and not answered yet
  std::set<int> askedThisVisit_;     // the groups this visit sent a set of
  std::set<int> refusedPresses_;     // by press: a record of the last press was refused
};

}  // namespace zo::params
