// The client's lists on their dark blue-grey theme: the region/device outline (a right click
// selects that one row and tells the page before the menu opens), the themed table, the header
// with white column lines, the row look (no selection highlight), and the two kinds of cells.
// The pages own the models and delegates; these only look and report.
#pragma once

#include <QHeaderView>
#include <QLabel>
#include <QModelIndexList>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTreeView>
#include <functional>

namespace zo::shell {

class DeviceListOutlineView;

// Told of a right click on a row, before the outline's menu opens.
class OutlineViewMouseRightClickDelegate {
 public:
  virtual ~OutlineViewMouseRightClickDelegate() = default;
  virtual void outlineViewMouseRightToMenuForRows(DeviceListOutlineView* outline,
                                                  const QModelIndexList& rows) = 0;
};

// The header: the header colour, white 0.5-px lines at every column's left edge and at the last
// column's right edge, titles in white 12 px with a space either side.
class ChangeColorTableHeaderView : public QHeaderView {
  Q_OBJECT
 public:
  explicit ChangeColorTableHeaderView(Qt::Orientation orientation = Qt::Horizontal,
                                      QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
};

class DeviceListOutlineView : public QTreeView {
  Q_OBJECT
 public:
  explicit DeviceListOutlineView(QWidget* parent = nullptr);
  OutlineViewMouseRightClickDelegate* mouseRightDelegate = nullptr;
  // The outline's own menu, shown after a right click (the pages fill it).
  std::function<void(const QPoint& globalPos)> showMenu;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};

class CustomTableView : public QTableView {
  Q_OBJECT
 public:
  explicit CustomTableView(QWidget* parent = nullptr);
};

// Gives any list, table or scroll area the theme: list background, header colour, scroller track,
// and no selection highlight.
void applyListTheme(QAbstractItemView* view);

// The outline cells of the live view's tree and the parameter navigator: a 20 × 20 icon 5 px in,
// the text 10 px after it in light 15-px white, elided as the view elides (at the right, with "…")
// where the row is too narrow for it.
class DevListItemCellDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// A table cell that is either a text cell or a check cell (LAN search list, Wi-Fi list, users).
class DevListTabVCellView : public QWidget {
  Q_OBJECT
 public:
  explicit DevListTabVCellView(QWidget* parent = nullptr);
  void setString(const QString& text);  // the text form
  void setCellToCountButton();          // the check form
  QString string() const { return string_; }
  // The value last given by setIsSelected (a click changes only the button).
  bool isSelected() const { return isSelected_; }
  void setIsSelected(bool selected);
  void setNotSeleted();
  bool buttonSelected() const { return selectBtn_->isChecked(); }
  QPushButton* selectBtn() const { return selectBtn_; }
  QLabel* label() const { return label_; }
  std::function<void(DevListTabVCellView*)> clickSelectButtonBlock;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void layoutParts();
  QString string_;
  bool isSelected_ = false;
  QLabel* label_;
  QPushButton* selectBtn_;
};

}  // namespace zo::shell
