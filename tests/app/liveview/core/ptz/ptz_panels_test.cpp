// The two PTZ panels' states and geometry, and the preset list's texts.
#include <gtest/gtest.h>

#include "app/liveview/core/ptz/PtzPanels.h"

namespace zo::liveview::ptz {
namespace {

TEST(PtzSidePanel, StatesHeightsAndSavedOffset) {
  using S = SidePanel::State;
  SidePanel p;
  EXPECT_EQ(p.height(), 40);
  EXPECT_EQ(p.padButton(), (Frame{0, 20, 200, 20}));
  EXPECT_EQ(p.presetsButton(), (Frame{0, 0, 200, 20}));
  struct Step {
    bool pad;
    double scroll;
    S to;
    double height;
    Frame page;
  } steps[] = {
      {true, 0, S::PadOpen, 167.5, {0, 20, 200, 127.5}},
      {false, 0, S::PresetsOpen, 167.5, {0, 0, 200, 127.5}},
      {true, 120, S::PadOpen, 167.5, {0, 20, 200, 127.5}},
      {false, 0, S::PresetsOpen, 167.5, {0, 0, 200, 127.5}},
      {false, 80, S::Collapsed, 40, {0, 0, 200, 0}},
      {false, 0, S::PresetsOpen, 167.5, {0, 0, 200, 127.5}},
      {true, 80, S::PadOpen, 167.5, {0, 20, 200, 127.5}},
      {true, 0, S::Collapsed, 40, {0, 0, 200, 0}},
  };
  // The list's offset is taken when a click leaves the presets page: step 2 saves 120, and the 0
  // passed in step 3, with the pad open, does not replace it. Closing the pad in the last step
  // leaves no offset.
  std::optional<double> offsets[] = {std::nullopt, std::nullopt, 120.0, 120.0,
                                     80.0,         80.0,         80.0,  std::nullopt};
  for (size_t i = 0; i < std::size(steps); ++i) {
    p.clickMode(steps[i].pad, steps[i].scroll);
    EXPECT_EQ(p.state(), steps[i].to) << i;
    EXPECT_EQ(p.height(), steps[i].height) << i;
    EXPECT_EQ(p.page(), steps[i].page) << i;
    EXPECT_EQ(p.listStartOffset(), offsets[i]) << i;
  }
  // The panel is collapsed here, so this opens the presets. Frames count y from the bottom: both
  // buttons sit above the page, at 127.5 and 147.5.
  p.clickMode(false, 0);
  EXPECT_EQ(p.presetsButton(), (Frame{0, 127.5, 200, 20}));
  EXPECT_EQ(p.padButton(), (Frame{0, 147.5, 200, 20}));
  // A reopened list shows the selected row highlighted.
  EXPECT_EQ(p.selectRowNum(), 0);
  // Row 9 must survive a close and a reopen. selectRowNum() is the row plus one, so 0 means no
  // selection.
  p.selectRow(9);
  p.clickMode(false, 0);
  p.clickMode(false, 0);
  EXPECT_EQ(p.selectRowNum(), 10);
  EXPECT_EQ(p.highlightedRow(), 9);
}

TEST(PtzSidePanel, PadGeometry) {
  // Buttons are 31.818 wide with a gap of 2, a pitch of 372 / 11 = 33.818; index 7 lies two rows
  // from index 2.
  const Frame f = sidePadButton(2, 167.5);
  EXPECT_NEAR(f.x, 2 + 2 * 372.0 / 11, 1e-4);
  EXPECT_NEAR(f.y, 18.114, 1e-3);
  EXPECT_NEAR(f.w, 31.818, 1e-3);
  EXPECT_NEAR(sidePadButton(7, 167.5).y, 18.114 + 2 * 33.818, 1e-2);
  EXPECT_NEAR(sideFunctionButton(1, 167.5).x, 132.364 + 33.818, 1e-2);
  EXPECT_NEAR(sidePresetButton(2).x, 21.364 + 2 * 59.545, 1e-2);
  EXPECT_NEAR(sidePresetButton(2).w, 54.545, 1e-2);
  EXPECT_EQ(sidePresetList(200, 127.5), (Frame{0, 30, 200, 97.5}));
  // The flip to a top origin: 167.5 - 147.5 - 20 = 0.
  EXPECT_EQ(toQt(Frame{0, 147.5, 200, 20}, 167.5), (Frame{0, 0, 200, 20}));
}

TEST(PtzControlPanel, TabsOffsetsAndGeometryAt380) {
  ControlPanel w;
  EXPECT_EQ(w.page(), ControlPanel::Page::Pad);
  EXPECT_EQ(w.listStartOffset(), -100);  // no offset saved yet: above the first row
  // 240 is saved on leaving the presets tab; the 0 passed on returning from the pad must not
  // overwrite it.
  w.clickTab(1, 0);
  w.clickTab(0, 240);
  w.clickTab(1, 0);
  EXPECT_EQ(w.page(), ControlPanel::Page::Presets);
  EXPECT_EQ(w.listStartOffset(), 240);
  w.clickTab(2, 300);  // the empty tab keeps the page, saves the offset
  EXPECT_EQ(w.page(), ControlPanel::Page::Presets);
  EXPECT_EQ(w.listStartOffset(), 300);

  const double W = 380, H = 300;
  EXPECT_NEAR(ControlPanel::padButton(0, W, H).w, 52, 1e-3);
  EXPECT_NEAR(ControlPanel::padButton(1, W, H).x - ControlPanel::padButton(0, W, H).x, 54, 1e-3);
  EXPECT_NEAR(ControlPanel::padButton(0, W, H).x, 42, 1e-3);
  EXPECT_EQ(ControlPanel::tab(1, W, H), (Frame{W / 3, 246, W / 3, 27}));
  const Frame last = ControlPanel::presetButton(2, W);
  EXPECT_NEAR(last.x + last.w, W - 5, 1e-3);  // right-aligned with a 5-point margin
  EXPECT_NEAR(ControlPanel::functionButton(1, W, H).x, 380 - 110 - 48 + 2 + 54, 1e-3);
}

// Rows count from 0 and numbers from 1, padded to three digits.
TEST(PtzPresetList, RowsAndNames) {
  EXPECT_EQ(presetNumberText(0), "001");
  EXPECT_EQ(presetName(0), "预置点001");
  EXPECT_EQ(presetNumberText(255), "256");
  EXPECT_EQ(presetName(255), "预置点256");
}

}  // namespace
}  // namespace zo::liveview::ptz
