/*
 * Converts the weekly schedule between the record's per-day slot arrays and one flat set of bits,
 * and turns pointer positions into changes of that set. A gesture asks the geometry which cells
 * lie under its press and current points, then inverts the rectangle between them on the grid it
 * refers to. Without an earlier press, a drag or release leaves the grid alone.
 */
#include "app/params/core/alarm/WeekGrid.h"

#include <algorithm>
#include <cmath>

#include "app/model/PayloadRecording.h"

namespace zo::params {

bool WeekGrid::selected(WeekCell cell) const { return valid(cell) && bits_.test(index(cell)); }

void WeekGrid::set(WeekCell cell, bool on) {
  if (valid(cell)) bits_.set(index(cell), on);
}

// The corners may come in either order, and unlike in set, one outside the week is pulled to the
// nearest edge: slots 50 and 45 flip 45 to 47.
void WeekGrid::invert(WeekCell a, WeekCell b) {
  const int d0 = std::clamp(std::min(a.day, b.day), 0, kDays - 1);
  const int d1 = std::clamp(std::max(a.day, b.day), 0, kDays - 1);
  const int s0 = std::clamp(std::min(a.slot, b.slot), 0, kSlots - 1);
  const int s1 = std::clamp(std::max(a.slot, b.slot), 0, kSlots - 1);
  for (int d = d0; d <= d1; ++d)
    for (int s = s0; s <= s1; ++s) bits_.flip(index({d, s}));
}

WeekGrid WeekGrid::fromQuantumTime(const QuantumTime& record) {
  WeekGrid grid;
  for (int d = 0; d < kDays; ++d) {
    const auto& slots = record.quanTimeArray[static_cast<size_t>(d)];
    if (!slots) continue;
    const int n = std::min(kSlots, static_cast<int>(slots->size()));
    for (int s = 0; s < n; ++s)
      if ((*slots)[static_cast<size_t>(s)] == 1) grid.bits_.set(index({d, s}));
  }
  return grid;
}

void WeekGrid::writeTo(QuantumTime& record) const {
  for (int d = 0; d < kDays; ++d) {
    auto& slots = record.quanTimeArray[static_cast<size_t>(d)];
    // A missing or short day is completed first, since the loop below writes all 48 slots; entries
    // past them stay untouched.
    if (!slots) slots = std::make_shared<DaySlots>(kSlots, 0);
    if (slots->size() < static_cast<size_t>(kSlots)) slots->resize(kSlots, 0);
    for (int s = 0; s < kSlots; ++s) (*slots)[static_cast<size_t>(s)] = bits_.test(index({d, s})) ? 1 : 0;
  }
}

// The widths build on each other: at width 1024 the header is 60, the day column 120, and a cell
// (1024 − 120 − 60) / 48, about 17.58.
WeekGeometry::WeekGeometry(double width, double height)
    : width_(width),
      height_(height),
      header_(0.05859375 * width),
      dayWidth_(0.1171875 * width),
      cellWidth_((width - dayWidth_ - header_) / WeekGrid::kSlots),
      rowHeight_((height - header_) / WeekGrid::kDays) {}

WeekRect WeekGeometry::grid() const {
  return {dayWidth_, header_, cellWidth_ * WeekGrid::kSlots, rowHeight_ * WeekGrid::kDays};
}

WeekRect WeekGeometry::cellRect(WeekCell cell) const {
  return {dayWidth_ + cell.slot * cellWidth_, header_ + cell.day * rowHeight_, cellWidth_, rowHeight_};
}

WeekRect WeekGeometry::span(WeekCell a, WeekCell b) const {
  WeekRect ra = cellRect(a), rb = cellRect(b);
  const double left = std::min(ra.x, rb.x), top = std::min(ra.y, rb.y);
  const double right = std::max(ra.x + ra.width, rb.x + rb.width);
  const double bottom = std::max(ra.y + ra.height, rb.y + rb.height);
  return {left, top, right - left, bottom - top};
}

std::optional<WeekCell> WeekGeometry::cellAt(double x, double y) const {
  if (!(cellWidth_ > 0) || !(rowHeight_ > 0)) return std::nullopt;
  const WeekRect g = grid();
  if (!(x >= g.x && x < g.x + g.width && y >= g.y && y < g.y + g.height)) return std::nullopt;
  // A point on a line belongs to the cell after it, also where rounding puts it a hair before.
  constexpr double kOnLine = 1e-9;
  // The clamp keeps the added hair from yielding slot 48 at the right edge.
  const int slot =
      std::clamp(static_cast<int>(std::floor((x - g.x) / cellWidth_ + kOnLine)), 0, WeekGrid::kSlots - 1);
  const int day =
      std::clamp(static_cast<int>(std::floor((y - g.y) / rowHeight_ + kOnLine)), 0, WeekGrid::kDays - 1);
  return WeekCell{day, slot};
}

void WeekGesture::press(double x, double y) { pressPoint_ = std::make_pair(x, y); }

WeekGesture::Result WeekGesture::drag(double x, double y) {
  Result r;
  if (!pressPoint_) return r;
  auto first = geometry_.cellAt(pressPoint_->first, pressPoint_->second);
  auto now = geometry_.cellAt(x, y);
  if (!first || !now) return r;
  // Movement within the same pair of cells returns no highlight, so the host has nothing new to
  // show.
  if (first != first_ || now != now_) {
    first_ = first;
    now_ = now;
    r.highlight = geometry_.span(*first, *now);
  }
  return r;
}

WeekGesture::Result WeekGesture::release(double x, double y, int clickCount) {
  Result r;
  if (clickCount >= 2) {  // the second release of a double click
    pressPoint_.reset();
    return r;
  }
  // Set before the checks below, so a release outside the grid still hides the highlight.
  r.highlight = WeekRect{};
  if (!pressPoint_) return r;
  const auto [px, py] = *pressPoint_;
  pressPoint_.reset();
  auto first = geometry_.cellAt(px, py);
  auto last = geometry_.cellAt(x, y);
  if (!first || !last) return r;
  first_ = first;
  now_ = last;
  // Only an exact match counts as a click; its cell is left to finishClick, as inverting here too
  // would undo it.
  if (x == px && y == py) {
    r.highlight = geometry_.cellRect(*first);
    r.clickCell = first;
    return r;
  }
  grid_.invert(*first, *last);
  r.inverted = true;
  return r;
}

}  // namespace zo::params
