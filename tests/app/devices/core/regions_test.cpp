// Region names (filter, cut, refusals) and the add and rename of regions through the manager.
#include <gtest/gtest.h>

#include "app/devices/core/DeviceTexts.h"
#include "app/devices/core/RegionNames.h"
#include "tests/app/devices/core/fakes.h"

namespace zo::devices::testing {
namespace {

// The name tests call the free functions on literal strings, while the edit tests build a Fixture
// from table rows and drive its manager. An edit's result is read in three places: the rows of the
// fake store, the notices the view collected and the refresh count. Adding and editing act on the
// highlighted node, so select comes before addRegion and regionToEdit. Notices and refreshes add
// up over a test, so the order of its steps matters.
TEST(RegionNamesTest, FiltersMarksAndCutsWithoutSplittingACharacter) {
  struct Case {
    const char* typed;
    const char* shown;
  };
  // The limit of 15 counts UTF-16 units, not bytes or characters. The four-byte character takes
  // two: after 14 letters it would reach 16 and is dropped, after 13 it ends exactly at 15 and
  // only the z is cut.
  const Case cases[] = {
      {"ab#cd", "abcd"},
      {"【仓库】", "仓库"},
      {"a-b c\"d", "a-b c\"d"},  // hyphen-minus, space and '"' stay
      {"x\ty\nz\r", "xyz"},
      {"！（，：；？￥—‘’“”…、。）", ""},      // the full-width and typographic marks
      {"!$%&'()*+,./:;<=>?@[\\]^_`{|}~", ""},  // every ASCII mark but '"' and '-'
      {"一二三四五六七八九十一二三四五", "一二三四五六七八九十一二三四五"},  // 15 units stay whole
      {"一二三四五六七八九十一二三四五六", "一二三四五六七八九十一二三四五"},
      // A supplementary-plane character at position 15 would need units 15 and 16: it goes whole.
      {"abcdefghijklmn\xF0\x9F\x98\x80", "abcdefghijklmn"},
      {"abcdefghijklm\xF0\x9F\x98\x80z", "abcdefghijklm\xF0\x9F\x98\x80"},
      {"   ", "   "},
      {"bad\xFFtext", "bad\xFFtext"},  // a stray byte is kept as it is, not read past
      {"\xC3【a】\xE3\x80",
       "\xC3"
       "a\xE3\x80"},  // a cut-off sequence before a mark and at the end
  };
  for (const Case& c : cases) EXPECT_EQ(regionNameAfterEdit(c.typed), c.shown) << c.typed;
}

TEST(RegionNamesTest, RefusesEmptyReservedAndTakenNames) {
  std::vector<Node> regions{makeRootNode(), nodeOf(region("仓库"))};
  EXPECT_EQ(refuseRegionName("", regions), text::kRegionNameEmpty);
  // The root is in the list too, yet its name must give the reserved notice, not the taken one.
  EXPECT_EQ(refuseRegionName("区域", regions), text::kRegionNameReserved);
  EXPECT_EQ(refuseRegionName("仓库", regions), text::kRegionNameTaken);
  EXPECT_EQ(refuseRegionName("仓库 ", regions), "");  // no trimming
  EXPECT_EQ(refuseRegionName("  ", regions), "");     // blanks are a name
}

TEST(RegionEditTest, AddsUnderTheHighlightedRegionOnly) {
  Fixture f({region("A"), device("D", "A")});
  f.manager->select(f.node("D"));
  // This refusal also puts up kChooseParentRegion, the one notice expected at the end of the test.
  EXPECT_FALSE(f.manager->canAddRegion());
  f.manager->select(f.node("A"));
  ASSERT_TRUE(f.manager->canAddRegion());
  FormResult r = f.manager->addRegion("A#1");
  EXPECT_TRUE(r.close);
  EXPECT_EQ(f.store->rows.back().regionName, "A1");
  EXPECT_EQ(f.store->rows.back().fatherRegion, "A");
  // A1 was stored after D but comes first, as sub-regions precede devices.
  EXPECT_EQ(f.names(f.node("A")->belowArr), (std::vector<std::string>{"A1", "D"}));
  EXPECT_EQ(f.refreshes, 1);

  f.manager->select(f.manager->tree().root());
  EXPECT_TRUE(f.manager->addRegion("B").close);
  // A region directly under the root stores the root's name as its father, not an empty string.
  EXPECT_EQ(f.store->rows.back().fatherRegion, "区域");
  EXPECT_EQ(f.view.notices, std::vector<std::string>{text::kChooseParentRegion});
  EXPECT_EQ(f.refreshes, 2);
}

TEST(RegionEditTest, RefusalsAndFailedWritesKeepTheDialogOpenWithoutARefresh) {
  Fixture f({region("A")});
  f.manager->select(f.node("A"));
  struct Case {
    const char* typed;
    const char* field;
    const char* notice;
  };
  const Case cases[] = {
      {"", "", text::kRegionNameEmpty},
      {"区域", "区域", text::kRegionNameReserved},
      {"A", "A", text::kRegionNameTaken},
      {"#A!", "A", text::kRegionNameTaken},
  };
  for (const Case& c : cases) {
    // Cleared so that the comparison below sees this case's notice alone.
    f.view.notices.clear();
    FormResult r = f.manager->addRegion(c.typed);
    EXPECT_FALSE(r.close);
    EXPECT_EQ(r.field, c.field);
    EXPECT_EQ(f.view.notices, std::vector<std::string>{c.notice});
  }
  f.store->failInsert = true;
  // "B" passes the name checks, so only the store's insert can fail here.
  EXPECT_FALSE(f.manager->addRegion("B").close);
  EXPECT_EQ(f.view.notices.back(), text::kRegionNotAdded);
  EXPECT_EQ(f.refreshes, 0);
  EXPECT_EQ(f.store->rows.size(), 1u);
}

TEST(RegionEditTest, RenameMovesChildrenAndAFailedOneCanBeRetried) {
  Fixture f({region("A"), region("A1", "A"), device("d", "A"), device("x", "A1")});
  f.manager->select(f.node("A"));
  EXPECT_EQ(f.manager->doubleClick(f.node("A")), DeviceManager::Open::EditRegion);
  Node a = f.manager->regionToEdit();
  ASSERT_TRUE(a);
  EXPECT_FALSE(f.manager->renameRegion(a, "A").close);  // its own name counts as taken
  EXPECT_EQ(f.view.notices.back(), text::kRegionNameTaken);

  f.store->failRename = true;
  EXPECT_FALSE(f.manager->renameRegion(a, "B").close);
  EXPECT_EQ(f.view.notices.back(), text::kRegionNotRenamed);
  EXPECT_EQ(a->regionName, "A");  // unchanged in memory, so the retry starts from the stored name
  EXPECT_EQ(f.refreshes, 0);

  f.store->failRename = false;
  EXPECT_TRUE(f.manager->renameRegion(a, "B").close);
  EXPECT_EQ(f.refreshes, 1);
  // Rows name their parent by text, so the rename must reach the rows of A1 and d as well; x names
  // A1 and keeps its place.
  EXPECT_EQ(f.names(f.node("B")->belowArr), (std::vector<std::string>{"A1", "d"}));
  EXPECT_EQ(f.names(f.node("A1")->belowArr), std::vector<std::string>{"x"});
  EXPECT_TRUE(f.manager->tree().isHighlighted(f.node("B")));
}

TEST(RegionEditTest, TheRootCannotBeEdited) {
  Fixture f({region("A")});
  EXPECT_EQ(f.manager->doubleClick(f.manager->tree().root()), DeviceManager::Open::Nothing);
  f.manager->select(f.manager->tree().root());
  EXPECT_FALSE(f.manager->regionToEdit());
  f.manager->select(nullptr);
  EXPECT_FALSE(f.manager->regionToEdit());
  // In call order: the double click on the root, regionToEdit with the root highlighted, then
  // regionToEdit with nothing highlighted.
  EXPECT_EQ(f.view.notices, (std::vector<std::string>{text::kRegionNotEditable, text::kRegionNotEditable,
                                                      text::kChooseRegionToEdit}));
}

}  // namespace
}  // namespace zo::devices::testing
