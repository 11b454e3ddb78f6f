/*
 * Converts clock, network and device records between reply bytes and fields, and builds the
 * time-range request of ListReq. Replies that are too short are handled in two ways: some readers
 * return null, while NetParam and DeviceInfo keep the fields that arrived whole and leave the rest
 * 0 or empty. A ListReq goes from seconds to local calendar fields through getTimeDay, then into
 * bytes together with a code for the current zone offset.
 */
#include "app/model/PayloadTime.h"

#include <chrono>
#include <cmath>

#include "app/model/PayloadBytes.h"
#include "platform/clock.h"

using namespace zo::model;

std::shared_ptr<newTimeZone> newTimeZone::initWithData(const uint8_t* data, int size) {
  auto r = std::make_shared<newTimeZone>();
  // A negative size gives a record as constructed, not null. This test must come first, since
  // wholeReply refuses negative sizes too and would turn them into null.
  if (size < 0) return r;
  if (!wholeReply(data, size, kSize)) return nullptr;
  PayloadReader in(data, size);
  r->timeName = in.text(0, 32);
  r->dst = in.s32(32);
  return r;
}

std::vector<uint8_t> newTimeZone::model() const {
  // A longer name is refused rather than cut. Exactly 32 bytes pass and fill the field with no
  // zero byte after them.
  if (timeName.size() > 32) return {};
  PayloadWriter out(kSize);
  out.text(0, 32, timeName, 32);
  out.u32(32, static_cast<uint32_t>(dst));
  return out.take();
}

std::shared_ptr<TimeZone> TimeZone::initWithData(const uint8_t* data, int size) {
  if (!data || size < kSize) return nullptr;
  PayloadReader in(data, size);
  auto r = std::make_shared<TimeZone>();
  r->u32Channel = in.u32(0);
  r->s32TimeZone = in.s32(4);
  r->u32DstMode = in.u32(8);
  return r;
}

std::vector<uint8_t> TimeZone::model() const {
  PayloadWriter out(kSize);
  out.u32(0, u32Channel);
  out.u32(4, static_cast<uint32_t>(s32TimeZone));
  out.u32(8, u32DstMode);
  return out.take();
}

std::shared_ptr<TimeParam> TimeParam::initWithData(const uint8_t* data, int size) {
  if (!data || size < kSize) return nullptr;
  PayloadReader in(data, size);
  auto r = std::make_shared<TimeParam>();
  uint32_t* fields[] = {&r->u32Year, &r->u32Month, &r->u32Day, &r->u32Hour, &r->u32Minute, &r->u32Second};
  for (size_t i = 0; i < 6; ++i) *fields[i] = in.u32(4 * i);
  return r;
}

std::vector<uint8_t> TimeParam::model() const {
  PayloadWriter out(kSize);
  const uint32_t fields[] = {u32Year, u32Month, u32Day, u32Hour, u32Minute, u32Second};
  for (size_t i = 0; i < 6; ++i) out.u32(4 * i, fields[i]);
  return out.take();
}

void TimeParam::syncCurrentTime() { syncTime(std::time(nullptr)); }

void TimeParam::syncTime(std::time_t t) {
  std::tm tm{};
  // On failure the fields keep their earlier values. tm counts years from 1900 and months from 0,
  // hence the two additions below.
  if (!zo::clock::localTime(t, tm)) return;
  u32Year = static_cast<uint32_t>(tm.tm_year + 1900);
  u32Month = static_cast<uint32_t>(tm.tm_mon + 1);
  u32Day = static_cast<uint32_t>(tm.tm_mday);
  u32Hour = static_cast<uint32_t>(tm.tm_hour);
  u32Minute = static_cast<uint32_t>(tm.tm_min);
  u32Second = static_cast<uint32_t>(tm.tm_sec);
}

