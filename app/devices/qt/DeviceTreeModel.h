// The device-management tree as a Qt item model over the page's DeviceTree, and the delegate that
// draws each row as the page's cell: check mark, icon, text, and the highlight in RGB 68/107/177.
#pragma once

#include <QAbstractItemModel>
#include <QHash>
#include <QStyledItemDelegate>
#include <functional>

#include "app/devices/core/DeviceTree.h"

namespace zo::devices {

class DeviceTreeModel : public QAbstractItemModel {
  Q_OBJECT
 public:
  enum Role { TickedRole = Qt::UserRole + 1, HighlightRole, RegionRole };
  explicit DeviceTreeModel(DeviceTree& tree, QObject* parent = nullptr);

  // The tree was rebuilt (new nodes) or its marks changed.
  void reset();
  Node nodeAt(const QModelIndex& index) const;
  QModelIndex indexOf(const Node& node) const;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  DevItem* parentOf(DevItem* node) const { return parents_.value(node, nullptr); }
  DeviceTree& tree_;
  QHash<DevItem*, DevItem*> parents_;
};

class DevMangeListItemCellDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  static QRect checkRect(const QRect& cell);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
  // A click on a row's check mark, with the state the click asks for.
  std::function<void(const QModelIndex&, bool ticked)> clickSelectButtonBlock;
};

}  // namespace zo::devices
