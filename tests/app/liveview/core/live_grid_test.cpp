// The pane grid's model: pane counts of the modes, positions, what a mode shows and where the
// selection goes.
#include <gtest/gtest.h>

#include "app/liveview/core/LiveGrid.h"
#include "app/model/MyDefCamera.h"

namespace {

using namespace zo::liveview;

TEST(LiveGrid, PaneCountsOfTheModes) {
  const std::pair<int64_t, int64_t> modes[] = {{0, 1},  {1, 4},  {2, 6},  {3, 8}, {4, 9},
                                               {5, 16}, {6, 25}, {7, 36}, {8, 9}, {-1, 9}};
  for (auto [mode, count] : modes) EXPECT_EQ(paneCountOfMode(mode), count) << mode;
  const std::pair<int64_t, int64_t> preferred[] = {{1, 4},  {2, 6},  {3, 8}, {4, 9}, {5, 16},
                                                   {6, 25}, {7, 36}, {0, 1}, {8, 1}, {-2, 1}};
  for (auto [mode, count] : preferred) EXPECT_EQ(preferredPaneCount(mode), count) << mode;
}

TEST(LiveGrid, PositionsCountFromTheTopLeft) {
  // 3 x 3: row 2 (top), column 0 is position 0; row 0 (bottom), column 2 is position 8.
  EXPECT_EQ(panePosition(2, 0, 3), 0);
  EXPECT_EQ(panePosition(0, 2, 3), 8);
  // Each square grid's positions, as the table gives them (c - 2r + 2, c - 4r + 12, ...).
  for (int64_t n : {2, 3, 4, 5, 6})
    for (int64_t r = 0; r < n; ++r)
      for (int64_t c = 0; c < n; ++c) EXPECT_EQ(panePosition(r, c, n), c + n * (n - 1 - r));
}

TEST(LiveGrid, BuiltForTheLargestModeEveryPaneHasItsOwnPosition) {
  const std::pair<int64_t, size_t> built[] = {{4, 9}, {5, 16}, {6, 25}, {7, 36},
                                              {2, 9}, {3, 9},  {9, 9},  {-1, 9}};
  for (auto [largest, panes] : built) {
    LiveGrid grid(largest, 0);
    ASSERT_EQ(grid.panes().size(), panes) << largest;
    for (size_t i = 0; i < panes; ++i) EXPECT_EQ(grid.panes()[i].position, int64_t(i));
  }
}

TEST(LiveGrid, ModeShowsAtMostTheBuiltPanesAndMovesASelectionThatLeaves) {
  LiveGrid grid(4, 4);  // 9 panes
  EXPECT_EQ(grid.visibleCount(), 9);
  grid.setMode(7);  // 36 asked of a 9-pane grid
  EXPECT_EQ(grid.visibleCount(), 9);
  ASSERT_TRUE(grid.select(5));
  grid.setMode(4);
  EXPECT_EQ(grid.selectedPosition(), 5);  // still shown: kept
  grid.setMode(1);
  EXPECT_EQ(grid.visibleCount(), 4);
  EXPECT_EQ(grid.selectedPosition(), 0);  // beyond the four: back to the top left
  EXPECT_FALSE(grid.select(4));
  EXPECT_FALSE(grid.isVisible(4));
}

TEST(LiveGrid, PanesFindTheirCameraByUid) {
  LiveGrid grid(4, 4);
  auto cam = MyDefCamera::create("ZOTEST-000001-ABCDE", "admin", "");
  grid.pane(3)->camera = cam;
  grid.pane(7)->camera = cam;
  ASSERT_NE(grid.paneOf("ZOTEST-000001-ABCDE"), nullptr);
  EXPECT_EQ(grid.paneOf("ZOTEST-000001-ABCDE")->position, 3);
  EXPECT_EQ(grid.paneOf("ZOTEST-000002-ABCDE"), nullptr);
  EXPECT_EQ(grid.visibleHolders("ZOTEST-000001-ABCDE"), 2);
  grid.setMode(1);
  EXPECT_EQ(grid.visibleHolders("ZOTEST-000001-ABCDE"), 1);

  LivePane& pane = *grid.pane(3);
  cam->isTalking = true;
  pane.checkStatusOfItemTalkAndMonitor();
  EXPECT_EQ(pane.talkIcon, icons::kTalkOn);
  EXPECT_EQ(pane.listenIcon, icons::kListenOff);
  pane.alarmIcon = icons::kAlarmOn;
  pane.resetIcons();
  EXPECT_EQ(pane.talkIcon, icons::kTalkOff);
  EXPECT_EQ(pane.alarmIcon, icons::kAlarmOff);
}

}  // namespace
