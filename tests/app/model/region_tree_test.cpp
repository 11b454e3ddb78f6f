/*
 * Checks that flat device and region rows become one tree under a fixed root, whatever order the
 * rows come in and however broken their parent names are. Short texts are turned into rows, built
 * into a tree, and drawn back as indented text that is compared with the expected drawing. Rows
 * whose parent cannot be used hang from the root and are also listed with a reason. Further tests
 * cover lookups, node keys, very deep nesting, the log of misplaced rows and a build from a real
 * database file.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/model/DataBase.h"
#include "app/model/RegionTree.h"
#include "tests/app/model/test_util.h"

using namespace zo::model;

namespace {

// A row as a short text: "R name father" for a region, "D uid father" for a device.
SqlRow row(const std::string& text) {
  auto first = text.find(' '), second = text.find(' ', first + 1);
  std::string kind = text.substr(0, first);
  // Without a second space the count is huge and substr stops at the end of the text. The name
  // itself cannot hold a space, but the father can, since it takes all that follows. "D d2 " gives
  // the name d2 and an empty father.
  std::string name = text.substr(first + 1, second - first - 1);
  std::string father = second == std::string::npos ? "" : text.substr(second + 1);
  if (kind == "R")
    return {{"regionName", name},
            {"isTheRegion", int64_t(1)},
            {"fatherRegion", father},
            {"dev_uid", std::string()}};
  // The region name stays empty for a device, so a device can never serve as the father of another
  // row by that column.
  return {{"dev_uid", name},
          {"dev_name", std::string("n") + name},
          {"regionName", std::string()},
          {"isTheRegion", int64_t(0)},
          {"fatherRegion", father}};
}

// The tree as indented lines, each node's label (a region's name, a device's UID).
std::string drawn(const RegionTree& tree) {
  std::string out;
  for (const auto& placed : nodesInPreorder(tree.root, true)) {
    // The root has depth 0 and starts at the margin; each level below adds two spaces.
    out += std::string(placed.depth * 2, ' ');
    out += placed.node->isNodeAsRegion() ? placed.node->regionName : placed.node->dev_uid;
    out += "\n";
  }
  return out;
}

// Lists the misplaced nodes in the order the tree reports them, each followed by a space. The
// expected texts therefore end in a space, as in "Lost:missing ".
std::string misplacedList(const RegionTree& tree) {
  std::string out;
  for (const auto& m : tree.misplaced) {
    out += m.node->isNodeAsRegion() ? m.node->regionName : m.node->dev_uid;
    out += m.reason == MisplacedReason::kOwnParent ? ":self "
           : m.reason == MisplacedReason::kLoop    ? ":loop "
                                                   : ":missing ";
  }
  return out;
}

// One build: the rows in stored order, the drawing expected from drawn() and the text expected
// from misplacedList().
struct TreeCase {
  const char* name;
  std::vector<std::string> rows;
  const char* tree;
  const char* misplaced;
};

// In the loop of X and Y, both members move to the root and are reported, while Z and d1 keep
// their own parents X and Y, because only the loop's members have no way up. The same holds for
// Out below P, although its row comes first. A missing father moves only the row that names it:
// Kid stays below Lost. Siblings keep row order, so A lists A1, A2, d1, d3.
const TreeCase kCases[] = {
    {"empty table", {}, "区域\n", ""},
    {"regions first then devices, children in row order",
     {"R A 区域", "R A1 A", "R B 区域", "R A2 A", "D d1 A", "D d0 区域", "D d2 A1", "D d3 A"},
     "区域\n  A\n    A1\n      d2\n    A2\n    d1\n    d3\n  B\n  d0\n",
     ""},
    {"child region stored before its parent",
     {"R A1x A1", "R A1 A", "R A 区域", "D d1 A1x"},
     "区域\n  A\n    A1\n      A1x\n        d1\n",
     ""},
    {"orphan region keeps what is below it",
     {"R Lost Gone", "R Kid Lost", "D d1 Lost"},
     "区域\n  Lost\n    Kid\n    d1\n",
     "Lost:missing "},
    {"self-parent", {"R Me Me", "D d1 Me"}, "区域\n  Me\n    d1\n", "Me:self "},
    {"two-region loop and a region hanging below it",
     {"R X Y", "R Y X", "R Z X", "D d1 Y"},
     "区域\n  X\n    Z\n  Y\n    d1\n",
     "X:loop Y:loop "},
    {"three-region loop reached from outside first",
     {"R Out P", "R P Q", "R Q S", "R S P"},
     "区域\n  P\n    Out\n  Q\n  S\n",
     "P:loop Q:loop S:loop "},
    {"duplicate region name: children go to the first only",
     {"R Hall 区域", "R B 区域", "R Hall B", "D d1 Hall"},
     "区域\n  Hall\n    d1\n  B\n    Hall\n",
     ""},
    {"device without a region",
     {"R A 区域", "D d1 Nowhere", "D d2 ", "D d3 A"},
     "区域\n  A\n    d3\n  d1\n  d2\n",
     "d1:missing d2:missing "},
    {"a region named like the root is an ordinary child",
     {"R 区域 区域", "D d1 区域"},
     "区域\n  区域\n  d1\n",
     ""},
};

TEST(RegionTree, BuildsEveryCaseAndEnds) {
  for (const auto& c : kCases) {
    // The checks below do not stop the loop, so a failure needs the case name to be told apart.
    SCOPED_TRACE(c.name);
    SqlRows rows;
    for (const auto& r : c.rows) rows.push_back(row(r));
    RegionTree tree = buildRegionTree(rows);
    EXPECT_EQ(drawn(tree), c.tree);
    EXPECT_EQ(misplacedList(tree), c.misplaced);
    // Every row is placed exactly once (the root is not a row).
    EXPECT_EQ(tree.rows.size(), rows.size());
    // The row list shows that each row got a node; this walk shows that the nodes can be reached
    // from the root. A loop left unattached would make the count too small.
    EXPECT_EQ(nodesInPreorder(tree.root, false).size(), rows.size());
  }
}

TEST(RegionTree, RootNodeAndLookups) {
  RegionTree tree =
      buildRegionTree(SqlRows{row("R A 区域"), row("R A 区域"), row("D d1 A"), row("D d1 区域")});
  EXPECT_EQ(tree.root->regionName, DataBase::kRootRegion);
  EXPECT_TRUE(tree.root->isNodeAsRegion());
  EXPECT_EQ(tree.root->video_quality, "1");
  EXPECT_EQ(tree.root->fatherRegion, "");
  EXPECT_EQ(findRegionNode(tree, "区域"), tree.root);
  EXPECT_EQ(findRegionNode(tree, "A"), tree.rows[0]);  // the first of two regions named A
  EXPECT_EQ(findRegionNode(tree, "nope"), nullptr);
  // Two rows hold the UID d1, and the lookup returns the earlier one, below A. A region's name is
  // not found as a device.
  EXPECT_EQ(findDeviceNode(tree, "d1"), tree.rows[2]);
  EXPECT_EQ(findDeviceNode(tree, "A"), nullptr);

  // A rebuild makes new nodes; the key still recognises the same row, and only that row.
  RegionTree again = buildRegionTree(SqlRows{row("R A 区域"), row("D d1 A")});
  EXPECT_NE(again.rows[1], tree.rows[2]);
  EXPECT_TRUE(sameNodeKey(*again.rows[1], *tree.rows[2]));
  EXPECT_FALSE(sameNodeKey(*again.rows[1], *tree.rows[3]));  // same UID, other region
  // Two regions with different names and fathers do not share a key, so the root is not mistaken
  // for A.
  EXPECT_FALSE(sameNodeKey(*again.rows[0], *tree.root));
}

TEST(RegionTree, PreorderDepthsAndSubtrees) {
  RegionTree tree = buildRegionTree(SqlRows{row("R A 区域"), row("R A1 A"), row("D d1 A1"), row("D d2 A")});
  // Depth counts from the node where the walk starts, not from the root. A itself is 0 and is left
  // out, so A1 is 1 and d1 is 2.
  auto below = nodesInPreorder(findRegionNode(tree, "A"), false);
  ASSERT_EQ(below.size(), 3u);
  EXPECT_EQ(below[0].node->regionName, "A1");
  EXPECT_EQ(below[0].depth, 1);
  EXPECT_EQ(below[1].node->dev_uid, "d1");
  EXPECT_EQ(below[1].depth, 2);
  EXPECT_EQ(below[2].node->dev_uid, "d2");
  EXPECT_TRUE(nodesInPreorder(findDeviceNode(tree, "d1"), false).empty());
  // A null start gives an empty list even when the start node is asked for, so a failed lookup can
  // be passed straight in.
  EXPECT_TRUE(nodesInPreorder(nullptr, true).empty());
}

TEST(RegionTree, DeepChainStoredChildFirstEnds) {
  // 20000 nested regions stored deepest first: no recursion, and each region is placed.
  constexpr int kDepth = 20000;
  SqlRows rows;
  // Counts down so that each row comes before its father's: r19999 names r19998, and r0, stored
  // last, names the root.
  for (int i = kDepth - 1; i >= 0; --i)
    rows.push_back(
        row("R r" + std::to_string(i) + " " + (i == 0 ? std::string("区域") : "r" + std::to_string(i - 1))));
  RegionTree tree = buildRegionTree(rows);
  auto all = nodesInPreorder(tree.root, false);
  ASSERT_EQ(all.size(), size_t(kDepth));
  // r0 sits at depth 1, so r19999 sits at 20000. In a plain chain the last node in preorder is
  // also the deepest.
  EXPECT_EQ(all.back().depth, kDepth);
  EXPECT_EQ(all.back().node->regionName, "r" + std::to_string(kDepth - 1));
  EXPECT_TRUE(tree.misplaced.empty());
}

TEST(RegionTree, MisplacedRowsAreLoggedOncePerProcess) {
  // These names occur in no other test here: the log remembers rows for the whole process, so a
  // row logged earlier would give no line.
  SqlRows rows{row("R LogSelf LogSelf"), row("D LogDev LogNowhere")};
  std::vector<std::string> lines;
  auto sink = [&](const std::string& line) { lines.push_back(line); };
  logMisplacedOnce(buildRegionTree(rows), sink);
  // Builds a fresh tree from the same rows, so the second call is silent because of the rows'
  // content and not because the nodes are the same objects.
  logMisplacedOnce(buildRegionTree(rows), sink);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("\"LogSelf\" names itself"), std::string::npos) << lines[0];
  EXPECT_NE(lines[1].find("LogDev names no existing region (\"LogNowhere\")"), std::string::npos) << lines[1];
}

// From a real file: a child region stored before its parent is nested, and the build leaves every
// row in the table.
TEST(RegionTree, FromTheDatabaseKeepsEveryRow) {
  std::string dir = testutil::scratchDir("region_tree_db");
  std::string path = dir + "/mirvane.sqlite";
  auto store = DataBase::openAtPath(path);
  ASSERT_TRUE(store);
  // Fills only the name, the region flag and the father; the UID stays empty, as regions have
  // none.
  auto region = [](const std::string& name, const std::string& parent) {
    return DevItem("", "", "", "", "", "", "", 0, name, true, parent, false);
  };
  ASSERT_TRUE(store->insertIntoDevicesListWithAnDevice(region("楼层一", "大楼")));
  ASSERT_TRUE(store->insertIntoDevicesListWithAnDevice(region("大楼", "区域")));
  ASSERT_TRUE(store->insertIntoDevicesListWithAnDevice(region("环", "环")));
  ASSERT_TRUE(store->insertIntoDevicesListWithAnDevice(
      DevItem("ABCD-123456-ABCDE", "", "门口", "pw", "admin", "pw", "", 0, "", false, "楼层一", true)));
  ASSERT_TRUE(store->insertIntoDevicesListWithAnDevice(
      DevItem("ABCD-123456-ABCDF", "", "", "pw", "admin", "pw", "", 0, "", false, "没有", true)));

  RegionTree tree = buildRegionTree(store->showAllDeviceItem());
  EXPECT_EQ(drawn(tree), "区域\n  大楼\n    楼层一\n      ABCD-123456-ABCDE\n  环\n  ABCD-123456-ABCDF\n");
  // The two are 环, which names itself, and the device whose region 没有 has no row. 楼层一 is not among
  // them, though it was stored before 大楼.
  EXPECT_EQ(tree.misplaced.size(), 2u);
  // Counted in the file by a separate query, so it shows the stored rows and not the tree's own
  // list.
  EXPECT_EQ(testutil::sqliteShell(path, "select count(*) from tab_Devices"), "5\n");
}

}  // namespace
