/*
 * Reads and writes the SD card state, the recording parameters and the weekly schedule. A schedule
 * reply becomes seven slot arrays, each then shared with a day model that derives its list of
 * intervals. Edits on a day model change the shared slots and rebuild that list, and
 * QuantumTime::model() turns the slots back into bytes. Code that writes slots directly must call
 * productMyTimeIntervalArray afterwards, or the intervals and the full-day flag stay as they were.
 */
#include "app/model/PayloadRecording.h"

#include <algorithm>

#include "app/model/PayloadBytes.h"

using namespace zo::model;

std::shared_ptr<SDCard> SDCard::initWithData(const uint8_t* data, int size) {
  if (!wholeReply(data, size, kSize)) return nullptr;
  PayloadReader in(data, size);
  auto r = std::make_shared<SDCard>();
  r->u32Channel = in.u32(0);
  r->u32Status = in.u32(4);
  r->u32Space = in.u32(8);
  r->u32LeftSpace = in.u32(12);
  return r;
}

std::shared_ptr<SDCard> SDCard::initWithStateCheckData(const uint8_t* data, int size) {
  if (!wholeReply(data, size, kStateSize)) return nullptr;
  // Cannot be null here: the 20 bytes just checked cover the 16 that initWithData needs.
  auto r = initWithData(data, size);
  r->s32format = PayloadReader(data, size).s32(16);
  return r;
}

std::vector<uint8_t> SDCard::model() const {
  PayloadWriter out(kSize);
  out.u32(0, u32Channel);
  out.u32(4, u32Status);
  out.u32(8, u32Space);
  out.u32(12, u32LeftSpace);
  return out.take();
}

std::vector<uint8_t> SDCard::stateModel() const {
  // The form is 32 bytes but its fields end at 20; the last twelve bytes stay zero.
  PayloadWriter out(kStateModelSize);
  out.u32(0, u32Channel);
  out.u32(4, u32Status);
  out.u32(8, u32Space);
  out.u32(12, u32LeftSpace);
  out.u32(16, static_cast<uint32_t>(s32format));
  return out.take();
}

bool SDCard::statusQueryFollows(const std::shared_ptr<SDCard>& state) {
  const int32_t format = state ? state->s32format : 0;
  return format == 0 || format == -1;
}

// The shift divides by 1024 and drops the remainder: 2047 KB shows as "1MB".
std::string SDCard::total() const { return std::to_string(static_cast<int>(u32Space >> 10)) + "MB"; }
std::string SDCard::available() const { return std::to_string(static_cast<int>(u32LeftSpace >> 10)) + "MB"; }

std::shared_ptr<RecAutoParam> RecAutoParam::initWihtData(const uint8_t* data, int size) {
  if (!wholeReply(data, size, kSize)) return nullptr;
  PayloadReader in(data, size);
  auto r = std::make_shared<RecAutoParam>();
  r->u32Channel = in.u32(0);
  r->u32Enable = in.u32(4);
  r->u32FileLen = in.u32(8);
  r->u32Stream = in.u32(12);
  return r;
}

std::vector<uint8_t> RecAutoParam::model() const {
  PayloadWriter out(kSize);
  out.u32(0, u32Channel);
  out.u32(4, u32Enable);
  out.u32(8, u32FileLen);
  out.u32(12, u32Stream);
  return out.take();
}

// --- RecordDayModel ---

void RecordDayModel::productMyTimeIntervalArray() {
  timeIntervalArray.clear();
  bool open = false, allSet = true;
  float begin = 0;
  const DaySlots& slots = *dataArray;
  const int n = static_cast<int>(slots.size());
  for (int i = 0; i < n; ++i) {
    if (slots[i] == 1) {
      // Slot i starts at i / 2 hours. With only slots 2 and 3 set, the span opens at 1.0 and the
      // zero in slot 4 closes it as {1.0, 2.0}.
      if (!open) begin = i * 0.5f, open = true;
      // No later zero can close a span that reaches the last slot, so it ends here: 47 * 0.5 + 0.5
      // = 24.0.
      if (i == n - 1 && open) timeIntervalArray.push_back({begin, i * 0.5f + 0.5f});
    } else if (slots[i] == 0) {
      if (open) timeIntervalArray.push_back({begin, i * 0.5f}), open = false;
      allSet = false;
    }
  }
  isFullDaySelected = allSet;
}

void RecordDayModel::setSlots(int64_t from, int64_t to, int value) {
  DaySlots& slots = *dataArray;
  // Clamping keeps the writes inside the array; a range that is empty or wholly outside the day
  // changes nothing.
  from = std::max<int64_t>(from, 0);
  to = std::min<int64_t>(to, static_cast<int64_t>(slots.size()) - 1);
  for (int64_t i = from; i <= to; ++i) slots[static_cast<size_t>(i)] = value;
}

