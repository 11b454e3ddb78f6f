#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>

#include "app/model/PayloadAlarm.h"
#include "app/model/PayloadRecording.h"
#include "app/model/PayloadTime.h"
#include "app/model/PayloadWifi.h"
#include "tests/app/scoped_tz.h"

using Bytes = std::vector<uint8_t>;
using zo::test::ScopedTz;

namespace {

Bytes words(std::initializer_list<uint32_t> ws, size_t size = 0) {
  Bytes b;
  for (uint32_t w : ws)
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(w >> (8 * i)));
  if (size) b.resize(size, 0);
  return b;
}
void put(Bytes& b, size_t at, const std::string& s) {
  for (size_t i = 0; i < s.size(); ++i) b[at + i] = uint8_t(s[i]);
}
int isize(const Bytes& b) { return static_cast<int>(b.size()); }

TEST(TimePayloads, TimeZoneName) {
  Bytes reply(40, 0);
  put(reply, 0, std::string(32, 'Z'));  // no terminating zero
  reply[32] = 1;
  auto tz = newTimeZone::initWithData(reply.data(), isize(reply));
  EXPECT_EQ(tz->timeName, std::string(32, 'Z'));
  EXPECT_EQ(tz->dst, 1);
  EXPECT_EQ(tz->model(), reply);
  tz->timeName = std::string(33, 'Z');
  EXPECT_TRUE(tz->model().empty());
  auto empty = newTimeZone::initWithData(reply.data(), -1);
  EXPECT_EQ(empty->timeName, "");
  EXPECT_EQ(empty->dst, 0);
  newTimeZone fresh;
  EXPECT_EQ(fresh.model(), Bytes(40, 0));
}

TEST(TimePayloads, NtpServerIsCutTo63Bytes) {
  TimeNTPInfo ntp;
  ntp.u32Channel = 0;
  ntp.u32Enable = 1;
  ntp.u32Interval = 3;
  ntp.strSvr = std::string(70, 's');
  Bytes want = words({0, 1, 3}, 76);
  put(want, 12, std::string(63, 's'));
  EXPECT_EQ(ntp.model(), want);
  auto back = TimeNTPInfo::initWithData(want.data(), isize(want));
  EXPECT_EQ(back->strSvr, std::string(63, 's'));
  EXPECT_EQ(back->u32Interval, 3u);
  // A multi-byte character is never split by the cut.
  ntp.strSvr = std::string(62, 'a') + "时";
  auto cut = ntp.model();
  EXPECT_EQ(cut[12 + 62], 0);
  // A short reply is refused, never read as zeros a page could send back.
  Bytes shortReply = words({7, 1}, 6);
  EXPECT_FALSE(TimeNTPInfo::initWithData(shortReply.data(), isize(shortReply)));
}

