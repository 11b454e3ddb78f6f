#include "app/params/core/wifi/WireLessSettings.h"

#include <algorithm>

#include "app/model/MyDefCamera.h"
#include "app/settings/core/SettingTexts.h"
#include "app/shell/core/Utilities.h"
#include "sdk/tools/Zo_Log.h"

namespace zo::params {

namespace {

enum : int {
  kCmdGet = 0x4103,
  kCmdSet = 0x4104,
  kCmdScan = 0x4105,
  kCmdTest = 0x410C,
  kCmdGetExt = 0x417A,
  kCmdTestOrSetExt = 0x417B,
  kCmdScanExt = 0x417C,
  kCmdExt = 0x417D,
};

const char* kTesting = "WiFi检测中……";
const char* kSetting = "WiFi设置中……";

const char* resultText(WireLessSettings::Pending what, bool ok) {
  if (what == WireLessSettings::Pending::Test) return ok ? "WiFi检测成功!" : "WiFi检测失败!";
  return ok ? "WiFi设置成功!" : "WiFi设置失败!";
}

int readable(const zo::app::ReplyEvent& reply) {
  return reply.size < 0 ? reply.size : std::min<int>(reply.size, int(reply.payload.size()));
}

}  // namespace

WireLessSettings::WireLessSettings(Deps deps) : ParamPage(deps), notices_(deps.notices) {}

bool WireLessSettings::offersExtended(int command) const {
  return hasCommand(command) && hasCommand(kCmdExt);
}

void WireLessSettings::sendRequests() {
  form_ = WifiForm{};
  allDataArr_.clear();
  buttons_ = WifiButtons{};
  scanProgress_ = 0;
  pending_ = lastAsked_ = Pending::None;
  watch_.reset(), replyWait_.reset(), scanWait_.reset();  // their timers went with the last visit
  showForm(form_);
  showTable(allDataArr_);
  showButtons(buttons_);
  showScanProgress(scanProgress_);
  if (auto camera = myCamera() ? myCamera()->appCamera() : nullptr)
    camera->requestCurrentWifiParam();
  else
    send(offersExtended(kCmdGetExt) ? kCmdGetExt : kCmdGet);
}

void WireLessSettings::dropViews() {
  // The watch and the waits end with the visit; an overlay of this page does not outlive it.
  removeOverlay();
  pending_ = lastAsked_ = Pending::None;
  watch_.reset(), replyWait_.reset(), scanWait_.reset();
}

void WireLessSettings::handleReply(const zo::app::ReplyEvent& reply) {
  switch (reply.command) {
    case kCmdGet:
    case kCmdGetExt:
      return onCurrent(reply);
    case kCmdScan:
      return onOldScan(reply);
    case kCmdScanExt:
      return onExtendedScan(reply);
    case kCmdTest:
    case kCmdSet:
    case kCmdTestOrSetExt:
      return onResult(reply.command, reply.status);
    default:
      return;
  }
}

// --- current settings ---

void WireLessSettings::onCurrent(const zo::app::ReplyEvent& reply) {
  // A read that fails, refused or not the command's whole record, leaves the form as the operator
  // has it and says so.
  if (reply.status < 0 || reply.size < 0) return notice(zo::settings::text::kRequestFailed);
  auto param = WifiParam::initWithData(reply.payload.data(), readable(reply), reply.command == kCmdGetExt);
  if (auto camera = myCamera() ? myCamera()->appCamera() : nullptr) camera->cur_Wifi_param.set(param);
  if (!param) {
    ZoNSLog::Zo_NSLogE2(__FILE__, __func__, __LINE__, "current Wi-Fi reply not a record: command, bytes",
                        reply.command, readable(reply), 1, 1, 1);
    return notice(zo::settings::text::kRequestFailed);
  }
  form_.ssid = param->strSSID;
  form_.connectWay = connectWayIndex(param->Mode);
  form_.safeType = safeTypeIndex(param->EncType);
  if (!form_.ssid.empty()) form_.secretKey = form_.sureSecretKey = param->strKey;
  showForm(form_);
}

void WireLessSettings::chooseRow(int row) {
  if (row < 0 || size_t(row) >= allDataArr_.size()) return;
  const WifiAp& ap = *allDataArr_[size_t(row)];
  form_.ssid = ap.strSSID;
  form_.connectWay = connectWayIndex(ap.Mode);
  form_.safeType = safeTypeIndex(ap.EncType);
  form_.secretKey.clear();
  form_.sureSecretKey.clear();
  showForm(form_);
}

// --- scan ---

void WireLessSettings::clickToSearchTheWifis() {
  scanProgress_ = 0;
  showScanProgress(scanProgress_);
  allDataArr_.clear();
  showTable(allDataArr_);
  if (!checkConnected()) return;
  buttons_.search = false;
  showButtons(buttons_);
  capNoted_ = false;
  auto camera = myCamera() ? myCamera()->appCamera() : nullptr;
  const int sent =
      camera ? camera->requestWifiList() : send(offersExtended(kCmdScanExt) ? kCmdScanExt : kCmdScan);
  if (sent < 0) return scanEnded();
  if (scanWait_) scheduler().cancel(*scanWait_);
  scanWait_ = after(kScanWaitMs, [this] {
    scanWait_.reset();
    scanEnded();
  });
}

void WireLessSettings::scanEnded() {
  if (scanWait_) scheduler().cancel(*scanWait_);
  scanWait_.reset();
  buttons_.search = true;
  showButtons(buttons_);
}

void WireLessSettings::onOldScan(const zo::app::ReplyEvent& reply) {
  if (reply.status < 0) {
    allDataArr_.clear();
    showTable(allDataArr_);
  } else if (reply.size >= 0) {
    auto list = WifiList::initWithData(reply.payload.data(), readable(reply));
    if (auto camera = myCamera() ? myCamera()->appCamera() : nullptr) camera->myWifi_list.set(list);
    if (list) appendOncePerSsid(allDataArr_, list->wifis);
    scanProgress_ = 1;
    showScanProgress(scanProgress_);
    showTable(allDataArr_);
  }
  scanEnded();
}

void WireLessSettings::onExtendedScan(const zo::app::ReplyEvent& reply) {
  if (reply.status < 0) {
    allDataArr_.clear();
    showTable(allDataArr_);
    return scanEnded();
  }
  auto camera = myCamera() ? myCamera()->appCamera() : nullptr;
  // The scan's list is replaced whole, never changed in place: whoever holds the earlier one keeps it.
  auto gathered = camera ? camera->wifiArr_For_EXT256.get() : nullptr;
  WifiAps scan = gathered ? *gathered : WifiAps{};
  const ExtendedScanPacket packet = addExtendedScanPacket(scan, reply.payload.data(), readable(reply));
  if (!packet.carried) return;  // carries nothing; the scan goes on
  if (packet.dropped && !capNoted_) {
    capNoted_ = true;
    ZoNSLog::Zo_NSLogE1(__FILE__, __func__, __LINE__, "extended Wi-Fi scan capped at",
                        int(ExtendedScanPacket::kMaxScanEntries), 0, 1, 1);
  }
  auto kept = std::make_shared<WifiAps>(std::move(scan));
  if (camera) camera->wifiArr_For_EXT256.set(kept);
  scanProgress_ = packet.read ? double(packet.added) / double(packet.read) : 0;
  if (packet.last) {
    allDataArr_ = *kept;
    scanProgress_ = 1;
    showTable(allDataArr_);
  }
  showScanProgress(scanProgress_);
  // "搜索" comes back with the scan's last packet (or its refusal, or the wait's end), not
  // between packets: a scan started between them would gather the earlier scan's later packets.
  if (packet.last) scanEnded();
}

// --- test and set ---

bool WireLessSettings::checkForm(bool extended) {
  if (form_.ssid.empty()) return notice("SSID不能为空!"), false;
  if (form_.secretKey != form_.sureSecretKey) return notice("两次输入的密钥不一致!"), false;
  if (extended ? zo::shell::util::weightedUtf8Length(form_.ssid, kExtSsidLimit) > kExtSsidLimit
               : zo::shell::util::utf8ByteLength(form_.ssid) > kOldSsidLimit)
    return notice(extended ? "SSID最大长度为63位" : "SSID最大长度为31位"), false;
  // A key is never cut: one that does not fit its field is refused.
  if (zo::shell::util::utf8ByteLength(form_.sureSecretKey) > (extended ? kExtKeyLimit : kOldKeyLimit))
    return notice(extended ? "密钥最大长度为255位" : "密钥最大长度为63位"), false;
  // A zero byte would end the field's text there: the camera would get another SSID or key.
  if (form_.ssid.find('\0') != std::string::npos) return notice("SSID不能含有空字符!"), false;
  if (form_.sureSecretKey.find('\0') != std::string::npos) return notice("密钥不能含有空字符!"), false;
  return true;
}

void WireLessSettings::testOrSet(Pending what) {
  if (!checkConnected()) return;
  if (pending_ != Pending::None) return;  // the overlay covers the buttons meanwhile
  const bool extended = offersExtended(kCmdTestOrSetExt);
  if (!checkForm(extended)) return;
  WifiParam param;
  param.Mode = int8_t(std::clamp(form_.connectWay, 0, int(kConnectWays.size()) - 1));
  param.EncType = int8_t(std::clamp(form_.safeType, 0, int(kSafeTypes.size()) - 1) + 1);
  param.strSSID = form_.ssid;
  param.strKey = form_.sureSecretKey;
  param.u32Check = what == Pending::Test ? 1 : 0;
  (what == Pending::Test ? buttons_.test : buttons_.set) = false;
  showButtons(buttons_);
  pending_ = lastAsked_ = what;
  showOverlay(what == Pending::Test ? kTesting : kSetting);
  startWatch();
  replyWait_ = after(kReplyWaitMs, [this, what] {
    replyWait_.reset();
    endPending(what, false, true);
  });
  int command = kCmdTestOrSetExt;
  std::vector<uint8_t> payload;
  if (extended)
    payload = param.modelTrans();
  else if (what == Pending::Test)
    command = kCmdTest, payload = param.modelCheck();
  else
    command = kCmdSet, payload = param.model();
  if (payload.empty() || send(command, payload) < 0) endPending(what, false, true);
}

// A result ends the test or set waiting for it. One that comes after its wait ended (which said
// it failed) is still shown, as the camera's late word on the last test or set of this visit. It
// must never end the wait of another operation started since, nor speak for a visit that sent
// nothing: a reply left from an earlier visit would name an operation nobody waits for. The
// extended form's reply does not say which operation it answers: it is the one waiting, else the
// visit's last.
void WireLessSettings::onResult(int command, int status) {
  const Pending asked = pending_ != Pending::None ? pending_ : lastAsked_;
  const Pending what = command == kCmdTest ? Pending::Test : command == kCmdSet ? Pending::Set : asked;
  if (asked == Pending::None || what != asked) return;
  endPending(what, status >= 0, false);
}

void WireLessSettings::endPending(Pending what, bool ok, bool buttonsAtOnce) {
  removeOverlay();
  notice(resultText(what, ok));
  stopWatch();
  if (replyWait_) scheduler().cancel(*replyWait_);
  replyWait_.reset();
  pending_ = Pending::None;
  auto buttonsBack = [this] {
    buttons_.test = buttons_.set = true;
    showButtons(buttons_);
  };
  if (buttonsAtOnce)
    buttonsBack();
  else
    after(kButtonsBackMs, buttonsBack);
}

// --- the watch on the camera's state ---

void WireLessSettings::startWatch() {
  if (watch_) return;
  watch_ = after(kWatchMs, [this] {
    watch_.reset();
    if (connectState() == kLoggedIn) return startWatch();
    // The camera is gone: the wait ends without a notice, both buttons back.
    removeOverlay();
    if (replyWait_) scheduler().cancel(*replyWait_);
    replyWait_.reset();
    pending_ = Pending::None;
    buttons_.test = buttons_.set = true;
    showButtons(buttons_);
  });
}

void WireLessSettings::stopWatch() {
  if (watch_) scheduler().cancel(*watch_);
  watch_.reset();
}

void WireLessSettings::showOverlay(const char* text) {
  if (!notices_) return;
  notices_->show(static_cast<const zo::settings::ParamPage*>(this), true, text);
  overlayShown_ = true;
}

void WireLessSettings::removeOverlay() {
  if (!overlayShown_) return;
  overlayShown_ = false;
  if (notices_) notices_->remove(static_cast<const zo::settings::ParamPage*>(this));
}

}  // namespace zo::params