void RecordDayModel::setAllTime() {
  setSlots(0, kSlots - 1, 1);
  productMyTimeIntervalArray();
}

void RecordDayModel::setNoneTime() {
  setSlots(0, kSlots - 1, 0);
  productMyTimeIntervalArray();
}

void RecordDayModel::removeOneTimeAndRefresh(int64_t k) {
  // k counts in the current list, and each refresh rebuilds that list, so an index kept from
  // before an edit may mean another interval.
  if (k < 0 || k >= static_cast<int64_t>(timeIntervalArray.size())) return;
  const RecordInterval iv = timeIntervalArray[static_cast<size_t>(k)];
  setSlots(2 * static_cast<int64_t>(iv.begin), 2 * static_cast<int64_t>(iv.end), 0);
  productMyTimeIntervalArray();
}

void RecordDayModel::removeOneTimeAndRefreshWithBeginIndex(int64_t b, int64_t e) {
  couldChange = false;
  setSlots(b, e, 0);
  productMyTimeIntervalArray();
}

void RecordDayModel::addOneTimeAndRefreshWithBeginIndex(int64_t b, int64_t e) {
  couldChange = false;
  // `e` is the first slot left out: b = 4 and e = 6 set slots 4 and 5, which is 2.0 to 3.0 hours.
  setSlots(b, e - 1, 1);
  productMyTimeIntervalArray();
}

// --- QuantumTime ---

namespace {
constexpr uint8_t kRecord = 'P';
constexpr uint8_t kNoRecord = 'N';
constexpr size_t kDayStride = 49;  // 48 slots and a zero byte
}  // namespace

QuantumTime::QuantumTime() {
  // Each day needs its own array, because initWithData writes through these pointers without a
  // null test.
  for (auto& day : quanTimeArray) day = std::make_shared<DaySlots>(RecordDayModel::kSlots, 0);
}

std::shared_ptr<QuantumTime> QuantumTime::initWithData(const uint8_t* data, int size) {
  if (!wholeReply(data, size, kSize)) return nullptr;
  PayloadReader in(data, size);
  auto r = std::make_shared<QuantumTime>();
  r->u32QtType = in.u32(0);
  for (int d = 0; d < kDays; ++d)
    for (int j = 0; j < RecordDayModel::kSlots; ++j) {
      uint8_t b = in.u8(4 + kDayStride * d + j);
      // A byte that is neither letter leaves the slot at the 0 the constructor gave it.
      if (b == kRecord) (*r->quanTimeArray[d])[j] = 1;
      if (b == kNoRecord) (*r->quanTimeArray[d])[j] = 0;
    }
  r->recordDayArray.clear();
  for (int d = 0; d < kDays; ++d) {
    auto day = r->creatEverdayModel(d);
    // This link must come before the next call, which reads the slots through dataArray. From here
    // on an edit in the day model is also seen in quanTimeArray.
    day->dataArray = r->quanTimeArray[d];
    day->productMyTimeIntervalArray();  // also sets isFullDaySelected
    r->recordDayArray.push_back(day);
  }
  return r;
}

std::shared_ptr<QuantumTime> QuantumTime::initWithMode(const uint8_t* form) {
  PayloadReader in(form, kSize);
  auto r = std::make_shared<QuantumTime>();
  r->u32QtType = in.u32(0);
  // Stays 1 unless at least one slot byte is 'N'; the slot arrays are not filled from the form.
  r->recordTime = 1;
  for (int d = 0; d < kDays; ++d)
    for (int j = 0; j < RecordDayModel::kSlots; ++j)
      if (in.u8(4 + kDayStride * d + j) == kNoRecord) r->recordTime = 0;
  return r;
}

std::vector<uint8_t> QuantumTime::model() const {
  PayloadWriter out(kSize);
  out.u32(0, u32QtType);
  for (int d = 0; d < kDays; ++d) {
    std::shared_ptr<DaySlots> slots = static_cast<size_t>(d) < recordDayArray.size() && recordDayArray[d]
                                          ? recordDayArray[d]->dataArray
                                          : quanTimeArray[d];
    for (int j = 0; j < RecordDayModel::kSlots; ++j) {
      // A missing or too short array counts as not recording, so each of the 48 slots still gets a
      // letter.
      bool on = slots && static_cast<size_t>(j) < slots->size() && (*slots)[j] != 0;
      out.u8(4 + kDayStride * d + j, on ? kRecord : kNoRecord);
    }
  }
  return out.take();
}

std::shared_ptr<RecordDayModel> QuantumTime::creatEverdayModel(int day) {
  std::shared_ptr<RecordDayModel>* slot[] = {&SundayArray,   &MondayArray, &TuesdayArray, &WednesdayArray,
                                             &ThursdayArray, &FridayArray, &SaturdayArray};
  if (day < 0 || day >= kDays) return nullptr;
  auto model = std::make_shared<RecordDayModel>();
  *slot[day] = model;
  return model;
}
