// The simulated device: defaults, generic record get and set with their range checks, the clock,
// restart and factory reset.
#include <algorithm>
#include <cstring>
#include <ctime>

#include "sdk/control/ZoDeviceInfo.h"
#include "sdk/control/ZoFraming.h"
#include "sdk/tools/Zo_Primitives.h"
#include "tools/sim/ZoSimDevice.h"
#include "tools/sim/ZoSimRecords.h"

namespace {

// The record each get and set carries.
const char* recordOf(int command) {
  // Paired ids such as 0x7109 and 0x7110 give one name and so work on the same stored bytes. An id
  // without a case gives nullptr, which getRecord and setRecord turn into a refusal.
  switch (command) {
    case 0x4179:
      return "FishDevInfo";
    case 0x4117:
    case 0x7111:
      return "DeviceInfo";
    case 0x4101:
      return "NetParam";
    case 0x7109:
    case 0x7110:
      return "TimeNTPInfo";
    case 0x4164:
    case 0x4165:
      return "newTimeZone";
    case 0x7117:
    case 0x7116:
      return "TimeZone";
    case 0x5105:
    case 0x5106:
      return "AudioAlarmParam";
    case 0x5103:
    case 0x5104:
      return "ExternalAlarmParam";
    case 0x5107:
    case 0x5108:
      return "AlarmLinkageParam";
    case 0x4185:
    case 0x4186:
      return "alarmSoundModel";
    case 0x6105:
    case 0x6106:
      return "RecAutoParam";
    case 0x6107:
    case 0x6108:
      return "QuantumTime";
    default:
      return nullptr;
  }
}

// The buffer does not carry its record name, so the type is found by size and field name together:
// 76 bytes with "strSvr" means TimeNTPInfo, offset 12. Size alone is not enough, as
// AudioAlarmParam and RecAutoParam both have 16 bytes.
void putText(std::vector<uint8_t>& r, const char* field, const std::string& text) {
  const ZoSimRecordType* t = nullptr;
  for (const ZoSimRecordType& rt : ZoSimRecord_All())
    if (rt.size == r.size())
      for (const ZoSimField& f : rt.fields)
        if (std::strcmp(f.name, field) == 0) t = &rt;
  // With no matching type the buffer stays as it was and nothing is reported, so a mistyped field
  // name in reset() shows up only as a missing default.
  if (!t) return;
  for (const ZoSimField& f : t->fields)
    if (std::strcmp(f.name, field) == 0) ZoSimPutText(r.data() + f.offset, f.width, text);
}

// The match is exact, including case; rows that come back null are skipped.
bool inZoneTable(const std::string& name) {
  for (int i = 0; i < kZoTimeZoneCount; ++i)
    if (const ZoTimeZoneRow* row = ZoTimeZone_GetRow(i); row && name == row->pszCityName) return true;
  return false;
}

}  // namespace

