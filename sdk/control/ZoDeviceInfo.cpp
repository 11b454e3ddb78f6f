/*
 * Turns the device's raw information record into host values and derives from its text fields the
 * chip version and whether the bit rate is limited. It also converts times between seconds,
 * calendar fields and an 8-byte form, and serves a fixed time zone table by index. The parts share
 * no changing state; a record has to pass through fromBytes before a ZoDeviceInfo is built from
 * it.
 */
#include "sdk/control/ZoDeviceInfo.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/clock.h"
#include "sdk/control/ZoFraming.h"

// Only an exact size match is accepted, and on failure the output is left as it was. The whole
// record is copied first for its text fields; the integers are then loaded again from their byte
// offsets, which makes them right on any host. Those offsets must stay in step with the struct's
// layout: a field moved there needs its number changed here.
bool ZoDeviceInfo::fromBytes(const uint8_t* data, size_t size, ZoDeviceInfoRecord* out) {
  if (!data || !out || size != sizeof(ZoDeviceInfoRecord)) return false;
  std::memcpy(out, data, sizeof *out);
  // Integers are little-endian on the wire.
  out->u32Channel = zoLoad32(data + 0);
  out->u32NetType = zoLoad32(data + 68);
  out->sUserNum = int32_t(zoLoad32(data + 208));
  out->s32SDStatus = int32_t(zoLoad32(data + 292));
  out->s32SDFreeSpace = int32_t(zoLoad32(data + 296));
  out->s32SDTotalSpace = int32_t(zoLoad32(data + 300));
  return true;
}

namespace {
// Firmware built between these dates (inclusive) on chip version 0 is held to a lower bit rate.
constexpr long kLimitedBuildFirst = 20151127;
// Both limits are dates written as year, month, day in one decimal number, so plain comparison
// orders them in time: 20151231 is below 20160101.
constexpr long kLimitedBuildLast = 20160315;
}  // namespace

// The model is examined before the version, because the bit rate test below depends on the chip
// version it sets.
ZoDeviceInfo::ZoDeviceInfo(const ZoDeviceInfoRecord& record) : device_info_(record) {
  std::string model = zoFieldBytes(record.aszSystemModel, sizeof record.aszSystemModel);
  // Only the second character counts, and a model shorter than two characters keeps the default
  // chip version.
  if (model.size() >= 2 && model[1] == '9') chipVersion_ = 1;

  std::string version = zoFieldBytes(record.aszSystemSoftVersion, sizeof record.aszSystemSoftVersion);
  size_t dash = version.find('-');
  // Exactly one dash is required: "1.2-20160101" goes on to the date test, while "1.2-20160101-b"
  // and "1.2" leave the limit unset.
  if (dash != std::string::npos && version.find('-', dash + 1) == std::string::npos) {
    std::string date = version.substr(dash + 1);
    if (date.size() == 8) {
      // strtol stops at the first character that is not a digit, so eight characters such as
      // "2016010x" give 2016010, which falls below the range and sets no limit.
      long value = std::strtol(date.c_str(), nullptr, 10);
      if (value >= kLimitedBuildFirst && value <= kLimitedBuildLast && chipVersion_ == 0)
        isLimitMaxBitRate_ = true;
    }
  }
}

// The year takes bytes 0 and 1, the other fields one byte each up to byte 7. decode reads the same
// positions, so the two must change together.
void ZoTimeDay::encode(uint8_t out[kSize]) const {
  zoStore16(out, year);
  out[2] = month;
  out[3] = day;
  out[4] = hour;
  out[5] = minute;
  out[6] = second;
  out[7] = wday;
}

// Values are taken as they come, without range checks: a month byte of 13 stays 13, and callers
// have to allow for that.
ZoTimeDay ZoTimeDay::decode(const uint8_t in[kSize]) {
  ZoTimeDay t;
  t.year = zoLoad16(in);
  t.month = in[2];
  t.day = in[3];
  t.hour = in[4];
  t.minute = in[5];
  t.second = in[6];
  t.wday = in[7];
  return t;
}

// The fields are in local time, so the same seconds give different results under different zone
// settings. If the conversion fails, a default ZoTimeDay is returned.
ZoTimeDay zoTimeDayFromSeconds(int64_t secondsSince1970) {
  time_t t = time_t(secondsSince1970);
  struct tm local;
  ZoTimeDay out;
  if (!zo::clock::localTime(t, local)) return out;
  // struct tm counts years from 1900 and months from 0: tm_year 116 with tm_mon 0 becomes year
  // 2016, month 1.
  out.year = uint16_t(local.tm_year + 1900);
  out.month = uint8_t(local.tm_mon + 1);
  out.day = uint8_t(local.tm_mday);
  out.hour = uint8_t(local.tm_hour);
  out.minute = uint8_t(local.tm_min);
  out.second = uint8_t(local.tm_sec);
  out.wday = uint8_t(local.tm_wday + 1);  // 1 = Sunday
  return out;
}

