#include "app/devices/core/DeviceTree.h"

#include <algorithm>
#include <unordered_map>

#include "app/model/RegionTree.h"

namespace zo::devices {

DeviceTree::DeviceTree() { adopt(makeRootNode(), {}); }

void DeviceTree::adopt(Node root, std::vector<Node> total) {
  root_ = std::move(root);
  total_ = std::move(total);
  if (total_.empty() || total_.front() != root_) total_.insert(total_.begin(), root_);
  regions_.clear();
  for (const Node& node : total_)
    if (isRegion(node)) regions_.push_back(node);
  carryMarks();
}

void DeviceTree::carryMarks() {
  // Every check-list entry whose key a new node has becomes that node.
  for (Node& entry : checks_)
    for (const Node& node : total_)
      if (sameNode(entry, node)) {
        entry = node;
        break;
      }
}

Node DeviceTree::currentHighlighted() const {
  for (const Node& node : total_)
    if (sameNode(node, highlight_)) return node;
  return nullptr;
}

bool DeviceTree::isTicked(const Node& node) const {
  return std::any_of(checks_.begin(), checks_.end(), [&](const Node& n) { return sameNode(n, node); });
}

void DeviceTree::tick(const Node& node, bool ticked) {
  if (!node) return;
  for (const Node& n : total_)
    if (sameNode(n, node)) highlight_ = n;
  if (!highlight_) return;
  std::vector<Node> below = nodesBelow(highlight_);
  if (ticked) {
    for (const Node& n : below)
      if (!isTicked(n)) checks_.push_back(n);
    if (!isTicked(highlight_)) checks_.push_back(highlight_);
    return;
  }
  for (const Node& n : below) untick(n);
  untick(highlight_);
  checks_.erase(
      std::remove_if(checks_.begin(), checks_.end(), [&](const Node& n) { return sameNode(n, node); }),
      checks_.end());
}

void DeviceTree::untick(const Node& node) {
  checks_.erase(std::remove(checks_.begin(), checks_.end(), node), checks_.end());
}

std::vector<Node> DeviceTree::tickedDevices() const {
  std::vector<Node> out;
  for (const Node& n : checks_)
    if (n && !n->isNodeAsRegion()) out.push_back(n);
  return out;
}

Node DeviceTree::tickedRegionNamed(const std::string& name) const {
  for (const Node& n : checks_)
    if (n && n->regionName == name) return n;
  return nullptr;
}

Node DeviceTree::regionNamed(const std::string& name) const {
  for (const Node& n : regions_)
    if (n->regionName == name) return n;
  return nullptr;
}

bool DeviceTree::hasDeviceUid(const std::string& uid) const {
  return std::any_of(total_.begin(), total_.end(), [&](const Node& n) { return n->dev_uid == uid; });
}

}  // namespace zo::devices

namespace zo::devices {

void DeviceTree::rebuild(const std::vector<ShellDevice>& rows) {
  std::vector<Node> nodes;
  nodes.reserve(rows.size());
  for (const ShellDevice& row : rows) nodes.push_back(nodeOf(row));
  zo::model::RegionTree built = zo::model::buildRegionTree(nodes);
  zo::model::logMisplacedOnce(built);

  // The flat list: each node in row order goes right after its parent's children placed so far (a
  // child of the root goes last); a node whose parent is not placed yet waits for it.
  std::unordered_map<const DevItem*, const DevItem*> parentOf;
  std::unordered_map<const DevItem*, size_t> placedChildren;
  for (const zo::model::PlacedNode& p : zo::model::nodesInPreorder(built.root, true))
    for (const Node& child : p.node->belowArr) parentOf[child.get()] = p.node.get();
  std::vector<Node> total{built.root};
  std::vector<bool> placed(built.rows.size(), false);
  auto indexOf = [&](const DevItem* n) {
    for (size_t i = 0; i < total.size(); ++i)
      if (total[i].get() == n) return i;
    return total.size();
  };
  for (bool progress = true; progress;) {
    progress = false;
    for (size_t i = 0; i < built.rows.size(); ++i) {
      if (placed[i]) continue;
      const DevItem* parent = parentOf.count(built.rows[i].get()) ? parentOf[built.rows[i].get()] : nullptr;
      if (!parent) continue;  // not in the tree (never happens: every row is placed somewhere)
      size_t k = indexOf(parent);
      if (k == total.size()) continue;  // its parent is not placed yet
      size_t c = ++placedChildren[parent];
      if (parent == built.root.get())
        total.push_back(built.rows[i]);
      else
        total.insert(total.begin() + static_cast<long>(std::min(total.size(), k + c)), built.rows[i]);
      placed[i] = true;
      progress = true;
    }
  }
  adopt(built.root, std::move(total));
}

}  // namespace zo::devices
