/*
 * Paints and styles the client's lists. The outline and the table each install the themed header
 * and apply the shared style sheet, while the outline also gets a delegate that draws its rows by
 * hand. Colours come from the theme, so the header's painting and the style sheet agree. Right
 * clicks go from the outline to the page's delegate and then to the menu callback. The cell widget
 * switches between a text label and a check button, and reports clicks through a callback.
 */
#include "app/shell/qt/ThemedTables.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "app/shell/core/WidgetGeometry.h"
#include "app/shell/qt/Theme.h"

namespace zo::shell {

namespace {
QString rgb(const QColor& c) { return QString("rgb(%1, %2, %3)").arg(c.red()).arg(c.green()).arg(c.blue()); }
}  // namespace

ChangeColorTableHeaderView::ChangeColorTableHeaderView(Qt::Orientation orientation, QWidget* parent)
    : QHeaderView(orientation, parent) {
  setObjectName("ChangeColorTableHeaderView");
  setFont(theme::font(12));
  setHighlightSections(false);
}

void ChangeColorTableHeaderView::paintEvent(QPaintEvent* event) {
  {
    // This painter must end before the base class paints, as a widget takes one active painter at
    // a time; hence the inner block.
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), theme::header());  // also beyond the last column
  }
  QHeaderView::paintEvent(event);
  int last = -1;
  // Walks visual positions from the right, because columns may have been moved or hidden, and
  // converts to the logical index the section calls below expect.
  for (int i = count() - 1; i >= 0; --i)
    if (!isSectionHidden(logicalIndex(i))) {
      last = logicalIndex(i);
      break;
    }
  if (last < 0) return;
  QPainter p(viewport());
  p.setPen(QPen(Qt::white, 0.5));
  // The last column's right edge, less half a pixel to stay inside it: a column at 200 that is 100
  // wide gets its line at 299.5.
  double x = sectionViewportPosition(last) + sectionSize(last) - 0.5;
  p.drawLine(QPointF(x, 0), QPointF(x, viewport()->height()));
}

void ChangeColorTableHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  painter->save();
  painter->fillRect(rect, theme::header());
  QString title =
      model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString() : QString();
  painter->setFont(font());
  painter->setPen(Qt::white);
  painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter, " " + title + " ");
  painter->setPen(QPen(Qt::white, 0.5));
  // A 0.5-px line centred 0.25 px in has its outer side on the section's edge. QRect's bottom() is
  // the last row inside the rectangle, so 1 is added to reach the full height.
  painter->drawLine(QPointF(rect.left() + 0.25, rect.top()), QPointF(rect.left() + 0.25, rect.bottom() + 1));
  painter->restore();
}

void applyListTheme(QAbstractItemView* view) {
  view->setStyleSheet(
      QString("QAbstractItemView { background: %1; color: white; border: none;"
              " selection-background-color: transparent; selection-color: white; outline: none; }"
              "QAbstractItemView::item:selected { background: transparent; }"
              "QScrollBar { background: %2; }"
              "QTableCornerButton::section { background: %3; border: none; }")
          .arg(rgb(theme::listBackground()), rgb(theme::scrollerTrack()), rgb(theme::header())));
}

DeviceListOutlineView::DeviceListOutlineView(QWidget* parent) : QTreeView(parent) {
  setObjectName("DeviceListOutlineView");
  setHeader(new ChangeColorTableHeaderView(Qt::Horizontal, this));
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  // The view does not take ownership of a delegate, so the parent given here is what deletes it.
  setItemDelegate(new DevListItemCellDelegate(this));
  applyListTheme(this);
}

void DeviceListOutlineView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::RightButton) {
    QTreeView::mousePressEvent(event);
    return;
  }
  // A right click on a row makes that row the only selection and tells the page; a right click
  // outside the rows changes nothing. The outline's own menu opens either way.
  QModelIndex index = indexAt(event->position().toPoint());
  if (index.isValid()) {
    // Reduced to column 0, so the page gets the same index whichever column was clicked.
    QModelIndex row = index.siblingAtColumn(0);
    selectionModel()->select(row, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Moves the current index without touching the selection just made.
    selectionModel()->setCurrentIndex(row, QItemSelectionModel::NoUpdate);
    if (mouseRightDelegate) mouseRightDelegate->outlineViewMouseRightToMenuForRows(this, {row});
  }
  if (showMenu) showMenu(event->globalPosition().toPoint());
}

