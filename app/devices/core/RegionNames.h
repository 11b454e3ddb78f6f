// The rules for region names, shared by the add and the rename dialog: marks are filtered out as the
// name is typed, the name is cut to 15 UTF-16 units (never inside a character), and a name that is
// empty, reserved ("区域") or already held by a region of the tree is refused.
#pragma once

#include <string>
#include <vector>

#include "app/devices/core/DeviceNodes.h"

namespace zo::devices {

inline constexpr size_t kRegionNameUnits = 15;  // longest name, in UTF-16 units
inline constexpr size_t kDeviceNameUnits = 15;
inline constexpr size_t kUidFieldUnits = 20;

// `name` (UTF-8) without the characters never part of a region name: tab, line feed, carriage
// return, the ASCII marks other than the space, '"' and '-', and 18 CJK and typographic marks.
std::string filterRegionName(const std::string& name);

// What the name field shows after an edit: filtered, then cut to 15 units.
std::string regionNameAfterEdit(const std::string& typed);

// The notice that refuses `name` for a region of the tree `regions` (root first), or "" when it
// may be used. Names are compared exactly, without trimming.
std::string refuseRegionName(const std::string& name, const std::vector<Node>& regions);

}  // namespace zo::devices
