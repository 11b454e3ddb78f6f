// One local recording: the row of tab_LocalVideos, with its start and end in seconds since 1970
// derived from the day and time texts in the computer's time zone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/model/SqliteTool.h"

class LocalVideoItem {
 public:
  LocalVideoItem(std::string uidStr, std::string dateStr, std::string startTimeStr, std::string endTimeStr,
                 int32_t vidRecType, std::string typeStr, bool isDownLoad);
  static std::shared_ptr<LocalVideoItem> initWithDict(const SqlRow& row);

  const std::string& startTimeStr() const { return startTimeStr_; }
  const std::string& endTimeStr() const { return endTimeStr_; }
  // Store the text and recompute startTime / endTime; dateAndStartTimeStr stays as it was.
  void setStartTimeStr(std::string text);
  void setEndTimeStr(std::string text);

  // The columns of tab_LocalVideos as the insert writes them.
  SqlPairs columns() const;
  static const SqlKeyTypes& keyTypes();

  // Seconds since 1970 of "yyyyMMddHHmmss" in the local time zone; 0 when the text is not such a
  // date and time.
  static int64_t secondsFromDateTimeText(const std::string& text);

  std::string uidStr;
  std::string dateStr;              // "yyyyMMdd"
  std::string dateAndStartTimeStr;  // "yyyyMMddHHmmss", the recording's key
  int32_t vidRecType = 0;           // 0 live view, 1 downloaded alarm recording, 2 other download
  std::string typeStr;              // "mp4"
  bool isDownLoad = false;
  std::string showStr;
  int64_t startTime = 0;
  int64_t endTime = 0;

 private:
  LocalVideoItem() = default;
  std::string startTimeStr_;  // "HHmmss"
  std::string endTimeStr_;    // "HHmmss"
};
