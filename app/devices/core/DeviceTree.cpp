#include "app/devices/core/DeviceTree.h"

#include <algorithm>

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

namespace {

// Stand-in for the shared region-tree builder: for each row, the index of its parent row, or -1 for
// the root (a child of "区域", a row whose parent is missing, itself, or part of a cycle).
std::vector<int> parentsOf(const std::vector<Node>& nodes) {
  const int n = static_cast<int>(nodes.size());
  std::vector<int> parent(n, -1);
  for (int i = 0; i < n; ++i) {
    if (nodes[i]->fatherRegion == rootRegionName()) continue;
    for (int j = 0; j < n; ++j)
      if (j != i && nodes[j]->isNodeAsRegion() && nodes[j]->regionName == nodes[i]->fatherRegion) {
        parent[i] = j;
        break;
      }
  }
  // A row on a cycle (its parent chain comes back to it) goes under the root.
  std::vector<bool> onCycle(n, false);
  for (int i = 0; i < n; ++i) {
    int p = parent[i];
    for (int steps = 0; p >= 0 && p != i && steps < n; ++steps) p = parent[p];
    onCycle[i] = p == i;
  }
  for (int i = 0; i < n; ++i)
    if (onCycle[i]) parent[i] = -1;
  return parent;
}

}  // namespace

void DeviceTree::rebuild(const std::vector<ShellDevice>& rows) {
  Node root = makeRootNode();
  std::vector<Node> nodes;
  nodes.reserve(rows.size());
  for (const ShellDevice& row : rows) nodes.push_back(nodeOf(row));
  std::vector<int> parent = parentsOf(nodes);

  // Place in row order; a node whose parent is not placed yet waits for it. A child of a region
  // goes right after that region's children placed so far; a child of the root goes last.
  std::vector<Node> total{root};
  std::vector<bool> placed(nodes.size(), false);
  for (bool progress = true; progress;) {
    progress = false;
    for (size_t i = 0; i < nodes.size(); ++i) {
      if (placed[i] || (parent[i] >= 0 && !placed[parent[i]])) continue;
      const Node& p = parent[i] >= 0 ? nodes[parent[i]] : root;
      p->addSonItem(nodes[i]);
      if (p == root) {
        total.push_back(nodes[i]);
      } else {
        size_t k = static_cast<size_t>(std::find(total.begin(), total.end(), p) - total.begin());
        total.insert(total.begin() + static_cast<long>(std::min(total.size(), k + p->belowArr.size())),
                     nodes[i]);
      }
      placed[i] = true;
      progress = true;
    }
  }
  adopt(std::move(root), std::move(total));
}

}  // namespace zo::devices
