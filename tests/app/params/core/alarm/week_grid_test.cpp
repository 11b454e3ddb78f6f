// The week editor's model, geometry and gestures, without a widget: the schedule record both ways,
// where a point falls (lines included) and what a drag, a click and a double click do.
#include <gtest/gtest.h>

#include "app/model/PayloadRecording.h"
#include "app/params/core/alarm/WeekGrid.h"

namespace zo::params {
namespace {

// The editor's size on the SD card page.
constexpr double kW = 512.000047047934, kH = 240.00000953674316;

std::vector<uint8_t> scheduleBytes(const std::function<char(int day, int slot)>& slot) {
  std::vector<uint8_t> b(QuantumTime::kSize, 0);
  for (int d = 0; d < 7; ++d)
    for (int s = 0; s < 48; ++s) b[4 + 49 * d + s] = static_cast<uint8_t>(slot(d, s));
  return b;
}

TEST(WeekGrid, ReadsAndWritesTheScheduleRecord) {
  // Monday 08:00-09:30 and all of Saturday record; a stray byte reads as not recording.
  auto bytes = scheduleBytes([](int d, int s) {
    if (d == 1 && s >= 16 && s < 19) return 'P';
    if (d == 6) return 'P';
    if (d == 3 && s == 5) return 'x';
    return 'N';
  });
  auto record = QuantumTime::initWithData(bytes.data(), static_cast<int>(bytes.size()));
  ASSERT_TRUE(record);
  WeekGrid grid = WeekGrid::fromQuantumTime(*record);
  EXPECT_EQ(grid.count(), 3 + 48);
  EXPECT_TRUE(grid.selected({1, 16}));
  EXPECT_FALSE(grid.selected({1, 19}));
  EXPECT_TRUE(grid.selected({6, 47}));
  EXPECT_FALSE(grid.selected({3, 5}));
  EXPECT_FALSE(grid.selected({0, 0}));

  // Written back, the record's own form carries the edit and keeps its type word.
  grid.invert({0, 0}, {0, 1});
  grid.writeTo(*record);
  std::vector<uint8_t> out = record->model();
  ASSERT_EQ(out.size(), 348u);
  EXPECT_EQ(out[4 + 0], 'P');
  EXPECT_EQ(out[4 + 1], 'P');
  EXPECT_EQ(out[4 + 2], 'N');
  EXPECT_EQ(out[4 + 49 * 1 + 17], 'P');
  EXPECT_EQ(out[4 + 49 * 3 + 5], 'N');
  EXPECT_EQ(out[4 + 49 * 6 + 47], 'P');
  EXPECT_EQ(out[4 + 48], 0);  // each day's closing zero
  EXPECT_EQ(WeekGrid::fromQuantumTime(*QuantumTime::initWithData(out.data(), 348)), grid);

  // A record whose day arrays are missing or short is made whole by the write.
  QuantumTime bare;
  bare.quanTimeArray[2].reset();
  bare.quanTimeArray[4]->resize(3);
  WeekGrid all;
  all.selectAll();
  all.writeTo(bare);
  EXPECT_EQ(WeekGrid::fromQuantumTime(bare).count(), 7 * 48);
}

TEST(WeekGrid, InvertsRectanglesInEitherCornerOrder) {
  WeekGrid grid;
  // Monday 08:00 to Wednesday 09:30: days 1..3, slots 16..19.
  grid.invert({1, 16}, {3, 19});
  EXPECT_EQ(grid.count(), 12);
  for (WeekCell c : {WeekCell{1, 16}, WeekCell{3, 19}, WeekCell{1, 19}, WeekCell{3, 16}})
    EXPECT_TRUE(grid.selected(c));
  EXPECT_FALSE(grid.selected({0, 16}));
  EXPECT_FALSE(grid.selected({4, 19}));
  EXPECT_FALSE(grid.selected({2, 20}));
  // Over a partly selected area every cell flips; the same rectangle again restores it.
  grid.invert({2, 18}, {4, 21});
  EXPECT_FALSE(grid.selected({2, 18}));
  EXPECT_TRUE(grid.selected({4, 21}));
  grid.invert({4, 21}, {2, 18});
  grid.invert({3, 19}, {1, 16});
  EXPECT_EQ(grid.count(), 0);

  grid.selectAll();
  EXPECT_EQ(grid.count(), 336);
  grid.clearAll();
  EXPECT_EQ(grid.count(), 0);
  grid.set({7, 0}, true);  // outside the week: nothing
  grid.set({0, 48}, true);
  EXPECT_EQ(grid.count(), 0);
}

TEST(WeekGeometry, PointsFallIntoCellsByFloorLinesIncluded) {
  WeekGeometry g(kW, kH);
  EXPECT_NEAR(g.headerHeight(), 30.0, 0.01);
  EXPECT_NEAR(g.dayWidth(), 60.0, 0.01);
  EXPECT_NEAR(g.cellWidth(), 8.79, 0.01);
  EXPECT_NEAR(g.rowHeight(), 30.0, 0.01);
  const double w = g.dayWidth(), h = g.headerHeight(), C = g.cellWidth(), R = g.rowHeight();
  struct Case {
    double x, y;
    std::optional<WeekCell> cell;
  } cases[] = {
      {w + 0.5 * C, h + 0.5 * R, WeekCell{0, 0}},    // Sunday 00:00, the top left cell
      {w + 47.5 * C, h + 6.5 * R, WeekCell{6, 47}},  // Saturday 23:30, bottom right
      {w + 16.5 * C, h + 1.5 * R, WeekCell{1, 16}},  // Monday 08:00
      {w + 16 * C, h + 1 * R, WeekCell{1, 16}},      // on both lines: right and below
      {w + 19 * C, h + 3.5 * R, WeekCell{3, 19}},    // on a column line inside the grid
      {w, h, WeekCell{0, 0}},                        // the grid's own corner
      {w - 0.01, h + 5, std::nullopt},               // day names
      {w + 5, h - 0.01, std::nullopt},               // hour header
      {w + 48 * C, h + 5, std::nullopt},             // the empty band at the right
      {w + 5, h + 7 * R, std::nullopt},              // below the last row
      {-3, -3, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(g.cellAt(c.x, c.y), c.cell);
  }
  WeekRect r = g.span({3, 19}, {1, 16});
  EXPECT_DOUBLE_EQ(r.x, w + 16 * C);
  EXPECT_DOUBLE_EQ(r.y, h + R);
  EXPECT_DOUBLE_EQ(r.width, 4 * C);
  EXPECT_DOUBLE_EQ(r.height, 3 * R);
  EXPECT_FALSE(WeekGeometry(0, 0).cellAt(0, 0));  // a widget not laid out yet
}

class WeekGestureTest : public testing::Test {
 protected:
  WeekGrid grid;
  WeekGeometry geometry{kW, kH};
  WeekGesture gesture{grid, geometry};
  double x(double slot) const { return geometry.dayWidth() + slot * geometry.cellWidth(); }
  double y(double day) const { return geometry.headerHeight() + day * geometry.rowHeight(); }
};

TEST_F(WeekGestureTest, DragHighlightsThenInvertsOnRelease) {
  gesture.press(x(16.5), y(1.5));
  auto step = gesture.drag(x(17.5), y(2.5));
  ASSERT_TRUE(step.highlight);
  EXPECT_EQ(*step.highlight, geometry.span({1, 16}, {2, 17}));
  EXPECT_EQ(grid.count(), 0);                             // cells do not change during a drag
  EXPECT_FALSE(gesture.drag(x(17.7), y(2.2)).highlight);  // same cell: nothing new to show
  step = gesture.drag(x(19.5), y(3.5));
  EXPECT_EQ(*step.highlight, geometry.span({1, 16}, {3, 19}));
  auto end = gesture.release(x(19.5), y(3.5), 1);
  EXPECT_TRUE(end.inverted);
  EXPECT_TRUE(end.highlight && end.highlight->empty());
  EXPECT_EQ(grid.count(), 12);
  EXPECT_TRUE(grid.selected({1, 16}));
  EXPECT_TRUE(grid.selected({3, 19}));

  // Dragging back over the same rectangle restores it.
  gesture.press(x(19.5), y(3.5));
  gesture.drag(x(16.5), y(1.5));
  gesture.release(x(16.5), y(1.5), 1);
  EXPECT_EQ(grid.count(), 0);
}

TEST_F(WeekGestureTest, GesturesOutsideTheGridChangeNothing) {
  // Press in the header, the day names and the right band: no selection starts.
  for (auto [px, py] : {std::pair{x(3), 5.0}, std::pair{10.0, y(3)}, std::pair{kW - 5, y(3)}}) {
    gesture.press(px, py);
    EXPECT_FALSE(gesture.drag(x(5.5), y(2.5)).highlight);
    EXPECT_FALSE(gesture.release(x(5.5), y(2.5), 1).inverted);
  }
  // A drag that leaves the grid and is released outside.
  gesture.press(x(2.5), y(2.5));
  gesture.drag(x(4.5), y(3.5));
  EXPECT_FALSE(gesture.release(kW - 2, y(3.5), 1).inverted);
  EXPECT_EQ(grid.count(), 0);
  // One that comes back and is released inside inverts up to where it ends.
  gesture.press(x(2.5), y(2.5));
  gesture.drag(kW - 2, y(3.5));
  gesture.drag(x(3.5), y(4.5));
  EXPECT_TRUE(gesture.release(x(3.5), y(4.5), 1).inverted);
  EXPECT_EQ(grid.count(), 6);
  // A release with no press before it (the press went to another widget).
  WeekGesture fresh(grid, geometry);
  EXPECT_FALSE(fresh.release(x(1.5), y(1.5), 1).inverted);
  EXPECT_EQ(grid.count(), 6);
}

TEST_F(WeekGestureTest, ClickTogglesItsCellAfterTheFlashAndDoubleClickReleaseIsIgnored) {
  gesture.press(x(0.5), y(0.5));
  auto click = gesture.release(x(0.5), y(0.5), 1);
  ASSERT_TRUE(click.clickCell);
  EXPECT_EQ(*click.clickCell, (WeekCell{0, 0}));
  EXPECT_EQ(*click.highlight, geometry.cellRect({0, 0}));
  EXPECT_FALSE(grid.selected({0, 0}));  // not before the delayed step
  gesture.finishClick(*click.clickCell);
  EXPECT_TRUE(grid.selected({0, 0}));
  // A click on a line inside the grid takes the cell to its right and below it, never Sunday 00:00.
  gesture.press(x(30), y(5));
  click = gesture.release(x(30), y(5), 1);
  ASSERT_TRUE(click.clickCell);
  EXPECT_EQ(*click.clickCell, (WeekCell{5, 30}));
  // The second release of a double click does nothing at all.
  gesture.press(x(0.5), y(0.5));
  auto second = gesture.release(x(0.5), y(0.5), 2);
  EXPECT_FALSE(second.clickCell);
  EXPECT_FALSE(second.highlight);
  EXPECT_FALSE(second.inverted);
}

}  // namespace
}  // namespace zo::params
