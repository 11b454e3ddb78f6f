#include "app/devices/core/RegionNames.h"

#include <string_view>

#include "app/devices/core/DeviceTexts.h"
#include "app/model/TextCut.h"

namespace zo::devices {

namespace {

// The 18 CJK and typographic marks never kept in a region name, as UTF-8. Each starts with a lead
// byte, which no other character's continuation bytes can be, so matching bytes matches characters.
constexpr std::string_view kFilteredMarks[] = {
    "\u2014", "\u2018", "\u2019", "\u201C", "\u201D", "\u2026", "\u3001", "\u3002", "\u3010",
    "\u3011", "\uFF01", "\uFF08", "\uFF09", "\uFF0C", "\uFF1A", "\uFF1B", "\uFF1F", "\uFFE5",
};

bool isFilteredAscii(char c) {
  if (c == '\t' || c == '\n' || c == '\r') return true;
  if (c < 0x21 || c > 0x7E) return false;
  bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  return !alnum && c != '"' && c != '-';
}

}  // namespace

std::string filterRegionName(const std::string& name) {
  std::string out;
  std::string_view rest(name);
  while (!rest.empty()) {
    if (static_cast<unsigned char>(rest[0]) < 0x80) {
      if (!isFilteredAscii(rest[0])) out.push_back(rest[0]);
      rest.remove_prefix(1);
      continue;
    }
    size_t skip = 0;
    for (std::string_view mark : kFilteredMarks)
      if (rest.starts_with(mark)) skip = mark.size();
    if (skip == 0) out.push_back(rest[0]);
    rest.remove_prefix(skip == 0 ? 1 : skip);
  }
  return out;
}

std::string regionNameAfterEdit(const std::string& typed) {
  return zo::model::cutToUtf16Units(filterRegionName(typed), kRegionNameUnits);
}

std::string refuseRegionName(const std::string& name, const std::vector<Node>& regions) {
  if (name.empty()) return text::kRegionNameEmpty;
  if (name == rootRegionName()) return text::kRegionNameReserved;
  for (const Node& region : regions)
    if (region && region->regionName == name) return text::kRegionNameTaken;
  return {};
}

}  // namespace zo::devices