TEST(TimePayloads, NetworkAndDeviceInformation) {
  Bytes net(336, 0);
  net[0] = 1;
  put(net, 4, "192.168.1.10");
  put(net, 68, "255.255.255.0");
  put(net, 132, "192.168.1.1");
  put(net, 196, "8.8.8.8");
  put(net, 260, "1.1.1.1");
  net[324] = 0x50;
  net[328] = 1;
  net[332] = 1;
  auto p = NetParam::initWithData(net.data(), isize(net));
  EXPECT_EQ(p->strIPAddr, "192.168.1.10");
  EXPECT_EQ(p->strNetMask, "255.255.255.0");
  EXPECT_EQ(p->strGateWay, "192.168.1.1");
  EXPECT_EQ(p->strFDNSIP, "8.8.8.8");
  EXPECT_EQ(p->strSDNSIP, "1.1.1.1");
  EXPECT_EQ(p->u32Port, 80u);
  EXPECT_EQ(p->u32DhcpFlag, 1u);
  EXPECT_EQ(p->u32DnsDynFlag, 1u);
  auto none = NetParam::initWithData(net.data(), -1);
  EXPECT_EQ(none->u32Port, 0u);
  EXPECT_EQ(none->strIPAddr, "");

  Bytes info(376, 0);
  put(info, 4, "00:11:22:33:44:55");
  put(info, 36, "66:77:88:99:AA:BB");
  info[68] = 1;
  put(info, 72, "V1.2.3");
  put(info, 136, "HW2");
  put(info, 168, "Front door");
  info[208] = 3;
  put(info, 212, "IPC-X");
  put(info, 252, "2026-01-01");
  auto w = words({0xFFFFFFFF, 1000, 2000});
  std::copy(w.begin(), w.end(), info.begin() + 292);
  put(info, 304, "web9");
  auto d = DeviceInfo::initWithNewData(info.data(), isize(info));
  EXPECT_EQ(d->strCableMAC, "00:11:22:33:44:55");
  EXPECT_EQ(d->strWifiMAC, "66:77:88:99:AA:BB");
  EXPECT_EQ(d->netType(), "WLAN");
  EXPECT_EQ(d->strSoftVer, "V1.2.3");
  EXPECT_EQ(d->strHardVer, "HW2");
  EXPECT_EQ(d->strDeviceName, "Front door");
  EXPECT_EQ(d->sUserNum, 3u);
  EXPECT_EQ(d->strDeviceType, "IPC-X");
  EXPECT_EQ(d->aszStartDate, "2026-01-01");
  EXPECT_EQ(d->s32SDStatus, -1);
  EXPECT_EQ(d->s32SDFreeSpace, 1000);
  EXPECT_EQ(d->s32SDTotalSpace, 2000);
  EXPECT_EQ(d->aszWebVersion, "web9");
  // A field not wholly inside the reply is empty: a reply cut inside the software version
  // keeps the fields before it only.
  auto cut = DeviceInfo::initWithNewData(info.data(), 75);
  EXPECT_EQ(cut->strWifiMAC, "66:77:88:99:AA:BB");
  EXPECT_EQ(cut->u32NetType, 1u);
  EXPECT_EQ(cut->strSoftVer, "");
  EXPECT_EQ(cut->s32SDTotalSpace, 0);
  // 168 bytes: MACs, network type and firmware; the user count (at 208) is 0 and the name, model
  // and web version are empty.
  auto older = DeviceInfo::initWithNewData(info.data(), 168);
  EXPECT_EQ(older->strCableMAC, "00:11:22:33:44:55");
  EXPECT_EQ(older->strSoftVer, "V1.2.3");
  EXPECT_EQ(older->strHardVer, "HW2");
  EXPECT_EQ(older->strDeviceName, "");
  EXPECT_EQ(older->sUserNum, 0u);
  EXPECT_EQ(older->strDeviceType, "");
  EXPECT_EQ(older->aszWebVersion, "");
  // A word cut in two is 0, not the half that arrived; a text cut short is empty.
  auto cutNet = NetParam::initWithData(net.data(), 326);
  EXPECT_EQ(cutNet->strSDNSIP, "1.1.1.1");
  EXPECT_EQ(cutNet->u32Port, 0u);
  EXPECT_EQ(NetParam::initWithData(net.data(), 100)->strNetMask, "");

  Bytes old(168, 0);
  put(old, 0, "MAC1");
  put(old, 68, "SW");
  old[164] = 2;
  auto o = DeviceInfo::initWithData(old.data(), isize(old));
  EXPECT_EQ(o->strCableMAC, "MAC1");
  EXPECT_EQ(o->strSoftVer, "SW");
  EXPECT_EQ(o->sUserNum, 2u);
  EXPECT_EQ(o->netType(), "LAN");
}

TEST(TimePayloads, ZoneCodes) {
  struct Case {
    long s;
    int code;
  } cases[] = {{3600, 1},        {8 * 3600, 8}, {14 * 3600, 14},       {0, 24},      {-5 * 3600, 29},
               {-12 * 3600, 36}, {19800, 77},   {9 * 3600 + 1800, 81}, {-12600, 51}, {-(9 * 3600 + 1800), 57},
               {20700, 0}};
  for (const auto& c : cases) EXPECT_EQ(ListReq::zoneCode(c.s), c.code) << c.s;
  {
    ScopedTz tz("Asia/Kolkata");
    EXPECT_EQ(ListReq::modelForStartTimeDay({}, {})[22], 77);
  }
  {
    ScopedTz tz("Asia/Kathmandu");
    EXPECT_EQ(ListReq::modelForStartTimeDay({}, {})[22], 0);
  }
}

