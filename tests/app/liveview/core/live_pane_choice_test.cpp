// A double-clicked device's pane: the selected one when empty, else the first free one of the
// preferred grid or a hidden place, with its assignment row written once the start runs.
#include <algorithm>

#include "tests/app/liveview/core/live_fixture.h"
#include "tests/app/model/test_util.h"

namespace {

using namespace livetest;
using zo::liveview::LiveController;

class PaneChoice : public LiveFixture {
 protected:
  void SetUp() override {
    LiveFixture::SetUp();
    defaults->set("UserHasLogined", true);
    defaults->set("Total_Picture_Number_Mode", int64_t(4));  // 9 panes preferred, 4 shown
  }
  // Logs the camera in and double-clicks it; the start follows 0.3 s later.
  void doubleClick(int i, bool login = true) {
    if (login) report(uidOf(i), ZO_CONNECT_LOGGED_IN);
    controller->doubleClickToStartPlayDevice(uidOf(i));
    queue.advance(LiveController::kDoubleClickStartMs);
  }
  int64_t rowOf(int i) {
    for (const auto& a : controller->assignments())
      if (a.uid == uidOf(i)) return a.index;
    return -1;
  }
};

TEST_F(PaneChoice, SelectedEmptyPaneFirstThenTheFirstFreeThenAHiddenPlace) {
  for (int i = 0; i < 6; ++i) addDevice(uidOf(i), true);
  start();
  controller->grid().select(3);
  doubleClick(0);
  EXPECT_TRUE(controller->grid().pane(3)->holds(uidOf(0)));
  EXPECT_EQ(rowOf(0), 3);
  EXPECT_EQ(commands->count("startLiveShow1 " + uidOf(0)), 1u);
  // The selected pane is taken: the first free one.
  doubleClick(1);
  EXPECT_EQ(rowOf(1), 0);
  doubleClick(2);
  EXPECT_EQ(rowOf(2), 1);
  doubleClick(3);
  EXPECT_EQ(rowOf(3), 2);
  // Every shown pane is taken: the first index beyond them without a row, shown nowhere.
  doubleClick(4);
  EXPECT_EQ(rowOf(4), 4);
  EXPECT_EQ(controller->grid().paneOf(uidOf(4)), nullptr);
  EXPECT_EQ(commands->count("startLiveShow1 " + uidOf(4)), 1u);
  EXPECT_EQ(view.binds.back(), uidOf(4) + "@-1");
  // It plays without decoding (its pictures would go nowhere) until a larger grid shows it; the
  // flag comes after the start, which turns the camera's decoding on.
  EXPECT_EQ(commands->count("decode0 " + uidOf(4)), 1u);
  EXPECT_EQ(commands->count("decode1 " + uidOf(4)), 0u);
  const auto calls = commands->calls();
  const auto started = std::find(calls.begin(), calls.end(), "startLiveShow1 " + uidOf(4));
  EXPECT_NE(std::find(started, calls.end(), "decode0 " + uidOf(4)), calls.end());
  controller->showGridMode(4);
  queue.advance(LiveController::kRestartDelayMs);
  controller->startPlayWithLittleDelay();
  queue.advance(LiveController::kRestartDelayMs);
  EXPECT_TRUE(controller->grid().pane(4)->holds(uidOf(4)));
  EXPECT_GE(commands->count("decode1 " + uidOf(4)), 1u);
  EXPECT_EQ(commands->count("startLiveShow1 " + uidOf(4)), 1u);  // already playing: not started again
}

TEST_F(PaneChoice, AStaleRowOfTheDeviceIsReplacedByWhereItIsShown) {
  addDevice(uidOf(0), true, 7);  // a row at a hidden index from some earlier run
  addDevice(uidOf(1), true, 0);
  start();
  report(uidOf(1), ZO_CONNECT_LOGGED_IN);  // pane 0 is taken by its own device
  ASSERT_TRUE(controller->grid().pane(0)->holds(uidOf(1)));
  doubleClick(0);
  EXPECT_EQ(rowOf(0), 1);
  size_t rows = 0;
  for (const auto& a : controller->assignments()) rows += a.uid == uidOf(0);
  EXPECT_EQ(rows, 1u);
}

TEST_F(PaneChoice, RefusalsAndTheGateOfLiveVideo) {
  addDevice(uidOf(0), true);
  addDevice(uidOf(1), true);
  start();
  // A second double click within the 0.3 s is ignored.
  report(uidOf(0), ZO_CONNECT_LOGGED_IN);
  controller->doubleClickToStartPlayDevice(uidOf(0));
  controller->doubleClickToStartPlayDevice(uidOf(0));
  queue.advance(LiveController::kDoubleClickStartMs);
  EXPECT_EQ(commands->count("startLiveShow1 " + uidOf(0)), 1u);
  // A camera that is not logged in: nothing.
  doubleClick(1, /*login=*/false);
  EXPECT_EQ(controller->grid().paneOf(uidOf(1)), nullptr);
  EXPECT_EQ(rowOf(1), -1);
  // Without a logged-in user nothing starts, also after the login.
  defaults->set("UserHasLogined", false);
  doubleClick(1);
  EXPECT_EQ(rowOf(1), -1);
}

// Every shown pane taken, two devices double-clicked within the 0.3 s before their starts: each
// gets its own hidden place, and the table holds one row per place (as the sqlite3 shell reads it),
// also when the same device is double-clicked twice.
TEST_F(PaneChoice, DevicesDoubleClickedInQuickSuccessionGetHiddenPlacesOfTheirOwn) {
  for (int i = 0; i < 6; ++i) addDevice(uidOf(i), true);
  start();
  for (int i = 0; i < 4; ++i) doubleClick(i);
  for (int i : {4, 5}) report(uidOf(i), ZO_CONNECT_LOGGED_IN);
  controller->doubleClickToStartPlayDevice(uidOf(4));
  controller->doubleClickToStartPlayDevice(uidOf(4));
  controller->doubleClickToStartPlayDevice(uidOf(5));
  queue.advance(LiveController::kDoubleClickStartMs);
  EXPECT_EQ(rowOf(4), 4);
  EXPECT_EQ(rowOf(5), 5);
  const std::string path = (dir / "mirvane.sqlite").string();
  EXPECT_EQ(testutil::sqliteShell(path,
                                  "SELECT num_inLiveShowV, count(*) FROM tab_DevicesInLiveShowView "
                                  "WHERE num_inLiveShowV >= 4 GROUP BY num_inLiveShowV;"),
            "4|1\n5|1\n");
  commands->drainQueues();
  EXPECT_EQ(commands->count("startLiveShow1 " + uidOf(4)), 1u);
  EXPECT_EQ(commands->count("startLiveShow1 " + uidOf(5)), 1u);
}

// A camera of a one-key add that logs in during the 0.3 s before a double-clicked device's start
// takes the first pane that is free on screen, not the one the double click has just chosen (whose
// row is written only with the start): no two rows ever share an index.
TEST_F(PaneChoice, AOneKeyLoginBeforeADoubleClickedStartTakesAnotherPane) {
  addDevice(uidOf(0), true);
  addDevice(uidOf(1), true);
  start();
  report(uidOf(0), ZO_CONNECT_LOGGED_IN);
  controller->doubleClickToStartPlayDevice(uidOf(0));  // the selected pane 0, stored with the start
  cam(uidOf(1))->isOneKeyAdded = true;
  report(uidOf(1), ZO_CONNECT_LOGGED_IN);
  queue.advance(LiveController::kDoubleClickStartMs);
  EXPECT_EQ(rowOf(0), 0);
  EXPECT_EQ(rowOf(1), 1);
  EXPECT_TRUE(controller->grid().pane(0)->holds(uidOf(0)));
  EXPECT_TRUE(controller->grid().pane(1)->holds(uidOf(1)));
  const std::string path = (dir / "mirvane.sqlite").string();
  EXPECT_EQ(testutil::sqliteShell(path,
                                  "SELECT num_inLiveShowV, count(*) FROM tab_DevicesInLiveShowView "
                                  "GROUP BY num_inLiveShowV;"),
            "0|1\n1|1\n");
}

// A pane whose row the database does not take (refused here by a trigger, as a busy, full or
// read-only database refuses it) still plays, and a notice says it will not come back after a
// restart; once the database takes rows again, the next choice is stored without a notice.
TEST_F(PaneChoice, APaneTheDatabaseDoesNotStoreIsSaid) {
  addDevice(uidOf(0), true);
  addDevice(uidOf(1), true);
  start();
  const std::string path = (dir / "mirvane.sqlite").string();
  const std::string rows = "SELECT dev_uid, num_inLiveShowV FROM tab_DevicesInLiveShowView ORDER BY dev_uid;";
  testutil::sqliteShell(path,
                        "CREATE TRIGGER refuse BEFORE INSERT ON tab_DevicesInLiveShowView "
                        "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END;");
  doubleClick(0);
  EXPECT_TRUE(controller->grid().pane(0)->holds(uidOf(0)));
  EXPECT_EQ(commands->count("startLiveShow1 " + uidOf(0)), 1u);
  EXPECT_TRUE(notices.up);
  EXPECT_EQ(notices.text, LiveController::kPaneNotStored);
  EXPECT_EQ(testutil::sqliteShell(path, rows), "");

  testutil::sqliteShell(path, "DROP TRIGGER refuse;");
  notices.up = false;
  doubleClick(1);
  EXPECT_FALSE(notices.up);
  EXPECT_EQ(testutil::sqliteShell(path, rows), uidOf(1) + "|1\n");
}

// The operator takes a double-clicked device back before its start runs: "停止显示" on the pane it
// was given, or a disconnect from the tree's menu. The start does not run, no row comes back, and
// (for the pane stopped) a new double click starts the device again.
TEST_F(PaneChoice, ADeviceTakenBackWithinTheDelayIsNotStarted) {
  for (const bool disconnect : {false, true}) {
    SCOPED_TRACE(disconnect ? "disconnected" : "pane stopped");
    const int i = disconnect ? 1 : 0;
    if (!controller) {
      addDevice(uidOf(0), true);
      addDevice(uidOf(1), true);
      start();
    }
    report(uidOf(i), ZO_CONNECT_LOGGED_IN);
    controller->grid().select(i);
    commands->clear();
    controller->doubleClickToStartPlayDevice(uidOf(i));
    ASSERT_TRUE(controller->grid().pane(i)->holds(uidOf(i)));
    if (disconnect) {
      controller->disConnectDevice(*controller->nodeOf(uidOf(i)));
    } else {
      controller->stopAndRemoveForLiveShowView();
    }
    queue.advance(LiveController::kDoubleClickStartMs);
    commands->drainQueues();
    queue.runDue();
    EXPECT_EQ(commands->count("startLiveShow1 " + uidOf(i)), 0u);
    EXPECT_EQ(commands->count("decode1 " + uidOf(i)), 0u);
    EXPECT_EQ(rowOf(i), -1);
    EXPECT_FALSE(cam(uidOf(i))->isLiveShow);
    EXPECT_EQ(controller->grid().pane(i)->camera, nullptr);
    if (!disconnect) {
      controller->doubleClickToStartPlayDevice(uidOf(i));
      queue.advance(LiveController::kDoubleClickStartMs);
      EXPECT_EQ(commands->count("startLiveShow1 " + uidOf(i)), 1u);
      EXPECT_EQ(rowOf(i), i);
    }
  }
}

}  // namespace
