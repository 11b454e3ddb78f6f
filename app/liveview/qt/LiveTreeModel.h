// The live view's device tree as an item model: the root region "区域", its regions and devices,
// and under every device one row showing the device's connection state ("[ 在线 ]" ...). Device
// rows carry the icon of their state; state rows cannot be selected. The nodes are the core's;
// reset() follows a rebuild, refresh() a change of states.
#pragma once

#include <QAbstractItemModel>
#include <map>
#include <memory>
#include <vector>

#include "app/model/DevItem.h"

namespace zo::liveview {

class LiveTreeModel : public QAbstractItemModel {
  Q_OBJECT
 public:
  // The image name of a row's icon, as a string.
  static constexpr int IconNameRole = Qt::UserRole + 1;
  // The node (a DevItem*) of a row.
  static constexpr int NodeRole = Qt::UserRole + 2;

  explicit LiveTreeModel(QObject* parent = nullptr);

  // The tree's top node (the root region); null for an empty model.
  void reset(std::shared_ptr<DevItem> root);
  // The nodes' states or flags changed: every row is drawn again.
  void refresh();
  std::shared_ptr<DevItem> root() const { return root_; }
  DevItem* nodeAt(const QModelIndex& index) const;
  QModelIndex indexOf(const DevItem* node) const;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  void mapParents(DevItem* node);
  std::shared_ptr<DevItem> root_;
  std::map<const DevItem*, DevItem*> parentOf_;
};

}  // namespace zo::liveview
