// One recording of a camera's SD card as the remote list holds it, and the conversions between the
// camera's date-times and seconds. Every date-time the page sends or reads is a local date-time of
// the computer's time zone; the row texts are made from the recording's own fields, so a day
// searched under any time zone shows the same rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/playback/core/remote/RemoteWire.h"

namespace zo::remote {

struct OnlineVideoItem {
  int32_t eventType = 0;    // 0 all, 1 manual, 2 alarm, 3 plan
  int32_t eventStatus = 0;  // 0 for every list entry
  uint32_t size = 0;        // the entry's size field, as received
  std::string titleStr;     // "yyyyMMdd_HHmmss_HHmmss": day and start time, end time
  std::string UUID;
  int64_t startTime = 0;  // whole seconds since 1970
  int64_t endTime = 0;

  static constexpr int32_t kAlarmType = 2;

  // The list's row: the short type name followed by the title.
  std::string rowText() const;
  // Whole seconds from start to end (negative when the end lies before the start).
  int64_t durationSeconds() const { return endTime - startTime; }

  static std::string getEventTypeName(int32_t type);
  static std::string getShortStrOfEventTypeName(int32_t type);
  // The local date-time of `seconds` (weekday 1 = Sunday).
  static ZoTimeDay getTimeDay(int64_t seconds);
};

// Seconds since 1970 of a local date-time, or nothing when the fields are not a date-time (month
// 0 or 13, hour 24, ...): such a time would be moved to another day by the conversion and name a
// recording the camera does not have.
std::optional<int64_t> secondsOfTimeDay(const ZoTimeDay& t);

// Seconds since 1970 of "yyyy-MM-dd" and "HH:mm:ss" (the search bar's texts) in the computer's
// time zone; nothing when the texts are not a date-time.
std::optional<int64_t> parseLocalDateTime(const std::string& day, const std::string& time);

// The item of a list entry; nothing when its start or end is not a date-time.
std::optional<OnlineVideoItem> itemForEntry(const RecordListEntry& entry);

// Recordings shorter than 1 s or longer than this are not listed.
constexpr int64_t kMinListedSeconds = 1;
constexpr int64_t kMaxListedSeconds = 1000;
bool isListedDuration(int64_t seconds);

// "HH:mm:ss" of a length in seconds (3725 is "01:02:05"); the same in every time zone. Negative
// lengths read as 0.
std::string durationText(int64_t seconds);

}  // namespace zo::remote