// Needs mutex_ held. Request counts, PTZ code counts, the generation and the raised alarms are not
// touched here. The numeric offsets below must agree with the field tables in ZoSimRecords.cpp.
void ZoSimDevice::reset() {
  records_.clear();
  const ZoSimDeviceOptions& o = options_;
  std::vector<uint8_t>& info = record("DeviceInfo");
  putText(info, "strCableMAC", o.mac);
  putText(info, "strWifiMAC", o.wifiMac);
  zoStore32(info.data() + 68, o.netType);
  putText(info, "strSoftVer", o.firmware);
  putText(info, "strHardVer", "H1.0");
  putText(info, "strDeviceName", o.name);
  zoStore32(info.data() + 208, o.userCount);
  putText(info, "strDeviceType", o.model);
  putText(info, "aszStartDate", "2020-01-01");
  putText(info, "aszWebVersion", o.webVersion);
  std::vector<uint8_t>& net = record("NetParam");
  putText(net, "strIPAddr", o.ip);
  putText(net, "strNetMask", o.mask);
  putText(net, "strGateWay", o.gateway);
  putText(net, "strFDNSIP", o.dns);
  putText(net, "strSDNSIP", o.dns);
  // Offset 324 is u32Port.
  zoStore32(net.data() + 324, 80);
  std::vector<uint8_t>& ntp = record("TimeNTPInfo");
  zoStore32(ntp.data() + 4, 1);
  zoStore32(ntp.data() + 8, 1);
  putText(ntp, "strSvr", "pool.ntp.org");
  std::vector<uint8_t>& zone = record("newTimeZone");
  if (const ZoTimeZoneRow* row = ZoTimeZone_GetRow(0)) putText(zone, "timeName", row->pszCityName);
  std::vector<uint8_t>& oldZone = record("TimeZone");
  zoStore32(oldZone.data() + 4, 8);
  zoStore32(record("FishDevInfo").data(), fishEye() ? 1 : 0);
  std::vector<uint8_t>& wifi = record("WifiParam");
  wifi[8] = 0;
  wifi[9] = 6;
  // The first access point listed becomes the current network, and offset 4 (u32Enable) is set
  // with it; with an empty list these fields get no value here.
  if (!o.aps.empty()) {
    putText(wifi, "strSSID", o.aps[0].ssid);
    putText(wifi, "strKey", o.aps[0].key);
    zoStore32(wifi.data() + 4, 1);
  }
  std::vector<uint8_t>& audio = record("AudioAlarmParam");
  zoStore32(audio.data() + 8, 50);
  record("ExternalAlarmParam");
  record("AlarmLinkageParam");
  std::vector<uint8_t>& sound = record("alarmSoundModel");
  sound[1] = 1;
  sound[2] = 10;
  std::vector<uint8_t>& rec = record("RecAutoParam");
  zoStore32(rec.data() + 4, 1);
  // Offset 8 is u32FileLen; 300 lies inside the 15 to 900 that validRecord accepts.
  zoStore32(rec.data() + 8, 300);
  std::vector<uint8_t>& week = record("QuantumTime");
  // A day takes 49 bytes, of which the first 48 are letters, so day 0 starts at 4, day 1 at 53 and
  // day 6 at 298. The 49th byte is not written here.
  for (size_t d = 0; d < 7; ++d) std::memset(week.data() + 4 + 49 * d, 'P', 48);
  // At least one area exists even when motionAreas is zero or negative. Area numbers start at 1,
  // so area 1 sits at index 0, as motionGet and motionSet expect.
  areas_.assign(size_t(std::max(1, o.motionAreas)), std::vector<uint8_t>(32, 0));
  for (size_t a = 0; a < areas_.size(); ++a) {
    zoStore32(areas_[a].data() + 4, uint32_t(a + 1));
    zoStore32(areas_[a].data() + 20, 100);
    zoStore32(areas_[a].data() + 24, 100);
    zoStore32(areas_[a].data() + 28, 50);
  }
  user_ = o.user;
  password_ = o.pass;
  clockOffset_ = 0;
  pan_ = tilt_ = 0;
  moveCode_ = 0;
  presets_.clear();
  sdFormatted_ = false;
}

// Reads fixed offsets without looking at p.size(), so the payload must already have the full size
// of the record. A name without a rule below is accepted as it is.
bool ZoSimDevice::validRecord(const std::string& name, const std::vector<uint8_t>& p) const {
  const uint8_t* d = p.data();
  std::string text;
  if (name == "TimeZone") {
    // The word is read as signed so that negative offsets compare properly: 0xFFFFFFF5 is -11 and
    // passes, 0xFFFFFFF4 is -12 and does not.
    int32_t hours = int32_t(zoLoad32(d + 4));
    return hours >= -11 && hours <= 12 && zoLoad32(d + 8) <= 1;
  }
  if (name == "newTimeZone") {
    // A name of the full 32 bytes carries no zero byte.
    const void* end = std::memchr(d, 0, 32);
    std::string zone(reinterpret_cast<const char*>(d),
                     end ? size_t(static_cast<const uint8_t*>(end) - d) : 32);
    int32_t dst = int32_t(zoLoad32(d + 32));
    return inZoneTable(zone) && (dst == 0 || dst == 1);
  }
  if (name == "TimeNTPInfo") return ZoSimText(d + 12, 64, &text) && zoLoad32(d + 4) <= 1;
  if (name == "RecAutoParam") {
    uint32_t len = zoLoad32(d + 8);
    return len >= 15 && len <= 900 && zoLoad32(d + 4) <= 1;
  }
  if (name == "QuantumTime") {
    for (size_t day = 0; day < 7; ++day) {
      for (size_t j = 0; j < 48; ++j)
        if (d[4 + 49 * day + j] != 'P' && d[4 + 49 * day + j] != 'N') return false;
    }
    return true;
  }
  if (name == "AudioAlarmParam") return zoLoad32(d + 4) <= 1 && zoLoad32(d + 8) <= 100;
  if (name == "ExternalAlarmParam") return zoLoad32(d + 4) <= 1 && zoLoad32(d + 8) <= 1;
  if (name == "AlarmLinkageParam") return zoLoad32(d + 32) <= 255;
  if (name == "alarmSoundModel") return d[0] <= 1;
  return true;
}

