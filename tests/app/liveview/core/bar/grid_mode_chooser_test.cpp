// Choosing a grid mode: what the live screen is asked to do from each grid state (a grid, a pane
// shown alone, the one-pane mode), as a list of calls in order.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/liveview/core/bar/GridModeChooser.h"

namespace {

using namespace zo::liveview;
using Log = std::vector<std::string>;

// A grid held in plain fields. Queries return them silently, while commands log a line and, where
// they change something the chooser can query, update the field too, so a read after a command
// sees its effect. The first pane's camera and the selected uid stay as the case set them.
class FakeGrid : public GridModeHost {
 public:
  int rememberedMode() override { return remembered; }
  // Logs even when the value is unchanged: going from a pane shown alone to mode 4 expects
  // "remember 4" twice.
  void setRememberedMode(int m) override {
    remembered = m;
    log.push_back("remember " + std::to_string(m));
  }
  int gridMode() override { return grid; }
  // No expected list contains a "grid" line, so a call to this setter from the chooser fails the
  // case.
  void setGridMode(int m) override {
    grid = m;
    log.push_back("grid " + std::to_string(m));
  }
  bool paneShownAlone() override { return alone; }
  std::optional<GridCamera> firstPaneCamera() override { return first; }
  std::optional<GridCamera> singleViewCamera() override { return single; }
  std::optional<std::string> selectedPaneCameraUid() override { return selected; }
  void clearSingleView() override {
    single.reset();
    log.push_back("clear single");
  }
  // The position of this line in the log is part of the check: it comes early when changing to
  // another grid, but last when the shown mode is chosen again while a pane is alone in it.
  void clearPaneShownAlone() override {
    alone = false;
    log.push_back("clear alone");
  }
  void relayGrid() override { log.push_back("relay"); }
  // An empty optional means no pane is left out. Leaving the one-pane mode gives "resume except A"
  // with a live camera there and "resume all" with position 0 empty.
  void resumeDecoding(const std::optional<std::string>& except) override {
    log.push_back(except ? "resume except " + *except : "resume all");
  }
  void restartLive() override { log.push_back("restart"); }
  // Leaves the single view camera as it was; in this fake only showFirstPaneAlone replaces it.
  void takeFirstPaneAsSingleView() override { log.push_back("take first"); }
  void saveRecordingToResume(const std::string& uid) override { log.push_back("save " + uid); }
  void stopCameraLive(const std::string& uid) override { log.push_back("stop " + uid); }
  // Copies the first pane's camera even when there is none, so the single view may end up empty
  // while a pane still counts as shown alone.
  void showFirstPaneAlone() override {
    single = first;
    alone = true;
    log.push_back("show first");
  }
  void startCameraLive(const std::string& uid) override { log.push_back("start " + uid); }

  int remembered = 4, grid = 4;
  bool alone = false;
  std::optional<GridCamera> first, single;
  std::optional<std::string> selected;
  Log log;
};

// The flags are given by position, so their order must match the declaration of GridCamera;
// reordering bool fields there would still compile and change what the cases test.
GridCamera live(const std::string& uid) { return {uid, true, true, true, false, false}; }

// One row: the grid state before the choice, the tag passed to applyGridMode, and the complete log
// expected from it.
struct Case {
  const char* name;
  int remembered, grid;
  bool alone;
  std::optional<GridCamera> first, single;
  std::optional<std::string> selected;
  // The chosen mode, with 0 for one pane, 1 for four, 4 for nine and 5 for sixteen. A tag past the
  // modes falls back on the remembered one: tag 8 with 5 remembered logs "remember 5".
  int tag;
  Log want;
};

// Lists are compared whole, so a missing, extra or swapped call fails the case.
TEST(GridModeChooser, FromEachGridState) {
  // With every flag false, choosing one pane only remembers the mode and lays out again; a live
  // camera or an empty position 0 adds "restart".
  GridCamera offline{"A", false, false, false, false, false};
  GridCamera recordingB = live("B");
  recordingB.isRecording = true;
  // Copied from the recording camera so that the two differ in listening alone. That one flag
  // decides the outcome: without it B is saved and stopped, with it neither line appears.
  GridCamera recordingListeningB = recordingB;
  recordingListeningB.isListening = true;

  const Case cases[] = {
      {"the mode shown, no pane alone: nothing", 4, 4, false, live("A"), std::nullopt, "A", 4, {}},
      {"9 panes over a pane shown alone: back to 3 x 3 with live video",
       1,
       0,
       true,
       live("A"),
       live("B"),
       "B",
       4,
       {"clear single", "clear alone", "remember 4", "resume except B", "remember 4", "relay", "restart"}},
      {"one pane while position 0 is offline: layout only",
       4,
       4,
       false,
       offline,
       std::nullopt,
       "A",
       0,
       {"remember 0", "relay"}},
      {"one pane with a live camera at position 0",
       4,
       4,
       false,
       live("A"),
       std::nullopt,
       "A",
       0,
       {"remember 0", "relay", "restart"}},
      {"one pane with position 0 empty",
       4,
       4,
       false,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       0,
       {"remember 0", "relay", "restart"}},
      {"one pane over another pane alone: the recording is kept, then the camera stops",
       1,
       0,
       true,
       live("A"),
       recordingB,
       "B",
       0,
       {"remember 0", "take first", "save B", "stop B", "show first", "start A", "resume except A"}},
      {"one pane over a pane alone that records and listens: it keeps playing",
       1,
       0,
       true,
       live("A"),
       recordingListeningB,
       "B",
       0,
       {"remember 0", "take first", "show first", "start A", "resume except A"}},
      {"one pane over position 0 shown alone: nothing to move",
       1,
       0,
       true,
       live("A"),
       live("A"),
       "A",
       0,
       {"remember 0", "take first"}},
      {"one pane over a pane alone, position 0 empty",
       1,
       0,
       true,
       std::nullopt,
       live("B"),
       "B",
       0,
       {"remember 0", "take first", "stop B", "show first"}},
      {"4 panes from the one-pane mode with a live camera",
       0,
       0,
       false,
       live("A"),
       std::nullopt,
       "A",
       1,
       {"clear single", "clear alone", "remember 1", "resume except A", "remember 1", "relay", "restart"}},
      {"4 panes from the one-pane mode, position 0 empty",
       0,
       0,
       false,
       std::nullopt,
       std::nullopt,
       std::nullopt,
       1,
       {"clear single", "clear alone", "remember 1", "relay", "resume all", "restart"}},
      {"16 panes from 9",
       4,
       4,
       false,
       live("A"),
       std::nullopt,
       "A",
       5,
       {"clear single", "clear alone", "remember 5", "relay", "restart"}},
      {"a tag beyond the modes reapplies the remembered one",
       5,
       4,
       false,
       live("A"),
       std::nullopt,
       "A",
       8,
       {"clear single", "clear alone", "remember 5", "relay", "restart"}},
      {"the shown mode while a pane is alone in it",
       4,
       4,
       true,
       live("A"),
       live("A"),
       "A",
       4,
       {"remember 4", "relay", "resume except A", "restart", "clear alone"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fake for each row, so no state or log line carries over from the row before.
    FakeGrid g;
    // Fields are assigned directly because the setters would log, and the comparison below needs a
    // log that holds only the chooser's calls.
    g.remembered = c.remembered;
    g.grid = c.grid;
    g.alone = c.alone;
    g.first = c.first;
    g.single = c.single;
    g.selected = c.selected;
    applyGridMode(g, c.tag);
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the trace names
    // the row that failed.
    EXPECT_EQ(g.log, c.want);
  }
}

}  // namespace