TEST(TimePayloads, ListRequestBytes) {
  ScopedTz tz("UTC");
  auto epoch = ListReq::getTimeDay(0);
  EXPECT_EQ(epoch, (zo::model::TimeDay{1970, 1, 1, 0, 0, 0, 5}));  // a Thursday

  // 2026-03-01 03:10:00 UTC (a Sunday); not a search: the start is six hours earlier.
  ListReq req;
  req.isSerach = false;
  req.stopTime = 1772334600;
  Bytes want = {0,    0,    0,  0, 0xEA, 0x07, 2, 28, 21, 10, 0, 7,  // 2026-02-28 21:10:00, Saturday
                0xEA, 0x07, 3,  1, 3,    10,   0, 1,                 // 2026-03-01 03:10:00, Sunday
                0,    0,    24, 0};
  EXPECT_EQ(req.model(), want);
  req.isSerach = true;
  req.startTime = 1772334600 - 60.7;
  auto search = req.model();
  EXPECT_EQ(search[4 + 2], 3);
  EXPECT_EQ(search[4 + 4], 3);
  EXPECT_EQ(search[4 + 5], 8);
  EXPECT_EQ(search[4 + 6], 59);  // cut to whole seconds
}

TEST(TimePayloads, FishEye) {
  Bytes reply = words({1, 2, 3}, 24);
  FishDevInfo probe;
  probe.xcircle = 1.5f;
  auto floats = probe.model();
  std::copy(floats.begin() + 12, floats.begin() + 16, reply.begin() + 12);
  auto f = FishDevInfo::initWithData(reply.data(), isize(reply));
  EXPECT_EQ(f->fish, 1u);
  EXPECT_EQ(f->type, 3u);
  EXPECT_FLOAT_EQ(f->xcircle, 1.5f);
  auto built = f->model();
  ASSERT_EQ(built.size(), 28u);
  EXPECT_EQ(Bytes(built.begin(), built.begin() + 24), reply);
  EXPECT_EQ(Bytes(built.begin() + 24, built.end()), Bytes(4, 0));
  EXPECT_FALSE(FishDevInfo::initWithData(nullptr, 24));
}

TEST(WifiPayloads, ExactSizesAndForms) {
  Bytes basic(108, 0);
  basic[0] = 1;
  basic[4] = 1;
  basic[8] = 0xFF;  // mode -1
  basic[9] = 6;
  put(basic, 10, "home");
  put(basic, 42, "secretkey");
  Bytes longer = basic;
  longer.resize(112);
  EXPECT_FALSE(WifiParam::initWithData(longer.data(), 112, false));
  EXPECT_FALSE(WifiParam::initWithData(basic.data(), 108, true));
  Bytes ext(332, 0);
  EXPECT_FALSE(WifiParam::initWithData(ext.data(), 332, false));
  auto p = WifiParam::initWithData(basic.data(), 108, false);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->strSSID, "home");
  EXPECT_EQ(p->strKey, "secretkey");
  EXPECT_EQ(p->Mode, -1);
  EXPECT_EQ(p->EncType, 6);
  EXPECT_EQ(p->model(), basic);

  p->strSSID = std::string(40, 'n');
  p->u32Check = 1;
  Bytes check = basic;
  check.resize(112);
  std::fill(check.begin() + 10, check.begin() + 42, 0);
  put(check, 10, std::string(31, 'n'));
  check[108] = 1;
  EXPECT_EQ(p->modelCheck(), check);

  put(ext, 10, "extended-net");
  put(ext, 74, std::string(255, 'k'));
  auto e = WifiParam::initWithData(ext.data(), 332, true);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->strSSID, "extended-net");
  EXPECT_EQ(e->strKey, std::string(255, 'k'));
  e->u32Check = 1;
  Bytes trans = ext;
  trans.resize(336);
  trans[332] = 1;
  EXPECT_EQ(e->modelTrans(), trans);
}

