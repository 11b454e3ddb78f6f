// Payload records about time, network, device identity, fish-eye lenses and the recording-list
// request. Readers take the reply's bytes and size: a record a page can send back is null for a
// reply shorter than its form, a read-only record (network settings, device information) takes
// each field only when it lies wholly inside the reply and leaves the others empty. Builders
// return the request's bytes, empty when no block can be made.
#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace zo::model {
// The 8-byte date-time of the camera protocol: u16 year, then month, day, hour, minute, second and
// weekday (1 Sunday ... 7 Saturday), one byte each.
struct TimeDay {
  uint16_t year = 0;
  uint8_t month = 0, day = 0, hour = 0, minute = 0, second = 0, wday = 0;
  bool operator==(const TimeDay&) const = default;
};
}  // namespace zo::model

// Time zone, newer command form: 40 bytes, read from 0x4164, sent with 0x4165.
class newTimeZone {
 public:
  static constexpr int kSize = 40;
  // A negative size (a failed reply) gives an empty record; a reply shorter than 40 bytes is
  // refused (null).
  static std::shared_ptr<newTimeZone> initWithData(const uint8_t* data, int size);
  // Empty (no block) when the name is longer than 32 bytes.
  std::vector<uint8_t> model() const;

  std::string timeName;
  int32_t dst = 0;
};

// Time zone, older command form: 12 bytes, read from 0x7117, sent with 0x7116. The wire order is
// channel, zone, daylight saving.
class TimeZone {
 public:
  static constexpr int kSize = 12;
  // Null when the reply is shorter than the record.
  static std::shared_ptr<TimeZone> initWithData(const uint8_t* data, int size);
  std::vector<uint8_t> model() const;

  uint32_t u32Channel = 0, u32DstMode = 0;
  int32_t s32TimeZone = 0;  // whole hours east of GMT
};

// The device's local date and time: 24 bytes (six u32: year, month, day, hour, minute, second),
// read from 0x7107, sent with 0x7108.
class TimeParam {
 public:
  static constexpr int kSize = 24;
  // Null when the reply is shorter than the record.
  static std::shared_ptr<TimeParam> initWithData(const uint8_t* data, int size);
  std::vector<uint8_t> model() const;
  // The computer's local date and time now, or at `t`.
  void syncCurrentTime();
  void syncTime(std::time_t t);

  uint32_t u32Year = 0, u32Month = 0, u32Day = 0, u32Hour = 0, u32Minute = 0, u32Second = 0;
};

// NTP settings: 76 bytes, read from 0x7109, sent with 0x7110.
class TimeNTPInfo {
 public:
  static constexpr int kSize = 76;
  // Null for a reply shorter than 76 bytes.
  static std::shared_ptr<TimeNTPInfo> initWithData(const uint8_t* data, int size);
  // The server name is cut to 63 bytes (never inside a UTF-8 character) and always ends in zero.
  std::vector<uint8_t> model() const;

  uint32_t u32Channel = 0, u32Enable = 0, u32Interval = 0;
  std::string strSvr;
};

// Network settings (read only): the 336-byte 0x4101 reply.
class NetParam {
 public:
  static constexpr int kSize = 336;
  // A negative size gives an empty record; a field not wholly inside the reply is empty (0).
  static std::shared_ptr<NetParam> initWithData(const uint8_t* data, int size);

  uint32_t u32Channel = 0, u32Port = 0, u32DhcpFlag = 0, u32DnsDynFlag = 0;
  std::string strIPAddr, strNetMask, strGateWay, strFDNSIP, strSDNSIP;
};

// Device information: the 376-byte record of the 0x4117 and 0x7111 replies, or the older 168-byte
// form.
class DeviceInfo {
 public:
  static constexpr int kNewSize = 376;
  static constexpr int kOldSize = 168;
  // A negative size gives an empty record; a field not wholly inside the reply is empty (0).
  static std::shared_ptr<DeviceInfo> initWithNewData(const uint8_t* data, int size);
  static std::shared_ptr<DeviceInfo> initWithData(const uint8_t* data, int size);
  // "WLAN" for network type 1, else "LAN".
  std::string netType() const;

  uint32_t u32NetType = 0, sUserNum = 0;
  int32_t s32SDStatus = 0, s32SDFreeSpace = 0, s32SDTotalSpace = 0;
  std::string strCableMAC, strWifiMAC, strSoftVer, strHardVer, strDeviceName, strDeviceType, aszStartDate,
      aszWebVersion, aszSystemSoftVersion, aszSystemName, aszSystemModel;
};

// The recording-list request: 24 bytes, sent with 0x4159, 0x413D, 0x412D or 0x2001.
class ListReq {
 public:
  static constexpr int kSize = 24;
  ListReq();  // start = stop = now, not a search

  // The date-time of `seconds` in the computer's time zone. The weekday counts from Sunday = 1
  // whatever the user's locale, so the device always gets the same convention.
  static zo::model::TimeDay getTimeDay(int64_t seconds);
  // The request from startTime and stopTime; when isSerach is false the start is six hours
  // before the stop.
  std::vector<uint8_t> model() const;
  static std::vector<uint8_t> modelForStartTimeDay(const zo::model::TimeDay& start,
                                                   const zo::model::TimeDay& stop);
  // The zone byte for an offset of `secondsEast` from UTC.
  static uint8_t zoneCode(long secondsEast);
  // The computer's current offset from UTC in seconds east.
  static long currentZoneOffset();

  bool isSerach = false;
  double startTime = 0, stopTime = 0;  // seconds since 1970
};

// Fish-eye parameters: the 24-byte 0x4179 reply; the builder makes 28 bytes.
class FishDevInfo {
 public:
  static constexpr int kReplySize = 24;
  static constexpr int kSize = 28;
  // Null for a reply shorter than 24 bytes.
  static std::shared_ptr<FishDevInfo> initWithData(const uint8_t* data, int size);
  std::vector<uint8_t> model() const;

  uint32_t fish = 0, mold = 0, type = 0;
  float xcircle = 0, ycircle = 0, rcircle = 0;
};
