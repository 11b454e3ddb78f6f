// The two PTZ panels without their widgets: the side panel under the device tree (collapsed, pad
// open, presets open) and the control-panel window (pad and preset tabs), their geometry and the
// 256-row preset list. Frames are in the panels' own coordinates with the origin at the bottom left
// (toQt() turns one into a widget's top-left coordinates).
#pragma once

#include <optional>
#include <string>

#include "app/liveview/core/ptz/PtzControl.h"

namespace zo::liveview::ptz {

struct Frame {
  double x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Frame&) const = default;
};
// `f` in a parent `parentHeight` high, with the origin at the top left.
Frame toQt(const Frame& f, double parentHeight);

// --- the preset list ---
// Row r (0..255): "%03d" of r + 1 in the first column, the name "预置点%03d" in the second, which
// is also the tooltip of both cells.
std::string presetNumberText(int row);
std::string presetName(int row);

// --- the side panel ---
class SidePanel {
 public:
  enum class State { Collapsed, PadOpen, PresetsOpen };
  static constexpr double kWidth = 200;
  static constexpr double kCollapsedHeight = 40;
  static constexpr double kOpenHeight = 167.5;
  static constexpr double kModeButtonHeight = 20;

  // A click on "云台" (true) or "预置点" (false). `scrollY` is the preset list's scroll offset now
  // (kept when a mode button that is open is clicked).
  void clickMode(bool pad, double scrollY);
  State state() const { return state_; }
  bool open() const { return state_ != State::Collapsed; }
  double height() const { return open() ? kOpenHeight : kCollapsedHeight; }
  // The mode buttons and the page shown, in the panel (width `w`).
  Frame padButton(double w = kWidth) const;
  Frame presetsButton(double w = kWidth) const;
  Frame page(double w = kWidth) const;

  // The preset list's selection: selectRowNum is the selected row + 1, 0 before any. A reopened
  // list shows that row highlighted, so "删除" never acts on a row the operator cannot see.
  void selectRow(int row) { selectRowNum_ = row + 1; }
  int selectRowNum() const { return selectRowNum_; }
  int highlightedRow() const { return selectRowNum_ - 1; }
  // Where a newly built preset list scrolls to: the saved offset when there is one other than the
  // list's start, else none (the list stays at its start).
  std::optional<double> listStartOffset() const;

 private:
  State state_ = State::Collapsed;
  int selectRowNum_ = 0;
  std::optional<double> offHeight_;
};

// The pad page's buttons in a page `pageHeight` high: pad index 0..8 and function index 0..5.
Frame sidePadButton(int index, double pageHeight);
Frame sideFunctionButton(int index, double pageHeight);
// The preset page's buttons (0..2) and its list.
Frame sidePresetButton(int index);
Frame sidePresetList(double pageWidth, double pageHeight);

// --- the control-panel window ---
class ControlPanel {
 public:
  enum class Page { Pad, Presets };
  static constexpr double kTitleHeight = 27;
  static constexpr double kTabHeight = 27;

  // Tab 0 "云台", 1 "预置点", 2 (empty). `scrollY` as for the side panel.
  void clickTab(int tab, double scrollY);
  Page page() const { return page_; }
  void selectRow(int row) { selectRowNum_ = row + 1; }
  int selectRowNum() const { return selectRowNum_; }
  int highlightedRow() const { return selectRowNum_ - 1; }
  // Where a newly built preset list starts: the saved offset, or -100 (above the first row).
  double listStartOffset() const;

  // Geometry in a window W wide and H high.
  static Frame tab(int index, double W, double H);
  static Frame pageArea(double W, double H);
  static Frame padButton(int index, double W, double H);
  static Frame functionButton(int index, double W, double H);
  static Frame presetButton(int index, double W);
  static Frame presetList(double W, double H);

 private:
  Page page_ = Page::Pad;
  int selectRowNum_ = 0;
  std::optional<double> offHeight_;
};

}  // namespace zo::liveview::ptz
