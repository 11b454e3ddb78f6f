// The device-management tree: the root region "区域" with every region and device of tab_Devices
// below it, the flat lists the page and its dialogs read (totalItemArr: every placed node;
// regionsArr: the regions of totalItemArr in the same order, root first), the highlighted node and
// the check list. Marks travel downwards only: ticking a region ticks everything below it (the
// region itself is appended after its descendants); unticking removes only what is below and the
// node itself. A rebuild makes new nodes; the check list and the highlight follow them by node key.
// Main thread only.
#pragma once

#include <vector>

#include "app/devices/core/DeviceNodes.h"

namespace zo::devices {

class DeviceTree {
 public:
  DeviceTree();

  // Rebuilds from the rows of tab_Devices (regions first, then devices, each in table order).
  void rebuild(const std::vector<ShellDevice>& rows);
  // Takes a tree made elsewhere: `root` with its children, and every node in display order.
  void adopt(Node root, std::vector<Node> total);

  const Node& root() const { return root_; }
  const std::vector<Node>& totalItemArr() const { return total_; }
  const std::vector<Node>& regionsArr() const { return regions_; }

  // The highlighted node (may be a node of an earlier build; compare by key).
  const Node& highlighted() const { return highlight_; }
  void setHighlighted(Node node) { highlight_ = std::move(node); }
  bool isHighlighted(const Node& node) const { return sameNode(node, highlight_); }
  // The node of the current tree with the highlighted node's key, or null.
  Node currentHighlighted() const;

  // The node last double-clicked (edit dialogs); cleared when any dialog of the page closes.
  Node clickManageDevItem;

  const std::vector<Node>& checkList() const { return checks_; }
  bool isTicked(const Node& node) const;
  // A click on a node's check mark: highlights it and ticks or unticks it with everything below.
  void tick(const Node& node, bool ticked);
  // The ticked nodes that are devices, in check-list order.
  std::vector<Node> tickedDevices() const;
  // Takes `node` (that object) out of the check list.
  void untick(const Node& node);
  void clearChecks() { checks_.clear(); }
  // The first ticked node with this region name, or null.
  Node tickedRegionNamed(const std::string& name) const;

  // The first region node of regionsArr with this name, or null.
  Node regionNamed(const std::string& name) const;
  bool hasDeviceUid(const std::string& uid) const;

 private:
  void carryMarks();

  Node root_;
  std::vector<Node> total_;
  std::vector<Node> regions_;
  Node highlight_;
  std::vector<Node> checks_;
};

}  // namespace zo::devices
