// The two lists the system page offers for a camera's time zone, and the rules that tie a device's
// zone to a row. A device that offers 0x4164 keeps its zone by name (`newTimeZone`, 0x4164/0x4165)
// and is offered the SDK's table of named zones; any other keeps a whole-hour offset (`TimeZone`,
// 0x7117/0x7116) and is offered the built-in list of 24 rows, -11 .. +12. A row's position in
// `titles` is its index in whichever list is in use.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/model/PayloadTime.h"

namespace zo::params {

// One row of the built-in list.
struct TimeZoneInfo {
  TimeZoneInfo(int32_t hours, int32_t dst, std::string abbreviation, std::string detail);
  int32_t timeZone;  // whole hours east of GMT
  int32_t dstMode;   // 1: the zone observes daylight saving
  std::string abbreviation;
  std::string detail;
  std::string showTextStr;  // abbreviation, one blank, detail
};

// The 24 built-in rows, one per whole hour from -11 to +12.
const std::vector<TimeZoneInfo>& userChoseAllTimeZoneArr();

// The NTP servers the page offers, in the order shown (the first stands for any other server).
inline constexpr std::array<const char*, 4> kNtpServers = {"pool.ntp.org", "0.pool.ntp.org", "1.pool.ntp.org",
                                                           "2.pool.ntp.org"};

// The SDK's zone table: keyed by the row index in decimal, each row with "pszCityName", "Zone" and
// "u32STDSign".
using ZoneTable = std::map<std::string, std::map<std::string, std::string>>;

class ZoneList {
 public:
  // The built-in list (zone in hours).
  static ZoneList builtIn();
  // The SDK table's rows "0", "1", ... in order, up to the first index missing from the table.
  static ZoneList named(const ZoneTable& table);

  bool byName() const { return byName_; }
  const std::vector<std::string>& titles() const { return titles_; }
  // The row of a pop-up title (0 when it is not a title).
  int rowOfTitle(const std::string& title) const;
  // Whether the row observes daylight saving (the DST checkbox is shown); false past the list.
  bool observesDst(int row) const;

  // The row of a device's zone: the last built-in row of that hour, or the first named row of
  // that name; none when no row matches.
  std::optional<int> rowForHours(int32_t hours) const;
  std::optional<int> rowForName(const std::string& name) const;

  // The record to send for `row` with the DST checkbox's state, filled into the held record (its
  // other fields stay as received). False when the row is not in this list.
  bool fill(TimeZone& held, int row, bool dstTicked) const;
  bool fill(newTimeZone& held, int row, bool dstTicked) const;

 private:
  bool byName_ = false;
  std::vector<std::string> titles_;     // timeZone_Arr
  std::vector<std::string> cityNames_;  // timeZoneCityName_Arr (named list)
  std::vector<bool> dst_;               // per row
  std::vector<int32_t> hours_;          // built-in list
};

}  // namespace zo::params
