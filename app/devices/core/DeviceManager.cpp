/*
 * Carries region edits from the page to the stored rows and back: a change is written to the
 * device store first, and only when that succeeds is the tree rebuilt from the rows, the view told
 * and the refresh callback run. A refused or failed edit returns false with the edited name and
 * leaves the tree as it is. The highlight and the last double-clicked node hold the user's choice
 * between calls, so canAddRegion() and regionToEdit() belong before addRegion() and
 * renameRegion().
 */
#include "app/devices/core/DeviceManager.h"

#include <cstdio>
#include <thread>

#include "app/devices/core/DeviceTexts.h"
#include "app/devices/core/RegionNames.h"

namespace zo::devices {

// Each background job gets its own detached thread, which can outlive this object; `self_` is the
// shared cell a deletion's tasks test before they call back.
DeviceManager::DeviceManager(zo::app::AppServices& services, std::function<void()> refresh,
                             DeviceManageView* view)
    : services_(services),
      refresh_(std::move(refresh)),
      view_(view),
      background_([](std::function<void()> job) { std::thread(std::move(job)).detach(); }),
      self_(std::make_shared<DeviceManager*>(this)) {
  reload();
  if (services_.devices)
    addedListener_ = services_.devices->addDevicesAddedListener([this] { devicesAddedElsewhere(); });
}

// A deletion's queued tasks hold the same cell as `self_`; emptying it makes them skip their
// ending, which would use this object.
DeviceManager::~DeviceManager() {
  *self_ = nullptr;
  if (services_.devices) services_.devices->removeDevicesAddedListener(addedListener_);
}

void DeviceManager::notice(const std::string& text) {
  if (view_) view_->notice(text);
}

void DeviceManager::longNotice(const std::string& text) {
  if (view_) view_->longNotice(text);
}

void DeviceManager::reload() {
  if (services_.devices)
    tree_.rebuild(services_.devices->allDeviceRows());
  else
    tree_.rebuild({});
}

// The tree is rebuilt before the view is told, so the view finds the new nodes when it reads the
// tree.
void DeviceManager::finishDeviceTreeChange() {
  reload();
  if (view_) view_->treeChanged();
  if (refresh_) refresh_();
}

void DeviceManager::devicesAddedElsewhere() {
  // A deletion under way holds nodes of the tree; it rebuilds from the table when it ends.
  if (deleting_) return;
  reload();
  if (view_) view_->treeChanged();
}

void DeviceManager::tick(const Node& node, bool ticked) {
  tree_.tick(node, ticked);
  reload();
  if (view_) view_->treeChanged();
}

// The node is kept even when nothing opens; regionToEdit() and deviceToEdit() prefer it to the
// highlight when its kind fits.
DeviceManager::Open DeviceManager::doubleClick(const Node& node) {
  tree_.clickManageDevItem = node;
  if (!node) return Open::Nothing;
  if (isRoot(node)) {
    notice(text::kRegionNotEditable);
    return Open::Nothing;
  }
  return isRegion(node) ? Open::EditRegion : Open::EditDevice;
}

// --- Regions ---

bool DeviceManager::canAddRegion() {
  if (isRegion(tree_.highlighted())) return true;
  notice(text::kChooseParentRegion);
  return false;
}

std::string DeviceManager::parentOfNewRegion() const {
  return tree_.highlighted() ? tree_.highlighted()->regionName : rootRegionName();
}

FormResult DeviceManager::addRegion(const std::string& typed) {
  std::string name = regionNameAfterEdit(typed);
  if (std::string refusal = refuseRegionName(name, tree_.regionsArr()); !refusal.empty()) {
    notice(refusal);
    return {false, name};
  }
  ShellDevice row;
  row.regionName = name;
  row.isTheRegion = true;
  row.fatherRegion = parentOfNewRegion();
  if (!services_.devices || !services_.devices->insertDevice(row)) {
    notice(text::kRegionNotAdded);
    return {false, name};
  }
  finishDeviceTreeChange();
  return {true, name};
}

Node DeviceManager::regionToEdit() {
  const Node& high = tree_.highlighted();
  if (!isRegion(high)) {
    notice(text::kChooseRegionToEdit);
    return nullptr;
  }
  if (isRoot(high)) {
    notice(text::kRegionNotEditable);
    return nullptr;
  }
  // The highlight only admits the edit: with region A highlighted and region B double-clicked
  // last, B is returned.
  if (isRegion(tree_.clickManageDevItem) && !isRoot(tree_.clickManageDevItem))
    return tree_.clickManageDevItem;
  return high;
}

FormResult DeviceManager::renameRegion(const Node& region, const std::string& typed) {
  std::string name = regionNameAfterEdit(typed);
  if (std::string refusal = refuseRegionName(name, tree_.regionsArr()); !refusal.empty()) {
    notice(refusal);
    return {false, name};
  }
  if (!isRegion(region) || isRoot(region)) return {false, name};
  // The rows move in one transaction; the node changes only after it, so a retry starts from the
  // names that are still stored.
  if (!services_.devices || !services_.devices->renameRegion(region->regionName, name)) {
    std::fprintf(stderr, "devices: region \"%s\" not renamed\n", region->regionName.c_str());
    notice(text::kRegionNotRenamed);
    return {false, name};
  }
  // Asked while the node still bears its old name; the highlight is then set again under the new
  // one, before the rebuild.
  bool highlighted = tree_.isHighlighted(region);
  region->regionName = name;
  if (highlighted) tree_.setHighlighted(region);
  finishDeviceTreeChange();
  return {true, name};
}

}  // namespace zo::devices
