// Usage: `auto tree = zo::model::buildRegionTree(db.showAllDeviceItem());` then walk `tree.root`.
//
// The one region/device tree of tab_Devices: the root region "区域" (made here, never stored),
// regions nested below it, devices below their region, every child list in row order. The live
// tree, the device-management tree and the settings navigator each derive their own view (state
// rows, check marks, flat lists) from it.
//
// The build is pure (it reads rows and never writes the table) and always ends, whatever the
// rows hold:
//   - a region whose parent row comes later in the table is still placed under that parent;
//   - a row whose parent is itself, part of a loop of regions, or no region at all is shown
//     directly under the root, and listed in `misplaced` (so a page can still edit or delete it);
//   - two regions with one name: rows naming that name go below the first of them only.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/model/DevItem.h"
#include "app/model/SqliteTool.h"

namespace zo::model {

// Why a row was put directly under the root instead of under the region it names.
enum class MisplacedReason {
  kOwnParent,      // a region that names itself as its parent
  kLoop,           // a region on a loop of regions naming each other
  kMissingParent,  // the named parent region does not exist (or the name is empty)
};

struct MisplacedRow {
  std::shared_ptr<DevItem> node;
  MisplacedReason reason;
};

struct RegionTree {
  std::shared_ptr<DevItem> root;               // the root region "区域"
  std::vector<std::shared_ptr<DevItem>> rows;  // one node per row, in row order (root not included)
  std::vector<MisplacedRow> misplaced;         // in row order
};

// The root region node: regionName "区域", a region, video_quality "1", every other text empty.
std::shared_ptr<DevItem> makeRootRegionNode();

// Builds the tree from rows of tab_Devices (DataBase::showAllDeviceItem gives regions first,
// then devices, each in table order, so sub-regions come before devices in every child list).
RegionTree buildRegionTree(const SqlRows& rows);
// The same from nodes already made; their child lists are replaced.
RegionTree buildRegionTree(std::vector<std::shared_ptr<DevItem>> nodes);

// Every node below `node` in pre-order (each child, then what is below it), with its depth below
// `node` (children are depth 1). With `includeSelf` the list starts with `node` at depth 0.
struct PlacedNode {
  std::shared_ptr<DevItem> node;
  int depth = 0;
};
std::vector<PlacedNode> nodesInPreorder(const std::shared_ptr<DevItem>& node, bool includeSelf);

// The first device node with this UID, or null.
std::shared_ptr<DevItem> findDeviceNode(const RegionTree& tree, const std::string& uid);
// The region node a child naming `name` is placed under (the root for "区域"), or null.
std::shared_ptr<DevItem> findRegionNode(const RegionTree& tree, const std::string& name);

// Whether two nodes stand for the same row across rebuilds (each rebuild makes new nodes): equal
// dev_uid, regionName, fatherRegion and isTheRegion.
bool sameNodeKey(const DevItem& a, const DevItem& b);

// One log line for a misplaced row.
std::string describeMisplaced(const MisplacedRow& row);
// Writes the line of each misplaced row to `sink` (stderr when empty), each distinct line once per
// process, so a tree rebuilt on every page show does not repeat it. Safe from any thread.
void logMisplacedOnce(const RegionTree& tree, const std::function<void(const std::string&)>& sink = {});

}  // namespace zo::model
