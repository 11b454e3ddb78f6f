// How the alarm, recording and media pages show device values in their controls and write them
// back, and the filters of their text fields. A device value a pop-up has no item for is shown as
// an extra item of its own, selected, and goes back unchanged unless the operator picks another.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zo::params {

// A pop-up's items with the device value each stands for, and the one selected.
struct ValueChoices {
  std::vector<std::string> texts;
  std::vector<int64_t> values;
  int selected = 0;

  // The value of the selected item (the first item's when nothing valid is selected).
  int64_t selectedValue() const;
  // Selects the item of `value`, adding an item `text` for it when there is none.
  void selectValue(int64_t value, const std::string& text);
};

// Motion sensitivity: "灵敏度:低", "灵敏度:中", "灵敏度:高" for 25, 50 and 75; a device value
// above 50 shows as 高, 26..50 as 中, anything else as 低 (compared as signed).
inline constexpr int kMotionSensitivities[3] = {25, 50, 75};
int motionSensitivityIndex(uint32_t sensi);
int motionSensitivityValue(int index);
ValueChoices motionSensitivityChoices();

// Relay output time and alarm-sound duration: 5秒, 10秒, 20秒, 30秒 (seconds).
ValueChoices secondsChoices();
void selectSeconds(ValueChoices& choices, int64_t seconds);

// Alarm preset: "关闭" (0), then 预置点 01 … 预置点 08.
ValueChoices presetChoices();
void selectPreset(ValueChoices& choices, int64_t preset);

// Alarm sound type: 警号 (0), 犬吠 (1), 自定义 (2).
ValueChoices soundTypeChoices();
void selectSoundType(ValueChoices& choices, int64_t type);

// The volume and file-length fields: digits only, at most three, never a lone "0".
std::string digitsField(const std::string& text);
// The integer value of a field's text ("" and anything without leading digits: 0).
int64_t fieldValue(const std::string& text);
// The video and audio pages' value fields: at most three characters (UTF-16 units, as a text field
// counts them) of any kind; a character is never cut in half.
std::string firstThreeCharacters(const std::string& utf8);

}  // namespace zo::params