ZoSimAnswer ZoSimDevice::getRecord(int, int command, const std::vector<uint8_t>&) {
  const char* name = recordOf(command);
  if (!name) return refused();
  std::lock_guard<std::mutex> g(mutex_);
  // A copy: the card fields filled in below go into the reply only, and the stored record keeps
  // its own bytes.
  std::vector<uint8_t> bytes = record(name);
  if (std::string(name) == "DeviceInfo") {
    // The card's state as the device sees it now.
    int64_t totalKb = options_.sdCapacityMb * 1024;
    // Clamped at zero when the recordings exceed the card. With 8192 MB and 1073741824 bytes used,
    // 8388608 - 1048576 = 7340032 KB are free, sent below as 7168 because this record counts in
    // MB, unlike sdState.
    int64_t freeKb = sdFormatted_ ? totalKb : std::max<int64_t>(0, totalKb - options_.sdUsedBytes / 1024);
    zoStore32(bytes.data() + 292, options_.sdCapacityMb > 0 ? 1 : 0);
    zoStore32(bytes.data() + 296, uint32_t(freeKb / 1024));
    zoStore32(bytes.data() + 300, uint32_t(totalKb / 1024));
  }
  return ok(bytes);
}

ZoSimAnswer ZoSimDevice::setRecord(int, int command, const std::vector<uint8_t>& payload) {
  const char* name = recordOf(command);
  if (!name || !validRecord(name, payload)) return refused();
  std::lock_guard<std::mutex> g(mutex_);
  std::vector<uint8_t>& r = record(name);
  // Must be compared before the assignment below, after which old and new u32Stream (offset 12)
  // would be equal and no restart would follow.
  bool restart = command == 0x6106 && zoLoad32(r.data() + 12) != zoLoad32(payload.data() + 12);
  r = payload;
  // Another recorded stream takes a restart of the device.
  return restart ? restartLocked() : ok();
}

ZoSimAnswer ZoSimDevice::getTime(int, int, const std::vector<uint8_t>&) {
  int64_t offset;
  {
    // Only the offset is shared state, so the lock ends before the time is computed.
    std::lock_guard<std::mutex> g(mutex_);
    offset = clockOffset_;
  }
  std::time_t t = std::time(nullptr) + offset;
  std::tm tm{};
  localtime_r(&t, &tm);
  std::vector<uint8_t> out(24);
  const int fields[] = {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
  for (size_t i = 0; i < 6; ++i) zoStore32(out.data() + 4 * i, uint32_t(fields[i]));
  return ok(out);
}

ZoSimAnswer ZoSimDevice::setTime(int, int, const std::vector<uint8_t>& p) {
  uint32_t f[6];
  for (size_t i = 0; i < 6; ++i) f[i] = zoLoad32(p.data() + 4 * i);
  // The fields are unsigned, so a negative number arrives as a huge one and fails the upper
  // bounds. Day 31 passes for each month here; mktime below sorts out the shorter ones.
  if (f[0] < 1970 || f[0] > 2100 || f[1] < 1 || f[1] > 12 || f[2] < 1 || f[2] > 31 || f[3] > 23 ||
      f[4] > 59 || f[5] > 59)
    return refused();
  std::tm tm{};
  tm.tm_year = int(f[0]) - 1900;
  tm.tm_mon = int(f[1]) - 1;
  tm.tm_mday = int(f[2]);
  tm.tm_hour = int(f[3]);
  tm.tm_min = int(f[4]);
  tm.tm_sec = int(f[5]);
  // Lets mktime decide whether daylight saving applies at that date in the host's time zone, the
  // same zone getTime uses through localtime_r.
  tm.tm_isdst = -1;
  // mktime rewrites tm with the normalised date, so the request is kept for comparison: 30
  // February 2023 comes back as 2 March and differs in day and month.
  std::tm check = tm;
  std::time_t t = std::mktime(&tm);
  // A date that does not exist (a 31 April) is refused, not carried over.
  if (t == std::time_t(-1) || tm.tm_mday != check.tm_mday || tm.tm_mon != check.tm_mon) return refused();
  std::lock_guard<std::mutex> g(mutex_);
  // The difference is stored rather than the time itself, so the device clock keeps running and
  // the host clock is not changed. Setting it one hour ahead stores 3600.
  clockOffset_ = int64_t(t) - int64_t(std::time(nullptr));
  return ok();
}

ZoSimAnswer ZoSimDevice::reboot(int, int command, const std::vector<uint8_t>&) {
  std::lock_guard<std::mutex> g(mutex_);
  // This id also restores the defaults, among them the account, the presets and the clock, before
  // restarting; another id reaching this handler only restarts.
  if (command == 0x9102) {
    std::map<int, int> keep = counts_;
    reset();
    counts_ = keep;
  }
  return restartLocked();
}

// Needs mutex_ held. The new generation marks the connections opened so far as outdated, and the
// answer itself goes out as a success before the close.
ZoSimAnswer ZoSimDevice::restartLocked() {
  ++generation_;
  downForever_ = options_.rebootMs < 0;
  // A negative rebootMs is carried by downForever_, so the time here is clamped to now instead of
  // lying in the past.
  downUntil_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(0, options_.rebootMs));
  ZoSimAnswer a = ok();
  a.closeAfter = a.rebootAfter = true;
  return a;
}
