// The camera's Wi-Fi page without its widgets: the current network, a scan of the networks the
// camera sees, and a test ("WiFi检测") or set ("设置") of a network on the camera. The extended
// command form (0x417A, 0x417C, 0x417B) serves an operation when the camera offers its command and
// 0x417D; otherwise the older one (0x4103, 0x4105, 0x410C, 0x4104).
//
// Every wait ends: a test or set shows its overlay until its reply, until the camera leaves the
// logged-in state (checked every 5 s while the page is on show), or for 30 s at most, which ends
// with that operation's failure notice. A key longer than its field (63 or 255 bytes) is refused,
// never cut. An extended scan keeps at most 512 networks, and "搜索" stays off until its last packet
// (30 s at most). A current network that cannot be read (refused, or not the command's whole
// record) leaves the form as it was and shows "请求失败!". The list changes on the main thread only.
#pragma once

#include <optional>
#include <string>

#include "app/core/Notices.h"
#include "app/params/core/wifi/WifiScan.h"
#include "app/settings/core/ParamPage.h"

namespace zo::params {

struct WifiForm {
  std::string ssid;
  int connectWay = 0;  // into kConnectWays
  int safeType = 0;    // into kSafeTypes
  std::string secretKey, sureSecretKey;
};

struct WifiButtons {
  bool search = true, test = true, set = true;
  bool operator==(const WifiButtons&) const = default;
};

class WireLessSettings : public zo::settings::ParamPage {
 public:
  static constexpr int64_t kWatchMs = 5000;
  static constexpr int64_t kReplyWaitMs = 30000;
  static constexpr int64_t kScanWaitMs = 30000;
  static constexpr int64_t kButtonsBackMs = 1000;
  static constexpr int64_t kProgressDelayMs = 100;
  static constexpr int kExtSsidLimit = 63, kOldSsidLimit = 31;
  static constexpr int kExtKeyLimit = 255, kOldKeyLimit = 63;

  enum class Pending { None, Test, Set };

  explicit WireLessSettings(Deps deps);

  // --- The operator ---
  void editForm(const WifiForm& form) { form_ = form; }
  void chooseRow(int row);
  void clickToSearchTheWifis();
  void clickToTestTheWifi() { testOrSet(Pending::Test); }
  void clickToSetTheSelectWifi() { testOrSet(Pending::Set); }

  // --- State ---
  const WifiForm& form() const { return form_; }
  const WifiAps& allDataArr() const { return allDataArr_; }
  const WifiButtons& buttons() const { return buttons_; }
  Pending pending() const { return pending_; }
  double scanProgress() const { return scanProgress_; }
  bool watchRunning() const { return watch_.has_value(); }

 protected:
  // --- What the widget draws ---
  virtual void showForm(const WifiForm& /*form*/) {}
  virtual void showTable(const WifiAps& /*rows*/) {}
  virtual void showButtons(const WifiButtons& /*buttons*/) {}
  virtual void showScanProgress(double /*fraction*/) {}

  void sendRequests() override;
  void dropViews() override;
  void handleReply(const zo::app::ReplyEvent& reply) override;

 private:
  bool offersExtended(int command) const;
  void testOrSet(Pending what);
  bool checkForm(bool extended);
  void onCurrent(const zo::app::ReplyEvent& reply);
  void onOldScan(const zo::app::ReplyEvent& reply);
  void onExtendedScan(const zo::app::ReplyEvent& reply);
  void onResult(int command, int status);
  void endPending(Pending what, bool ok, bool buttonsAtOnce);
  void scanEnded();
  void startWatch();
  void stopWatch();
  void showOverlay(const char* text);
  void removeOverlay();

  zo::app::Notices* notices_;
  WifiForm form_;
  WifiAps allDataArr_;
  WifiButtons buttons_;
  double scanProgress_ = 0;
  Pending pending_ = Pending::None;
  // The last test or set sent in this visit: a result after its wait ended is its late word.
  Pending lastAsked_ = Pending::None;
  bool overlayShown_ = false;
  bool capNoted_ = false;
  std::optional<zo::TimerId> watch_, replyWait_, scanWait_;
};

}  // namespace zo::params
