#include "app/params/core/alarm/SDCardSettings.h"

#include <type_traits>

#include "app/model/MyDefCamera.h"
#include "app/params/core/alarm/AlarmValues.h"
#include "app/settings/core/SettingTexts.h"
#include "sdk/tools/Zo_Log.h"

namespace zo::params {

using namespace sdcmd;

SDCardSettings::SDCardSettings(Deps deps, AppCameraOf appCamera)
    : ParamPage(deps), appCameraOf_(std::move(appCamera)), notices_(deps.notices) {}

SDCardSettings::~SDCardSettings() = default;

std::shared_ptr<MyDefCamera> SDCardSettings::appCamera() const {
  if (!myCamera() || !appCameraOf_) return nullptr;
  return appCameraOf_(*myCamera());
}

void SDCardSettings::blockingNotice(const std::string& message) {
  if (notices_) notices_->show(this, true, message);
}

void SDCardSettings::removeNotice() {
  if (notices_) notices_->remove(this);
}

void SDCardSettings::buildViews() {
  form_ = SDCardForm{};
  form_.recordingShown = connectState() == kLoggedIn;
  grid_.clearAll();
  makeViews();
  showForm(form_);
  showGrid(grid_);
}

void SDCardSettings::sendRequests() { queries(); }

void SDCardSettings::dropViews() {
  // The visit's records go with its views; a save still waiting ends here with its notice.
  recAutoParam_.reset();
  quantumTime_.reset();
  form_.scheduleRead = false;
  getWait_ = 0;  // cancelled with the visit's timers
  if (save_ || formatTimer_) {
    save_.reset();
    formatTimer_ = 0;  // cancelled with the visit's timers
    removeNotice();
  }
  removeViews();
}

void SDCardSettings::queries() {
  if (hasCommand(kCardState)) {
    send(kCardState);
  } else {
    form_.formatEnabled = false;
    showForm(form_);
    send(kCardStatus);
  }
  send(kRecGet);
  send(kScheduleGet);
}

void SDCardSettings::reenableGetLater() {
  if (getWait_) scheduler().cancel(getWait_), getWait_ = 0;
  if (form_.getEnabled) return;
  after(kSettleMs, [this] {
    form_.getEnabled = true;
    showForm(form_);
  });
}

void SDCardSettings::handleReply(const zo::app::ReplyEvent& reply) {
  const bool refused = reply.size < 0 || reply.status < 0;
  const uint8_t* data = reply.payload.empty() ? nullptr : reply.payload.data();
  const int size = refused ? -1 : static_cast<int>(reply.payload.size());
  switch (reply.command) {
    case kCardState: {
      sdcard_ = SDCard::initWithStateCheckData(data, size);
      if (SDCard::statusQueryFollows(sdcard_)) {
        send(kCardStatus);
      } else if (sdcard_ && sdcard_->s32format == 1) {
        form_.total.clear();
        form_.available.clear();
        showForm(form_);
      }
      break;
    }
    case kCardStatus:
      // A reply that is not one whole record tells nothing of the card: it fails as a refused one
      // does, never shown as an empty card's "0MB".
      if (auto card = refused || size != SDCard::kSize ? nullptr : SDCard::initWithData(data, size)) {
        sdcard_ = card;
        form_.available = sdcard_->available();
        form_.total = sdcard_->total();
        form_.formatEnabled = form_.total != "0MB";
        showForm(form_);
      } else {
        ZoNSLog::Zo_NSLogE2(__FILE__, __func__, __LINE__, "SD card status not read: status, bytes",
                            reply.status, static_cast<int>(reply.payload.size()), 0, 1, 1);
        form_.total.clear();
        form_.available.clear();
        showForm(form_);
        notice(zo::settings::text::kRequestFailed);
      }
      break;
    case kFormat:
      // The answer of the format that waits. One that comes after its wait gave up answers a press
      // whose failure was already shown: it must not take down the cover of a later save, nor put
      // its own notice over it.
      if (formatPending()) {
        formatAnswered(!refused);
      } else {
        ZoNSLog::Zo_NSLogE1(__FILE__, __func__, __LINE__, "SD card format answer after its wait: status",
                            reply.status, 0, 1, 0);
      }
      break;
    case kRecGet:
      if (!refused)
        if (auto rec = RecAutoParam::initWihtData(data, size)) {
          recAutoParam_ = rec;
          nowStream_ = rec->u32Stream;
          auto camera = appCamera();
          if (!(camera && camera->isFishDevice)) form_.streamEnabled = true;
          form_.streamItems = {sdtext::kMainStream, sdtext::kSubStream};
          form_.streamIndex = rec->u32Stream == 1 ? 0 : 1;
          form_.planRecord = rec->u32Enable != 0;
          form_.length = std::to_string(rec->u32FileLen);
        }
      reenableGetLater();
      showForm(form_);
      break;
    case kScheduleGet:
      if (!refused)
        if (auto schedule = QuantumTime::initWithData(data, size)) {
          quantumTime_ = schedule;
          grid_ = WeekGrid::fromQuantumTime(*schedule);
          form_.scheduleRead = true;
          showForm(form_);
          showGrid(grid_);
        }
      reenableGetLater();
      break;
    case kRecSet:
      setReplied(true, !refused);
      break;
    case kScheduleSet:
      setReplied(false, !refused);
      break;
    default:
      break;
  }
}

std::string SDCardSettings::editLength(const std::string& typed) {
  form_.length = digitsField(typed);
  return form_.length;
}

// --- buttons ---

void SDCardSettings::clickToGetInfosOfSDCard() {
  if (!checkConnected()) return;
  form_.getEnabled = false;
  showForm(form_);
  notice(sdtext::kFetching, kSettleMs / 1000.0, true);
  // A camera that went away after the click answers neither query: the button comes back with the
  // failure rather than staying disabled for the rest of the visit.
  if (getWait_) scheduler().cancel(getWait_);
  getWait_ = after(kGetWaitMs, [this] {
    getWait_ = 0;
    getFailed();
  });
  queries();
}

void SDCardSettings::getFailed() {
  form_.getEnabled = true;
  showForm(form_);
  notice(zo::settings::text::kRequestFailed);
}

// The waits of the page end with the session: a format's blocking notice no longer covers the
// window for the rest of its minute, and the verdict is the one its time limit would give.
void SDCardSettings::connectionLost() {
  if (getWait_) {
    scheduler().cancel(getWait_);
    getWait_ = 0;
    getFailed();
  }
  if (save_) {
    scheduler().cancel(save_->timeout);
    endSaveNow();
  }
  if (formatPending()) formatAnswered(false);
}

void SDCardSettings::clickToFormatSDCard() {
  if (!checkConnected()) return;
  confirm(sdtext::kFormatQuestion, [this] {
    if (!active() || formatPending()) return;
    blockingNotice(sdtext::kSetting);
    formatTimer_ = after(kFormatTimeoutMs, [this] {
      formatTimer_ = 0;
      formatAnswered(false);
    });
    if (sendCounted(kFormat, {}) < 0) formatAnswered(false);
  });
}

void SDCardSettings::formatAnswered(bool done) {
  if (formatTimer_) scheduler().cancel(formatTimer_);
  formatTimer_ = 0;
  removeNotice();
  notice(done ? sdtext::kFormatDone : sdtext::kFormatFailed);
}

void SDCardSettings::clickToSelectAllList() {
  grid_.selectAll();
  showGrid(grid_);
}

void SDCardSettings::clickToClearAllList() {
  grid_.clearAll();
  showGrid(grid_);
}

void SDCardSettings::clickToSetInfosOfSDCard() {
  if (save_) return;  // the one on its way ends first
  const int64_t length = fieldValue(form_.length);
  if (length < kMinLength || length > kMaxLength) {
    showDialog(sdtext::kLengthRange);
    return;
  }
  if (!checkConnected()) return;
  // The stream: 1 is the main stream, any other value a sub stream. Only a change of class is a
  // change: then the device restarts, so the operator is asked first; otherwise the device's own
  // value goes back.
  if (recAutoParam_) {
    const bool wantMain = form_.streamIndex == 0;
    const bool isMain = recAutoParam_->u32Stream == 1;
    if (wantMain != isMain) {
      confirm(sdtext::kStreamQuestion, [this, wantMain] {
        if (!active() || !recAutoParam_ || save_) return;
        recAutoParam_->u32Stream = wantMain ? 1 : 0;
        respondsToTheSetBtn();
      });
      return;
    }
  }
  respondsToTheSetBtn();
}

void SDCardSettings::respondsToTheSetBtn() {
  if (!recAutoParam_ && !quantumTime_) {
    notice(sdtext::kSetFailed);
    return;
  }
  Save save;
  save.id = ++saves_;
  form_.setEnabled = false;
  showForm(form_);
  blockingNotice(sdtext::kSetting);
  if (quantumTime_) grid_.writeTo(*quantumTime_);
  if (recAutoParam_) {
    recAutoParam_->u32Enable = form_.planRecord ? 1 : 0;
    recAutoParam_->u32FileLen = static_cast<uint32_t>(fieldValue(form_.length));
  }
  save.recSent = recAutoParam_ != nullptr;
  save.scheduleSent = quantumTime_ != nullptr;
  const uint64_t id = save.id;
  save.timeout = after(kSaveTimeoutMs, [this, id] {
    if (save_ && save_->id == id) endSaveNow();
  });
  save_ = save;
  // Both records are built before either goes out: a refusal of the first must not leave the
  // second unsent while the save is already over. The schedule goes first: a new stream restarts
  // the device as soon as it has answered the recording parameters, and a schedule sent after them
  // would be lost with the connection.
  std::vector<std::pair<int, std::vector<uint8_t>>> out;
  if (quantumTime_) out.emplace_back(kScheduleSet, quantumTime_->model());
  if (recAutoParam_) out.emplace_back(kRecSet, recAutoParam_->model());
  for (auto& [command, payload] : out)
    if (sendCounted(command, payload) < 0 && save_ && save_->id == id) setReplied(command == kRecSet, false);
}

void SDCardSettings::setReplied(bool rec, bool accepted) {
  if (!save_) return;  // no save waits: a late reply of one that ended
  Save& s = *save_;
  if (rec ? (!s.recSent || s.recDone) : (!s.scheduleSent || s.scheduleDone)) return;
  (rec ? s.recDone : s.scheduleDone) = true;
  (rec ? s.recOk : s.scheduleOk) = accepted;
  // The device restarts once it has taken a new stream: the parameters' acceptance tells, not the
  // schedule's (sent first, it may be taken while the parameters are refused).
  if (rec && accepted && recAutoParam_ && nowStream_ != recAutoParam_->u32Stream)
    if (auto camera = appCamera()) {
      camera->setReconnectTimes(10);
      camera->isAlertState = kAlertStateRebooting;
    }
  if ((!s.recSent || s.recDone) && (!s.scheduleSent || s.scheduleDone)) finishSave();
}

void SDCardSettings::finishSave() {
  Save s = *save_;
  save_.reset();
  scheduler().cancel(s.timeout);
  const bool ok = (!s.recSent || s.recOk) && (!s.scheduleSent || s.scheduleOk);
  after(kSettleMs, [this, ok] {
    removeNotice();
    form_.setEnabled = true;
    showForm(form_);
    if (ok)
      showDialog(sdtext::kSetOk);
    else
      notice(sdtext::kSetFailed);
  });
}

void SDCardSettings::endSaveNow() {
  save_.reset();
  removeNotice();
  form_.setEnabled = true;
  showForm(form_);
  notice(sdtext::kSetFailed);
}

}  // namespace zo::params
