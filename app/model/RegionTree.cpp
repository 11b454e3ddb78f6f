/*
 * Turns flat table rows into one region tree and offers lookups and a flat listing over it. The
 * build indexes regions by name, resolves each row's parent to a row index, marks the regions on
 * loops, and only then attaches children, so each step relies on the one before being complete.
 * The same node objects are shared by the row list, the misplaced list and the child lists.
 * Lookups scan the rows, while the pre-order listing follows the child lists.
 */
#include "app/model/RegionTree.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <unordered_map>

#include "app/model/DataBase.h"

namespace zo::model {

namespace {

// A row's parent, as an index into the rows; these two mean the root.
constexpr long kRootParent = -1;
// Both markers are negative, so neither can be taken for a row index, and a walk up the parents
// stops at either.
constexpr long kNoParent = -2;

}  // namespace

std::shared_ptr<DevItem> makeRootRegionNode() {
  return std::make_shared<DevItem>("", "", "", "", "", "", "", 1, DataBase::kRootRegion, true, "", false);
}

RegionTree buildRegionTree(const SqlRows& rows) {
  std::vector<std::shared_ptr<DevItem>> nodes;
  nodes.reserve(rows.size());
  for (const auto& row : rows) nodes.push_back(DevItem::initWithNSDictionary(row));
  return buildRegionTree(std::move(nodes));
}

RegionTree buildRegionTree(std::vector<std::shared_ptr<DevItem>> nodes) {
  RegionTree tree;
  tree.root = makeRootRegionNode();
  // Nulls go before any index is taken, because the vectors below all use the same row numbers.
  std::erase(nodes, nullptr);
  tree.rows = std::move(nodes);
  const auto& rows = tree.rows;
  const long n = static_cast<long>(rows.size());

  std::vector<bool> isRegion(n);
  std::unordered_map<std::string, long> firstRegion;  // a region's name -> its first row
  for (long i = 0; i < n; ++i) {
    // Nodes may come from an earlier build; without this they would keep their old children beside
    // the new ones.
    rows[i]->belowArr.clear();
    isRegion[i] = rows[i]->isNodeAsRegion();
    // emplace keeps an existing entry, so the first region with a name wins.
    if (isRegion[i]) firstRegion.emplace(rows[i]->regionName, i);
  }

  std::vector<long> parent(n, kNoParent);
  for (long i = 0; i < n; ++i) {
    const std::string& father = rows[i]->fatherRegion;
    // The root's name is tested before the map, so a stored region with that same name does not
    // draw children away from the root.
    if (father == DataBase::kRootRegion) {
      parent[i] = kRootParent;
    } else if (auto it = firstRegion.find(father); it != firstRegion.end()) {
      parent[i] = it->second;
    }
  }

  // Regions whose chain of parents comes back to themselves: each region has one parent, so
  // following the chain from every unvisited region finds every loop in one pass.
  enum : char { kUnseen, kOnPath, kDone };
  std::vector<char> seen(n, kUnseen);
  std::vector<bool> onLoop(n, false);
  std::vector<long> path;
  for (long i = 0; i < n; ++i) {
    // The map holds regions only, so a device is never a parent and cannot be part of a loop.
    if (!isRegion[i] || seen[i] != kUnseen) continue;
    path.clear();
    long at = i;
    while (at >= 0 && seen[at] == kUnseen) {
      seen[at] = kOnPath;
      path.push_back(at);
      at = parent[at];
    }
    // Meeting a row of the current path means a new loop; meeting a finished row means an earlier
    // walk has settled it. With A under B, B under C and C under B, the path is A, B, C and the
    // walk returns to B. Going backwards marks C and B and stops, so A stays off the loop and
    // keeps its place under B.
    if (at >= 0 && seen[at] == kOnPath) {
      for (auto p = path.rbegin(); p != path.rend(); ++p) {
        onLoop[*p] = true;
        if (*p == at) break;
      }
    }
    for (long p : path) seen[p] = kDone;
  }

  for (long i = 0; i < n; ++i) {
    const auto& node = rows[i];
    // This test must come first: rows on a loop have a valid parent index, and the last branch
    // would hang them on each other, out of the root's reach.
    if (onLoop[i]) {
      tree.misplaced.push_back({node, parent[i] == i ? MisplacedReason::kOwnParent : MisplacedReason::kLoop});
      tree.root->addSonItem(node);
    } else if (parent[i] == kNoParent) {
      tree.misplaced.push_back({node, MisplacedReason::kMissingParent});
      tree.root->addSonItem(node);
    } else if (parent[i] == kRootParent) {
      tree.root->addSonItem(node);
    } else {
      rows[parent[i]]->addSonItem(node);
    }
  }
  return tree;
}

// Children are pushed in reverse so that the first one is popped first. For children A and B, with
// C below A, the list is A, C, B with depths 1, 2, 1.
std::vector<PlacedNode> nodesInPreorder(const std::shared_ptr<DevItem>& node, bool includeSelf) {
  std::vector<PlacedNode> out;
  if (!node) return out;
  // An explicit stack: a tree from buildRegionTree has no loops, but may be thousands deep.
  std::vector<PlacedNode> stack;
  if (includeSelf) {
    stack.push_back({node, 0});
  } else {
    for (auto it = node->belowArr.rbegin(); it != node->belowArr.rend(); ++it) stack.push_back({*it, 1});
  }
  while (!stack.empty()) {
    PlacedNode at = std::move(stack.back());
    stack.pop_back();
    for (auto it = at.node->belowArr.rbegin(); it != at.node->belowArr.rend(); ++it)
      stack.push_back({*it, at.depth + 1});
    // The entry is moved out only after its children have been read from it.
    out.push_back(std::move(at));
  }
  return out;
}

std::shared_ptr<DevItem> findDeviceNode(const RegionTree& tree, const std::string& uid) {
  for (const auto& node : tree.rows)
    if (!node->isNodeAsRegion() && node->dev_uid == uid) return node;
  return nullptr;
}

// The first match in row order is also the region that buildRegionTree puts children under when
// names repeat.
std::shared_ptr<DevItem> findRegionNode(const RegionTree& tree, const std::string& name) {
  if (name == DataBase::kRootRegion) return tree.root;
  for (const auto& node : tree.rows)
    if (node->isNodeAsRegion() && node->regionName == name) return node;
  return nullptr;
}

bool sameNodeKey(const DevItem& a, const DevItem& b) {
  return a.dev_uid == b.dev_uid && a.regionName == b.regionName && a.fatherRegion == b.fatherRegion &&
         a.isTheRegion == b.isTheRegion;
}

std::string describeMisplaced(const MisplacedRow& row) {
  const DevItem& node = *row.node;
  std::string what = node.isNodeAsRegion() ? "region \"" + node.regionName + "\"" : "device " + node.dev_uid;
  switch (row.reason) {
    case MisplacedReason::kOwnParent:
      return "region tree: " + what + " names itself as its parent; shown under the root";
    case MisplacedReason::kLoop:
      return "region tree: " + what + " is on a loop of regions (parent \"" + node.fatherRegion +
             "\"); shown under the root";
    case MisplacedReason::kMissingParent:
      break;
  }
  return "region tree: " + what + " names no existing region (\"" + node.fatherRegion +
         "\"); shown under the root";
}

void logMisplacedOnce(const RegionTree& tree, const std::function<void(const std::string&)>& sink) {
  static std::mutex lock;
  static std::set<std::string> written;  // guarded by lock
  for (const auto& row : tree.misplaced) {
    std::string line = describeMisplaced(row);
    {
      // The lock covers only the set, so a slow sink does not hold up other threads. The whole
      // line is the key: a row whose parent name changes is logged again.
      std::lock_guard<std::mutex> guard(lock);
      if (!written.insert(line).second) continue;
    }
    if (sink)
      sink(line);
    else
      std::fprintf(stderr, "%s\n", line.c_str());
  }
}

}  // namespace zo::model
