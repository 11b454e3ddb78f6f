/*
 * Keeps which page each panel shows and computes its rectangles by plain arithmetic. Clicks drive
 * a small state machine and save the preset list's scroll offset, which listStartOffset() gives to
 * the next list built. The geometry depends on nothing but index, size and, for the side panel's
 * own buttons and page, the open state. Rows count upwards from the bottom, so a frame must go
 * through toQt() before it places a widget.
 */
#include "app/liveview/core/ptz/PtzPanels.h"

#include <cstdio>

namespace zo::liveview::ptz {

namespace {
// The side panel's pad geometry, as single-precision values of its fractions.
const float kSide = 350.0f / 11;
// One side plus a gap of 2: 350/11 + 22/11.
const float kPitch = 372.0f / 11;
const float kFunctionX = 1456.0f / 11;

// The two fractions add up to 744/11, exactly two pitches, so the bottom row starts two pitches
// less 2 below the middle.
double sideBase(double panelHeight) { return float(panelHeight) / 2 - 569.0f / 11 - 175.0f / 11 + 2; }
}  // namespace

// The top edge, y + h, is what gets measured from the parent's top: y 147.5 with h 20 in a parent
// of 167.5 gives 0.
Frame toQt(const Frame& f, double parentHeight) { return {f.x, parentHeight - f.y - f.h, f.w, f.h}; }

std::string presetNumberText(int row) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%03d", row + 1);
  return buf;
}

std::string presetName(int row) { return "预置点" + presetNumberText(row); }

// --- side panel ---

void SidePanel::clickMode(bool pad, double scrollY) {
  // The pad button counts as marked while the presets are open too. A pad click there steps back
  // to PadOpen, and a second one collapses the panel. The offset is saved just in the branches
  // that close something.
  const bool padMark = state_ != State::Collapsed;
  const bool presetsMark = state_ == State::PresetsOpen;
  if (pad) {
    if (!padMark) {
      state_ = State::PadOpen;
    } else {
      offHeight_ = scrollY;
      state_ = presetsMark ? State::PadOpen : State::Collapsed;
    }
  } else {
    if (!presetsMark) {
      state_ = State::PresetsOpen;
    } else {
      offHeight_ = scrollY;
      state_ = State::Collapsed;
    }
  }
}

Frame SidePanel::padButton(double w) const {
  // Open, it sits at 167.5 - 20 = 147.5; collapsed, at 20, above the presets button at 0.
  return {0, open() ? kOpenHeight - kModeButtonHeight : kModeButtonHeight, w, kModeButtonHeight};
}

Frame SidePanel::presetsButton(double w) const {
  // With the presets open it moves up to 127.5, right under the pad button, and the page fills 0
  // to 127.5. With the pad open it stays at the bottom and the page lies between the two buttons.
  return {0, state_ == State::PresetsOpen ? kOpenHeight - 2 * kModeButtonHeight : 0, w, kModeButtonHeight};
}

Frame SidePanel::page(double w) const {
  const double h = height() - 2 * kModeButtonHeight;
  if (state_ == State::PadOpen) return {0, kModeButtonHeight, w, h};
  if (state_ == State::PresetsOpen) return {0, 0, w, h};
  return {0, 0, w, 0};
}

std::optional<double> SidePanel::listStartOffset() const {
  // A saved offset of 0 is treated like none.
  if (offHeight_ && *offHeight_ != 0) return offHeight_;
  return std::nullopt;
}

Frame sidePadButton(int index, double panelHeight) {
  const int c = index % 3, r = index / 3;
  return {2 + c * kPitch, sideBase(panelHeight) + r * kPitch, kSide, kSide};
}

Frame sideFunctionButton(int index, double panelHeight) {
  const int c = index % 2, r = index / 2;
  return {kFunctionX + c * kPitch, sideBase(panelHeight) + r * kPitch, kSide, kSide};
}

Frame sidePresetButton(int index) { return {235.0f / 11 + index * (655.0f / 11), 5, 600.0f / 11, 20}; }

Frame sidePresetList(double pageWidth, double pageHeight) { return {0, 30, pageWidth, pageHeight - 30}; }

// --- control-panel window ---

void ControlPanel::clickTab(int tab, double scrollY) {
  if (tab == 0) {
    offHeight_ = scrollY;
    page_ = Page::Pad;
  } else if (tab == 1) {
    page_ = Page::Presets;
  } else if (tab == 2) {
    // Saves the offset but leaves the page as it was.
    offHeight_ = scrollY;
  }
}

double ControlPanel::listStartOffset() const {
  if (offHeight_ && *offHeight_ != 0) return *offHeight_;
  return -100;
}

Frame ControlPanel::tab(int index, double W, double H) {
  return {index * W / 3, H - kTitleHeight - kTabHeight, W / 3, kTabHeight};
}

Frame ControlPanel::pageArea(double W, double H) { return {0, 0, W, H - kTitleHeight - kTabHeight}; }

namespace {
float windowSide(double W) { return float(W) * (13.0f / 95); }
double windowBase(double W, double H) {
  const float S = windowSide(W);
  // For W 190 the side is 26, so the base is H/2 - 43 - 13 + 2; with H 300 that is 96.
  return float(H) / 2 - (3 * S + 8) / 2 - S / 2 + 2;
}
}  // namespace

Frame ControlPanel::padButton(int index, double W, double H) {
  const float S = windowSide(W), P = S + 2;
  const int c = index % 3, r = index / 3;
  return {float(W) * (2.0f / 19) + 2 + c * P, windowBase(W, H) + r * P, S, S};
}

Frame ControlPanel::functionButton(int index, double W, double H) {
  const float S = windowSide(W), P = S + 2;
  const int c = index % 2, r = index / 2;
  // Placed from the right edge: for W 190, 190 - 58 - 24 + 2 = 110, and the second column is at
  // 138.
  return {W - (2 * S + 6) - float(W) * (12.0f / 95) + 2 + c * P, windowBase(W, H) + r * P, S, S};
}

Frame ControlPanel::presetButton(int index, double W) {
  const float bw = float(W) * (21.0f / 95), bh = bw * 17 / 42;
  // For W 190 a button is 42 by 17 and the three start at 49, 96 and 143, which leaves 5 at the
  // right edge.
  return {W - (3 * bw + 15) + index * (bw + 5), 5, bw, bh};
}

Frame ControlPanel::presetList(double W, double H) {
  const float bw = float(W) * (21.0f / 95), bh = bw * 17 / 42;
  const Frame area = pageArea(W, H);
  // The 10 is the margin of 5 below the buttons and 5 above them; the list takes the rest up to
  // the tabs.
  return {0, bh + 10, area.w, area.h - bh - 10};
}

}  // namespace zo::liveview::ptz