namespace {
// A row's position is its identity for both functions below, so inserting or reordering rows
// changes what an existing index means. The offset cannot replace it, since several rows share
// one, such as the three with GMT-7:00. Too many rows for kZoTimeZoneCount do not compile, but too
// few do, leaving zeroed rows at the end.
const ZoTimeZoneRow kZones[kZoTimeZoneCount] = {
    {"Etc/GMT-12", "GMT-12:00", "0"},
    {"Pacific/Apia", "GMT-11:00", "1"},
    {"Pacific/Honolulu", "GMT-10:00", "0"},
    {"America/Anchorage", "GMT-9:00", "1"},
    {"America/Los_Angeles", "GMT-8:00", "1"},
    {"America/Denver", "GMT-7:00", "1"},
    {"America/Tegucigalpa", "GMT-7:00", "1"},
    {"America/Phoenix", "GMT-7:00", "0"},
    {"America/Saskatchewan", "GMT-6:00", "1"},
    {"America/Mexico_City", "GMT-6:00", "0"},
    {"America/Chicago", "GMT-6:00", "1"},
    {"America/Costa_Rica", "GMT-6:00", "0"},
    {"America/Indianapolis", "GMT-5:00", "1"},
    {"America/New_York", "GMT-5:00", "1"},
    {"America/Bogota", "GMT-5:00", "0"},
    {"America/Caracas", "GMT-4:30", "0"},
    {"America/Santiago", "GMT-4:00", "1"},
    {"America/Montreal", "GMT-4:00", "1"},
    {"America/St_Johns", "GMT-3:30", "1"},
    {"America/Thule", "GMT-3:00", "1"},
    {"America/Buenos_Aires", "GMT-3:00", "0"},
    {"America/Sao_Paulo", "GMT-3:00", "1"},
    {"Atlantic/South_Georgia", "GMT-2:00", "1"},
    {"Atlantic/Cape_Verde", "GMT-1:00", "0"},
    {"Atlantic/Azores", "GMT-1:00", "1"},
    {"Europe/Dublin", "GMT+0:00", "1"},
    {"Africa/Casablanca", "GMT+0:00", "0"},
    {"Europe/Amsterdam", "GMT+1:00", "1"},
    {"Europe/Belgrade", "GMT+1:00", "1"},
    {"Europe/Brussels", "GMT+1:00", "1"},
    {"Europe/Warsaw", "GMT+1:00", "1"},
    {"Africa/Lagos", "GMT+1:00", "0"},
    {"Europe/Athens", "GMT+2:00", "1"},
    {"Europe/Bucharest", "GMT+2:00", "1"},
    {"Africa/Cairo", "GMT+2:00", "1"},
    {"Africa/Harare", "GMT+2:00", "0"},
    {"Europe/Helsinki", "GMT+2:00", "1"},
    {"Asia/Jerusalem", "GMT+2:00", "1"},
    {"Asia/Baghdad", "GMT+3:00", "0"},
    {"Asia/Kuwait", "GMT+3:00", "0"},
    {"Europe/Moscow", "GMT+3:00", "1"},
    {"Africa/Nairobi", "GMT+3:00", "0"},
    {"Asia/Tehran", "GMT+3:30", "1"},
    {"Asia/Dubai", "GMT+4:00", "0"},
    {"Asia/Baku", "GMT+4:00", "1"},
    {"Asia/Kabul", "GMT+4:30", "0"},
    {"Asia/Yekaterinburg", "GMT+5:00", "1"},
    {"Asia/Karachi", "GMT+5:00", "0"},
    {"Asia/Calcutta", "GMT+5:30", "0"},
    {"Asia/Katmandu", "GMT+5:45", "0"},
    {"Asia/Novosibirsk", "GMT+6:00", "1"},
    {"Asia/Dhaka", "GMT+6:00", "0"},
    {"Asia/Astana", "GMT+6:00", "0"},
    {"Asia/Rangoon", "GMT+6:30", "0"},
    {"Asia/Bangkok", "GMT+7:00", "0"},
    {"Asia/Krasnoyarsk", "GMT+7:00", "1"},
    {"Asia/Hong_Kong", "GMT+8:00", "0"},
    {"Asia/Irkutsk", "GMT+8:00", "1"},
    {"Asia/Kuala_Lumpur", "GMT+8:00", "0"},
    {"Australia/Perth", "GMT+8:00", "0"},
    {"Asia/Taipei", "GMT+8:00", "0"},
    {"Asia/Tokyo", "GMT+9:00", "0"},
    {"Asia/Seoul", "GMT+9:00", "0"},
    {"Asia/Yakutsk", "GMT+9:00", "1"},
    {"Australia/Adelaide", "GMT+9:30", "1"},
    {"Australia/Brisbane", "GMT+10:00", "0"},
    {"Australia/Sydney", "GMT+10:00", "1"},
    {"Pacific/Guam", "GMT+10:00", "0"},
    {"Australia/Hobart", "GMT+10:00", "1"},
    {"Asia/Vladivostok", "GMT+10:00", "1"},
    {"Asia/Magadan", "GMT+11:00", "1"},
    {"Pacific/Auckland", "GMT+12:00", "1"},
    {"Pacific/Fiji", "GMT+12:00", "1"},
    {"Pacific/Tongatapu", "GMT+13:00", "0"},
};
}  // namespace

// The result points into the constant table, so it stays valid and must not be freed. An index of
// -1 or kZoTimeZoneCount gives null.
const ZoTimeZoneRow* ZoTimeZone_GetRow(int index) {
  if (index < 0 || index >= kZoTimeZoneCount) return nullptr;
  return &kZones[index];
}

// Builds a new map on each call, keyed by the row index as text. Text keys sort by character, so
// iteration meets "10" before "2"; look rows up by key where table order matters.
std::map<std::string, std::map<std::string, std::string>> ZoTimeZone_AllRows() {
  std::map<std::string, std::map<std::string, std::string>> all;
  for (int i = 0; i < kZoTimeZoneCount; ++i)
    all[std::to_string(i)] = {{"pszCityName", kZones[i].pszCityName},
                              {"Zone", kZones[i].Zone},
                              {"u32STDSign", kZones[i].u32STDSign}};
  return all;
}
