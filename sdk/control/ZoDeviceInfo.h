// Small shared vocabulary of the camera protocol: the 376-byte device-information record with
// what is derived from it, the packed 8-byte date-time, and the built-in time-zone table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "sdk/tools/ZoText.h"

// The 0x4117 reply. Text fields are NUL-terminated inside their width when the device is
// well behaved; readers never rely on that and bound every text by its field.
struct ZoDeviceInfoRecord {
  uint32_t u32Channel;
  char strCableMAC[32];
  char strWifiMAC[32];
  uint32_t u32NetType;
  char aszSystemSoftVersion[64];
  char strHardVer[32];
  char aszSystemName[40];
  int32_t sUserNum;
  char aszSystemModel[40];
  char aszStartDate[40];
  int32_t s32SDStatus;
  int32_t s32SDFreeSpace;
  int32_t s32SDTotalSpace;
  char aszWebVersion[64];
  uint8_t sReserved[8];
};
static_assert(sizeof(ZoDeviceInfoRecord) == 376, "the device-information record is 376 bytes");
static_assert(offsetof(ZoDeviceInfoRecord, aszSystemModel) == 212);
static_assert(offsetof(ZoDeviceInfoRecord, aszWebVersion) == 304);

class ZoDeviceInfo {
 public:
  // Copies the record (whose integers are little-endian on the wire) and derives the chip
  // version and the bit-rate limit from it.
  explicit ZoDeviceInfo(const ZoDeviceInfoRecord& record);
  // From the raw reply bytes; `size` must be 376.
  static bool fromBytes(const uint8_t* data, size_t size, ZoDeviceInfoRecord* out);

  int getChipVersion() const { return chipVersion_; }
  const ZoDeviceInfoRecord* getDeviceInfo() const { return &device_info_; }
  bool isLimitMaxBitRate() const { return isLimitMaxBitRate_; }
  void setIsLimitMaxBitRate(bool on) { isLimitMaxBitRate_ = on; }

  std::string model() const { return zoFieldText(device_info_.aszSystemModel, 40); }
  std::string softwareVersion() const { return zoFieldText(device_info_.aszSystemSoftVersion, 64); }

 private:
  ZoDeviceInfoRecord device_info_;
  int chipVersion_ = 0;
  bool isLimitMaxBitRate_ = false;
};

// The camera protocol's date-time: u16 year, then month, day, hour, minute, second and the day of
// the week, one byte each.
struct ZoTimeDay {
  uint16_t year = 0;
  uint8_t month = 0;
  uint8_t day = 0;
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
  uint8_t wday = 0;  // see kZoWeekdayConvention

  static constexpr size_t kSize = 8;
  void encode(uint8_t out[kSize]) const;
  static ZoTimeDay decode(const uint8_t in[kSize]);
  bool operator==(const ZoTimeDay&) const = default;
};

// The weekday byte is 1 for Sunday up to 7 for Saturday, whatever the operator's locale (the
// convention of the locales the devices were first used with, whose weeks begin on Sunday).
constexpr const char* kZoWeekdayConvention = "1 = Sunday ... 7 = Saturday";

// Local date-time of `secondsSince1970` in the system time zone, packed.
ZoTimeDay zoTimeDayFromSeconds(int64_t secondsSince1970);

struct ZoTimeZoneRow {
  const char* pszCityName;  // IANA name
  const char* Zone;         // label such as "GMT+8:00"
  const char* u32STDSign;   // daylight-saving flag, "0" or "1"
};
constexpr int kZoTimeZoneCount = 74;
// The row at `index`, or nullptr outside 0..73.
const ZoTimeZoneRow* ZoTimeZone_GetRow(int index);
// Every row under the key "0" .. "73", each as {"pszCityName", "Zone", "u32STDSign"}.
std::map<std::string, std::map<std::string, std::string>> ZoTimeZone_AllRows();
