#include "app/devices/core/DeviceTree.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "app/model/RegionTree.h"

namespace zo::devices {

namespace {

// A node's key as one string (the fields sameNode compares). Each field goes in behind its length:
// a name may hold any character, a pasted control character too, so no separator could keep two
// different nodes apart.
std::string keyOf(const DevItem& n) {
  std::string key(n.isNodeAsRegion() ? "R" : "D");
  for (const std::string* field : {&n.dev_uid, &n.regionName, &n.fatherRegion})
    key.append(std::to_string(field->size())).append(1, ':').append(*field);
  return key;
}

}  // namespace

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
  // Every check-list entry whose key a new node has becomes that node (the first with that key).
  if (checks_.empty()) return;
  std::unordered_map<std::string, Node> byKey;
  for (const Node& node : total_) byKey.emplace(keyOf(*node), node);
  for (Node& entry : checks_)
    if (entry)
      if (auto it = byKey.find(keyOf(*entry)); it != byKey.end()) entry = it->second;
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
    std::unordered_set<std::string> ticks;
    for (const Node& n : checks_)
      if (n) ticks.insert(keyOf(*n));
    for (const Node& n : below)
      if (ticks.insert(keyOf(*n)).second) checks_.push_back(n);
    if (ticks.insert(keyOf(*highlight_)).second) checks_.push_back(highlight_);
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

// The flat list while it is built: a sequence of node numbers that finds a number's position and
// inserts at a position in logarithmic time (a treap ordered by position, each node knowing its
// parent), so a table of thousands of rows is placed without moving the list for every row.
class PositionList {
 public:
  explicit PositionList(size_t capacity)
      : left_(capacity, -1),
        right_(capacity, -1),
        up_(capacity, -1),
        size_(capacity, 1),
        priority_(capacity) {
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (uint64_t& p : priority_) {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      p = x;
    }
  }
  int size() const { return sizeOf(root_); }
  void insert(int at, int id) {
    int a, b;
    split(root_, at, a, b);
    root_ = merge(merge(a, id), b);
    up_[static_cast<size_t>(root_)] = -1;
  }
  int positionOf(int id) const {
    int at = sizeOf(left(id));
    for (int n = id; up(n) >= 0; n = up(n))
      if (right(up(n)) == n) at += sizeOf(left(up(n))) + 1;
    return at;
  }
  // The numbers in list order.
  std::vector<int> inOrder() const {
    std::vector<int> out, stack;
    for (int n = root_; n >= 0 || !stack.empty();) {
      for (; n >= 0; n = left(n)) stack.push_back(n);
      n = stack.back();
      stack.pop_back();
      out.push_back(n);
      n = right(n);
    }
    return out;
  }

 private:
  static size_t at(int n) { return static_cast<size_t>(n); }
  int left(int n) const { return left_[at(n)]; }
  int right(int n) const { return right_[at(n)]; }
  int up(int n) const { return up_[at(n)]; }
  int sizeOf(int n) const { return n < 0 ? 0 : size_[at(n)]; }
  void pull(int n) {
    size_[at(n)] = 1 + sizeOf(left(n)) + sizeOf(right(n));
    if (left(n) >= 0) up_[at(left(n))] = n;
    if (right(n) >= 0) up_[at(right(n))] = n;
  }
  int merge(int a, int b) {
    if (a < 0) return b;
    if (b < 0) return a;
    if (priority_[at(a)] > priority_[at(b)]) {
      right_[at(a)] = merge(right(a), b);
      pull(a);
      return a;
    }
    left_[at(b)] = merge(a, left(b));
    pull(b);
    return b;
  }
  // The first `count` of `n`'s list into `a`, the rest into `b`.
  void split(int n, int count, int& a, int& b) {
    if (n < 0) {
      a = b = -1;
      return;
    }
    if (sizeOf(left(n)) < count) {
      split(right(n), count - sizeOf(left(n)) - 1, right_[at(n)], b);
      pull(n);
      a = n;
    } else {
      split(left(n), count, a, left_[at(n)]);
      pull(n);
      b = n;
    }
    if (a >= 0) up_[at(a)] = -1;
    if (b >= 0) up_[at(b)] = -1;
  }

  std::vector<int> left_, right_, up_, size_;
  std::vector<uint64_t> priority_;
  int root_ = -1;
};

}  // namespace

void DeviceTree::rebuild(const std::vector<ShellDevice>& rows) {
  std::vector<Node> nodes;
  nodes.reserve(rows.size());
  for (const ShellDevice& row : rows) nodes.push_back(nodeOf(row));
  zo::model::RegionTree built = zo::model::buildRegionTree(nodes);
  zo::model::logMisplacedOnce(built);

  // The flat list: each node in row order goes right after its parent's children placed so far,
  // counted from the parent's position (a child of the root goes last); a node whose parent is not
  // placed yet waits for the next pass. Node 0 is the root, node i + 1 the row i.
  const size_t count = built.rows.size();
  std::unordered_map<const DevItem*, int> number{{built.root.get(), 0}};
  for (size_t i = 0; i < count; ++i) number.emplace(built.rows[i].get(), static_cast<int>(i + 1));
  std::vector<int> parentOf(count + 1, -1);
  for (const zo::model::PlacedNode& p : zo::model::nodesInPreorder(built.root, true))
    if (auto up = number.find(p.node.get()); up != number.end())
      for (const Node& child : p.node->belowArr)
        if (auto it = number.find(child.get()); it != number.end())
          parentOf[static_cast<size_t>(it->second)] = up->second;
  std::vector<bool> placed(count + 1, false);
  std::vector<int> placedChildren(count + 1, 0);
  PositionList list(count + 1);
  list.insert(0, 0);
  placed[0] = true;
  std::vector<int> waiting;
  for (int id = 1; id <= static_cast<int>(count); ++id) waiting.push_back(id);
  for (bool progress = true; progress && !waiting.empty();) {
    progress = false;
    std::vector<int> still;
    for (int id : waiting) {
      const int parent = parentOf[static_cast<size_t>(id)];
      if (parent < 0 || !placed[static_cast<size_t>(parent)]) {
        if (parent >= 0) still.push_back(id);  // a row in no child list is never placed
        continue;
      }
      const int c = ++placedChildren[static_cast<size_t>(parent)];
      list.insert(parent == 0 ? list.size() : std::min(list.size(), list.positionOf(parent) + c), id);
      placed[static_cast<size_t>(id)] = true;
      progress = true;
    }
    waiting = std::move(still);
  }
  std::vector<Node> total;
  total.reserve(count + 1);
  for (int id : list.inOrder())
    total.push_back(id == 0 ? built.root : built.rows[static_cast<size_t>(id - 1)]);
  adopt(built.root, std::move(total));
}

}  // namespace zo::devices