// The older set (0x4104) carries both texts with their terminating zero, as the older test does: a
// camera reads each field up to its zero byte and refuses one that has none. A longer text is cut
// at a character boundary, never inside a character.
TEST(WifiPayloads, TheOlderSetEndsEachTextInsideItsField) {
  WifiParam p;
  p.Mode = 1;
  p.EncType = 6;
  p.strSSID = std::string(32, 'n');
  p.strKey = std::string(64, 'k');
  Bytes want(108, 0);
  want[8] = 1;
  want[9] = 6;
  put(want, 10, std::string(31, 'n'));
  put(want, 42, std::string(63, 'k'));
  EXPECT_EQ(p.model(), want);

  // 11 Chinese characters are 33 bytes: 10 of them (30 bytes) fit before the zero; a 4-byte emoji
  // after 61 bytes of key does not fit the 63 bytes left for the key.
  p.strSSID.clear();
  for (int i = 0; i < 11; ++i) p.strSSID += "\u7F51";
  p.strKey = std::string(61, 'k') + "\U0001F600";
  Bytes cut(108, 0);
  cut[8] = 1;
  cut[9] = 6;
  put(cut, 10, p.strSSID.substr(0, 30));
  put(cut, 42, std::string(61, 'k'));
  EXPECT_EQ(p.model(), cut);

  // Texts that fit go whole, like the older test's.
  p.strSSID = "home";
  p.strKey = std::string(63, 'k');
  Bytes whole(108, 0);
  whole[8] = 1;
  whole[9] = 6;
  put(whole, 10, "home");
  put(whole, 42, std::string(63, 'k'));
  EXPECT_EQ(p.model(), whole);
  Bytes test = p.modelCheck();
  EXPECT_EQ(Bytes(test.begin(), test.begin() + 108), whole);
}

TEST(WifiPayloads, AccessPointsAndLists) {
  Bytes entry(36, 0);
  entry[0] = 0xFF;  // not UTF-8
  entry[33] = 6;
  entry[34] = 0xC4;
  auto ap = WifiAp::initWithSWifiAp(entry.data(), 36);
  EXPECT_EQ(ap->strSSID, "");
  EXPECT_EQ(ap->Signal, -60);
  EXPECT_EQ(ap->strEncType(), "WPA2_AES");
  ap->EncType = 1;
  EXPECT_EQ(ap->strEncType(), "");
  EXPECT_EQ(ap->description(), "Mode:0, Status:0, EncType:1, Signal:-60, strSSID:");

  auto empty = WifiList::initWithData(words({0}).data(), 4);
  EXPECT_TRUE(empty->wifis.empty());

  // The count says 27 but 28 entries are there: 26 are kept.
  Bytes many = words({27}, 4 + 28 * 36);
  for (int i = 0; i < 28; ++i) put(many, 4 + i * 36, "net" + std::to_string(i));
  auto list = WifiList::initWithData(many.data(), isize(many));
  ASSERT_EQ(list->wifis.size(), 26u);
  EXPECT_EQ(list->u32Num, 26u);
  EXPECT_EQ(list->wifis[25]->strSSID, "net25");
  // The count says 2^32-1 but only one and a half entries arrived.
  Bytes few = words({0xFFFFFFFF}, 4 + 54);
  put(few, 4, "only");
  list = WifiList::initWithData(few.data(), isize(few));
  ASSERT_EQ(list->wifis.size(), 1u);
  EXPECT_EQ(list->wifis[0]->strSSID, "only");
  EXPECT_TRUE(WifiList::initWithData(few.data(), 3)->wifis.empty());

  Bytes scan = words({5, 0}, 8 + 2 * 68);
  put(scan, 8, "ext0");
  scan[8 + 68 + 66] = 0xC4;
  auto aps = WifiList::readExtendedScan(scan.data(), isize(scan));
  ASSERT_EQ(aps.size(), 2u);
  EXPECT_EQ(aps[0]->strSSID, "ext0");
  EXPECT_EQ(aps[1]->Signal, -60);
}

// A camera that cuts a long name or SSID to its field may cut inside a character: the records keep
// the whole characters before the cut.
TEST(WifiPayloads, TextsCutInsideACharacterKeepTheWholeOnes) {
  const std::string ssid = "办公室-二楼";  // 16 bytes; a 17th would begin a character
  Bytes entry(36, 0);
  put(entry, 0, ssid + std::string(15, 'x') + "\xE6");  // 32 bytes, no NUL: 1 byte of 3
  EXPECT_EQ(WifiAp::initWithSWifiAp(entry.data(), 36)->strSSID, ssid + std::string(15, 'x'));
  put(entry, 0, ssid + std::string(14, 'x') + "\xE6\x88");  // 2 bytes of 3
  EXPECT_EQ(WifiAp::initWithSWifiAp(entry.data(), 36)->strSSID, ssid + std::string(14, 'x'));

  Bytes info(376, 0);
  put(info, 168, std::string(36, 'n') + "\xF0\x9F\x98\x80");  // the 40-byte name, whole
  EXPECT_EQ(DeviceInfo::initWithNewData(info.data(), isize(info))->strDeviceName,
            std::string(36, 'n') + "\xF0\x9F\x98\x80");
  put(info, 168, std::string(37, 'n') + "\xF0\x9F\x98");  // an emoji cut after 3 of its 4 bytes
  EXPECT_EQ(DeviceInfo::initWithNewData(info.data(), isize(info))->strDeviceName, std::string(37, 'n'));
}

