#include "app/devices/core/RegionNames.h"

#include "app/devices/core/DeviceTexts.h"
#include "app/devices/core/Utf8Text.h"
#include "app/model/TextCut.h"

namespace zo::devices {

bool isFilteredFromRegionName(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0D:
      return true;
    case 0x2014:
    case 0x2018:
    case 0x2019:
    case 0x201C:
    case 0x201D:
    case 0x2026:
    case 0x3001:
    case 0x3002:
    case 0x3010:
    case 0x3011:
    case 0xFF01:
    case 0xFF08:
    case 0xFF09:
    case 0xFF0C:
    case 0xFF1A:
    case 0xFF1B:
    case 0xFF1F:
    case 0xFFE5:
      return true;
    default:
      break;
  }
  if (c < 0x21 || c > 0x7E) return false;
  bool alnum = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  return !alnum && c != '"' && c != '-';
}

std::string filterRegionName(const std::string& name) {
  std::string out;
  forEachCodePoint(name, [&](char32_t c, std::string_view bytes) {
    if (!isFilteredFromRegionName(c)) out.append(bytes);
  });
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
