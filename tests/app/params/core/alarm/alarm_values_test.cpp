// The pages' value mappings both ways and their field filters, as tables.
#include <gtest/gtest.h>

#include "app/params/core/alarm/AlarmValues.h"

namespace zo::params {
namespace {

TEST(AlarmValues, MotionSensitivityBothWays) {
  struct {
    uint32_t device;
    int index;
  } shown[] = {{0, 0}, {25, 0}, {26, 1}, {50, 1}, {51, 2}, {75, 2}, {100, 2}, {0xFFFFFFFF, 0}};
  for (auto c : shown) EXPECT_EQ(motionSensitivityIndex(c.device), c.index) << c.device;
  EXPECT_EQ(motionSensitivityValue(0), 25);
  EXPECT_EQ(motionSensitivityValue(1), 50);
  EXPECT_EQ(motionSensitivityValue(2), 75);
  auto choices = motionSensitivityChoices();
  EXPECT_EQ(choices.texts, (std::vector<std::string>{"灵敏度:低", "灵敏度:中", "灵敏度:高"}));
}

// Relay time and alarm-sound duration, preset and sound type: a listed value selects its item and
// goes back as itself; an unlisted one shows as an extra selected item and also goes back as
// itself; picking a listed item writes that item's value.
TEST(AlarmValues, PopUpValuesBothWaysWithUnlistedValues) {
  struct Case {
    const char* what;
    ValueChoices (*make)();
    void (*select)(ValueChoices&, int64_t);
    int64_t device;
    int selected;
    size_t items;
    const char* text;
  } cases[] = {
      {"relay 5", secondsChoices, selectSeconds, 5, 0, 4, "5秒"},
      {"relay 10", secondsChoices, selectSeconds, 10, 1, 4, "10秒"},
      {"relay 20", secondsChoices, selectSeconds, 20, 2, 4, "20秒"},
      {"relay 30", secondsChoices, selectSeconds, 30, 3, 4, "30秒"},
      {"relay 15", secondsChoices, selectSeconds, 15, 4, 5, "15秒"},
      {"relay 0", secondsChoices, selectSeconds, 0, 4, 5, "0秒"},
      {"preset 0", presetChoices, selectPreset, 0, 0, 9, "关闭"},
      {"preset 1", presetChoices, selectPreset, 1, 1, 9, "预置点 01"},
      {"preset 8", presetChoices, selectPreset, 8, 8, 9, "预置点 08"},
      {"preset 9", presetChoices, selectPreset, 9, 9, 10, "预置点 09"},
      {"sound 0", soundTypeChoices, selectSoundType, 0, 0, 3, "警号"},
      {"sound 1", soundTypeChoices, selectSoundType, 1, 1, 3, "犬吠"},
      {"sound 2", soundTypeChoices, selectSoundType, 2, 2, 3, "自定义"},
      {"sound 3", soundTypeChoices, selectSoundType, 3, 3, 4, "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ValueChoices choices = c.make();
    c.select(choices, c.device);
    EXPECT_EQ(choices.selected, c.selected);
    EXPECT_EQ(choices.texts.size(), c.items);
    EXPECT_EQ(choices.texts[static_cast<size_t>(choices.selected)], c.text);
    EXPECT_EQ(choices.selectedValue(), c.device);  // goes back unchanged
    choices.selected = 1;                          // the operator picks the second item
    EXPECT_EQ(choices.selectedValue(), c.make().values[1]);
    c.select(choices, c.device);  // a second reply with the same value adds nothing
    EXPECT_EQ(choices.texts.size(), c.items);
  }
  ValueChoices broken = secondsChoices();
  broken.selected = 17;
  EXPECT_EQ(broken.selectedValue(), 5);
}

TEST(AlarmValues, DigitFieldsAndTheThreeCharacterCut) {
  struct {
    const char* typed;
    const char* kept;
  } digits[] = {
      {"", ""},        {"0", ""},      {"00", "00"},     {"12a34", "123"}, {"abc12", "12"},
      {"1005", "100"}, {"015", "015"}, {"一2三4", "24"}, {"-5", "5"},      {"9 9", "99"},
  };
  for (auto c : digits) EXPECT_EQ(digitsField(c.typed), c.kept) << c.typed;
  struct {
    const char* text;
    int64_t value;
  } values[] = {{"", 0},
                {"015", 15},
                {"900", 900},
                {"901", 901},
                {"12x", 12},
                {"x12", 0},
                {"99999999999999", 999999999}};
  for (auto c : values) EXPECT_EQ(fieldValue(c.text), c.value) << c.text;

  struct {
    const char* typed;
    const char* kept;
  } cut[] = {
      {"", ""},
      {"ab", "ab"},
      {"abc", "abc"},
      {"abcd", "abc"},
      {"1025", "102"},
      {"音量大小", "音量大"},
      {"a\xF0\x9F\x98\x80"
       "bc",
       "a\xF0\x9F\x98\x80"},         // a character outside the basic plane counts two
      {"ab\xF0\x9F\x98\x80", "ab"},  // and is never cut in half
      {"ab\xE4", "ab"},              // a broken tail is dropped
  };
  for (auto c : cut) EXPECT_EQ(firstThreeCharacters(c.typed), c.kept) << c.typed;
}

}  // namespace
}  // namespace zo::params
