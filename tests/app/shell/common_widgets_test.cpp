// The small widgets and themed lists, on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QStandardItemModel>
#include <QTest>

#include "app/shell/qt/CommonWidgets.h"
#include "app/shell/qt/Theme.h"
#include "app/shell/qt/ThemedTables.h"
#include "tests/app/qt_test_app.h"

// LeakSanitizer looks this function up by its C name, hence the extern "C". Leaks whose stack
// passes through libfontconfig.so are then left out of the report, while leaks elsewhere still
// fail the run.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace zo::shell {
namespace {

// Qt allows one application object per process, so the tests go through this shared one.
QApplication& app() { return zo::test::qtTestApp(); }

// Rows are appended across calls, so a click that should not ask the delegate shows up as an
// unchanged size.
class RightClicks : public OutlineViewMouseRightClickDelegate {
 public:
  std::vector<int> rows;
  void outlineViewMouseRightToMenuForRows(DeviceListOutlineView*, const QModelIndexList& list) override {
    for (const QModelIndex& i : list) rows.push_back(i.row());
  }
};

class CommonWidgetsTest : public ::testing::Test {
 protected:
  // A QWidget cannot be constructed before the QApplication exists; SetUp() runs ahead of the test
  // body where the widgets are made.
  void SetUp() override { app(); }
};

TEST_F(CommonWidgetsTest, OutlineRightClickSelectsOnlyThatRowAndAsksTheDelegate) {
  QStandardItemModel model;
  model.setHorizontalHeaderLabels({QString::fromUtf8("区域")});
  // The model takes ownership of the items.
  for (const char* name : {"A", "B", "C"}) model.appendRow(new QStandardItem(name));
  DeviceListOutlineView outline;
  outline.setModel(&model);
  outline.resize(300, 200);
  RightClicks delegate;
  outline.mouseRightDelegate = &delegate;
  int menus = 0;
  outline.showMenu = [&](const QPoint&) { ++menus; };
  outline.show();
  QApplication::processEvents();

  // Rows 0 and 1 are selected beforehand, so the right click on row 2 has to replace a selection
  // of several rows, not merely add to an empty one.
  outline.selectionModel()->select(model.index(0, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
  outline.selectionModel()->select(model.index(1, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
  // visualRect() answers in viewport coordinates, which is why the click is sent to the viewport
  // and not to the outline itself.
  QPoint onC = outline.visualRect(model.index(2, 0)).center();
  QTest::mouseClick(outline.viewport(), Qt::RightButton, {}, onC);
  QModelIndexList selected = outline.selectionModel()->selectedRows();
  ASSERT_EQ(selected.size(), 1);
  EXPECT_EQ(selected[0].row(), 2);
  EXPECT_EQ(delegate.rows, std::vector<int>{2});
  EXPECT_EQ(menus, 1);

  // Below the last row: nothing selected anew, the delegate not asked, the menu still shown.
  QTest::mouseClick(outline.viewport(), Qt::RightButton, {}, QPoint(10, outline.viewport()->height() - 3));
  EXPECT_EQ(outline.selectionModel()->selectedRows().size(), 1);
  EXPECT_EQ(delegate.rows.size(), 1u);
  EXPECT_EQ(menus, 2);
}

TEST_F(CommonWidgetsTest, HeaderDrawsWhiteLinesAtTheColumnEdges) {
  QStandardItemModel model(2, 1);
  model.setHorizontalHeaderLabels({"UID"});
  CustomTableView table;
  table.setModel(&model);
  table.resize(400, 120);
  table.setColumnWidth(0, 150);
  table.show();
  QApplication::processEvents();
  QImage header = table.horizontalHeader()->grab().toImage();
  // Sampled at half height, away from the top and bottom edges. Widget and image coordinates agree
  // only at a device pixel ratio of 1.
  int y = header.height() / 2;
  // A threshold instead of pure white, so a line blended with the header colour still counts.
  auto whiteish = [](QColor c) { return c.red() > 150 && c.green() > 150 && c.blue() > 150; };
  EXPECT_TRUE(whiteish(header.pixelColor(0, y))) << "left edge";
  // The column is 150 wide and starts at 0, so its last pixel is 149; x = 300 below lies outside
  // it but inside the 400 wide table.
  EXPECT_TRUE(whiteish(header.pixelColor(149, y))) << "right edge of the only column";
  // Beyond the last column the header colour goes on.
  EXPECT_EQ(header.pixelColor(300, y), theme::header());
}

TEST_F(CommonWidgetsTest, CheckCellFormsAndClicks) {
  DevListTabVCellView cell;
  cell.resize(100, 20);
  int clicks = 0;
  cell.clickSelectButtonBlock = [&](DevListTabVCellView* c) {
    EXPECT_EQ(c, &cell);
    ++clicks;
  };
  cell.setCellToCountButton();
  cell.show();
  // The 20 pixel button is centred in the 100 pixel cell: (100 - 20) / 2 = 40.
  EXPECT_EQ(cell.selectBtn()->geometry(), QRect(40, 0, 20, 20));
  EXPECT_EQ(cell.label()->geometry(), QRect(0, 0, 100, 20));
  EXPECT_TRUE(cell.selectBtn()->isVisible());
  EXPECT_FALSE(cell.label()->isVisible());
  // Sets the cell's own flag and the button together. Two clicks then take the button from
  // selected to unselected and back, and the click count proves that both arrived.
  cell.setIsSelected(true);
  QTest::mouseClick(cell.selectBtn(), Qt::LeftButton);
  QTest::mouseClick(cell.selectBtn(), Qt::LeftButton);
  EXPECT_EQ(clicks, 2);
  EXPECT_TRUE(cell.buttonSelected());  // toggled twice
  EXPECT_TRUE(cell.isSelected());      // only setIsSelected changes this
  // Text switches the cell from its button form to its label form.
  cell.setString("ABCD-123456-ABCDE");
  EXPECT_FALSE(cell.selectBtn()->isVisible());
  EXPECT_EQ(cell.label()->text(), "ABCD-123456-ABCDE");
}

TEST_F(CommonWidgetsTest, HoverLabelOnlyWhenTheTitleDoesNotFit) {
  QWidget parent;
  parent.resize(400, 300);
  TbxButton fits("OK", &parent);
  fits.setGeometry(10, 10, 120, 30);
  fits.openMouseOverflowEvent();
  // A long title on a button 60 wide, against two letters on 120 for the one that fits.
  TbxButton tooLong(QString::fromUtf8("一个很长很长很长的按钮名称"), &parent);
  tooLong.setGeometry(10, 100, 60, 30);
  tooLong.openMouseOverflowEvent();
  TbxButton always("OK", &parent);
  always.setGeometry(200, 100, 120, 30);
  always.openMouseOverflowEventAndAlwaysShowNotice();
  parent.show();
  QApplication::processEvents();

  // The enter event is sent directly, so the result does not depend on where the real pointer is.
  auto hover = [](QWidget* w) {
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(w, &enter);
  };
  hover(&fits);
  EXPECT_EQ(fits.hoverLabel(), nullptr);
  hover(&tooLong);
  // An assertion, since the next lines dereference the label.
  ASSERT_NE(tooLong.hoverLabel(), nullptr);
  EXPECT_GT(tooLong.hoverLabel()->width(), tooLong.width());
  EXPECT_GE(tooLong.hoverLabel()->y(), tooLong.geometry().bottom());  // below the button
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&tooLong, &leave);
  EXPECT_EQ(tooLong.hoverLabel(), nullptr);
  // Same title and size as the button that fits, so only the mode it was opened with can account
  // for the label.
  hover(&always);
  EXPECT_NE(always.hoverLabel(), nullptr);
}

TEST_F(CommonWidgetsTest, SectionBoxAndDateChooserGeometry) {
  CircleBorderView box;
  box.resize(300, 200);
  box.setTitle(QString::fromUtf8("网络"));
  box.show();
  // toRect() rounds to whole pixels: the top 9.7222 becomes 10 and the bottom 9.7222 + 190.2778 =
  // 200 stays, giving a height of 190.
  EXPECT_EQ(box.borderView()->geometry(), QRectF(0, 9.7222, 300, 190.2778).toRect());
  EXPECT_EQ(box.titleLabel()->y(), 0);
  EXPECT_EQ(box.titleLabel()->x(), 17);
  box.setJustBgColor(Qt::black);
  // isHidden() reads the label's own hidden state, whatever its parent's visibility.
  EXPECT_TRUE(box.titleLabel()->isHidden());

  ChoseDateButton date;
  date.resize(200, 30);
  date.show();
  EXPECT_EQ(date.datePicker()->geometry(), QRect(0, 0, 170, 30));
  // Of the 200 pixels the picker takes 170; the button follows after a gap of 2 and ends at 196.
  // Vertically (30 - 24) / 2 = 3 centres it.
  EXPECT_EQ(date.openCalenderBtn()->geometry(), QRect(172, 3, 24, 24));
  int opened = 0;
  date.clickToShowDateChoseViewBlock = [&] { ++opened; };
  QTest::mouseClick(date.openCalenderBtn(), Qt::LeftButton);
  EXPECT_EQ(opened, 1);
  // A leap day, valid in 2024, has to come back unchanged from both the button and its picker.
  date.setCurrentDate(QDate(2024, 2, 29));
  EXPECT_EQ(date.currentDate(), QDate(2024, 2, 29));
  EXPECT_EQ(date.datePicker()->date(), QDate(2024, 2, 29));
}

}  // namespace
}  // namespace zo::shell
