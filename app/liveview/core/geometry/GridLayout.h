// The live grid's modes and where each pane goes. The grid is built once with the panes of the
// largest mode allowed; every mode places a subset of them, by position (0 at the top left, then
// left to right and top to bottom), and gives the others an empty frame. Modes 2 and 3 are the
// irregular layouts with one large pane at the top left. Frames are in the grid's own coordinates,
// origin at its bottom left; pane lengths are even-floored before truncation, so the only gaps are
// the sub-point remainders of the flooring, where the grid's black background shows.
#pragma once

#include <vector>

#include "app/liveview/core/LiveGrid.h"
#include "app/liveview/core/geometry/PictureFit.h"

namespace zo::liveview {

constexpr int kGridModeCount = 8;     // PictureNumMode 0..7
constexpr int kMaxPanes = 36;         // mode 7, 6 x 6
constexpr int kStatusBarHeight = 20;  // points, across the top of a pane

// Panes shown by a mode: paneCountOfMode() of the grid model.
// Panes per line of the regular grid a mode is built as (irregular modes: cells a side): 1, 2, 3,
// 4, 3, 4, 5, 6 for modes 0..7; 3 for any other code.
int panesPerLine(int mode);
bool isIrregularMode(int mode);

// The frame of the pane at `position` when the grid of size `grid` shows `mode`; empty for a
// position the mode does not show (and for a mode outside 0..7).
Rect paneFrame(int mode, Size grid, int position);
// The frame of the one pane shown alone over the whole grid.
Rect singlePaneFrame(Size grid);

// The picture area of a pane of size `pane`, in the pane's coordinates: the whole pane, or with the
// status bar shown the pane less the bar's 20 points at its top. A pane lower than its bar gets a
// picture height of 0, never a negative one.
Rect pictureArea(const Rect& pane, bool showStatusBar);

// The pane a click at (x, y) falls in: the index of the first frame that holds the point strictly
// inside, or -1 (a flooring gap, or outside every pane). Empty frames are never hit.
int hitPane(const std::vector<Rect>& frames, double x, double y);

}  // namespace zo::liveview