TEST(AlarmPayloads, WordRecordsAndSensitivity) {
  struct Level {
    uint32_t s;
    int level;
  } levels[] = {{25, 0}, {26, 1}, {50, 1}, {51, 2}, {100, 2}, {0x80000000u, 0}, {0, 0}};
  for (const auto& l : levels) {
    MdParam md;
    md.u32Sensi = l.s;
    EXPECT_EQ(md.sensi(), l.level) << l.s;
    AudioAlarmParam au;
    au.u32Sensi = l.s;
    EXPECT_EQ(au.sensi(), l.level) << l.s;
  }
  EXPECT_EQ(MdParam::requestModelWithArea(3), words({0, 3, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(MdParam::requestModel(), words({0, 1, 0, 0, 0, 0, 0, 0}));

  Bytes mdReply = words({0, 2, 1, 10, 20, 300, 400, 75});
  auto md = MdParam::initWithData(mdReply.data(), isize(mdReply));
  EXPECT_EQ(md->u32Area, 2u);
  EXPECT_EQ(md->u32Height, 400u);
  EXPECT_EQ(md->model(), mdReply);
  Bytes link = words({0, 1, 0, 1, 0, 0, 1, 10, 3, 9});
  auto l = AlarmLinkageParam::initWithData(link.data(), isize(link));
  EXPECT_EQ(l->u32PTZ, 3u);
  EXPECT_EQ(l->u32Svr, 9u);
  EXPECT_EQ(l->model(), link);
  Bytes audio = words({0, 1, 60, 5});
  EXPECT_EQ(AudioAlarmParam::initWithData(audio.data(), 16)->model(), audio);
  Bytes ext = words({0, 1, 1});
  EXPECT_EQ(ExternalAlarmParam::initWithData(ext.data(), 12)->model(), ext);

  EXPECT_FALSE(MdParam::initWithData(mdReply.data(), -1));
  EXPECT_FALSE(AudioAlarmParam::initWithData(audio.data(), -1));
  EXPECT_FALSE(ExternalAlarmParam::initWithData(ext.data(), -1));
  EXPECT_FALSE(AlarmLinkageParam::initWithData(link.data(), -1));
  // Fresh records build the zero-filled get requests.
  EXPECT_EQ(AudioAlarmParam().model(), Bytes(16, 0));
  EXPECT_EQ(ExternalAlarmParam().model(), Bytes(12, 0));
  EXPECT_EQ(AlarmLinkageParam().model(), Bytes(40, 0));
}

TEST(AlarmPayloads, AlarmSound) {
  Bytes reply = {0x01, 0x02, 0x0A, 0, 0, 0, 0, 0};
  auto s = alarmSoundModel::initWithData(reply.data(), 8);
  EXPECT_TRUE(s->enable);
  EXPECT_EQ(s->SoundType, 2);
  EXPECT_EQ(s->TimeLast, 10);
  EXPECT_EQ(s->Reserve, "");
  EXPECT_EQ(s->model(), reply);
  Bytes full = {0, 0, 0xFF, 'a', 'b', 'c', 'd', 'e', 'f', 'g'};
  auto t = alarmSoundModel::initWithData(full.data(), isize(full));
  EXPECT_EQ(t->TimeLast, -1);
  EXPECT_EQ(t->Reserve, "abcde");  // bounded to bytes 3..7
  t->Reserve = "toolongtext";
  EXPECT_EQ(t->model(), (Bytes{0, 0, 0xFF, 't', 'o', 'o', 'l', 'o'}));
}

TEST(RecordingPayloads, SdCardAndParameters) {
  Bytes reply = words({0, 1, 31250000, 1024});
  auto sd = SDCard::initWithData(reply.data(), 16);
  EXPECT_EQ(sd->total(), "30517MB");
  EXPECT_EQ(sd->available(), "1MB");
  EXPECT_EQ(sd->model(), reply);
  Bytes state = words({0, 1, 2, 3, 0xFFFFFFFE});
  auto st = SDCard::initWithStateCheckData(state.data(), 20);
  EXPECT_EQ(st->s32format, -2);
  Bytes stateForm = state;
  stateForm.resize(32, 0);
  EXPECT_EQ(st->stateModel(), stateForm);
  Bytes rec = words({0, 1, 300, 2});
  EXPECT_EQ(RecAutoParam::initWihtData(rec.data(), 16)->model(), rec);
  EXPECT_FALSE(RecAutoParam::initWihtData(rec.data(), 8));
}

TEST(RecordingPayloads, DayIntervals) {
  auto intervals = [](std::initializer_list<int> on) {
    RecordDayModel day;
    for (int i : on) (*day.dataArray)[i] = 1;
    day.productMyTimeIntervalArray();
    return day;
  };
  auto a = intervals({2, 3, 4, 5});
  EXPECT_EQ(a.timeIntervalArray, (std::vector<RecordInterval>{{1.0f, 3.0f}}));
  auto b = intervals({0, 47});
  EXPECT_EQ(b.timeIntervalArray, (std::vector<RecordInterval>{{0.0f, 0.5f}, {23.5f, 24.0f}}));
  EXPECT_FALSE(b.isFullDaySelected);
  RecordDayModel all;
  all.setAllTime();
  EXPECT_EQ(all.timeIntervalArray, (std::vector<RecordInterval>{{0.0f, 24.0f}}));
  EXPECT_TRUE(all.isFullDaySelected);
  all.setNoneTime();
  EXPECT_TRUE(all.timeIntervalArray.empty());
  EXPECT_FALSE(all.isFullDaySelected);

  auto c = intervals({3, 4, 5});  // {1.5, 3.0}
  c.removeOneTimeAndRefresh(0);
  EXPECT_TRUE(c.timeIntervalArray.empty());
  c.removeOneTimeAndRefresh(5);  // no such interval: nothing
  RecordDayModel d;
  d.addOneTimeAndRefreshWithBeginIndex(4, 8);
  EXPECT_EQ(d.timeIntervalArray, (std::vector<RecordInterval>{{2.0f, 4.0f}}));
  d.addOneTimeAndRefreshWithBeginIndex(0, 48);
  d.removeOneTimeAndRefreshWithBeginIndex(4, 8);
  EXPECT_EQ(d.timeIntervalArray, (std::vector<RecordInterval>{{0.0f, 2.0f}, {4.5f, 24.0f}}));
  d.addOneTimeAndRefreshWithBeginIndex(-5, 1000);  // clamped to the day
  EXPECT_TRUE(d.isFullDaySelected);
}

TEST(RecordingPayloads, WeeklyScheduleRoundTrip) {
  Bytes reply(348, 0);
  reply[0] = 2;
  for (int d = 0; d < 7; ++d)
    for (int j = 0; j < 48; ++j) reply[4 + 49 * d + j] = (d == 1) ? 'P' : 'N';
  auto q = QuantumTime::initWithData(reply.data(), isize(reply));
  EXPECT_EQ(q->u32QtType, 2u);
  ASSERT_EQ(q->recordDayArray.size(), 7u);
  EXPECT_TRUE(q->recordDayArray[1]->isFullDaySelected);
  EXPECT_FALSE(q->recordDayArray[0]->isFullDaySelected);
  EXPECT_EQ(q->model(), reply);
  // The day model and the schedule share one slot array.
  (*q->quanTimeArray[0])[5] = 1;
  EXPECT_EQ((*q->recordDayArray[0]->dataArray)[5], 1);
  EXPECT_EQ(q->model()[4 + 5], 'P');
  EXPECT_EQ(q->MondayArray, q->recordDayArray[1]);

  Bytes odd = reply;
  odd[4 + 49 * 1 + 7] = 'X';  // neither P nor N: reads 0, written back as N
  auto r = QuantumTime::initWithData(odd.data(), isize(odd));
  EXPECT_EQ((*r->quanTimeArray[1])[7], 0);
  EXPECT_EQ(r->model()[4 + 49 + 7], 'N');
  EXPECT_FALSE(r->creatEverdayModel(7));
  EXPECT_FALSE(r->creatEverdayModel(-1));

  // A short reply is refused: its missing days would go back to the device as "never record".
  EXPECT_FALSE(QuantumTime::initWithData(reply.data(), 60));
  // A record never read from a reply builds from its slot arrays.
  QuantumTime fresh;
  (*fresh.quanTimeArray[6])[47] = 1;
  auto built = fresh.model();
  EXPECT_EQ(built[4 + 49 * 6 + 47], 'P');
  EXPECT_EQ(built[4 + 49 * 6 + 48], 0);
  EXPECT_EQ(built[347], 0);
  EXPECT_EQ(QuantumTime::initWithMode(reply.data())->recordTime, 0u);
}

// Every record a page can send back, at the size of the reply it is read from: read whole, and
// refused one byte short (and without bytes at all).
TEST(Payloads, ARecordOneByteShortIsRefused) {
  struct Case {
    const char* name;
    int size;
    std::function<bool(const uint8_t*, int)> read;
  };
  const Case cases[] = {
      {"newTimeZone", 40, [](auto p, int n) { return bool(newTimeZone::initWithData(p, n)); }},
      {"TimeNTPInfo", 76, [](auto p, int n) { return bool(TimeNTPInfo::initWithData(p, n)); }},
      {"FishDevInfo", 24, [](auto p, int n) { return bool(FishDevInfo::initWithData(p, n)); }},
      {"WifiParam", 108, [](auto p, int n) { return bool(WifiParam::initWithData(p, n, false)); }},
      {"WifiParam extended", 332, [](auto p, int n) { return bool(WifiParam::initWithData(p, n, true)); }},
      {"WifiAp", 36, [](auto p, int n) { return bool(WifiAp::initWithSWifiAp(p, n)); }},
      {"WifiAp extended", 68, [](auto p, int n) { return bool(WifiAp::initWithSWifiApNew(p, n)); }},
      {"MdParam", 32, [](auto p, int n) { return bool(MdParam::initWithData(p, n)); }},
      {"AudioAlarmParam", 16, [](auto p, int n) { return bool(AudioAlarmParam::initWithData(p, n)); }},
      {"ExternalAlarmParam", 12, [](auto p, int n) { return bool(ExternalAlarmParam::initWithData(p, n)); }},
      {"AlarmLinkageParam", 40, [](auto p, int n) { return bool(AlarmLinkageParam::initWithData(p, n)); }},
      {"alarmSoundModel", 8, [](auto p, int n) { return bool(alarmSoundModel::initWithData(p, n)); }},
      {"SDCard status", 16, [](auto p, int n) { return bool(SDCard::initWithData(p, n)); }},
      {"SDCard state", 20, [](auto p, int n) { return bool(SDCard::initWithStateCheckData(p, n)); }},
      {"RecAutoParam", 16, [](auto p, int n) { return bool(RecAutoParam::initWihtData(p, n)); }},
      {"QuantumTime", 348, [](auto p, int n) { return bool(QuantumTime::initWithData(p, n)); }},
  };
  const Bytes reply(400, 0);
  for (const Case& c : cases) {
    EXPECT_TRUE(c.read(reply.data(), c.size)) << c.name;
    EXPECT_FALSE(c.read(reply.data(), c.size - 1)) << c.name;
    EXPECT_FALSE(c.read(reply.data(), 0)) << c.name;
    EXPECT_FALSE(c.read(nullptr, c.size)) << c.name;
  }
  // A failed zone reply (negative size) still gives the empty record the page holds.
  EXPECT_EQ(newTimeZone::initWithData(nullptr, -1000)->timeName, "");
}

// After the 0x4187 query the card status is asked with 0x7112 for format state 0 or -1, and also
// when the state reply was refused (it holds no format state).
TEST(RecordingPayloads, StatusQueryFollowsTheStateReply) {
  struct Case {
    int32_t format;
    bool follows;
  } cases[] = {{0, true}, {-1, true}, {1, false}, {2, false}};
  for (const auto& c : cases) {
    Bytes state = words({0, 1, 2, 3, uint32_t(c.format)});
    EXPECT_EQ(SDCard::statusQueryFollows(SDCard::initWithStateCheckData(state.data(), 20)), c.follows)
        << c.format;
  }
  Bytes cut = words({0, 1, 2, 3, 1});
  EXPECT_TRUE(SDCard::statusQueryFollows(SDCard::initWithStateCheckData(cut.data(), 19)));
}

}  // namespace
