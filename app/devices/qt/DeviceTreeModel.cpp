/*
 * Presents a DeviceTree to Qt's item views as one column and paints and hit-tests its rows. Each
 * valid index carries a raw DevItem pointer, and a child-to-parent map built by reset() lets the
 * model walk upwards, so reset() has to follow a rebuild of the tree before a view uses the model
 * again. The delegate reads the row's state through the model's roles and changes nothing itself:
 * a click on a check mark goes out through a callback.
 */
#include "app/devices/qt/DeviceTreeModel.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "app/devices/core/DeviceTexts.h"
#include "app/shell/qt/Theme.h"

namespace zo::devices {

namespace {
// Both size hints use this height, while checkRect() and the text rectangle in paint() have 20
// written out, so a change here has to be made there too.
constexpr int kRowHeight = 20;
const QColor kHighlight(68, 107, 177);
}  // namespace

DeviceTreeModel::DeviceTreeModel(DeviceTree& tree, QObject* parent)
    : QAbstractItemModel(parent), tree_(tree) {
  // Fills the parent map at once, so that parent() and indexOf() work before the first outside
  // reset().
  reset();
}

void DeviceTreeModel::reset() {
  beginResetModel();
  // The map holds raw pointers, so old entries must go before new nodes are entered. Doing it
  // between beginResetModel() and endResetModel() makes views drop their indexes, which point at
  // the same old items.
  parents_.clear();
  // Only children get an entry. A node that is in nobody's belowArr has none, and parentOf() then
  // returns null.
  for (const Node& node : tree_.totalItemArr())
    for (const Node& child : node->belowArr) parents_.insert(child.get(), node.get());
  endResetModel();
}

// Turns an index back into a Node by searching the whole list. The stored pointer is only
// compared, not followed, and one that is no longer in the list gives a null Node.
Node DeviceTreeModel::nodeAt(const QModelIndex& index) const {
  if (!index.isValid()) return nullptr;
  auto* item = static_cast<DevItem*>(index.internalPointer());
  for (const Node& node : tree_.totalItemArr())
    if (node.get() == item) return node;
  return nullptr;
}

QModelIndex DeviceTreeModel::indexOf(const Node& node) const {
  if (!node) return {};
  // The root has no parent whose children could be searched, so its place is fixed at row 0.
  if (node == tree_.root()) return createIndex(0, 0, node.get());
  DevItem* parent = parentOf(node.get());
  if (!parent) return {};
  // A row number is the position in the parent's belowArr; it is stored nowhere else and has to be
  // searched for.
  for (size_t i = 0; i < parent->belowArr.size(); ++i)
    if (parent->belowArr[i] == node) return createIndex(static_cast<int>(i), 0, node.get());
  return {};
}

QModelIndex DeviceTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (column != 0 || row < 0) return {};
  // The invalid index stands for the invisible top level, which has the root as its single row.
  if (!parent.isValid()) return row == 0 ? createIndex(0, 0, tree_.root().get()) : QModelIndex();
  auto* p = static_cast<DevItem*>(parent.internalPointer());
  // Negative rows were turned away above, so the cast keeps the value.
  if (static_cast<size_t>(row) >= p->belowArr.size()) return {};
  return createIndex(row, 0, p->belowArr[static_cast<size_t>(row)].get());
}

// The index returned must hold the parent's own row, which takes a look at the grandparent. With
// root above A and B, and B above C, parent(C) finds p = B and grand = root, meets B at position 1
// and returns row 1.
QModelIndex DeviceTreeModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  DevItem* p = parentOf(static_cast<DevItem*>(child.internalPointer()));
  if (!p) return {};
  // The root is settled here because it has no grandparent to search.
  if (p == tree_.root().get()) return createIndex(0, 0, p);
  DevItem* grand = parentOf(p);
  if (!grand) return {};
  for (size_t i = 0; i < grand->belowArr.size(); ++i)
    if (grand->belowArr[i].get() == p) return createIndex(static_cast<int>(i), 0, p);
  return {};
}

int DeviceTreeModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return 1;
  // By Qt's convention for tree models, only column 0 has children.
  if (parent.column() != 0) return 0;
  return static_cast<int>(static_cast<DevItem*>(parent.internalPointer())->belowArr.size());
}

int DeviceTreeModel::columnCount(const QModelIndex&) const { return 1; }

QVariant DeviceTreeModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  auto* item = static_cast<DevItem*>(index.internalPointer());
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:  // the whole name, where the column cuts it short
      return QString::fromStdString(nodeText(*item));
    case Qt::BackgroundRole:
      // highlighted() may be null and is tested before it is dereferenced. The match goes by
      // sameNode(), not by pointer as in nodeAt().
      return tree_.highlighted() && sameNode(*item, *tree_.highlighted()) ? QVariant(kHighlight) : QVariant();
    case Qt::SizeHintRole:
      return QSize(200, kRowHeight);
    case TickedRole:
      // Runs through the check list on every query, so the cost of painting a row grows with the
      // number of ticked nodes.
      for (const Node& n : tree_.checkList())
        if (sameNode(*n, *item)) return true;
      return false;
    case HighlightRole:
      return tree_.highlighted() && sameNode(*item, *tree_.highlighted());
    case RegionRole:
      return item->isNodeAsRegion();
    default:
      return {};
  }
}

