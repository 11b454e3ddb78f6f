// The weekly recording schedule as the week editor shows it: seven days (Sunday first, the top
// row) of 48 half-hour cells (column c is the half hour that starts c × 30 minutes after
// midnight), with the editor's geometry and gestures kept apart from any widget.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <optional>

class QuantumTime;

namespace zo::params {

struct WeekCell {
  int day = 0;   // 0 Sunday … 6 Saturday
  int slot = 0;  // 0 … 47
  bool operator==(const WeekCell&) const = default;
};

class WeekGrid {
 public:
  static constexpr int kDays = 7;
  static constexpr int kSlots = 48;

  bool selected(WeekCell cell) const;
  void set(WeekCell cell, bool on);
  // Every cell of the rectangle between the two corners (both included) becomes its opposite.
  void invert(WeekCell a, WeekCell b);
  void selectAll() { bits_.set(); }
  void clearAll() { bits_.reset(); }
  int count() const { return static_cast<int>(bits_.count()); }
  bool operator==(const WeekGrid&) const = default;

  // The schedule's cells: a slot is selected exactly when the record holds 1 for it (a slot the
  // record lacks is unselected).
  static WeekGrid fromQuantumTime(const QuantumTime& record);
  // Writes every cell into the record's slot arrays (1 selected, 0 not), making a day's array whole
  // where it is missing or short.
  void writeTo(QuantumTime& record) const;

 private:
  static bool valid(WeekCell cell) {
    return cell.day >= 0 && cell.day < kDays && cell.slot >= 0 && cell.slot < kSlots;
  }
  static size_t index(WeekCell cell) { return static_cast<size_t>(cell.day * kSlots + cell.slot); }
  std::bitset<kDays * kSlots> bits_;
};

struct WeekRect {
  double x = 0, y = 0, width = 0, height = 0;
  bool empty() const { return width <= 0 || height <= 0; }
  bool operator==(const WeekRect&) const = default;
};

// Where things lie in an editor of width W and height H, in the editor's own coordinates (y grows
// downwards): the header strip of hour labels on top, the day names on the left, the grid to their
// right and an empty band of the header's height at the right edge.
class WeekGeometry {
 public:
  WeekGeometry(double width, double height);

  double width() const { return width_; }
  double height() const { return height_; }
  double headerHeight() const { return header_; }  // h = 0.05859375 W
  double dayWidth() const { return dayWidth_; }    // w = 0.1171875 W
  double cellWidth() const { return cellWidth_; }  // (W − w − h) / 48
  double rowHeight() const { return rowHeight_; }  // (H − h) / 7
  WeekRect grid() const;
  WeekRect cellRect(WeekCell cell) const;
  // The smallest rectangle covering both cells.
  WeekRect span(WeekCell a, WeekCell b) const;
  // The cell under a point, none outside the grid. A point on a line between cells takes the cell
  // to its right and below it, as drawn.
  std::optional<WeekCell> cellAt(double x, double y) const;

 private:
  double width_, height_, header_, dayWidth_, cellWidth_, rowHeight_;
};

// The editor's gestures over a grid: a press and drag marks a rectangle, shown as a highlight,
// that is inverted on release; a click without movement flashes its cell and inverts it a moment
// later (the host runs that step); the release of a double click does nothing.
class WeekGesture {
 public:
  static constexpr int kClickDelayMs = 100;

  struct Result {
    std::optional<WeekRect> highlight;  // the highlight to show now (an empty one hides it)
    bool inverted = false;              // the grid changed
    std::optional<WeekCell> clickCell;  // a click: invert this cell after kClickDelayMs
  };

  WeekGesture(WeekGrid& grid, const WeekGeometry& geometry) : grid_(grid), geometry_(geometry) {}

  void press(double x, double y);
  Result drag(double x, double y);
  Result release(double x, double y, int clickCount);
  // The click's delayed step: the highlight goes and the cell is inverted.
  void finishClick(WeekCell cell) { grid_.invert(cell, cell); }

 private:
  WeekGrid& grid_;
  const WeekGeometry& geometry_;
  std::optional<std::pair<double, double>> pressPoint_;
  std::optional<WeekCell> first_, now_;
};

}  // namespace zo::params
