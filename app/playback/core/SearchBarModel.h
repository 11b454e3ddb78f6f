// The recording search bar of both playback pages, without widgets: the type and device choices,
// the day (typed, stepped or picked in the pop-up calendar, where a day is confirmed by picking it
// a second time), the start and end time of day, the enabled state, and the search click, which
// hands the choices to the page as texts in the bar's own formats. The bar checks nothing itself.
// Main thread only.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace zo::playback {

struct CalendarDay {
  int year = 1970;
  int month = 1;
  int day = 1;
  auto operator<=>(const CalendarDay&) const = default;
};

struct TimeOfDay {
  int hour = 0;
  int minute = 0;
  int second = 0;
  auto operator<=>(const TimeOfDay&) const = default;
};

// The local day and time of day of `wallMs` (the computer's time zone).
CalendarDay localDayOf(int64_t wallMs);
TimeOfDay localTimeOf(int64_t wallMs);

// The texts the search hands on: "yyyyMMdd" and "HHmmss" (local page), or "yyyy-MM-dd" and
// "HH:mm:ss" (remote page).
enum class SearchTextForm { Compact, Separated };
std::string dayText(const CalendarDay& day, SearchTextForm form);
std::string timeText(const TimeOfDay& time, SearchTextForm form);

struct SearchDevice {
  std::string uid;
  std::string name;  // shown instead of the UID when not empty
};

struct SearchChoice {
  std::string day;
  std::string start;
  std::string end;
  int64_t typeIndex = -1;
  int64_t deviceIndex = -1;  // -1: no device
};

class SearchBarModel {
 public:
  SearchBarModel(const zo::clock::Source& clock, SearchTextForm form, std::vector<std::string> typeTitles,
                 const std::vector<SearchDevice>& devices);

  // The page's search handler, called by the search click with the bar's choices.
  std::function<void(const SearchChoice&)> ClickToSearchBlock;
  // Told after every change of what the bar shows.
  std::function<void()> changed;

  // --- lists ---
  const std::vector<std::string>& typeTitles() const { return typeTitles_; }
  const std::vector<std::string>& deviceUIDArr() const { return deviceUIDArr_; }
  const std::vector<std::string>& devNameArr() const { return devNameArr_; }
  // Rebuilds both device lists (one entry per device, in order, duplicates kept).
  void setDevices(const std::vector<SearchDevice>& devices);

  // --- choices (the widget writes them as the operator changes them) ---
  int typeIndex() const { return typeIndex_; }
  void setTypeIndex(int index);
  int deviceIndex() const { return deviceIndex_; }
  void setDeviceIndex(int index);
  // The day chooser's date (`currentDate`).
  const CalendarDay& currentDate() const { return currentDate_; }
  void setCurrentDate(const CalendarDay& day);
  const TimeOfDay& startTime() const { return start_; }
  const TimeOfDay& endTime() const { return end_; }
  void setStartTime(const TimeOfDay& time);
  void setEndTime(const TimeOfDay& time);

  // --- calendar ---
  bool isShowCalendar() const { return showCalendar_; }
  const CalendarDay& lastDate() const { return lastDate_; }
  void showDateChoseView();
  void removeDateChoseView();
  // A day picked in the calendar: a new day is shown; picking the shown day again confirms it
  // and closes the calendar; a pick of the last confirmed day does nothing.
  void choseTheDateOfCalendar(const CalendarDay& picked);
  void clickToReturnToday();
  // A click on the bar itself (not on a control): closes an open calendar.
  void mouseDownOnBar();

  // --- enabled state of the seven controls ---
  bool controlsEnabled() const { return enabled_; }
  void setSelfBottomViewEnable(bool enabled);

  // The search button: the choices, formatted, to ClickToSearchBlock (when set).
  void clickToSearchTheVideo();
  SearchChoice choice() const;
  // The bar's first state: first type and device, today, 00:00:00 to 23:59:59, calendar closed.
  void becomeOrigialState();

 private:
  void notify();

  const zo::clock::Source& clock_;
  SearchTextForm form_;
  std::vector<std::string> typeTitles_;
  std::vector<std::string> deviceUIDArr_;
  std::vector<std::string> devNameArr_;
  int typeIndex_ = 0;
  int deviceIndex_ = -1;
  CalendarDay currentDate_;
  CalendarDay lastDate_;
  TimeOfDay start_{0, 0, 0};
  TimeOfDay end_{23, 59, 59};
  bool showCalendar_ = false;
  bool enabled_ = true;
};

}  // namespace zo::playback
