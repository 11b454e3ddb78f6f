// SD card, recording parameters and the weekly recording schedule (seven days of 48 half-hour
// slots). Every reader is null for a reply shorter than its form.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SDCard {
 public:
  static constexpr int kSize = 16;       // 0x4187 / 0x7112 replies
  static constexpr int kStateSize = 20;  // state form read
  static constexpr int kStateModelSize = 32;
  static std::shared_ptr<SDCard> initWithData(const uint8_t* data, int size);
  static std::shared_ptr<SDCard> initWithStateCheckData(const uint8_t* data, int size);
  // After a 0x4187 reply read in the state form: true when the card status is to be asked with
  // 0x7112 (format state 0 or -1). A refused reply holds no format state and reads as 0, so the
  // status query still follows.
  static bool statusQueryFollows(const std::shared_ptr<SDCard>& state);
  std::vector<uint8_t> model() const;
  std::vector<uint8_t> stateModel() const;
  std::string total() const;      // "<MB>MB" from the size in KB
  std::string available() const;  // the same for the free space

  uint32_t u32Channel = 0, u32Status = 0, u32Space = 0, u32LeftSpace = 0;
  int32_t s32format = 0;
};

class RecAutoParam {  // 16 bytes, 0x6105 get, 0x6106 set
 public:
  static constexpr int kSize = 16;
  static std::shared_ptr<RecAutoParam> initWihtData(const uint8_t* data, int size);
  static std::shared_ptr<RecAutoParam> initWithMode(const uint8_t* form) { return initWihtData(form, kSize); }
  std::vector<uint8_t> model() const;

  uint32_t u32Channel = 0, u32Enable = 0, u32FileLen = 0, u32Stream = 0;
};

using DaySlots = std::vector<int>;  // 48 entries, 0 or 1 (other values are left alone)

// A span of one day in hours after midnight, in steps of 0.5; the end is exclusive.
struct RecordInterval {
  float begin = 0, end = 0;
  bool operator==(const RecordInterval&) const = default;
};

class RecordDayModel {
 public:
  static constexpr int kSlots = 48;
  RecordDayModel() : dataArray(std::make_shared<DaySlots>(kSlots, 0)) {}

  void productMyTimeIntervalArray();
  void setAllTime();
  void setNoneTime();
  // Clears slots 2b to 2e of interval k (b, e the whole hours of its begin and end).
  void removeOneTimeAndRefresh(int64_t k);
  void removeOneTimeAndRefreshWithBeginIndex(int64_t b, int64_t e);  // slots b..e
  void addOneTimeAndRefreshWithBeginIndex(int64_t b, int64_t e);     // slots b..e-1

  std::string title;
  // Shared with the schedule's slot array of the same day.
  std::shared_ptr<DaySlots> dataArray;
  std::vector<RecordInterval> timeIntervalArray;
  bool isFullDaySelected = false;
  bool couldChange = false;

 private:
  void setSlots(int64_t from, int64_t to, int value);  // inclusive, clamped to the day
};

class QuantumTime {  // 348 bytes, 0x6107 get, 0x6108 set
 public:
  static constexpr int kSize = 348;
  static constexpr int kDays = 7;
  QuantumTime();
  static std::shared_ptr<QuantumTime> initWithData(const uint8_t* data, int size);
  static std::shared_ptr<QuantumTime> initWithMode(const uint8_t* form);
  // From the day models when the record was read from a reply, else from the slot arrays.
  std::vector<uint8_t> model() const;
  // A new empty day model for day 0..6, stored in that weekday's property; null otherwise.
  std::shared_ptr<RecordDayModel> creatEverdayModel(int day);

  uint32_t u32QtType = 0, recordTime = 0;
  std::array<std::shared_ptr<DaySlots>, kDays> quanTimeArray;  // day 0 Sunday ... 6 Saturday
  std::vector<std::shared_ptr<RecordDayModel>> recordDayArray;
  std::shared_ptr<RecordDayModel> SundayArray, MondayArray, TuesdayArray, WednesdayArray, ThursdayArray,
      FridayArray, SaturdayArray;
};
