/*
 * Presents a tree of DevItem nodes to Qt views as a single column, with the root node as the one
 * top-level row. An index carries the raw node pointer, so finding its node is a cast, while the
 * way up comes from parentOf_, which reset() fills for the whole tree. The map and the rows must
 * describe the same tree: nodes added or removed in belowArr need reset(), since refresh() only
 * announces changed data.
 */
#include "app/liveview/qt/LiveTreeModel.h"

#include "app/liveview/core/NodeStates.h"
#include "app/model/MyDefCamera.h"

namespace zo::liveview {

LiveTreeModel::LiveTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

// Root and map change together inside the begin/end pair, so a view never works with one that does
// not match the other. Indexes made before hold raw pointers into the old tree and must not be
// used afterwards.
void LiveTreeModel::reset(std::shared_ptr<DevItem> root) {
  beginResetModel();
  root_ = std::move(root);
  parentOf_.clear();
  if (root_) mapParents(root_.get());
  endResetModel();
}

void LiveTreeModel::mapParents(DevItem* node) {
  for (const auto& child : node->belowArr) {
    parentOf_[child.get()] = node;
    mapParents(child.get());
  }
}

void LiveTreeModel::refresh() {
  if (!root_) return;
  // Every node's row, level by level (the states of many rows change together).
  std::vector<DevItem*> level{root_.get()};
  while (!level.empty()) {
    std::vector<DevItem*> next;
    for (DevItem* node : level) {
      // A node without children has no rows to announce, and its last row would come out as -1.
      if (node->belowArr.empty()) continue;
      const QModelIndex parent = node == root_.get() ? index(0, 0) : indexOf(node);
      emit dataChanged(index(0, 0, parent), index(int(node->belowArr.size()) - 1, 0, parent));
      for (const auto& child : node->belowArr) next.push_back(child.get());
    }
    level.swap(next);
  }
  // The root is nobody's child, so the loop above does not cover its row.
  emit dataChanged(index(0, 0), index(0, 0));
}

DevItem* LiveTreeModel::nodeAt(const QModelIndex& index) const {
  return index.isValid() ? static_cast<DevItem*>(index.internalPointer()) : nullptr;
}

// The row is not stored: it is found by scanning the parent's belowArr, so the cost grows with the
// number of siblings. A node the map does not know gives an invalid index.
QModelIndex LiveTreeModel::indexOf(const DevItem* node) const {
  if (!node || !root_) return {};
  if (node == root_.get()) return createIndex(0, 0, root_.get());
  auto it = parentOf_.find(node);
  if (it == parentOf_.end()) return {};
  const auto& siblings = it->second->belowArr;
  for (size_t i = 0; i < siblings.size(); ++i)
    if (siblings[i].get() == node) return createIndex(int(i), 0, const_cast<DevItem*>(node));
  return {};
}

QModelIndex LiveTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (!root_ || column != 0 || row < 0) return {};
  if (!parent.isValid()) return row == 0 ? createIndex(0, 0, root_.get()) : QModelIndex();
  DevItem* node = nodeAt(parent);
  if (!node || row >= int(node->belowArr.size())) return {};
  return createIndex(row, 0, node->belowArr[size_t(row)].get());
}

QModelIndex LiveTreeModel::parent(const QModelIndex& child) const {
  DevItem* node = nodeAt(child);
  if (!node || node == root_.get()) return {};
  auto it = parentOf_.find(node);
  return it == parentOf_.end() ? QModelIndex() : indexOf(it->second);
}

int LiveTreeModel::rowCount(const QModelIndex& parent) const {
  if (!root_) return 0;
  // An invalid parent stands for the level above the root, which holds just the root's row.
  if (!parent.isValid()) return 1;
  if (parent.column() != 0) return 0;
  DevItem* node = nodeAt(parent);
  return node ? int(node->belowArr.size()) : 0;
}

int LiveTreeModel::columnCount(const QModelIndex&) const { return 1; }

QVariant LiveTreeModel::data(const QModelIndex& index, int role) const {
  DevItem* node = nodeAt(index);
  if (!node) return {};
  // Answered before the kinds of row are told apart, so it works for state, region and device rows
  // alike.
  if (role == NodeRole) return QVariant::fromValue(static_cast<void*>(node));
  if (node->isDevConctStateItem) {
    if (role == Qt::DisplayRole) return QString::fromStdString(nodeStateLabel(node->devConctState));
    if (role == IconNameRole) return QString(kStateRowIcon);
    return {};
  }
  if (node->isNodeAsRegion()) {
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return QString::fromStdString(node->regionName);
    if (role == IconNameRole) return QString(kRegionIcon);
    return {};
  }
  // The tooltip gives the whole name where the narrow column cuts it short.
  if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
    return QString::fromStdString(node->dev_name.empty() ? node->dev_uid : node->dev_name);
  if (role == IconNameRole) {
    NodeCameraFlags flags;
    if (const auto& cam = node->myDefCam)
      flags = {bool(cam->isLiveShow), bool(cam->isRecording), bool(cam->isDeviceAlarmMessageState)};
    return QString(nodeIconName(node->devConctState, flags));
  }
  return {};
}

Qt::ItemFlags LiveTreeModel::flags(const QModelIndex& index) const {
  DevItem* node = nodeAt(index);
  if (!node) return Qt::NoItemFlags;
  if (node->isDevConctStateItem) return Qt::ItemIsEnabled;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace zo::liveview
