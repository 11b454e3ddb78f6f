// The system page's visit and its reply dispatcher, row by row: what each reply (id, size, status,
// payload) shows, which notice it brings and which commands follow it.
#include "sdk/control/ZoCamera.h"
#include "tests/app/params/core/system_fixture.h"

namespace zo::params::testing {
namespace {

// The zone and device-information requests each come in two forms, chosen by what camera->commands
// lists. With nothing listed the page sends 0x7117 and 0x7111; with 0x4164 and 0x4117 listed these
// replace them in the same places, and the time and NTP requests stay as they are.
TEST_F(SystemPageTest, AVisitAsksForTimeNtpZoneAndDeviceInformationInOrder) {
  page->activate();
  EXPECT_EQ(camera->sentIds(), (std::vector<int>{0x7107, 0x7109, 0x7117, 0x7111}));
  EXPECT_FALSE(page->isSupporNewCmd());
  // One title per whole hour from GMT-11 to GMT+12 makes 24. With 0x4164 listed, the second visit
  // takes its titles from the SDK table instead.
  ASSERT_EQ(page->shownForm.zoneTitles.size(), 24u);
  EXPECT_EQ(page->startTimeZoneStr(), "GMT-11 Midway Islands;Samoa;");
  page->deactivate();

  // The list of sent commands grows across visits, so it is emptied for the second comparison to
  // hold the second visit alone.
  camera->sent.clear();
  camera->commands = {0x4164, 0x4117};
  page->activate();
  EXPECT_EQ(camera->sentIds(), (std::vector<int>{0x7107, 0x7109, 0x4164, 0x4117}));
  EXPECT_TRUE(page->isSupporNewCmd());
  EXPECT_EQ(page->shownForm.zoneTitles.size(), ZoCamera::GetAllTimeZoneDictionary().size());
}

TEST_F(SystemPageTest, TimeAndNtpReplies) {
  struct Case {
    const char* what;
    int command;
    Bytes payload;
    int status;
    int size;  // -2: the payload's
    std::vector<std::string> notices;
    // Captures by reference, so page is looked up when the check runs and means the page built for
    // that case, not the one that existed when the table was made.
    std::function<void()> check;
  };
  const Bytes time24 = words({2026, 12, 31, 23, 59, 58});
  std::vector<Case> cases = {
      {"time of 24 bytes is held",
       0x7107,
       time24,
       0,
       -2,
       {},
       [&] {
         // A failed ASSERT leaves only this lambda, before the missing record is read; the loop
         // then carries on with the next case.
         ASSERT_TRUE(page->timeParam());
         EXPECT_EQ(page->timeParam()->u32Second, 58u);
       }},
      {"time of 20 bytes is ignored",
       0x7107,
       Bytes(time24.begin(), time24.end() - 4),
       0,
       -2,
       {},
       [&] { EXPECT_FALSE(page->timeParam()); }},
      {"refused time is ignored", 0x7107, time24, -1, -2, {}, [&] { EXPECT_FALSE(page->timeParam()); }},
      {"time of 25 bytes is ignored",
       0x7107,
       [&] {
         // One byte too many is refused just as 20 bytes are: the time is taken only at exactly 24
         // bytes, six words of four.
         Bytes b = time24;
         b.push_back(0);
         return b;
       }(),
       0,
       -2,
       {},
       [&] { EXPECT_FALSE(page->timeParam()); }},
      {"sync done, no sync asked", 0x7108, {}, 0, 0, {}, [] {}},
      {"sync refused, no sync asked", 0x7108, {}, -1, -1, {}, [] {}},
      {"interval 0 shows the last title, a server of its own after the fixed ones",
       0x7109,
       ntpRecord(0, 1, 0, "ntp.example"),
       0,
       -2,
       {},
       [&] {
         // Titles start at interval 1, so interval n sits at index n - 1: 1 gives 0 and 5 gives 4.
         // Both 0 and 25 fall outside 1 to 24 and land on the last title, 23.
         EXPECT_EQ(page->shownForm.intervalIndex, 23);
         ASSERT_EQ(page->shownForm.serverTitles.size(), kNtpServers.size() + 1);
         EXPECT_EQ(page->shownForm.serverTitles.back(), "ntp.example");
         EXPECT_EQ(page->shownForm.serverIndex, int(kNtpServers.size()));
         EXPECT_TRUE(page->shownForm.ntpOn);
       }},
      {"no server shows the first",
       0x7109,
       ntpRecord(0, 1, 3, ""),
       0,
       -2,
       {},
       [&] {
         // An empty name adds no title of its own, so the list keeps the length of the fixed one
         // and the choice falls back to index 0.
         EXPECT_EQ(page->shownForm.serverTitles.size(), kNtpServers.size());
         EXPECT_EQ(page->shownForm.serverIndex, 0);
       }},
      {"interval 25, enable 2",
       0x7109,
       ntpRecord(0, 2, 25, "1.pool.ntp.org"),
       0,
       -2,
       {},
       [&] {
         EXPECT_EQ(page->shownForm.intervalIndex, 23);
         EXPECT_EQ(page->shownForm.serverIndex, 2);
         // Enable 2 shows as off, though it is not zero; the records above with enable 1 show as
         // on.
         EXPECT_FALSE(page->shownForm.ntpOn);
       }},
      {"interval 1 shows the first title",
       0x7109,
       ntpRecord(0, 0, 1, "pool.ntp.org"),
       0,
       -2,
       {},
       [&] { EXPECT_EQ(page->shownForm.intervalIndex, 0); }},
      // No set of this page waits for it: it changes nothing a later set is judged by.
      {"set done, nothing awaited", 0x7110, {}, 0, 0, {}, [&] { EXPECT_FALSE(page->success1TimeParam()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new page for each case keeps a record held from one reply from satisfying the check of the
    // next.
    page = std::make_unique<TestSystemPage>(zo::settings::ParamPage::Deps{scheduler, &hub, &notices});
    page->setMyCamera(camera);
    open();
    reply(c.command, c.payload, c.status, c.size);
    EXPECT_EQ(messages(), c.notices);
    // This relies on open() leaving the sent list empty, so that whatever is found here was caused
    // by the reply.
    EXPECT_TRUE(camera->sent.empty());
    c.check();
  }
}

// A device given a server of its own elsewhere keeps it through a "设置" of the pane: the server
// is one of the pop-up's titles, sent back while it stays chosen; a fixed one chosen instead goes,
// and a later reply naming a fixed server takes the device's own title away again.
TEST_F(SystemPageTest, ADeviceServerOfItsOwnIsShownAndSentBack) {
  open();
  reply(0x7109, ntpRecord(3, 1, 6, "ntp.site.example"));
  page->clickToSetTheInfosOfDeviceTime();
  ASSERT_EQ(camera->sentIds(), std::vector<int>{0x7110});
  // The whole record is compared, so enable and interval must survive the round trip as well as
  // the server name.
  EXPECT_EQ(camera->sent[0].second, ntpRecord(3, 1, 6, "ntp.site.example"));

  camera->sent.clear();
  reply(0x7110, {});
  // The device's own title stands after the fixed ones, so index 1 still means kNtpServers[1]
  // while it is shown.
  page->choseNtpServer(1);
  page->clickToSetTheInfosOfDeviceTime();
  ASSERT_EQ(camera->sentIds(), std::vector<int>{0x7110});
  EXPECT_EQ(camera->sent[0].second, ntpRecord(3, 1, 6, kNtpServers[1]));

  reply(0x7109, ntpRecord(3, 1, 6, kNtpServers[1]));
  EXPECT_EQ(page->shownForm.serverTitles, std::vector<std::string>(kNtpServers.begin(), kNtpServers.end()));
  EXPECT_EQ(page->shownForm.serverIndex, 1);
}

// A refused or short NTP reply never replaces a record with zeros: "设置" sends the device's own
// settings back, not defaults.
TEST_F(SystemPageTest, ARefusedOrShortNtpReplyKeepsTheRecordHeld) {
  auto known = TimeNTPInfo::initWithData(ntpRecord(7, 1, 5, "2.pool.ntp.org").data(), 76);
  // Set before open(), so the page already has a record to keep when the failed replies arrive.
  camera->app->timeInfo.set(known);  // what the camera read when it logged in
  open();
  reply(0x7109, {}, -1, -1);
  ASSERT_EQ(page->timeInfo(), known);
  EXPECT_EQ(page->shownForm.serverIndex, 3);
  EXPECT_EQ(page->shownForm.intervalIndex, 4);
  // Forty bytes where the record takes 76. They are all 0xFF so that even a partial read would
  // change the record visibly.
  reply(0x7109, Bytes(40, 0xFF));
  EXPECT_EQ(page->timeInfo(), known);
  page->clickToSetTheInfosOfDeviceTime();
  ASSERT_EQ(camera->sentIds(), std::vector<int>{0x7110});
  EXPECT_EQ(camera->sent[0].second, ntpRecord(7, 1, 5, "2.pool.ntp.org"));
}

TEST_F(SystemPageTest, ZoneRepliesSelectTheirRowAndTheDstRule) {
  struct Case {
    const char* what;
    int command;
    Bytes payload;
    int status;
    int row;
    bool dstVisible, dstTicked;
  };
  const auto table = ZoCamera::GetAllTimeZoneDictionary();
  // Builds the 40-byte name reply: the name from byte 0, zero filled, and the DST flag at byte 32.
  // A name must fit the 32 bytes before the flag.
  auto named = [&](const std::string& name, uint32_t dst) {
    Bytes b(40, 0);
    std::copy(name.begin(), name.end(), b.begin());
    b[32] = uint8_t(dst);
    return b;
  };
  // A row of the SDK table that observes daylight saving.
  int dstRow = 0;
  while (table.at(std::to_string(dstRow)).at("u32STDSign") == "0") ++dstRow;
  // The table is keyed by row number written as a decimal string. Had no row observed daylight
  // saving, at() would have thrown once past the last key, so the search above cannot run on for
  // ever.
  const std::string dstName = table.at(std::to_string(dstRow)).at("pszCityName");
  Bytes shortName = named(dstName, 1);
  shortName.pop_back();
  // An hours reply is three words with the hour second and the DST flag third, and its row is hour
  // + 11: 8 gives 19, -5 gives 6. Hour 13 would give 24, one past the last row, so row 0 stays.
  // GMT+8 carries flag 1 yet shows no tick, because the zone has no DST box. An unknown name also
  // ends on row 0, but there DST follows that row's own table entry.
  std::vector<Case> cases = {
      {"GMT+8 hides DST", 0x7117, words({0, 8, 1}), 0, 19, false, false},
      {"GMT-5 with DST on", 0x7117, words({0, uint32_t(-5), 1}), 0, 6, true, true},
      {"GMT-5 with DST off", 0x7117, words({0, uint32_t(-5), 0}), 0, 6, true, false},
      {"an hour out of range", 0x7117, words({0, 13, 1}), 0, 0, false, false},
      {"11 bytes are not read", 0x7117, Bytes(11, 1), 0, 0, false, false},
      {"13 bytes are not read", 0x7117, Bytes(13, 1), 0, 0, false, false},
      {"a refused hours reply", 0x7117, words({0, 8, 1}), -1, 0, false, false},
      {"a named zone", 0x4164, named(dstName, 1), 0, dstRow, true, true},
      {"an unknown name", 0x4164, named("Nowhere/At_All", 1), 0, 0, table.at("0").at("u32STDSign") != "0",
       table.at("0").at("u32STDSign") != "0"},
      {"a refused name reply", 0x4164, named(dstName, 1), -1, 0, false, false},
      {"a name reply short of its 40 bytes", 0x4164, shortName, 0, 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Decides whether the page lists the hour zones or the SDK table, so it has to be set before
    // the page opens; the row numbers expected below count in that list.
    camera->commands = c.command == 0x4164 ? std::set<int>{0x4164} : std::set<int>{};
    page = std::make_unique<TestSystemPage>(zo::settings::ParamPage::Deps{scheduler, &hub, &notices});
    page->setMyCamera(camera);
    open();
    reply(c.command, c.payload, c.status);
    EXPECT_EQ(page->shownForm.zoneRow, c.row);
    EXPECT_EQ(page->shownForm.dstVisible, c.dstVisible);
    EXPECT_EQ(page->shownForm.dstTicked, c.dstTicked);
    EXPECT_EQ(page->startTimeZoneStr(), page->shownForm.zoneTitles[size_t(c.row)]);
    EXPECT_TRUE(messages().empty());
  }
}

// Fills the full 376-byte record and then cuts it to size, so a short form loses whatever lies
// beyond the cut. At 168 bytes the name at 168 and the user count at 208 are gone, which is why
// that case expects "0" users although 9 is passed.
Bytes deviceInfo(uint32_t netType, uint32_t users, int size = 376) {
  Bytes b(376, 0);
  auto put = [&](size_t at, const std::string& s) { std::copy(s.begin(), s.end(), b.begin() + long(at)); };
  put(4, "00:11:22:33:44:55");
  put(36, "66:77:88:99:AA:BB");
  // Writes both numbers low byte first, the network type at 68 and the user count at 208. The
  // comma keeps both assignments inside the loop.
  for (int i = 0; i < 4; ++i) b[68 + i] = uint8_t(netType >> (8 * i)), b[208 + i] = uint8_t(users >> (8 * i));
  put(72, "V1.2.3");
  put(168, "Gate");
  put(212, "Dome");
  put(304, "W9");
  b.resize(size_t(size));
  return b;
}

TEST_F(SystemPageTest, DeviceInformationReplies) {
  struct Case {
    const char* what;
    int command;
    Bytes payload;
    int status;
    std::vector<int> sent;
    std::vector<std::string> notices;
    DeviceFields fields;
  };
  Bytes net(336, 0);
  const std::string ip = "192.168.1.9", mask = "255.255.255.0", gw = "192.168.1.1", dns = "192.168.1.2";
  // The four addresses start at byte 4 and lie 64 bytes apart; the zero fill ends each string.
  std::copy(ip.begin(), ip.end(), net.begin() + 4);
  std::copy(mask.begin(), mask.end(), net.begin() + 68);
  std::copy(gw.begin(), gw.end(), net.begin() + 132);
  std::copy(dns.begin(), dns.end(), net.begin() + 196);
  DeviceFields wired{"Gate", "Dome", "有线", "3", "V1.2.3", "W9", "", "", "", "", "00:11:22:33:44:55"};
  DeviceFields wireless = wired;
  // Types 1 and 2 both count as wireless, and the MAC shown then comes from byte 36 instead of
  // byte 4.
  wireless.netConnectStatus = "无线", wireless.MacAddress = "66:77:88:99:AA:BB",
  wireless.userConnectNum = "0";
  DeviceFields old{"", "", "无线", "0", "V1.2.3", "", "", "", "", "", "66:77:88:99:AA:BB"};
  // 40 bytes hold the wired MAC but not the network type: neither the type nor a MAC is shown.
  DeviceFields noType{};
  noType.userConnectNum = "0";
  DeviceFields withNet{};
  withNet.IPAddress = ip, withNet.subnetMask = mask, withNet.gateway = gw, withNet.preferredDNS = dns;
  // A device-information reply that succeeds is followed by the network request 0x4101, with
  // 0x7114 ahead of it for the old command. A refused one sends nothing more and brings the
  // notice.
  std::vector<Case> cases = {
      {"new form, wired", 0x4117, deviceInfo(0, 3), 0, {0x4101}, {}, wired},
      {"old command, wireless type 2", 0x7111, deviceInfo(2, 0), 0, {0x7114, 0x4101}, {}, wireless},
      {"168-byte form", 0x4117, deviceInfo(1, 9, 168), 0, {0x4101}, {}, old},
      {"40 bytes", 0x4117, deviceInfo(0, 3, 40), 0, {0x4101}, {}, noType},
      {"the old command's follow-up shows nothing", 0x7114, deviceInfo(0, 3), 0, {}, {}, DeviceFields{}},
      {"a reply of another page", 0x4103, Bytes(108, 1), 0, {}, {}, DeviceFields{}},
      {"refused", 0x4117, deviceInfo(0, 3), -1, {}, {"设备信息获取失败!"}, DeviceFields{}},
      {"refused old command", 0x7111, {}, -1, {}, {"设备信息获取失败!"}, DeviceFields{}},
      {"network settings", 0x4101, net, 0, {}, {}, withNet},
      {"refused network settings", 0x4101, {}, -1, {}, {"设备信息获取失败!"}, DeviceFields{}},
      // Answers to a reset or reboot this page never sent speak for nobody.
      {"factory reset done, not asked for here", 0x9102, {}, 0, {}, {}, DeviceFields{}},
      {"factory reset refused, not asked for here", 0x9102, {}, -1, {}, {}, DeviceFields{}},
      {"reboot refused, not asked for here", 0x9101, {}, -1, {}, {}, DeviceFields{}},
      {"reboot done, not asked for here", 0x9101, {}, 0, {}, {}, DeviceFields{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    page = std::make_unique<TestSystemPage>(zo::settings::ParamPage::Deps{scheduler, &hub, &notices});
    page->setMyCamera(camera);
    open();
    // A refused reply is given size -1 even where the case holds a full payload, so its fields
    // must stay empty although the bytes are there.
    reply(c.command, c.payload, c.status, c.status < 0 ? -1 : int(c.payload.size()));
    // Moves the clock on before the checks, so that a command or notice arriving with a delay is
    // counted too.
    scheduler.advance(2000);
    EXPECT_EQ(camera->sentIds(), c.sent);
    EXPECT_EQ(messages(), c.notices);
    EXPECT_EQ(page->shownFields, c.fields);
  }
}

// Network settings after the device information: both halves show together. A failed network
// reply, refused by the camera or lost by the session, says so as a failed device-information read
// does and leaves every field as it was.
TEST_F(SystemPageTest, AFailedNetworkReplyKeepsTheFieldsAndSaysSo) {
  struct {
    const char* what;
    // Status and size fail independently here: -1 with a full 336 bytes, and 0 with size -1. A
    // page that looked at only one of them would miss a case.
    int status, size;
  } failures[] = {{"refused", -1, -1}, {"refused, with a record", -1, 336}, {"lost", 0, -1}};
  // The two records differ in the first character of the IP address, so a failed reply that was
  // taken in after all would show "2" instead of "1".
  Bytes net(336, 0), other(336, 0);
  net[4] = '1';
  other[4] = '2';
  for (auto f : failures) {
    SCOPED_TRACE(f.what);
    page = std::make_unique<TestSystemPage>(zo::settings::ParamPage::Deps{scheduler, &hub, &notices});
    page->setMyCamera(camera);
    open();
    reply(0x4117, deviceInfo(0, 3));
    reply(0x4101, net);
    EXPECT_EQ(page->shownFields.IPAddress, "1");
    // Nothing may have been reported up to this point, so the single notice expected at the end
    // belongs to the failed reply.
    EXPECT_TRUE(messages().empty());
    reply(0x4101, other, f.status, f.size);
    EXPECT_EQ(page->shownFields.IPAddress, "1");
    EXPECT_EQ(page->shownFields.deviceName, "Gate");
    EXPECT_EQ(messages(), std::vector<std::string>{"设备信息获取失败!"});
  }
}

}  // namespace
}  // namespace zo::params::testing