std::shared_ptr<TimeNTPInfo> TimeNTPInfo::initWithData(const uint8_t* data, int size) {
  if (!wholeReply(data, size, kSize)) return nullptr;
  auto r = std::make_shared<TimeNTPInfo>();
  PayloadReader in(data, size);
  r->u32Channel = in.u32(0);
  r->u32Enable = in.u32(4);
  r->u32Interval = in.u32(8);
  r->strSvr = in.text(12, 64);
  return r;
}

std::vector<uint8_t> TimeNTPInfo::model() const {
  PayloadWriter out(kSize);
  out.u32(0, u32Channel);
  out.u32(4, u32Enable);
  out.u32(8, u32Interval);
  // The limit of 63 keeps the last byte of the 64-byte field zero, so the text stays terminated.
  out.text(12, 64, strSvr, 63);
  return out.take();
}

std::shared_ptr<NetParam> NetParam::initWithData(const uint8_t* data, int size) {
  auto r = std::make_shared<NetParam>();
  if (size < 0) return r;
  // Each field is taken on its own: a 100-byte reply gives the address in bytes 4 to 67, but the
  // mask would end at 132 and is left empty.
  PayloadReader in(data, size);
  r->u32Channel = in.fieldU32(0);
  r->strIPAddr = in.fieldText(4, 64);
  r->strNetMask = in.fieldText(68, 64);
  r->strGateWay = in.fieldText(132, 64);
  r->strFDNSIP = in.fieldText(196, 64);
  r->strSDNSIP = in.fieldText(260, 64);
  r->u32Port = in.fieldU32(324);
  r->u32DhcpFlag = in.fieldU32(328);
  r->u32DnsDynFlag = in.fieldU32(332);
  return r;
}

std::shared_ptr<DeviceInfo> DeviceInfo::initWithNewData(const uint8_t* data, int size) {
  auto r = std::make_shared<DeviceInfo>();
  if (size < 0) return r;
  PayloadReader in(data, size);
  // This form starts four bytes later than the one initWithData reads, and some of its fields are
  // wider, so the offsets of the two cannot be mixed.
  r->strCableMAC = in.fieldText(4, 32);
  r->strWifiMAC = in.fieldText(36, 32);
  r->u32NetType = in.fieldU32(68);
  r->strSoftVer = in.fieldText(72, 64);
  r->strHardVer = in.fieldText(136, 32);
  r->strDeviceName = in.fieldText(168, 40);
  r->sUserNum = in.fieldU32(208);
  r->strDeviceType = in.fieldText(212, 40);
  r->aszStartDate = in.fieldText(252, 40);
  r->s32SDStatus = in.fieldS32(292);
  r->s32SDFreeSpace = in.fieldS32(296);
  r->s32SDTotalSpace = in.fieldS32(300);
  r->aszWebVersion = in.fieldText(304, 64);
  return r;
}

std::shared_ptr<DeviceInfo> DeviceInfo::initWithData(const uint8_t* data, int size) {
  auto r = std::make_shared<DeviceInfo>();
  if (size < 0) return r;
  PayloadReader in(data, size);
  r->strCableMAC = in.fieldText(0, 32);
  r->strWifiMAC = in.fieldText(32, 32);
  r->u32NetType = in.fieldU32(64);
  r->strSoftVer = in.fieldText(68, 32);
  r->strHardVer = in.fieldText(100, 32);
  r->strDeviceName = in.fieldText(132, 32);
  r->sUserNum = in.fieldU32(164);
  return r;
}

// Just 1 means WLAN; other values, also the 0 of a reply that stops before this field, read as
// LAN.
std::string DeviceInfo::netType() const { return u32NetType == 1 ? "WLAN" : "LAN"; }

ListReq::ListReq() {
  double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  startTime = stopTime = now;
}

