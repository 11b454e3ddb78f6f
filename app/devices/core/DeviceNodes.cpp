/*
 * Builds and compares the nodes of the device tree. Table rows and the root become DevItem objects
 * here, and a key comparison recognises a node again after a rebuild has replaced its object. The
 * downward walk goes by object address instead, so two nodes with equal keys are both listed.
 */
#include "app/devices/core/DeviceNodes.h"

#include <algorithm>

#include "app/shell/core/Texts.h"

namespace zo::devices {

const std::string& rootRegionName() {
  static const std::string name = zo::shell::text::kRootRegion;
  return name;
}

// Nickname, user and password stay out of the key, so editing them keeps a node's marks, while a
// new name or parent region makes it a different node.
bool sameNode(const DevItem& a, const DevItem& b) {
  return a.dev_uid == b.dev_uid && a.regionName == b.regionName && a.fatherRegion == b.fatherRegion &&
         a.isTheRegion == b.isTheRegion;
}

bool isRegion(const Node& node) { return node && node->isNodeAsRegion(); }

bool isRoot(const Node& node) { return isRegion(node) && node->regionName == rootRegionName(); }

Node makeRootNode() {
  return std::make_shared<DevItem>("", "", "", "", "", "", "", 1, rootRegionName(), true, "", false);
}

Node nodeOf(const ShellDevice& r) {
  return std::make_shared<DevItem>(r.dev_uid, r.dev_nickname, r.dev_name, r.dev_pwd, r.view_acc, r.view_pwd,
                                   r.channel, r.video_quality, r.regionName, r.isTheRegion, r.fatherRegion,
                                   r.isAutoSize);
}

std::string nodeText(const DevItem& node) {
  if (node.isNodeAsRegion()) return node.regionName;
  if (node.dev_name.empty()) return node.dev_uid;
  return node.dev_uid + " (" + node.dev_name + ")";
}

namespace {
// The seen list starts with the walk's origin, so a child list that leads back to an ancestor ends
// there instead of recursing for ever.
void walk(const Node& node, std::vector<Node>& out, std::vector<const DevItem*>& seen) {
  for (const Node& child : node->belowArr) {
    if (!child || std::find(seen.begin(), seen.end(), child.get()) != seen.end()) continue;
    seen.push_back(child.get());
    out.push_back(child);
    if (child->isNodeAsRegion()) walk(child, out, seen);
  }
}
}  // namespace

std::vector<Node> nodesBelow(const Node& node) {
  std::vector<Node> out;
  if (!isRegion(node)) return out;
  std::vector<const DevItem*> seen{node.get()};
  walk(node, out, seen);
  return out;
}

}  // namespace zo::devices
