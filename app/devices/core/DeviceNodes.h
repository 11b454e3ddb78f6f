// Nodes of the device-management tree: one DevItem per row of tab_Devices plus the root region
// "区域", which is never stored. A rebuild makes new node objects, so a node is recognised across
// rebuilds by its key: dev_uid, regionName, fatherRegion and isTheRegion together.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/core/Ports.h"
#include "app/model/DevItem.h"
#include "app/model/DeviceRow.h"

namespace zo::devices {

using Node = std::shared_ptr<DevItem>;
using zo::app::ShellDevice;

// The root region's name, also the fatherRegion of a child of the root.
const std::string& rootRegionName();

bool sameNode(const DevItem& a, const DevItem& b);
inline bool sameNode(const Node& a, const Node& b) { return a && b && sameNode(*a, *b); }
bool isRegion(const Node& node);
bool isRoot(const Node& node);

Node makeRootNode();
Node nodeOf(const ShellDevice& row);
using zo::model::rowOf;

// The text a node shows: a region's name; a device's UID, then " (name)" when it has a name.
std::string nodeText(const DevItem& node);

// The nodes below `node` in pre-order (children in child order, each followed by its own nodes
// below); never `node` itself; empty for a device. A node met twice is not walked again.
std::vector<Node> nodesBelow(const Node& node);

}  // namespace zo::devices
