// The Wi-Fi page: the current network as shown, the two scan forms, the form's checks in their
// order with their limits, the requests a test or set sends, and how each wait ends (reply, a
// camera that leaves, silence, a refused send).
#include <gtest/gtest.h>

#include "app/params/core/wifi/WireLessSettings.h"
#include "platform/manual_scheduler.h"
#include "tests/app/params/core/app_camera_fake.h"
#include "tests/app/settings/core/fake_camera.h"

namespace zo::params::testing {
namespace {

using Bytes = std::vector<uint8_t>;
using Pending = WireLessSettings::Pending;

class TestWifiPage : public WireLessSettings {
 public:
  using WireLessSettings::WireLessSettings;
  WifiForm shownForm;
  WifiAps shownTable;
  int tableShows = 0;

 protected:
  void showForm(const WifiForm& form) override { shownForm = form; }
  void showTable(const WifiAps& rows) override {
    shownTable = rows;
    ++tableShows;
  }
};

// One network entry: 36 bytes (older) or 68 (extended).
Bytes entry(const std::string& ssid, int8_t mode, int8_t enc, bool extended) {
  Bytes b(extended ? 68 : 36, 0);
  std::copy(ssid.begin(), ssid.end(), b.begin());
  const size_t at = extended ? 64 : 32;
  b[at] = uint8_t(mode), b[at + 1] = uint8_t(enc), b[at + 2] = uint8_t(-40);
  return b;
}

Bytes u32(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

Bytes oldScan(const std::vector<std::string>& names) {
  Bytes b = u32(uint32_t(names.size()));
  for (const auto& n : names) {
    Bytes e = entry(n, 0, 6, false);
    b.insert(b.end(), e.begin(), e.end());
  }
  return b;
}

Bytes extPacket(uint32_t count, bool last, const std::vector<std::string>& names) {
  Bytes b = u32(count);
  Bytes l = u32(last ? 1 : 0);
  b.insert(b.end(), l.begin(), l.end());
  for (const auto& n : names) {
    Bytes e = entry(n, 1, 3, true);
    b.insert(b.end(), e.begin(), e.end());
  }
  return b;
}

Bytes current(const std::string& ssid, int8_t mode, int8_t enc, const std::string& key, bool extended) {
  Bytes b(extended ? 332 : 108, 0);
  b[8] = uint8_t(mode), b[9] = uint8_t(enc);
  std::copy(ssid.begin(), ssid.end(), b.begin() + 10);
  std::copy(key.begin(), key.end(), b.begin() + (extended ? 74 : 42));
  return b;
}

std::vector<std::string> ssids(const WifiAps& aps) {
  std::vector<std::string> out;
  for (const auto& ap : aps) out.push_back(ap->strSSID);
  return out;
}

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

class WifiPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    page = std::make_unique<TestWifiPage>(zo::settings::ParamPage::Deps{scheduler, &hub, &notices});
    page->setMyCamera(camera);
  }
  void open(std::set<int> offered = {}) {
    camera->app->offered = std::move(offered);
    page->activate();
    camera->app->sent.clear();
    notices.shown.clear();
    notices.removed.clear();
  }
  void reply(int command, const Bytes& payload, int status = 0) {
    hub.publish(
        zo::app::ReplyEvent{
            camera->uid(), command, status < 0 ? -1 : int(payload.size()), status, payload, {}},
        zo::app::CameraEvents::Stage::AfterCamera);
  }
  void fill(const std::string& ssid, const std::string& key, int way = 0, int safe = 0) {
    page->editForm(WifiForm{ssid, way, safe, key, key});
  }
  std::vector<std::string> messages() const { return notices.messages(); }

