// The device-management tree: flat orders, child order, rows that cannot be placed normally, and
// the check cascade that travels downwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "app/model/RegionTree.h"
#include "tests/app/devices/core/fakes.h"

namespace zo::devices::testing {
namespace {

using Names = std::vector<std::string>;

struct TreeCase {
  const char* what;
  std::vector<ShellDevice> rows;
  Names total;    // totalItemArr
  Names regions;  // regionsArr
  Names rootChildren;
};

TEST(DeviceTreeTest, BuildsTheListsFromTheRows) {
  const TreeCase cases[] = {
      {"empty table", {}, {"区域"}, {"区域"}, {}},
      {"A, A1, A1x, A2 placed by parent index",
       {region("A"), region("A1", "A"), region("A1x", "A1"), region("A2", "A")},
       {"区域", "A", "A1", "A2", "A1x"},
       {"区域", "A", "A1", "A2", "A1x"},
       {"A"}},
      {"A, A1, A2, A1x",
       {region("A"), region("A1", "A"), region("A2", "A"), region("A1x", "A1")},
       {"区域", "A", "A1", "A1x", "A2"},
       {"区域", "A", "A1", "A1x", "A2"},
       {"A"}},
      {"sub-regions before devices under a region, whatever the table order",
       {device("D1", "A"), region("A"), device("D2", "A"), region("B", "A")},
       {"区域", "A", "B", "D1", "D2"},
       {"区域", "A", "B"},
       {"A"}},
      {"a device whose region is missing shows under the root",
       {region("A"), device("LOST", "gone")},
       {"区域", "A", "LOST"},
       {"区域", "A"},
       {"A", "LOST"}},
      {"a region that is its own parent shows under the root",
       {region("S", "S"), device("D", "S")},
       {"区域", "S", "D"},
       {"区域", "S"},
       {"S"}},
      {"two regions naming each other show under the root, each once",
       {region("X", "Y"), region("Y", "X"), device("D", "X")},
       {"区域", "X", "D", "Y"},
       {"区域", "X", "Y"},
       {"X", "Y"}},
      {"a region whose parent row comes later is placed under that parent",
       {region("late-child", "P"), region("P")},
       {"区域", "P", "late-child"},
       {"区域", "P", "late-child"},
       {"P"}},
  };
  for (const TreeCase& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f(c.rows);
    const DeviceTree& tree = f.manager->tree();
    EXPECT_EQ(f.names(tree.totalItemArr()), c.total);
    EXPECT_EQ(f.names(tree.regionsArr()), c.regions);
    EXPECT_EQ(f.names(tree.root()->belowArr), c.rootChildren);
    EXPECT_TRUE(isRoot(tree.totalItemArr().front()));
    // Every node but the root stands in exactly one child list.
    for (const Node& n : tree.totalItemArr()) {
      if (n == tree.root()) continue;
      int parents = 0;
      for (const Node& p : tree.totalItemArr())
        parents += static_cast<int>(std::count(p->belowArr.begin(), p->belowArr.end(), n));
      EXPECT_EQ(parents, 1) << nodeText(*n);
    }
  }
}

// The placement rule as written, one row at a time into a plain vector (the row's parent found by
// a scan, the row inserted in the middle): slow, but plainly the rule.
Names placedByTheRule(const std::vector<ShellDevice>& rows) {
  std::vector<Node> nodes;
  for (const ShellDevice& r : rows) nodes.push_back(nodeOf(r));
  zo::model::RegionTree built = zo::model::buildRegionTree(nodes);
  std::map<const DevItem*, const DevItem*> parentOf;
  for (const zo::model::PlacedNode& p : zo::model::nodesInPreorder(built.root, true))
    for (const Node& child : p.node->belowArr) parentOf[child.get()] = p.node.get();
  std::vector<Node> total{built.root};
  std::map<const DevItem*, size_t> children;
  std::vector<bool> placed(built.rows.size(), false);
  for (bool progress = true; progress;) {
    progress = false;
    for (size_t i = 0; i < built.rows.size(); ++i) {
      if (placed[i] || !parentOf.count(built.rows[i].get())) continue;
      const DevItem* parent = parentOf[built.rows[i].get()];
      auto at = std::find_if(total.begin(), total.end(), [&](const Node& n) { return n.get() == parent; });
      if (at == total.end()) continue;
      size_t k = static_cast<size_t>(at - total.begin()), c = ++children[parent];
      total.insert(
          parent == built.root.get() ? total.end() : total.begin() + long(std::min(total.size(), k + c)),
          built.rows[i]);
      placed[i] = true;
      progress = true;
    }
  }
  Names out;
  for (const Node& n : total) out.push_back(nodeText(*n));
  return out;
}

TEST(DeviceTreeTest, LargeTablesArePlacedAsTheRuleSays) {
  // Random tables: regions below earlier or later regions, on loops, below nothing; devices
  // anywhere, some in regions that do not exist.
  for (unsigned seed = 1; seed <= 20; ++seed) {
    std::mt19937 random(seed);
    const int regions = 5 + int(random() % 60), devices = int(random() % 200);
    auto someRegion = [&] {
      unsigned pick = random() % 20;
      return pick == 0   ? std::string("区域")
             : pick == 1 ? "missing"
                         : "R" + std::to_string(random() % regions);
    };
    std::vector<ShellDevice> rows;
    for (int i = 0; i < regions; ++i) rows.push_back(region("R" + std::to_string(i), someRegion()));
    for (int i = 0; i < devices; ++i) rows.push_back(device("D" + std::to_string(i), someRegion()));
    std::shuffle(rows.begin(), rows.end(), random);
    // As the table is read: regions first, each kind in table order.
    std::stable_partition(rows.begin(), rows.end(), [](const ShellDevice& r) { return r.isTheRegion; });
    Fixture f(rows);
    std::vector<std::string> shown;
    for (const Node& n : f.manager->tree().totalItemArr()) shown.push_back(nodeText(*n));
    EXPECT_EQ(shown, placedByTheRule(rows)) << "seed " << seed;
    EXPECT_EQ(shown.size(), rows.size() + 1) << "seed " << seed;  // every row placed, the root first
  }
}

TEST(DeviceTreeTest, ADuplicateRegionNameTakesItsChildrenOnlyOnce) {
  Fixture f({region("R"), region("R"), device("D", "R")});
  int holding = 0;
  for (const Node& n : f.manager->tree().regionsArr()) holding += static_cast<int>(n->belowArr.size() == 1);
  EXPECT_EQ(holding, 1);
  EXPECT_EQ(f.names(f.node("R")->belowArr), Names{"D"});
}

TEST(DeviceTreeTest, DeviceTextShowsTheNameInParentheses) {
  EXPECT_EQ(nodeText(*nodeOf(device("ABCD-123456-ABCDE"))), "ABCD-123456-ABCDE");
  EXPECT_EQ(nodeText(*nodeOf(device("ABCD-123456-ABCDE", "区域", "门口"))), "ABCD-123456-ABCDE (门口)");
}

// Rows: A (devices a1, a2), B under A (device b1), device r1 under the root.
std::vector<ShellDevice> cascadeRows() {
  return {region("A"),       region("B", "A"),  device("a1", "A"),
          device("a2", "A"), device("b1", "B"), device("r1")};
}

TEST(DeviceTreeTest, TicksTravelDownwardsOnly) {
  struct Step {
    const char* node;
    bool tick;
  };
  struct CascadeCase {
    const char* what;
    std::vector<Step> steps;
    Names ticked;  // the check list afterwards, in order
  };
  const CascadeCase cases[] = {
      {"the root ticks everything, itself last",
       {{"区域", true}},
       {"A", "B", "b1", "a1", "a2", "r1", "区域"}},
      {"unticking one device leaves the rest",
       {{"区域", true}, {"a1", false}},
       {"A", "B", "b1", "a2", "r1", "区域"}},
      {"a region is added after its descendants, each once",
       {{"b1", true}, {"A", true}},
       {"b1", "B", "a1", "a2", "A"}},
      {"a device below an unticked region leaves the region unticked", {{"a1", true}}, {"a1"}},
      {"unticking a region unticks what is below it", {{"区域", true}, {"A", false}}, {"r1", "区域"}},
  };
  for (const CascadeCase& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f(cascadeRows());
    for (const Step& s : c.steps) f.manager->tick(f.node(s.node), s.tick);
    EXPECT_EQ(f.ticked(), c.ticked);
    EXPECT_TRUE(f.manager->tree().isHighlighted(f.node(c.steps.back().node)));
    EXPECT_EQ(f.refreshes, 0);  // ticking stores nothing
  }
}

TEST(DeviceTreeTest, MarksAndHighlightFollowNodesAcrossRebuildsByKey) {
  Fixture f(cascadeRows());
  f.manager->tick(f.node("A"), true);
  Node oldB = f.node("B");
  f.manager->reload();
  ASSERT_NE(f.node("B"), oldB);  // new objects
  EXPECT_TRUE(f.manager->tree().isTicked(f.node("B")));
  // The list holds the new objects, so removing one by identity works after a rebuild.
  EXPECT_NE(
      std::find(f.manager->tree().checkList().begin(), f.manager->tree().checkList().end(), f.node("B")),
      f.manager->tree().checkList().end());
  EXPECT_TRUE(f.manager->tree().isHighlighted(f.node("A")));
}

// A region name may hold a pasted control character, also the one the tree's node keys used to
// join their fields with: region "a" under "b<US>区域" and region "a<US>b" under the root joined to
// the same key, so a tick on one went to the other after a rebuild (and a delete took it), and
// ticking the root left one of them out.
TEST(DeviceTreeTest, ControlCharactersInNamesNeverMakeTwoNodesOne) {
  const std::string us = "\x1f";
  const std::string outer = "b" + us + "区域", inner = "a", lookalike = "a" + us + "b";
  const std::vector<ShellDevice> rows = {region(outer), region(inner, outer), region(lookalike)};
  for (const auto& [tick, other] : {std::pair{inner, lookalike}, std::pair{lookalike, inner}}) {
    SCOPED_TRACE(tick);
    Fixture f(rows);
    f.manager->tick(f.node(tick), true);
    f.manager->reload();
    EXPECT_EQ(f.ticked(), Names{tick});
    EXPECT_TRUE(f.manager->tree().isTicked(f.node(tick)));
    EXPECT_FALSE(f.manager->tree().isTicked(f.node(other)));
  }
  {
    Fixture f(rows);
    f.manager->tick(f.node("区域"), true);
    Names ticked = f.ticked();
    std::sort(ticked.begin(), ticked.end());
    Names all = {"区域", outer, inner, lookalike};
    std::sort(all.begin(), all.end());
    EXPECT_EQ(ticked, all);
  }
}

}  // namespace
}  // namespace zo::devices::testing
