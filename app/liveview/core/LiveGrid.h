// The live view's pane grid as a model: the grid mode (`PictureNumMode` 0..7 showing 1, 4, 6, 8,
// 9, 16, 25 or 36 panes), the panes built once for the largest mode allowed, which of them the
// mode shows, the selected pane, and per pane what it shows: its camera, its wish for live video,
// its label, its four status icons and whether its picture is hidden. The widgets draw this; the
// pane rectangles themselves are the geometry's business. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class MyDefCamera;

namespace zo::liveview {

// Panes shown by a grid mode: 1, 4, 6, 8, 9, 16, 25, 36 for 0..7; 9 for any other value.
int64_t paneCountOfMode(int64_t mode);
// Panes per line of the square grid built for a largest mode. Modes 2 and 3 (6 and 8 panes, in
// irregular layouts) get the square grid that holds them (3 per line), so no two panes share a
// position; a mode outside 0..7 reads as 4.
int64_t panesPerLineForLargestMode(int64_t mode);
// Position of the pane at row `row` (counted from the bottom) and column `column` of a square
// grid of `perLine` panes a line: 0 at the top left, left to right, top to bottom.
int64_t panePosition(int64_t row, int64_t column, int64_t perLine);
// The pane count N a double click may use, from "Total_Picture_Number_Mode": 4, 6, 8, 9, 16, 25,
// 36 for 1..7, and 1 for any other value.
int64_t preferredPaneCount(int64_t totalMode);

// Image names of a pane's status icons.
namespace icons {
inline constexpr const char* kTalkOff = "talk_nor";
inline constexpr const char* kTalkOn = "talk_Sel";
inline constexpr const char* kListenOff = "voiceClose_nor";
inline constexpr const char* kListenOn = "voiceClose_sel";
inline constexpr const char* kAlarmOff = "alarm_nor";
inline constexpr const char* kAlarmOn = "alarm_isAlarm";
inline constexpr const char* kRecordOff = "videoRec_nor";
inline constexpr const char* kRecordOn = "videoRec_sel";
}  // namespace icons

// The label of a pane without video.
inline constexpr const char* kNoVideoLabel = "无视频";

struct LivePane {
  int64_t position = 0;
  std::shared_ptr<MyDefCamera> camera;  // null: an empty pane
  bool isNeedLiveShow = false;          // the pane wants live video from its camera
  std::string label = kNoVideoLabel;
  std::string talkIcon = icons::kTalkOff;
  std::string listenIcon = icons::kListenOff;
  std::string alarmIcon = icons::kAlarmOff;
  std::string recordIcon = icons::kRecordOff;
  bool pictureHidden = true;  // the picture area is hidden until a frame is drawn

  // All four icons back to their normal images.
  void resetIcons();
  // Talk and listen icons from the camera's flags (normal images without a camera).
  void checkStatusOfItemTalkAndMonitor();
  bool holds(const std::string& uid) const;
};

class LiveGrid {
 public:
  // Builds the panes of the square grid for the largest mode `largestMode` and shows `mode`.
  explicit LiveGrid(int64_t largestMode = 4, int64_t mode = 0);

  // The grid mode now (`pictureNumMod`); a mode outside 0..7 is kept and shows 9 panes.
  int64_t mode() const { return mode_; }
  // Shows `mode`. When the selected pane lies beyond the panes the mode shows, pane 0 becomes the
  // selected one.
  void setMode(int64_t mode);
  // Panes shown now (`getNowTotalNumberOfPictures`), never more than were built.
  int64_t visibleCount() const;
  int64_t perLine() const { return perLine_; }

  // Every pane built, in position order (`allLiveShowV_Arr`).
  std::vector<LivePane>& panes() { return panes_; }
  const std::vector<LivePane>& panes() const { return panes_; }
  LivePane* pane(int64_t position);
  const LivePane* pane(int64_t position) const;
  // Shown now: the pane shown alone, or else the mode's panes.
  bool isVisible(int64_t position) const {
    return alone_ >= 0 ? position == alone_ : position >= 0 && position < visibleCount();
  }
  // The pane shown alone over the whole grid (-1: none, the mode's layout).
  int64_t alonePosition() const { return alone_; }
  void showAlone(int64_t position) { alone_ = pane(position) ? position : -1; }

  int64_t selectedPosition() const { return selected_; }
  LivePane& selected() { return panes_[static_cast<size_t>(selected_)]; }
  // Selects the pane at `position` when it is shown; returns whether it did.
  bool select(int64_t position);

  // The first pane, in position order, whose camera has `uid`; null when none.
  LivePane* paneOf(const std::string& uid);
  // Visible panes holding a camera with `uid`.
  int visibleHolders(const std::string& uid) const;

 private:
  int64_t perLine_;
  int64_t mode_;
  int64_t selected_ = 0;
  int64_t alone_ = -1;
  std::vector<LivePane> panes_;
};

}  // namespace zo::liveview
