/*
 * Fills the alarm page's form from the records the camera holds and writes the form back when a
 * set button is pressed. Get replies pass getRule and then one fill function, which copies the
 * held record into form_. A press checks the connection and any set still waiting, calls
 * beginPress once, and then hands each camera call to sendSet, which counts the replies owed and
 * starts the time limit. handleReply settles that count and chooses the verdict from
 * refusedPresses_, so beginPress has to come before the first send.
 */
#include "app/params/core/alarm/AlertSettings.h"

#include <type_traits>

#include "app/model/MyDefCamera.h"
#include "app/settings/core/SettingTexts.h"

namespace zo::params {

using namespace alarmcmd;

AlertSettings::AlertSettings(Deps deps, AppCameraOf appCamera)
    : ParamPage(deps), appCameraOf_(std::move(appCamera)) {}

// Null when no camera is bound or no lookup was given, so callers test the result before using it.
std::shared_ptr<MyDefCamera> AlertSettings::appCamera() const {
  if (!myCamera() || !appCameraOf_) return nullptr;
  return appCameraOf_(*myCamera());
}

void AlertSettings::buildViews() {
  form_ = AlertForm{};
  setWaits_.clear();  // the last visit's waits were cancelled with its timers
  // Emptying this set makes handleReply ignore replies to sets sent on an earlier visit.
  askedThisVisit_.clear();
  refusedPresses_.clear();
  makeViews();
  showForm(form_);
}

void AlertSettings::sendRequests() { getAllInfosAboutAlertSettings(); }

void AlertSettings::getAllInfosAboutAlertSettings() {
  auto camera = appCamera();
  if (!camera) return;
  camera->requestMdParamAreas();
  camera->requestAudibleAlarm();
  camera->requestExternalAlarmParam();
  camera->requestAllInfosOfAlarmLinkage();
}

// Runs `call` at once; a negative result marks the whole press as refused and adds no wait, though
// a wait begun by an earlier send of the same press goes on. Otherwise `records` is added to what
// the group is owed: switching motion on sends two single records, so owed goes to 1 and then 2.
template <class Call>
void AlertSettings::sendSet(int group, Call call, int records) {
  if (call() < 0) {
    refusedPresses_.insert(pressOf(group));
    return notice(alarmtext::kSetFailed);
  }
  askedThisVisit_.insert(group);
  // One wait for the press: each send of the group adds its reply to it and starts its time anew.
  SetWait& wait = setWaits_[group];
  // Without this the first send's timer would still fire and report a failure before the last send
  // had its full time.
  if (wait.timer) scheduler().cancel(wait.timer);
  wait.owed += records;
  // The group is captured by value and its entry looked up again, since the entry may be gone by
  // then. Erasing it lets the button send again; refusedPresses_ is not touched, so a late success
  // can still show kSetOk.
  wait.timer = after(kSetWaitMs, [this, group] {
    setWaits_.erase(group);
    notice(alarmtext::kSetFailed);
  });
}

void AlertSettings::setAnswered(int group) {
  auto wait = setWaits_.find(group);
  // A late reply finds no entry and changes nothing here. With two replies owed, the first leaves
  // 1 and keeps the timer; the second reaches 0 and ends the wait.
  if (wait == setWaits_.end() || --wait->second.owed > 0) return;
  scheduler().cancel(wait->second.timer);
  setWaits_.erase(wait);
}

// No reply can come once the session is gone: the sets waiting for one end with the verdict their
// time limit would give.
void AlertSettings::connectionLost() {
  // With nothing waiting there is no verdict to give. askedThisVisit_ is left alone, so a reply
  // that is still heard afterwards gets its notice.
  if (setWaits_.empty()) return;
  for (const auto& [group, wait] : setWaits_) scheduler().cancel(wait.timer);
  setWaits_.clear();
  notice(alarmtext::kSetFailed);
}

// --- replies ---

bool AlertSettings::getRule(const zo::app::ReplyEvent& reply, bool held) {
  // A failed get never refills the form, and it is reported only when there is no earlier record
  // to fall back on.
  if (reply.size < 0 || reply.status < 0) {
    if (!held) notice(zo::settings::text::kRequestFailed);
    return false;
  }
  return held;
}

void AlertSettings::handleReply(const zo::app::ReplyEvent& reply) {
  auto camera = appCamera();
  if (!camera) return;
  switch (reply.command) {
    case kMotionGet:
      if (getRule(reply, camera->gmMdParamArea1.get() != nullptr)) fillMotion(*camera);
      break;
    case kAudioAlarmGet:
      if (getRule(reply, camera->audioAla_Param.get() != nullptr)) fillVoice(*camera);
      break;
    case kExternalGet:
      if (getRule(reply, camera->ext_Ala_Param.get() != nullptr)) fillExternal(*camera);
      break;
    case kLinkageGet:
      if (getRule(reply, camera->alarmLink_Param.get() != nullptr)) fillLinkage(*camera);
      break;
    case kAlarmSoundGet:
      // Unlocking comes first because fillAlarmSound reads soundUnlocked to decide soundOn.
      // showForm stands outside the get rule so that the unlocked controls appear even when the
      // get failed.
      if (camera->supportAlarmSound) form_.soundUnlocked = true;
      if (getRule(reply, camera->ala_SoundModel.get() != nullptr)) fillAlarmSound(*camera);
      showForm(form_);
      break;
    case kMotionSetNew:
    case kMotionSet:
    case kAudioAlarmSet:
    case kExternalSet:
    case kLinkageSet:
    case kAlarmSoundSet: {
      // A reply after its wait said the set failed is still shown, as the camera's late word, but
      // only for a group this visit set: one left from an earlier visit (or heard by the fresh page
      // of another choice) speaks for a set nobody waits for.
      const int group = reply.command == kMotionSetNew ? kMotionSet : reply.command;
      if (!askedThisVisit_.count(group)) break;
      setAnswered(group);
      // The mark is kept by press, not by group: if the alarm sound is refused and the linkage
      // then succeeds, pressOf gives kLinkageSet for both and the second notice is kSetFailed as
      // well.
      if (reply.size < 0 || reply.status < 0) refusedPresses_.insert(pressOf(group));
      notice(refusedPresses_.count(pressOf(group)) ? alarmtext::kSetFailed : alarmtext::kSetOk);
      break;
    }
    default:
      break;
  }
}

void AlertSettings::fillMotion(MyDefCamera& camera) {
  auto held = camera.gmMdParamArea1.get();
  if (!held) return;
  const MdParam area1 = *held;
  // The page shows area 1 only; a record numbered for another area leaves the form as it is.
  if (area1.u32Area != 1) return;
  // Only the level is kept, so a later set sends that level's 25, 50 or 75, not the camera's exact
  // figure.
  form_.sensitivity.selected = motionSensitivityIndex(area1.u32Sensi);
  form_.motionOn = area1.u32Enable == 1;
  showForm(form_);
}

void AlertSettings::fillVoice(MyDefCamera& camera) {
  auto held = camera.audioAla_Param.get();
  if (!held) return;
  const AudioAlarmParam voice = *held;
  form_.voiceOn = voice.u32Enable == 1;
  // Shown as signed, so 0xFFFFFFFF appears as "-1"; fieldValue reads that as 0, and a set then
  // opens the range dialog.
  form_.volume = std::to_string(static_cast<int32_t>(voice.u32Sensi));
  showForm(form_);
}

void AlertSettings::fillExternal(MyDefCamera& camera) {
  auto held = camera.ext_Ala_Param.get();
  if (!held) return;
  const ExternalAlarmParam ext = *held;
  form_.alwaysOpen = ext.u32Mode == 1;
  form_.externalOn = ext.u32Enable == 1;
  showForm(form_);
}

void AlertSettings::fillLinkage(MyDefCamera& camera) {
  auto held = camera.alarmLink_Param.get();
  if (!held) return;
  const AlarmLinkageParam link = *held;
  form_.email = link.u32EmailSnap == 1;
  form_.ftpPicture = link.u32FtpSnap == 1;
  form_.ftpVideo = link.u32FtpRec == 1;
  form_.relay = link.u32Relay == 1;
  // The list is rebuilt so that an item added for an earlier reply does not stay: 45 seconds gets
  // a fifth item, and a later reply of 10 leaves just the usual four.
  form_.relayTime = secondsChoices();
  selectSeconds(form_.relayTime, link.u32RelayTime);
  form_.sdPicture = link.u32SDSnap == 1;
  form_.sdVideo = link.u32SDRec == 1;
  form_.preset = presetChoices();
  selectPreset(form_.preset, link.u32PTZ);
  showForm(form_);
}

// Does not show the form itself; handleReply does that after the call.
void AlertSettings::fillAlarmSound(MyDefCamera& camera) {
  auto held = camera.ala_SoundModel.get();
  if (!held) return;
  const alarmSoundModel sound = *held;
  form_.soundOn = sound.enable && form_.soundUnlocked;
  form_.soundType = soundTypeChoices();
  selectSoundType(form_.soundType, sound.SoundType);
  form_.soundDuration = secondsChoices();
  selectSeconds(form_.soundDuration, sound.TimeLast);
}

// --- the operator's edits ---

std::string AlertSettings::editVolume(const std::string& typed) {
  form_.volume = digitsField(typed);
  return form_.volume;
}

void AlertSettings::chooseVoice(bool on) { form_.voiceOn = on; }

void AlertSettings::chooseAlwaysOpen(bool alwaysOpen) { form_.alwaysOpen = alwaysOpen; }

void AlertSettings::toggleAlarmSound(bool on) {
  form_.soundOn = on && form_.soundUnlocked;
  // The operator's tick was refused, so the form is shown again to bring the check box back in
  // line with soundOn.
  if (on && !form_.soundUnlocked) showForm(form_);
}

// --- buttons ---

void AlertSettings::setForTheInfosOfMoveDetection() {
  if (!checkConnected() || setWaiting(kMotionSet)) return;
  auto camera = appCamera();
  if (!camera) return;
  const int s = motionSensitivityValue(form_.sensitivity.selected);
  const bool on = form_.motionOn;
  // Placed after the early returns, so a press that sends nothing leaves the last press's refusal
  // mark in place.
  beginPress(kMotionSet);
  if (on) {
    sendSet(kMotionSet, [&] { return camera->turnOnMotionDetection(s); });
  } else {
    // Area 1 and every other area the camera holds, each its own record and reply.
    int held = 0;
    // The count must match the records sent, or the wait would end too early or run into its
    // limit. With areas 1, 2 and 4 held, three replies are owed here and the sensitivity record
    // below makes it four.
    for (auto* area :
         {&camera->gmMdParamArea1, &camera->gmMdParamArea2, &camera->gmMdParamArea3, &camera->gmMdParamArea4})
      held += area->get() ? 1 : 0;
    sendSet(
        kMotionSet, [&] { return camera->turnOffMotionDetection(s); }, held);
  }
  // Sent even if the call above was refused; the refusal mark stays, so a success for this record
  // still shows kSetFailed.
  sendSet(kMotionSet, [&] { return camera->setupMotionSensi(s, on); });
}

void AlertSettings::setForTheInfosOfVoiceAlert() {
  if (!checkConnected() || setWaiting(kAudioAlarmSet)) return;
  const int64_t v = fieldValue(form_.volume);
  // digitsField lets through up to 999 and an empty field reads as 0, so both ends need the check:
  // 100 passes, 101 does not.
  if (v <= 0 || v > 100) {
    showDialog(alarmtext::kVolumeRange);
    return;
  }
  auto camera = appCamera();
  if (!camera || !camera->audioAla_Param.get()) return;
  const bool on = form_.voiceOn;
  beginPress(kAudioAlarmSet);
  sendSet(kAudioAlarmSet, [&] { return camera->setupAudoAlarmWithSensi(v, on); });
}

void AlertSettings::setForTheInfosOfExternalAlert() {
  if (!checkConnected() || setWaiting(kExternalSet)) return;
  auto camera = appCamera();
  if (!camera || !camera->ext_Ala_Param.get()) return;
  const bool on = form_.externalOn, alwaysOpen = form_.alwaysOpen;
  beginPress(kExternalSet);
  sendSet(kExternalSet, [&] { return camera->setupExternalAlarmParamWithSwitchOn(on, alwaysOpen); });
}

void AlertSettings::setForAlarmLinkage() {
  // One press can send both records, so either one still unanswered holds back the next press.
  if (!checkConnected() || setWaiting(kLinkageSet) || setWaiting(kAlarmSoundSet)) return;
  auto camera = appCamera();
  if (!camera) return;
  // Called once for both records: beginning the press again before the alarm sound would wipe out
  // a refusal of the linkage record.
  beginPress(kLinkageSet);
  if (auto held = camera->alarmLink_Param.get()) {
    // The camera's last answer with the page's controls written over it; what the page does not
    // own (channel, server) goes back as the camera sent it.
    auto link = std::make_shared<AlarmLinkageParam>(*held);
    link->u32EmailSnap = form_.email ? 1 : 0;
    link->u32FtpSnap = form_.ftpPicture ? 1 : 0;
    link->u32FtpRec = form_.ftpVideo ? 1 : 0;
    link->u32Relay = form_.relay ? 1 : 0;
    // An item added for an unlisted device value carries that value, so 45 seconds goes back as 45
    // if the selection was not changed.
    link->u32RelayTime = static_cast<uint32_t>(form_.relayTime.selectedValue());
    link->u32SDSnap = form_.sdPicture ? 1 : 0;
    link->u32SDRec = form_.sdVideo ? 1 : 0;
    link->u32PTZ = static_cast<uint32_t>(form_.preset.selectedValue());
    sendSet(kLinkageSet, [&] { return camera->setUpAllInfosOfAlarmLinkageWithSelfAlarmLinkParam(link); });
  }
  // Does not depend on the linkage record: the alarm sound is sent even when no linkage record is
  // held. It has its own wait but shares the press.
  if (camera->supportAlarmSound && form_.soundUnlocked)
    if (auto held = camera->ala_SoundModel.get()) {
      auto sound = std::make_shared<alarmSoundModel>(*held);
      sound->enable = form_.soundOn;
      sound->SoundType = static_cast<int32_t>(form_.soundType.selectedValue());
      sound->TimeLast = static_cast<int32_t>(form_.soundDuration.selectedValue());
      sendSet(kAlarmSoundSet,
              [&] { return camera->setUpAllInfosOfAlarmLinkageWithSelfAlarmSoundMdoel(sound); });
    }
}

void AlertSettings::setForEmailSettings() { checkConnected(); }

void AlertSettings::setForFTPSettings() { checkConnected(); }

void AlertSettings::clickToGetAllInfos() {
  // The replies overwrite the form, so edits not yet sent are replaced by the camera's values.
  if (checkConnected()) getAllInfosAboutAlertSettings();
}

}  // namespace zo::params
