// The arithmetic of a playback pane and the four-pane area: elapsed time and its read-out, the
// progress, the recorded length and its text, fitting a picture into a pane, the even sizes, the
// grid and enlarged layouts and the strict hit test. Rectangles are in the area's y-up
// coordinates (row 0 is the bottom row); toTopDown() converts one for a widget. Pure functions.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace zo::playback {

struct Elapsed {
  int hours = 0;
  int minutes = 0;
  int seconds = 0;
  int totalSeconds() const { return hours * 3600 + minutes * 60 + seconds; }
};

// The time since the file's first picture: the difference of two time stamps in ms, cut to 32
// bits (signed), as hours (not limited to 24), minutes and seconds, each truncated toward zero.
// A picture stamped before the first gives 0.
Elapsed elapsedSince(uint64_t curMs, int64_t firstMs);

// "HH:MM:SS/" + the length text; 65 s into a 600 s recording: "00:01:05/00:10:00".
std::string readoutText(const Elapsed& elapsed, const std::string& lengthText);

// The recorded length in seconds from a recording's start and end (seconds since 1970, both on the
// start's day): a recording whose end time of day lies before its start ran past midnight and is
// measured across it.
int64_t recordedLength(int64_t startSeconds, int64_t endSeconds);

// "HH:mm:ss" of a length, brought into one day (the same in every time zone): 3725 -> "01:02:05".
std::string lengthText(int64_t seconds);

// Progress 0 ... 100 of a file `lengthSeconds` long, whose first picture had `firstMs`, at picture
// `curMs`: the whole seconds of elapsedSince over the length. A length of 0 or less gives 0.
double progressPercent(uint64_t curMs, int64_t firstMs, int64_t lengthSeconds);

// Whether a selected pane's file has played past its recorded length. A length of 0 or less
// never stops a file.
bool pastRecordedLength(int playedSeconds, int64_t lengthSeconds);

struct Rect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const Rect&) const = default;
};

// A size lowered to an even whole number: the whole part, less 1 when it is odd.
int evenDown(double size);

// The picture's place in a box of `boxW` x `boxH`: with `keepAspect`, the video's proportions
// kept and centred (unrounded); otherwise, or while the video size is unknown (0), the whole box.
Rect fitPicture(double videoW, double videoH, double boxW, double boxH, bool keepAspect);
// The same with each value cut to its whole part (how the area places a render view).
Rect fitPictureWhole(double videoW, double videoH, double boxW, double boxH, bool keepAspect);

inline constexpr double kTitleBarHeight = 27;
inline constexpr int kPaneCount = 4;

// The pane numbered `index` (0 top left, 1 top right, 2 bottom left, 3 bottom right) sits in
// grid column `column` and row `row` (row 0 at the bottom).
struct PanePlace {
  int column;
  int row;
};
PanePlace panePlace(int index);

using PaneRects = std::array<Rect, kPaneCount>;  // by pane index

// The two-by-two grid in an area of w x h; outside full screen the top strip is the title bar's.
PaneRects gridLayout(double w, double h, bool fullScreen);
// The selected pane over the whole area; the others have no size (pane 1's zero rectangle sits on
// the enlarged pane's top edge, where the title bar follows it).
PaneRects enlargedLayout(double w, double h, bool fullScreen, int selected);

// The pane whose rectangle strictly contains (x, y), or -1 (a seam or the title bar).
int hitTest(const PaneRects& panes, double x, double y);

// A y-up rectangle of an area `areaHeight` high, as a top-down (widget) rectangle.
Rect toTopDown(const Rect& r, double areaHeight);

}  // namespace zo::playback