CustomTableView::CustomTableView(QWidget* parent) : QTableView(parent) {
  setObjectName("CustomTableView");
  setHorizontalHeader(new ChangeColorTableHeaderView(Qt::Horizontal, this));
  verticalHeader()->hide();
  applyListTheme(this);
}

// Draws the whole row itself and never looks at the selected state, which is why a selected row
// looks like the others.
void DevListItemCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
  painter->save();
  QVariant background = index.data(Qt::BackgroundRole);  // a highlighted row's own colour
  painter->fillRect(option.rect,
                    background.isValid() ? background.value<QBrush>() : QBrush(theme::listBackground()));
  QRect r = option.rect;
  QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
  // In a row 200 wide starting at 0, the icon covers 5 to 24, and the text starts at 35 and has
  // 165 left. The 35 is the 5 margin, 20 icon and 10 gap, and is taken off whether or not there is
  // an icon.
  QRect iconRect(r.left() + 5, r.top(), 20, 20);
  if (!icon.isNull()) icon.paint(painter, iconRect);
  QFont font = theme::font(15);
  font.setWeight(QFont::Light);
  painter->setFont(font);
  painter->setPen(Qt::white);
  // A name longer than its room ends in an ellipsis, as in the live view's tree, rather than being
  // cut off mid-letter where it might pass for a whole one.
  const QRect textRect(iconRect.right() + 1 + 10, r.top(), r.width() - 35, 20);
  // A row narrower than 35 would give a negative width, so it is held at 0. The metrics use the
  // painter's device to match what is drawn.
  const QString text = QFontMetrics(font, painter->device())
                           .elidedText(index.data(Qt::DisplayRole).toString(), option.textElideMode,
                                       std::max(textRect.width(), 0));
  painter->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, text);
  painter->restore();
}

QSize DevListItemCellDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  // Adds the 35 px that paint() keeps free before the text; the height matches its fixed 20-px
  // icon and text boxes.
  return QSize(size.width() + 35, 20);
}

DevListTabVCellView::DevListTabVCellView(QWidget* parent) : QWidget(parent) {
  selectBtn_ = new QPushButton(this);
  selectBtn_->setObjectName("selectBtn");
  selectBtn_->setCheckable(true);
  selectBtn_->setStyleSheet(
      "QPushButton { border: 1px solid white; border-radius: 3px; background: transparent; }"
      "QPushButton:checked { background: rgb(58, 130, 205); }");
  // A checkable button has already toggled when clicked arrives, so the callback sees the new
  // state in buttonSelected() and the old one in isSelected().
  connect(selectBtn_, &QPushButton::clicked, this, [this] {
    if (clickSelectButtonBlock) clickSelectButtonBlock(this);
  });
  label_ = new QLabel(this);
  label_->setObjectName("label");
  label_->setStyleSheet("color: white; background: transparent;");
}

void DevListTabVCellView::setString(const QString& text) {
  string_ = text;
  selectBtn_->hide();
  label_->show();
  label_->setText(text);
  layoutParts();
}

// Also clears the text, so string() is empty while the cell is in its check form.
void DevListTabVCellView::setCellToCountButton() {
  string_.clear();
  selectBtn_->show();
  label_->hide();
  layoutParts();
}

void DevListTabVCellView::setIsSelected(bool selected) {
  isSelected_ = selected;
  // setChecked() does not emit clicked, so setting the state from code does not run the callback.
  selectBtn_->setChecked(selected);
}

// Unchecks the button alone; isSelected() keeps its last value.
void DevListTabVCellView::setNotSeleted() { selectBtn_->setChecked(false); }

void DevListTabVCellView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutParts();
}

// Runs on every resize and change of form. Both parts are placed, even the hidden one; the button
// sits at the top and the label fills the cell.
void DevListTabVCellView::layoutParts() {
  CheckCellGeometry g = checkCellGeometry(width(), height());
  selectBtn_->setGeometry(QRectF(g.button.x, 0, g.button.width, g.button.height).toRect());
  label_->setGeometry(rect());
}

}  // namespace zo::shell
