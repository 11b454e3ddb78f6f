/*
 * Maps grid modes to pane counts and keeps the panes, mode and selection consistent. The panes are
 * built once as a full square; a mode change only alters how many leading ones count as shown, so
 * cameras in panes beyond that number stay assigned.
 */
#include "app/liveview/core/LiveGrid.h"

#include <algorithm>

#include "app/model/MyDefCamera.h"

namespace zo::liveview {

int64_t paneCountOfMode(int64_t mode) {
  static constexpr int64_t kCounts[] = {1, 4, 6, 8, 9, 16, 25, 36};
  return mode >= 0 && mode <= 7 ? kCounts[mode] : 9;
}

int64_t panesPerLineForLargestMode(int64_t mode) {
  static constexpr int64_t kPerLine[] = {1, 2, 3, 3, 3, 4, 5, 6};
  return mode >= 0 && mode <= 7 ? kPerLine[mode] : 3;
}

int64_t panePosition(int64_t row, int64_t column, int64_t perLine) {
  // Rows count from the bottom, positions from the top: with 3 per line, row 2 column 0 gives 0
  // and row 0 column 2 gives 8.
  return (perLine - 1 - row) * perLine + column;
}

int64_t preferredPaneCount(int64_t totalMode) {
  // The range check keeps out-of-range values from reaching paneCountOfMode, which would answer 9
  // instead of 1.
  return totalMode >= 1 && totalMode <= 7 ? paneCountOfMode(totalMode) : 1;
}

void LivePane::resetIcons() {
  talkIcon = icons::kTalkOff;
  listenIcon = icons::kListenOff;
  alarmIcon = icons::kAlarmOff;
  recordIcon = icons::kRecordOff;
}

void LivePane::checkStatusOfItemTalkAndMonitor() {
  talkIcon = camera && camera->isTalking ? icons::kTalkOn : icons::kTalkOff;
  listenIcon = camera && camera->isListening ? icons::kListenOn : icons::kListenOff;
}

bool LivePane::holds(const std::string& uid) const { return camera && camera->uid() == uid; }

LiveGrid::LiveGrid(int64_t largestMode, int64_t mode) : perLine_(panesPerLineForLargestMode(largestMode)) {
  const int64_t count = perLine_ * perLine_;
  // No method here resizes the vector later, so pointers from pane() and paneOf() stay usable.
  panes_.resize(static_cast<size_t>(count));
  for (int64_t p = 0; p < count; ++p) panes_[static_cast<size_t>(p)].position = p;
  mode_ = mode;
}

void LiveGrid::setMode(int64_t mode) {
  // Must precede the check, since visibleCount() reads mode_.
  mode_ = mode;
  if (selected_ >= visibleCount()) selected_ = 0;
}

int64_t LiveGrid::visibleCount() const {
  // With 9 panes built, mode 5 yields 9, not 16, which keeps loops over the count within panes_.
  return std::min<int64_t>(paneCountOfMode(mode_), static_cast<int64_t>(panes_.size()));
}

LivePane* LiveGrid::pane(int64_t position) {
  if (position < 0 || position >= static_cast<int64_t>(panes_.size())) return nullptr;
  return &panes_[static_cast<size_t>(position)];
}

const LivePane* LiveGrid::pane(int64_t position) const { return const_cast<LiveGrid*>(this)->pane(position); }

bool LiveGrid::select(int64_t position) {
  if (!isVisible(position)) return false;
  selected_ = position;
  return true;
}

LivePane* LiveGrid::paneOf(const std::string& uid) {
  for (auto& p : panes_)
    if (p.holds(uid)) return &p;
  return nullptr;
}

int LiveGrid::visibleHolders(const std::string& uid) const {
  int n = 0;
  for (int64_t p = 0; p < visibleCount(); ++p)
    if (panes_[static_cast<size_t>(p)].holds(uid)) ++n;
  return n;
}

}  // namespace zo::liveview
