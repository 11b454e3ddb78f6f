/*
 * Turns the camera's list entries into recordings the page can show, and converts between local
 * date-times and seconds since 1970. Entries and search texts both pass through secondsOfTimeDay,
 * which refuses fields that name no real date-time, so a bad start or end yields no item. Titles
 * are then formatted back from those seconds in local time.
 */
#include "app/playback/core/remote/OnlineVideoItem.h"

#include <cstdio>
#include <ctime>
#include <random>

#include "platform/clock.h"

namespace zo::remote {

namespace {

std::string newUuid() {
  // One generator per thread, seeded on its first use, so callers need no lock.
  thread_local std::mt19937_64 rng{std::random_device{}()};
  uint64_t hi = rng(), lo = rng();
  hi = (hi & ~0xF000ULL) | 0x4000ULL;                  // version 4
  lo = (lo & ~(0xC000ULL << 48)) | (0x8000ULL << 48);  // variant 10
  char text[37];
  std::snprintf(text, sizeof text, "%08X-%04X-%04X-%04X-%012llX", unsigned(hi >> 32),
                unsigned((hi >> 16) & 0xFFFF), unsigned(hi & 0xFFFF), unsigned(lo >> 48),
                static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFULL));
  return text;
}

bool localFields(int64_t seconds, std::tm& out) {
  return zo::clock::localTime(static_cast<std::time_t>(seconds), out);
}

std::string format(int64_t seconds, const char* pattern) {
  std::tm tm{};
  if (!localFields(seconds, tm)) return {};
  char text[32];
  // strftime gives 0 when the text does not fit, which makes the result empty.
  size_t n = std::strftime(text, sizeof text, pattern, &tm);
  return std::string(text, n);
}

}  // namespace

std::string OnlineVideoItem::getEventTypeName(int32_t type) {
  switch (type) {
    case 0:
      return "All Recording";
    case 1:
      return "Manual Recording";
    case 2:
      return "Alarm Recording";
    case 3:
      return "Plan Recording";
    default:
      return {};
  }
}

std::string OnlineVideoItem::getShortStrOfEventTypeName(int32_t type) {
  switch (type) {
    case 0:
      return "AL";
    case 1:
      return "M";
    case 2:
      return "A";
    case 3:
      return "P";
    default:
      return {};
  }
}

// An unknown type adds no prefix, so the row is the bare title; type 1 gives
// "M20240131_101500_101620".
std::string OnlineVideoItem::rowText() const { return getShortStrOfEventTypeName(eventType) + titleStr; }

ZoTimeDay OnlineVideoItem::getTimeDay(int64_t seconds) { return zoTimeDayFromSeconds(seconds); }

std::optional<int64_t> secondsOfTimeDay(const ZoTimeDay& t) {
  static constexpr uint8_t kDaysIn[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is tested before it indexes kDaysIn. The table allows 29 February in every year; in
  // 2023 it rolls to 1 March and the tm_mday comparison below refuses it.
  if (t.year < 1970 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > kDaysIn[t.month - 1] ||
      t.hour > 23 || t.minute > 59 || t.second > 59)
    return std::nullopt;
  std::tm tm{};
  tm.tm_year = t.year - 1900;
  tm.tm_mon = t.month - 1;
  tm.tm_mday = t.day;
  tm.tm_hour = t.hour;
  tm.tm_min = t.minute;
  tm.tm_sec = t.second;
  // Negative leaves it to the conversion to work out whether summer time applies.
  tm.tm_isdst = -1;
  std::time_t s = zo::clock::makeLocalTime(tm);
  if (s == static_cast<std::time_t>(-1)) return std::nullopt;
  // 30 February and the like roll into the next month: not a date-time of this day.
  if (tm.tm_mday != t.day) return std::nullopt;
  return static_cast<int64_t>(s);
}

std::optional<int64_t> parseLocalDateTime(const std::string& day, const std::string& time) {
  unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
  char tail = 0;
  if (day.size() != 10 || time.size() != 8) return std::nullopt;
  // The trailing %c must stay unmatched: "2024-1-011" has 10 characters but yields four fields and
  // is refused.
  if (std::sscanf(day.c_str(), "%4u-%2u-%2u%c", &y, &mo, &d, &tail) != 3) return std::nullopt;
  if (std::sscanf(time.c_str(), "%2u:%2u:%2u%c", &h, &mi, &sec, &tail) != 3) return std::nullopt;
  ZoTimeDay t;
  t.year = static_cast<uint16_t>(y);
  t.month = static_cast<uint8_t>(mo), t.day = static_cast<uint8_t>(d);
  t.hour = static_cast<uint8_t>(h), t.minute = static_cast<uint8_t>(mi), t.second = static_cast<uint8_t>(sec);
  // Tests the wide values, because %u accepts a sign: "-999" as year would narrow to 64537 and
  // pass the 1970 check.
  if (y > 9999 || mo > 12 || d > 31 || h > 23 || mi > 59 || sec > 59) return std::nullopt;
  return secondsOfTimeDay(t);
}

std::optional<OnlineVideoItem> itemForEntry(const RecordListEntry& entry) {
  auto start = secondsOfTimeDay(entry.start);
  auto end = secondsOfTimeDay(entry.end);
  if (!start || !end) return std::nullopt;
  OnlineVideoItem item;
  item.eventType = entry.type;
  item.eventStatus = 0;
  item.size = entry.size;
  item.startTime = *start;
  item.endTime = *end;
  // Drawn afresh on each call, so converting the same entry twice gives different UUIDs.
  item.UUID = newUuid();
  // The end carries no day, so a recording past midnight reads like "20240131_235950_000010".
  item.titleStr = format(*start, "%Y%m%d_%H%M%S") + "_" + format(*end, "%H%M%S");
  return item;
}

bool isListedDuration(int64_t seconds) {
  return seconds >= kMinListedSeconds && seconds <= kMaxListedSeconds;
}

std::string durationText(int64_t seconds) {
  if (seconds < 0) seconds = 0;
  char text[32];
  // Hours are not wrapped at 24: 360000 seconds give "100:00:00".
  std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds % 3600 / 60), static_cast<long long>(seconds % 60));
  return text;
}

}  // namespace zo::remote