QVariant DeviceTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
    return QString::fromUtf8(text::kListColumn);
  return {};
}

// Used by both paint() and editorEvent(), so the mark and its click area move together. For a cell
// at (0, 40) it covers x 5 to 24 and y 40 to 59; the circle is drawn 3 pixels inside it, 14
// across.
QRect DevMangeListItemCellDelegate::checkRect(const QRect& cell) {
  return QRect(cell.left() + 5, cell.top(), 20, 20);
}

void DevMangeListItemCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
  // The view uses the same painter for other cells, so the pen, brush, font and render hint set
  // below must not outlast this call.
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing, true);
  const QRect cell = option.rect;
  // Filled first, since the mark, icon and name are drawn over it.
  if (index.data(DeviceTreeModel::HighlightRole).toBool()) painter->fillRect(cell, kHighlight);
  // The check mark: a round button, filled with a tick when checked.
  QRectF check = QRectF(checkRect(cell)).adjusted(3, 3, -3, -3);
  bool ticked = index.data(DeviceTreeModel::TickedRole).toBool();
  painter->setPen(QPen(QColor(230, 230, 230), 1.2));
  painter->setBrush(ticked ? QColor(59, 149, 253) : Qt::transparent);
  painter->drawEllipse(check);
  if (ticked) {
    // Three points inside the circle. For a cell at (0, 0) the circle spans (8, 3) to (22, 17),
    // and the tick runs from (11.5, 10) down to (14, 13.5) and up to (19, 6.5).
    QPainterPath tick;
    tick.moveTo(check.left() + 3.5, check.center().y());
    tick.lineTo(check.center().x() - 1, check.bottom() - 3.5);
    tick.lineTo(check.right() - 3, check.top() + 3.5);
    painter->setPen(QPen(Qt::white, 1.8));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(tick);
  }
  // The icon ("zone" for a region, a camera for a device), its leading edge 5 before the check
  // mark's trailing edge.
  QRectF icon(cell.left() + 20 + 3, cell.top() + 4, 14, 12);
  painter->setPen(QPen(QColor(200, 215, 230), 1.2));
  painter->setBrush(Qt::NoBrush);
  if (index.data(DeviceTreeModel::RegionRole).toBool()) {
    painter->drawRect(icon.adjusted(0, 2, 0, 0));
    painter->drawLine(icon.topLeft() + QPointF(0, 2), icon.topLeft() + QPointF(5, 0));
  } else {
    painter->drawRoundedRect(icon.adjusted(0, 2, -4, -1), 2, 2);
    painter->drawLine(QPointF(icon.right() - 4, icon.center().y()), QPointF(icon.right(), icon.top() + 3));
  }
  painter->setPen(Qt::white);
  const QFont font = zo::shell::theme::font(15, false);
  painter->setFont(font);
  // The icon ends at 37 from the cell's left edge, so 42 leaves a gap of 5. A cell 200 wide gives
  // the name 158 pixels.
  QRect text(cell.left() + 42, cell.top(), cell.width() - 42, 20);
  // A name whose letters the column would cut ends in an ellipsis, so a cut name never passes for a
  // whole one. Only the letters count: one whose spacing alone runs past the edge is drawn whole.
  const QFontMetrics metrics(font);
  QString name = index.data(Qt::DisplayRole).toString();
  // right() is the last pixel covered, counted from 0: in a width of 158, a name ending at 157
  // fits and one ending at 158 is shortened. A column narrower than 42 makes the width negative,
  // hence the lower bound of 0.
  if (metrics.tightBoundingRect(name).right() >= text.width())
    name = metrics.elidedText(name, Qt::ElideRight, std::max(text.width(), 0));
  painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, name);
  painter->restore();
}

QSize DevMangeListItemCellDelegate::sizeHint(const QStyleOptionViewItem& option,
                                             const QModelIndex& index) const {
  // Must be the font paint() uses, or the measured width would not fit the drawn name.
  QFontMetrics metrics(zo::shell::theme::font(15, false));
  // 42 is the text offset of paint() and 8 a margin on the right: a name 100 wide asks for 150 x
  // 20.
  return QSize(42 + metrics.horizontalAdvance(index.data(Qt::DisplayRole).toString()) + 8, kRowHeight) +
         QSize(0 * option.rect.width(), 0);
}

bool DevMangeListItemCellDelegate::editorEvent(QEvent* event, QAbstractItemModel*,
                                               const QStyleOptionViewItem& option, const QModelIndex& index) {
  if (event->type() != QEvent::MouseButtonRelease) return false;
  // The cast holds only because the event type was checked just before.
  auto* mouse = static_cast<QMouseEvent*>(event);
  if (mouse->button() != Qt::LeftButton || !checkRect(option.rect).contains(mouse->position().toPoint()))
    return false;
  // Passes on the opposite of the present state and leaves the model alone; the mark changes only
  // once the tree's check list does.
  if (clickSelectButtonBlock)
    clickSelectButtonBlock(index, !index.data(DeviceTreeModel::TickedRole).toBool());
  // The click counts as handled even when no callback is set.
  return true;
}

}  // namespace zo::devices
