/*
 * Converts device numbers to pop-up items and back, and filters or parses the text of value
 * fields. The list builders return a fresh ValueChoices with its first item selected; the matching
 * select functions then move the selection to a device's value, and selectedValue reads the number
 * to send. Nothing here is kept between calls.
 */
#include "app/params/core/alarm/AlarmValues.h"

#include <algorithm>
#include <cstdio>

#include "app/model/PayloadAlarm.h"

namespace zo::params {

int64_t ValueChoices::selectedValue() const {
  if (selected >= 0 && static_cast<size_t>(selected) < values.size())
    return values[static_cast<size_t>(selected)];
  return values.empty() ? 0 : values.front();
}

void ValueChoices::selectValue(int64_t value, const std::string& text) {
  auto it = std::find(values.begin(), values.end(), value);
  if (it == values.end()) {
    // One index serves both lists, so they must grow together. push_back may move the storage,
    // which is why the iterator is taken anew.
    values.push_back(value);
    texts.push_back(text);
    it = values.end() - 1;
  }
  selected = static_cast<int>(it - values.begin());
}

int motionSensitivityIndex(uint32_t sensi) { return sensitivityLevel(sensi); }

// An index outside the table is pulled to its nearest end: -1 gives 25, 7 gives 75.
int motionSensitivityValue(int index) { return kMotionSensitivities[std::clamp(index, 0, 2)]; }

ValueChoices motionSensitivityChoices() { return {{"灵敏度:低", "灵敏度:中", "灵敏度:高"}, {25, 50, 75}, 0}; }

namespace {
std::string secondsText(int64_t s) { return std::to_string(s) + "秒"; }
std::string presetText(int64_t p) {
  char digits[32];
  std::snprintf(digits, sizeof digits, "%02lld", static_cast<long long>(p));
  return std::string("预置点 ") + digits;
}
}  // namespace

ValueChoices secondsChoices() {
  ValueChoices c;
  for (int s : {5, 10, 20, 30}) {
    c.texts.push_back(secondsText(s));
    c.values.push_back(s);
  }
  return c;
}

void selectSeconds(ValueChoices& choices, int64_t seconds) {
  choices.selectValue(seconds, secondsText(seconds));
}

ValueChoices presetChoices() {
  ValueChoices c{{"关闭"}, {0}, 0};
  for (int p = 1; p <= 8; ++p) {
    c.texts.push_back(presetText(p));
    c.values.push_back(p);
  }
  return c;
}

void selectPreset(ValueChoices& choices, int64_t preset) { choices.selectValue(preset, presetText(preset)); }

ValueChoices soundTypeChoices() { return {{"警号", "犬吠", "自定义"}, {0, 1, 2}, 0}; }

void selectSoundType(ValueChoices& choices, int64_t type) { choices.selectValue(type, std::to_string(type)); }

// Other characters are skipped and do not end the scan: "1a50" gives "150", "1234" gives "123",
// and "05" stays as typed.
std::string digitsField(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c >= '0' && c <= '9' && out.size() < 3) out.push_back(c);
  return out == "0" ? std::string() : out;
}

int64_t fieldValue(const std::string& text) {
  int64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    // Tested before the multiplication, so v cannot pass 1000000009 however many digits follow.
    if (v > 100000000) return v;  // already far outside every range a field is checked against
    v = v * 10 + (c - '0');
  }
  return v;
}

std::string firstThreeCharacters(const std::string& utf8) {
  size_t i = 0;
  int units = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    size_t len = lead < 0x80           ? 1
                 : (lead >> 5) == 0x6  ? 2
                 : (lead >> 4) == 0xE  ? 3
                 : (lead >> 3) == 0x1E ? 4
                                       : 1;
    const int need = len == 4 ? 2 : 1;  // outside the basic plane a character takes two units
    // A character is taken whole or not at all: after "ab", a four-byte one needs 2 units, 2 + 2 >
    // 3, and the loop ends. A sequence cut short by the end of the text is dropped too.
    if (units + need > 3 || i + len > utf8.size()) break;
    units += need;
    i += len;
  }
  return utf8.substr(0, i);
}

}  // namespace zo::params
