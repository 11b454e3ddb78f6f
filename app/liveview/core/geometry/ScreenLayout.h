// The fixed geometry of the live page around the grid: the columns of the page, the control bar's
// items, the grid-size chooser and a pane's status bar. All in view coordinates (origin at the
// bottom left of the rectangle's parent); lengths in points, fractional where the layout is.
#pragma once

#include <vector>

#include "app/liveview/core/geometry/PictureFit.h"

namespace zo::liveview {

struct RectF {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;

  double right() const { return x + width; }
  double top() const { return y + height; }
  bool operator==(const RectF&) const = default;
};

// --- The page -----------------------------------------------------------------------------------

constexpr double kLeftColumnWidth = 200;  // device tree over the PTZ panel
constexpr double kColumnGap = 6.25;       // between the left column and the right one
constexpr double kLeftButtonHeight = 45;  // the narrow button that hides and shows the left column
constexpr double kControlBarHeight = 25;

struct PageLayout {
  RectF leftColumn;   // tree and PTZ panel; zero width when hidden
  RectF leftButton;   // in the gap, centred vertically; zero width in full screen
  RectF rightColumn;  // grid over the control bar
  // In the right column's coordinates.
  RectF grid;
  RectF controlBar;  // below the right column (y < 0) in full screen
};

// The page of size `page` with the left column shown or hidden, in or out of full screen (which
// hides the left column, its button and the control bar; the grid takes the right column's whole
// height, and the right column keeps its gap). `leftGrip` is the strip along the page's left edge
// that the window keeps for resizing by the mouse: with the column hidden the button sits just right
// of it (the gap widening by as much), so a click can still bring the column back.
PageLayout pageLayout(Size page, bool leftColumnShown, bool fullScreen, double leftGrip = 0);

// --- The control bar ----------------------------------------------------------------------------

struct ControlBarLayout {
  RectF talk;
  RectF listen;
  RectF slider;
  RectF record;
  RectF snapshot;
  RectF gridSize;
};

// Items of a control bar of size `bar`. Sizes and the left-hand items follow the bar's height at
// creation (`createdHeight`, 25 points); record and snapshot sit either side of the centre, the
// grid-size button at the right edge, all three hanging from the top edge.
ControlBarLayout controlBarLayout(Size bar, double createdHeight = kControlBarHeight);

// --- The grid-size chooser ----------------------------------------------------------------------

constexpr double kChooserWidth = 150;
constexpr double kChooserHeight = 70;
constexpr int kChooserButtonsPerRow = 4;

// How many modes the chooser offers (modes 0 .. n - 1) for the largest mode `largestMode`: that
// mode + 1 for 2..7, else 2.
int chooserChoiceCount(int largestMode);
// The chooser's frame in the page: at the page's right edge, standing on the control bar.
RectF chooserFrame(Size page, double barHeight = kControlBarHeight);
// The frames of `count` (clamped to 2..8) mode buttons in a chooser of size `chooser`: rows of
// four from the top, the last row holding the remainder; button i chooses mode i.
std::vector<RectF> chooserButtons(Size chooser, int count);

// --- A pane's status bar ------------------------------------------------------------------------

struct StatusBarLayout {
  RectF bar;  // in the pane's coordinates: 20 points high, its top 1 point below the pane's top
  // In the bar's coordinates:
  RectF label;
  RectF backdrop;  // behind the icons, in front of the label
  RectF talk, listen, alarm, record;
};

StatusBarLayout statusBarLayout(Size pane);

}  // namespace zo::liveview
