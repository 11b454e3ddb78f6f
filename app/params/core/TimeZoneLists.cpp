/*
 * Builds the time zone rows a user can choose from and writes the chosen row into a device
 * setting. A list comes either from the fixed table, where a zone is known by its hours, or from a
 * table of named cities. Titles and daylight saving flags are parallel vectors sharing one row
 * index, with hours or city names beside them according to the kind. Lookups turn a held value
 * into a row, and fill turns a row back into a held value.
 */
#include "app/params/core/TimeZoneLists.h"

#include <algorithm>
#include <charconv>

namespace zo::params {

// The display text is joined from the members, since the parameters have been moved from; both
// members must therefore be declared before showTextStr.
TimeZoneInfo::TimeZoneInfo(int32_t hours, int32_t dst, std::string abbreviation_, std::string detail_)
    : timeZone(hours),
      dstMode(dst),
      abbreviation(std::move(abbreviation_)),
      detail(std::move(detail_)),
      showTextStr(abbreviation + " " + detail) {}

const std::vector<TimeZoneInfo>& userChoseAllTimeZoneArr() {
  static const std::vector<TimeZoneInfo> rows = {
      {-11, 0, "GMT-11", "Midway Islands;Samoa;"},
      {-10, 0, "GMT-10", "Hawaii;"},
      {-9, 1, "GMT-9", "Alaska;"},
      {-8, 1, "GMT-8", "Pacific Time(USA or Canada);"},
      {-7, 1, "GMT-7", "Mountain Time(USA or Canada);"},
      {-6, 1, "GMT-6", "Central Time(USA or Canada);"},
      {-5, 1, "GMT-5", "Eastern Time(USA or Canada);"},
      {-4, 1, "GMT-4", "Atlantic Time(Canada);"},
      {-3, 1, "GMT-3", "Atlantic Time(Canada);"},
      {-2, 1, "GMT-2", "Mid-Atlantic;"},
      {-1, 0, "GMT-1", "Azores;Cape Verde;"},
      {0, 1, "GMT 0", "London;Iceland;Lisbon;"},
      {1, 1, "GMT+1", "Paris;Rome;Berlin;Madrid;"},
      {2, 1, "GMT+2", "Israel;Athens;Cairo;Jerusalem;"},
      {3, 0, "GMT+3", "Moscow;Nairobi;Riyadh;"},
      {4, 1, "GMT+4", "Baku;Tbilisi;Abu Dhabi;Mascot;"},
      {5, 0, "GMT+5", "New Delhi;Islamabad;"},
      {6, 0, "GMT+6", "Dakar;Alma Ata;Novosibirsk;Astana;"},
      {7, 0, "GMT+7", "Bangkok;Hanoi;Jakarta;"},
      {8, 0, "GMT+8", "Beijing;Singapore;Hongkong;Taipei;"},
      {9, 0, "GMT+9", "Tokyo;Seoul;Yakutsk;"},
      {10, 0, "GMT+10", "Guam;Melbourne;Sydney;"},
      {11, 0, "GMT+11", "Magadan;New Caledonia;Solomon Islands;  "},
      {12, 1, "GMT+12", "Wellington;Auckland;fiji"},
  };
  return rows;
}

ZoneList ZoneList::builtIn() {
  ZoneList list;
  for (const TimeZoneInfo& row : userChoseAllTimeZoneArr()) {
    list.titles_.push_back(row.showTextStr);
    list.dst_.push_back(row.dstMode != 0);
    list.hours_.push_back(row.timeZone);
  }
  return list;
}

namespace {
std::string field(const std::map<std::string, std::string>& row, const char* key) {
  auto it = row.find(key);
  return it == row.end() ? std::string() : it->second;
}

// "u32STDSign" read as an integer: a text that is not a number counts as 0.
bool signSaysDst(const std::string& text) {
  int value = 0;
  const char* begin = text.data();
  while (begin != text.data() + text.size() && *begin == ' ') ++begin;
  // from_chars skips no blanks itself, hence the loop above. It leaves value at 0 when no number
  // is found or the number overflows.
  std::from_chars(begin, text.data() + text.size(), value);
  return value != 0;
}
}  // namespace

ZoneList ZoneList::named(const ZoneTable& table) {
  ZoneList list;
  list.byName_ = true;
  for (size_t i = 0; i < table.size(); ++i) {
    // Keys are decimal row numbers counted up from "0", and the first gap ends the list: "0", "1",
    // "3" give two rows.
    auto it = table.find(std::to_string(i));
    if (it == table.end()) break;
    const std::string city = field(it->second, "pszCityName");
    list.titles_.push_back(field(it->second, "Zone") + " " + city);
    list.cityNames_.push_back(city);
    list.dst_.push_back(signSaysDst(field(it->second, "u32STDSign")));
  }
  return list;
}

// An unknown title gives row 0, which a caller cannot tell from a match on the first row.
int ZoneList::rowOfTitle(const std::string& title) const {
  auto it = std::find(titles_.begin(), titles_.end(), title);
  return it == titles_.end() ? 0 : int(it - titles_.begin());
}

bool ZoneList::observesDst(int row) const { return row >= 0 && size_t(row) < dst_.size() && dst_[row]; }

// The scan runs to the end, so the last of several equal rows would win. A list of named cities
// has no hours and finds nothing.
std::optional<int> ZoneList::rowForHours(int32_t hours) const {
  std::optional<int> found;
  for (size_t i = 0; i < hours_.size(); ++i)
    if (hours_[i] == hours) found = int(i);
  return found;
}

std::optional<int> ZoneList::rowForName(const std::string& name) const {
  auto it = std::find(cityNames_.begin(), cityNames_.end(), name);
  if (it == cityNames_.end()) return std::nullopt;
  return int(it - cityNames_.begin());
}

// Refuses a list of the other kind or a row out of range and leaves held untouched. The daylight
// saving value comes from the caller's tick, not from the row's own flag.
bool ZoneList::fill(TimeZone& held, int row, bool dstTicked) const {
  if (byName_ || row < 0 || size_t(row) >= hours_.size()) return false;
  held.s32TimeZone = hours_[row];
  held.u32DstMode = dstTicked ? 1 : 0;
  return true;
}

bool ZoneList::fill(newTimeZone& held, int row, bool dstTicked) const {
  if (!byName_ || row < 0 || size_t(row) >= cityNames_.size()) return false;
  held.timeName = cityNames_[row];
  held.dst = dstTicked ? 1 : 0;
  return true;
}

}  // namespace zo::params