  zo::ManualScheduler scheduler;
  zo::app::CameraEvents hub;
  zo::settings::testing::RecordingNotices notices;
  std::shared_ptr<AppParamCamera> camera = std::make_shared<AppParamCamera>("CAM-WIFI");
  std::unique_ptr<TestWifiPage> page;
};

const std::set<int> kExtended = {0x417A, 0x417B, 0x417C, 0x417D};

TEST_F(WifiPageTest, AVisitAsksForTheCurrentNetworkInTheCamerasForm) {
  page->activate();
  EXPECT_EQ(camera->app->sentIds(), std::vector<int>{0x4103});
  page->deactivate();
  camera->app->sent.clear();
  camera->app->offered = {0x417A};  // without 0x417D the older form stays
  page->activate();
  page->deactivate();
  camera->app->offered = kExtended;
  page->activate();
  EXPECT_EQ(camera->app->sentIds(), (std::vector<int>{0x4103, 0x417A}));
}

// The current network fills the form; a reply that is not the command's whole record, or a refused
// one, leaves the form as the operator had it and says the read failed.
TEST_F(WifiPageTest, CurrentNetworkAndModeAndSecurityClamps) {
  struct Case {
    const char* what;
    Bytes payload;
    int status;
    bool extended;
    int way, safe;
    std::string ssid, key;
    std::vector<std::string> notices;
  };
  std::vector<Case> cases = {
      {"mode -1, encryption 0", current("Home", -1, 0, "k1", false), 0, false, 0, 0, "Home", "k1", {}},
      {"mode 3, encryption 9", current("Home", 3, 9, "k2", false), 0, false, 1, 5, "Home", "k2", {}},
      {"mode 1, WPA-AES, extended", current("Ext", 1, 4, "k3", true), 0, true, 1, 3, "Ext", "k3", {}},
      {"empty SSID keeps the keys typed", current("", 1, 2, "k4", false), 0, false, 1, 1, "", "typed", {}},
      {"107 bytes: no record", Bytes(107, 1), 0, false, 1, 4, "old", "typed", {"请求失败!"}},
      {"109 bytes: no record", Bytes(109, 1), 0, false, 1, 4, "old", "typed", {"请求失败!"}},
      {"no bytes: no record", {}, 0, false, 1, 4, "old", "typed", {"请求失败!"}},
      {"331 bytes, extended: no record", Bytes(331, 1), 0, true, 1, 4, "old", "typed", {"请求失败!"}},
      {"older form, extended", current("H", 1, 2, "k", false), 0, true, 1, 4, "old", "typed", {"请求失败!"}},
      {"refused", current("Other", 0, 1, "x", false), -1, false, 1, 4, "old", "typed", {"请求失败!"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open(c.extended ? kExtended : std::set<int>{});
    fill("old", "typed", 1, 4);
    page->shownForm = page->form();  // the widget shows what the operator typed
    reply(c.extended ? 0x417A : 0x4103, c.payload, c.status);
    EXPECT_EQ(page->form().ssid, c.ssid);
    EXPECT_EQ(page->shownForm.ssid, c.ssid);
    EXPECT_EQ(page->shownForm.connectWay, c.way);
    EXPECT_EQ(page->shownForm.safeType, c.safe);
    EXPECT_EQ(page->shownForm.secretKey, c.key);
    EXPECT_EQ(page->shownForm.sureSecretKey, c.key);
    EXPECT_EQ(messages(), c.notices);
    if (c.status >= 0) {
      EXPECT_EQ(bool(camera->app->cur_Wifi_param.get()), c.payload.size() == (c.extended ? 332u : 108u));
    }
    page->deactivate();
  }
}

TEST_F(WifiPageTest, OlderScanTakesEachSsidOnceAndClampsItsCodes) {
  open();
  page->clickToSearchTheWifis();
  EXPECT_EQ(camera->app->sentIds(), std::vector<int>{0x4105});
  EXPECT_FALSE(page->buttons().search);
  Bytes scan = oldScan({"A", "B", "A", "", "C", ""});
  Bytes odd = entry("D", -1, 0, false);
  scan.insert(scan.end(), odd.begin(), odd.end());
  scan[0] = 7;
  reply(0x4105, scan);
  EXPECT_EQ(ssids(page->shownTable), (std::vector<std::string>{"A", "B", "", "C", "D"}));
  EXPECT_TRUE(page->buttons().search);
  EXPECT_EQ(page->scanProgress(), 1.0);
  ASSERT_TRUE(camera->app->myWifi_list.get());
  page->chooseRow(4);
  EXPECT_EQ(page->shownForm.ssid, "D");
  EXPECT_EQ(page->shownForm.connectWay, 0);
  EXPECT_EQ(page->shownForm.safeType, 0);
  // A refused scan empties the table.
  page->clickToSearchTheWifis();
  reply(0x4105, {}, -1);
  EXPECT_TRUE(page->shownTable.empty());
  EXPECT_TRUE(page->buttons().search);
}

TEST_F(WifiPageTest, ExtendedScanGathersEveryPacketUntilTheLast) {
  open(kExtended);
  page->clickToSearchTheWifis();
  EXPECT_EQ(camera->app->sentIds(), std::vector<int>{0x417C});
  // A count of 10 over 3 entries adds the 3 present.
  reply(0x417C, extPacket(10, false, {"A", "A", "B"}));
  EXPECT_TRUE(page->shownTable.empty());
  EXPECT_FALSE(page->buttons().search);  // until the scan's last packet
  EXPECT_EQ(camera->app->wifiArr_For_EXT256.get()->size(), 3u);
  reply(0x417C, Bytes(7, 0));  // carries nothing
  reply(0x417C, extPacket(1, true, {"C"}));
  EXPECT_EQ(ssids(page->shownTable), (std::vector<std::string>{"A", "A", "B", "C"}));
  EXPECT_TRUE(page->buttons().search);
  // A new scan empties the gathering; a late packet of the earlier one joins the new one.
  page->clickToSearchTheWifis();
  EXPECT_TRUE(page->shownTable.empty());
  reply(0x417C, extPacket(1, false, {"late"}));
  reply(0x417C, extPacket(1, true, {"new"}));
  EXPECT_EQ(ssids(page->shownTable), (std::vector<std::string>{"late", "new"}));
}

// A refused extended scan ends the scan with an empty table, whatever its earlier packets held.
TEST_F(WifiPageTest, ARefusedExtendedScanEmptiesTheTable) {
  open(kExtended);
  page->clickToSearchTheWifis();
  reply(0x417C, extPacket(2, false, {"A", "B"}));
  reply(0x417C, {}, -1);
  EXPECT_TRUE(page->shownTable.empty());
  EXPECT_TRUE(page->buttons().search);
  EXPECT_TRUE(messages().empty());
}

// A scan whose last packet never comes gives "搜索" back after 30 s.
TEST_F(WifiPageTest, ASilentScanEnds) {
  open(kExtended);
  page->clickToSearchTheWifis();
  reply(0x417C, extPacket(1, false, {"A"}));
  scheduler.advance(WireLessSettings::kScanWaitMs - 1);
  EXPECT_FALSE(page->buttons().search);
  scheduler.advance(1);
  EXPECT_TRUE(page->buttons().search);
}

TEST_F(WifiPageTest, ExtendedScanKeepsAtMost512Networks) {
  open(kExtended);
  page->clickToSearchTheWifis();
  std::vector<std::string> names(150);
  for (size_t i = 0; i < names.size(); ++i) names[i] = "N" + std::to_string(i);
  for (int p = 0; p < 4; ++p) reply(0x417C, extPacket(150, false, names));
  reply(0x417C, extPacket(150, true, names));
  EXPECT_EQ(page->shownTable.size(), ExtendedScanPacket::kMaxScanEntries);
}

TEST_F(WifiPageTest, FormChecksInTheirOrderWithTheirLimits) {
  struct Case {
    const char* what;
    bool extended;
    std::string ssid, key, confirm;
    std::string notice;  // empty: sent
  };
  const std::string han = "中";
  std::vector<Case> cases = {
      {"empty SSID first", true, "", "a", "b", "SSID不能为空!"},
      {"one blank is an SSID", true, " ", "", "", ""},
      {"keys differ", true, "Net", "a", "b", "两次输入的密钥不一致!"},
      {"63 ASCII", true, std::string(63, 'x'), "", "", ""},
      {"64 ASCII", true, std::string(64, 'x'), "", "", "SSID最大长度为63位"},
      {"10 Chinese", true, repeat(han, 10), "", "", ""},
      {"11 Chinese", true, repeat(han, 11), "", "", "SSID最大长度为63位"},
      {"61 and a tab", true, std::string(61, 'x') + "\t", "", "", ""},
      {"62 and a tab", true, std::string(62, 'x') + "\t", "", "", "SSID最大长度为63位"},
      {"31 bytes, older", false, std::string(31, 'x'), "", "", ""},
      {"32 bytes, older", false, std::string(32, 'x'), "", "", "SSID最大长度为31位"},
      {"11 Chinese, older", false, repeat(han, 11), "", "", "SSID最大长度为31位"},
      {"key 255, extended", true, "Net", std::string(255, 'k'), std::string(255, 'k'), ""},
      {"key 256, extended", true, "Net", std::string(256, 'k'), std::string(256, 'k'), "密钥最大长度为255位"},
      {"key 63, older", false, "Net", std::string(63, 'k'), std::string(63, 'k'), ""},
      {"key 64, older", false, "Net", std::string(64, 'k'), std::string(64, 'k'), "密钥最大长度为63位"},
      // A zero byte ends the field's text: the camera would join another network or use another
      // key than the one typed, so it is refused, not sent cut.
      {"pasted zero byte in the SSID", true, std::string("Net\0x", 5), "", "", "SSID不能含有空字符!"},
      {"pasted zero byte in the key", false, "Net", std::string("se\0cret", 7), std::string("se\0cret", 7),
       "密钥不能含有空字符!"},
      {"other pasted controls are sent as they are", true, "Net\x1f", "k\ty\n", "k\ty\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    open(c.extended ? kExtended : std::set<int>{});
    page->editForm(WifiForm{c.ssid, 0, 0, c.key, c.confirm});
    page->clickToSetTheSelectWifi();
    if (c.notice.empty()) {
      ASSERT_EQ(camera->app->sent.size(), 1u);
      EXPECT_EQ(page->pending(), Pending::Set);
      const Bytes& sent = camera->app->sent[0].second;
      const size_t keyAt = c.extended ? 74 : 42;
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent.data()) + keyAt), c.confirm);  // whole
    } else {
      EXPECT_EQ(messages(), std::vector<std::string>{c.notice});
      EXPECT_TRUE(camera->app->sent.empty());
      EXPECT_EQ(page->pending(), Pending::None);
      EXPECT_EQ(page->buttons(), WifiButtons{});
      EXPECT_FALSE(page->watchRunning());
    }
    page->deactivate();
  }
}

TEST_F(WifiPageTest, RequestsOfATestOrSetInEachForm) {
  struct Case {
    const char* what;
    bool extended, test;
    int command;
    size_t size;
  };
  for (Case c :
       {Case{"older set", false, false, 0x4104, 108}, Case{"older test", false, true, 0x410C, 112},
        Case{"extended set", true, false, 0x417B, 336}, Case{"extended test", true, true, 0x417B, 336}}) {
    SCOPED_TRACE(c.what);
    open(c.extended ? kExtended : std::set<int>{});
    fill("Net", "secret", 1, 5);  // "点对点", "WPA2_AES"
    c.test ? page->clickToTestTheWifi() : page->clickToSetTheSelectWifi();
    ASSERT_EQ(camera->app->sentIds(), std::vector<int>{c.command});
    const Bytes& p = camera->app->sent[0].second;
    ASSERT_EQ(p.size(), c.size);
    EXPECT_EQ(p[8], 1);
    EXPECT_EQ(p[9], 6);
    if (c.size > 108) {
      EXPECT_EQ(p[c.size - 4], c.test ? 1 : 0);
    }
    EXPECT_EQ(notices.shown.back().message, c.test ? "WiFi检测中……" : "WiFi设置中……");
    EXPECT_EQ(page->buttons().test, !c.test);
    EXPECT_EQ(page->buttons().set, c.test);
    reply(c.command, {});
    EXPECT_EQ(messages().back(), c.test ? "WiFi检测成功!" : "WiFi设置成功!");
    EXPECT_FALSE(page->watchRunning());
    scheduler.advance(WireLessSettings::kButtonsBackMs);
    EXPECT_EQ(page->buttons(), WifiButtons{});
    page->deactivate();
  }
}

// A result names the operation that was sent: the older commands by their id, the extended one by
// the check word of the request (1 a test, 0 a set); its payload, of any size, is not read.
TEST_F(WifiPageTest, ResultRepliesInEachForm) {
  struct Case {
    const char* what;
    bool extended, test;
    int command, status;
    std::string notice;
  };
  for (const Case& c : {Case{"older test passed", false, true, 0x410C, 0, "WiFi检测成功!"},
                        Case{"older test failed", false, true, 0x410C, -1, "WiFi检测失败!"},
                        Case{"older set failed", false, false, 0x4104, -1, "WiFi设置失败!"},
                        Case{"extended test failed", true, true, 0x417B, -1, "WiFi检测失败!"},
                        Case{"extended set failed", true, false, 0x417B, -1, "WiFi设置失败!"},
                        Case{"extended set done", true, false, 0x417B, 0, "WiFi设置成功!"}}) {
    SCOPED_TRACE(c.what);
    open(c.extended ? kExtended : std::set<int>{});
    fill("Net", "k");
    c.test ? page->clickToTestTheWifi() : page->clickToSetTheSelectWifi();
    reply(c.command, Bytes(3, 0xFF), c.status);
    EXPECT_EQ(messages().back(), c.notice);
    EXPECT_EQ(page->pending(), Pending::None);
    EXPECT_FALSE(page->watchRunning());
    scheduler.advance(WireLessSettings::kButtonsBackMs);
    EXPECT_EQ(page->buttons(), WifiButtons{});
    page->deactivate();
  }
  // Another page's reply changes nothing here.
  open();
  fill("Net", "k");
  page->clickToSetTheSelectWifi();
  reply(0x4101, Bytes(336, 1));
  EXPECT_EQ(page->pending(), Pending::Set);
}

// A test's result that comes late: after its wait said it failed it is still the camera's word on
// that test, but it never ends the wait of a set started since, and it says nothing in a later
// visit or on the fresh page of a new choice in the tree. Before, the extended reply showed
// "WiFi设置成功!" on a fresh page (a set that never was), and an older test result ended a set's
// wait with the test's verdict.
TEST_F(WifiPageTest, ALateTestResultSpeaksOnlyForItsOwnVisit) {
  enum class Then { TimedOut, TimedOutThenSet, LeftAndBack, NewPage };
  struct Case {
    const char* what;
    bool extended;
    Then then;
    std::vector<std::string> notices;  // from the late reply on
    Pending pendingAfter;
  };
  for (const Case& c : {
           Case{"older, timed out", false, Then::TimedOut, {"WiFi检测成功!"}, Pending::None},
           Case{"extended, timed out", true, Then::TimedOut, {"WiFi检测成功!"}, Pending::None},
           Case{"older, a set since", false, Then::TimedOutThenSet, {}, Pending::Set},
           Case{"older, page left and back", false, Then::LeftAndBack, {}, Pending::None},
           Case{"extended, page left and back", true, Then::LeftAndBack, {}, Pending::None},
           Case{"extended, a fresh page", true, Then::NewPage, {}, Pending::None},
       }) {
    SCOPED_TRACE(c.what);
    const std::set<int> offered = c.extended ? kExtended : std::set<int>{};
    open(offered);
    fill("Net", "k");
    page->clickToTestTheWifi();
    if (c.then == Then::TimedOut || c.then == Then::TimedOutThenSet) {
      scheduler.advance(WireLessSettings::kReplyWaitMs);
      ASSERT_EQ(messages().back(), "WiFi检测失败!");
    }
    if (c.then == Then::TimedOutThenSet) page->clickToSetTheSelectWifi();
    if (c.then == Then::LeftAndBack || c.then == Then::NewPage) {
      page->deactivate();
      if (c.then == Then::NewPage) SetUp();
      open(offered);
    }
    notices.shown.clear();
    reply(c.extended ? 0x417B : 0x410C, {});
    EXPECT_EQ(messages(), c.notices);
    EXPECT_EQ(page->pending(), c.pendingAfter);
    page->deactivate();
  }
}

TEST_F(WifiPageTest, EachWaitEnds) {
  // A silent set: 30 s, then the overlay goes with the set's failure notice.
  open();
  fill("Net", "k");
  page->clickToSetTheSelectWifi();
  scheduler.advance(WireLessSettings::kReplyWaitMs - 1);
  EXPECT_EQ(page->pending(), Pending::Set);
  scheduler.advance(1);
  EXPECT_EQ(page->pending(), Pending::None);
  EXPECT_EQ(messages().back(), "WiFi设置失败!");
  EXPECT_FALSE(notices.removed.empty());
  EXPECT_EQ(page->buttons(), WifiButtons{});
  EXPECT_FALSE(page->watchRunning());

  // The camera drops during a test: the next watch ends it without a notice.
  notices.shown.clear();
  page->clickToTestTheWifi();
  const size_t shown = notices.shown.size();
  camera->state = 0;
  scheduler.advance(WireLessSettings::kWatchMs);
  EXPECT_EQ(page->pending(), Pending::None);
  EXPECT_EQ(notices.shown.size(), shown);
  EXPECT_EQ(page->buttons(), WifiButtons{});
  scheduler.advance(WireLessSettings::kReplyWaitMs);
  EXPECT_EQ(notices.shown.size(), shown);

  // A refused send fails at once; a failed reply says so.
  camera->state = 4;
  camera->app->sendResult = -1;
  page->clickToTestTheWifi();
  EXPECT_EQ(messages().back(), "WiFi检测失败!");
  EXPECT_EQ(page->pending(), Pending::None);
  camera->app->sendResult = 0;
  page->clickToSetTheSelectWifi();
  reply(0x4104, {}, -1);
  EXPECT_EQ(messages().back(), "WiFi设置失败!");

  // Leaving the page stops the watch and the wait.
  page->clickToSetTheSelectWifi();
  page->deactivate();
  EXPECT_EQ(scheduler.pendingTimers(), 0u);
}

TEST_F(WifiPageTest, NotLoggedIn) {
  open();
  camera->state = 3;
  fill("Net", "k");
  page->clickToSearchTheWifis();
  page->clickToTestTheWifi();
  page->clickToSetTheSelectWifi();
  EXPECT_TRUE(camera->app->sent.empty());
  EXPECT_EQ(messages(), std::vector<std::string>(3, "设备未连接!"));
  EXPECT_TRUE(page->buttons().search);
}

}  // namespace
}  // namespace zo::params::testing
