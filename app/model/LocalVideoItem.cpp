/*
 * Holds one local recording and converts it from and to its table row. Both ways of making an item
 * end in the two time setters, which join the day text with a time text and turn the result into
 * seconds through secondsFromDateTimeText. The day therefore has to be known before either time is
 * set.
 */
#include "app/model/LocalVideoItem.h"

#include <ctime>

#include "platform/clock.h"

using namespace zo::model;

LocalVideoItem::LocalVideoItem(std::string uid, std::string date, std::string start, std::string end,
                               int32_t recType, std::string type, bool downloaded)
    : uidStr(std::move(uid)),
      dateStr(std::move(date)),
      vidRecType(recType),
      typeStr(std::move(type)),
      isDownLoad(downloaded) {
  // Built before start is moved away on the next line; it must stay the first use.
  dateAndStartTimeStr = dateStr + start;
  setStartTimeStr(std::move(start));
  setEndTimeStr(std::move(end));
}

std::shared_ptr<LocalVideoItem> LocalVideoItem::initWithDict(const SqlRow& row) {
  auto item = std::shared_ptr<LocalVideoItem>(new LocalVideoItem());
  item->uidStr = rowText(row, "dev_uid");
  item->dateStr = rowText(row, "dateTime");
  item->dateAndStartTimeStr = rowText(row, "dateAndStartTime");
  item->vidRecType = static_cast<int32_t>(rowInteger(row, "videoRecordType"));
  item->typeStr = rowText(row, "videoType");
  item->isDownLoad = rowBool(row, "isDownLoad");
  // These come after dateStr is filled: the setters parse the day and time together, and without
  // the day the seconds would be 0.
  item->setStartTimeStr(rowText(row, "startTime"));
  item->setEndTimeStr(rowText(row, "endTime"));
  return item;
}

void LocalVideoItem::setStartTimeStr(std::string text) {
  startTimeStr_ = std::move(text);
  startTime = secondsFromDateTimeText(dateStr + startTimeStr_);
}

void LocalVideoItem::setEndTimeStr(std::string text) {
  endTimeStr_ = std::move(text);
  endTime = secondsFromDateTimeText(dateStr + endTimeStr_);
}

int64_t LocalVideoItem::secondsFromDateTimeText(const std::string& text) {
  // Exactly fourteen digits are let through, so stoi below cannot throw. "20240315083000" is cut
  // into 2024, 03, 15, 08, 30 and 00.
  if (text.size() != 14) return 0;
  for (char c : text)
    if (c < '0' || c > '9') return 0;
  auto num = [&](size_t at, size_t n) { return std::stoi(text.substr(at, n)); };
  std::tm tm{};
  tm.tm_year = num(0, 4) - 1900;
  tm.tm_mon = num(4, 2) - 1;
  tm.tm_mday = num(6, 2);
  tm.tm_hour = num(8, 2);
  tm.tm_min = num(10, 2);
  tm.tm_sec = num(12, 2);
  // A negative value leaves it to the conversion to find out whether daylight saving time applies
  // on that day.
  tm.tm_isdst = -1;
  if (tm.tm_mon < 0 || tm.tm_mon > 11 || tm.tm_mday < 1 || tm.tm_mday > 31 || tm.tm_hour > 23 ||
      tm.tm_min > 59 || tm.tm_sec > 59)
    return 0;
  // The conversion normalises the fields in place: 20230231 comes back as 3 March, and comparing
  // with the day and month asked for reveals it.
  const int wantDay = tm.tm_mday, wantMon = tm.tm_mon;
  std::time_t t = zo::clock::makeLocalTime(tm);
  if (t == static_cast<std::time_t>(-1) || tm.tm_mday != wantDay || tm.tm_mon != wantMon)
    return 0;  // 31 February and the like
  return static_cast<int64_t>(t);
}

SqlPairs LocalVideoItem::columns() const {
  return {{"dev_uid", uidStr},
          {"startTime", startTimeStr_},
          {"endTime", endTimeStr_},
          {"dateTime", dateStr},
          {"dateAndStartTime", dateAndStartTimeStr},
          {"videoRecordType", std::to_string(vidRecType)},
          {"videoType", typeStr},
          {"isDownLoad", int64_t(isDownLoad ? 1 : 0)}};
}

const SqlKeyTypes& LocalVideoItem::keyTypes() {
  static const SqlKeyTypes types = {{"dev_uid", "TEXT"},          {"startTime", "TEXT"},
                                    {"endTime", "TEXT"},          {"dateTime", "TEXT"},
                                    {"dateAndStartTime", "TEXT"}, {"videoRecordType", "INTEGER"},
                                    {"videoType", "TEXT"},        {"isDownLoad", "boolean"}};
  return types;
}