TimeDay ListReq::getTimeDay(int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  if (!zo::clock::localTime(t, tm)) return {};
  TimeDay d;
  d.year = static_cast<uint16_t>(tm.tm_year + 1900);
  d.month = static_cast<uint8_t>(tm.tm_mon + 1);
  d.day = static_cast<uint8_t>(tm.tm_mday);
  d.hour = static_cast<uint8_t>(tm.tm_hour);
  d.minute = static_cast<uint8_t>(tm.tm_min);
  d.second = static_cast<uint8_t>(tm.tm_sec);
  // tm_wday is 0 for Sunday, so the result runs from 1 for Sunday to 7 for Saturday.
  d.wday = static_cast<uint8_t>(tm.tm_wday + 1);
  return d;
}

namespace {
void putTimeDay(PayloadWriter& out, size_t at, const TimeDay& d) {
  out.u16(at, d.year);
  out.u8(at + 2, d.month);
  out.u8(at + 3, d.day);
  out.u8(at + 4, d.hour);
  out.u8(at + 5, d.minute);
  out.u8(at + 6, d.second);
  out.u8(at + 7, d.wday);
}

int64_t wholeSeconds(double t) {
  // Converting NaN or infinity to an integer is undefined in C++, so both become 0.
  if (!std::isfinite(t)) return 0;
  return static_cast<int64_t>(std::trunc(t));
}
}  // namespace

std::vector<uint8_t> ListReq::model() const {
  TimeDay start = getTimeDay(wholeSeconds(startTime));
  TimeDay stop = getTimeDay(wholeSeconds(stopTime));
  // Without isSerach, startTime is ignored and the range is the 21600 seconds, six hours, before
  // stopTime. Subtracting in seconds, before the calendar step, carries over midnight: 02:00 gives
  // 20:00 of the day before when the zone offset does not change.
  if (!isSerach) start = getTimeDay(wholeSeconds(stopTime) - 21600);
  return modelForStartTimeDay(start, stop);
}

std::vector<uint8_t> ListReq::modelForStartTimeDay(const TimeDay& start, const TimeDay& stop) {
  PayloadWriter out(kSize);
  putTimeDay(out, 4, start);
  putTimeDay(out, 12, stop);
  out.u8(22, zoneCode(currentZoneOffset()));
  return out.take();
}

uint8_t ListReq::zoneCode(long s) {
  long h = (s < 0 ? -s : s) / 3600;
  // Whole hours: +8 h gives 8, UTC gives 24 and -5 h gives 29.
  if (s % 3600 == 0) return static_cast<uint8_t>(s > 0 ? h : 24 + h);
  // Hundredths of an hour past the whole hour: 19800 / 36 = 550 leaves 50, so +5:30 gives 72 + 5 =
  // 77; -12600 leaves -50, so -3:30 gives 48 + 3 = 51. An offset such as +5:45 leaves 75 and falls
  // through to 0.
  long halfTest = (s / 36) % 100;  // remainder takes the dividend's sign
  if (s > 0 && halfTest == 50) return static_cast<uint8_t>(72 + h);
  if (s < 0 && halfTest == -50) return static_cast<uint8_t>(48 + h);
  return 0;
}

long ListReq::currentZoneOffset() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  if (!zo::clock::localTime(now, tm)) return 0;
  // Seconds east of UTC, with any daylight saving now in force included.
  return tm.tm_gmtoff;
}

std::shared_ptr<FishDevInfo> FishDevInfo::initWithData(const uint8_t* data, int size) {
  if (!wholeReply(data, size, kReplySize)) return nullptr;
  auto r = std::make_shared<FishDevInfo>();
  PayloadReader in(data, size);
  r->fish = in.u32(0);
  r->mold = in.u32(4);
  r->type = in.u32(8);
  // The floats travel as their 32 raw bits in little-endian order; model() writes them the same
  // way, without numeric conversion.
  r->xcircle = in.f32(12);
  r->ycircle = in.f32(16);
  r->rcircle = in.f32(20);
  return r;
}

std::vector<uint8_t> FishDevInfo::model() const {
  PayloadWriter out(kSize);
  out.u32(0, fish);
  out.u32(4, mold);
  out.u32(8, type);
  out.f32(12, xcircle);
  out.f32(16, ycircle);
  out.f32(20, rcircle);
  return out.take();
}
