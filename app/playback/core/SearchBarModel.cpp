/*
 * Holds the search bar's selections and whether its calendar is open. A setter stores an accepted
 * value and then calls notify, so that the listener reads the new state back from the model.
 * Opening the calendar disables the bar, and closing it enables the bar again. A search hands out
 * choice(), a copy with day and times written in the constructor's text form.
 */
#include "app/playback/core/SearchBarModel.h"

#include <cstdio>
#include <ctime>
#include <utility>

#include "platform/clock.h"

namespace zo::playback {

namespace {

std::tm localFields(int64_t wallMs) {
  std::tm fields{};
  std::time_t t = static_cast<std::time_t>(wallMs / 1000);
  if (!zo::clock::localTime(t, fields)) fields = std::tm{};
  return fields;
}

}  // namespace

CalendarDay localDayOf(int64_t wallMs) {
  const std::tm f = localFields(wallMs);
  return CalendarDay{f.tm_year + 1900, f.tm_mon + 1, f.tm_mday};
}

TimeOfDay localTimeOf(int64_t wallMs) {
  const std::tm f = localFields(wallMs);
  return TimeOfDay{f.tm_hour, f.tm_min, f.tm_sec};
}

std::string dayText(const CalendarDay& day, SearchTextForm form) {
  char text[32];
  // The compact form gives the eight digits that searchLocalRecordings demands of a day, such as
  // 20240305.
  std::snprintf(text, sizeof text, form == SearchTextForm::Compact ? "%04d%02d%02d" : "%04d-%02d-%02d",
                day.year, day.month, day.day);
  return text;
}

std::string timeText(const TimeOfDay& time, SearchTextForm form) {
  char text[32];
  std::snprintf(text, sizeof text, form == SearchTextForm::Compact ? "%02d%02d%02d" : "%02d:%02d:%02d",
                time.hour, time.minute, time.second);
  return text;
}

SearchBarModel::SearchBarModel(const zo::clock::Source& clock, SearchTextForm form,
                               std::vector<std::string> typeTitles, const std::vector<SearchDevice>& devices)
    : clock_(clock), form_(form), typeTitles_(std::move(typeTitles)) {
  currentDate_ = localDayOf(clock_.wallMs());
  lastDate_ = currentDate_;
  setDevices(devices);
}

void SearchBarModel::notify() {
  if (changed) changed();
}

void SearchBarModel::setDevices(const std::vector<SearchDevice>& devices) {
  // The two lists stay parallel, so one index names a device in both. A new list drops the earlier
  // selection: the first device is taken, or -1 when there is none.
  deviceUIDArr_.clear();
  devNameArr_.clear();
  for (const SearchDevice& device : devices) {
    deviceUIDArr_.push_back(device.uid);
    devNameArr_.push_back(device.name.empty() ? device.uid : device.name);
  }
  deviceIndex_ = deviceUIDArr_.empty() ? -1 : 0;
  notify();
}

void SearchBarModel::setTypeIndex(int index) {
  if (index < 0 || index >= static_cast<int>(typeTitles_.size())) return;
  typeIndex_ = index;
  notify();
}

void SearchBarModel::setDeviceIndex(int index) {
  if (index < 0 || index >= static_cast<int>(deviceUIDArr_.size())) return;
  deviceIndex_ = index;
  notify();
}

void SearchBarModel::setCurrentDate(const CalendarDay& day) {
  currentDate_ = day;
  notify();
}

void SearchBarModel::setStartTime(const TimeOfDay& time) {
  start_ = time;
  notify();
}

void SearchBarModel::setEndTime(const TimeOfDay& time) {
  end_ = time;
  notify();
}

void SearchBarModel::showDateChoseView() {
  // The chooser's button closes the calendar first, then opens a fresh one.
  removeDateChoseView();
  showCalendar_ = true;
  enabled_ = false;
  notify();
}

void SearchBarModel::removeDateChoseView() {
  // Returns early only when there is nothing to undo; a bar disabled without a calendar is enabled
  // here too.
  if (!showCalendar_ && enabled_) return;
  showCalendar_ = false;
  enabled_ = true;
  notify();
}

void SearchBarModel::choseTheDateOfCalendar(const CalendarDay& picked) {
  if (!showCalendar_) return;
  // With the 10th in lastDate_, a first pick of the 12th makes it the current day and leaves the
  // calendar open; a second pick closes it and moves lastDate_ to the 12th.
  if (picked == lastDate_) return;
  if (picked == currentDate_) {
    removeDateChoseView();
    lastDate_ = picked;
    notify();
    return;
  }
  setCurrentDate(picked);
}

void SearchBarModel::clickToReturnToday() {
  removeDateChoseView();
  setCurrentDate(localDayOf(clock_.wallMs()));
}

void SearchBarModel::mouseDownOnBar() {
  // Without this check a click would enable a bar that setSelfBottomViewEnable had turned off.
  if (showCalendar_) removeDateChoseView();
}

void SearchBarModel::setSelfBottomViewEnable(bool enabled) {
  enabled_ = enabled;
  notify();
}

SearchChoice SearchBarModel::choice() const {
  SearchChoice c;
  c.day = dayText(currentDate_, form_);
  c.start = timeText(start_, form_);
  c.end = timeText(end_, form_);
  c.typeIndex = typeIndex_;
  // This is -1 when there are no devices, so the receiver must check it before indexing.
  c.deviceIndex = deviceIndex_;
  return c;
}

void SearchBarModel::clickToSearchTheVideo() {
  if (ClickToSearchBlock) ClickToSearchBlock(choice());
}

void SearchBarModel::becomeOrigialState() {
  // The fields are set directly, not through the setters, so that the listener gets one notice
  // after the whole reset.
  typeIndex_ = 0;
  deviceIndex_ = deviceUIDArr_.empty() ? -1 : 0;
  currentDate_ = localDayOf(clock_.wallMs());
  start_ = TimeOfDay{0, 0, 0};
  end_ = TimeOfDay{23, 59, 59};
  showCalendar_ = false;
  enabled_ = true;
  notify();
}

}  // namespace zo::playback
