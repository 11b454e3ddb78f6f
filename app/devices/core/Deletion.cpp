// Deleting ticked regions and devices. The rows go first, on the main thread; then the cameras of
// the deleted devices are stopped off the main thread behind a blocking notice (at most
// kStopCamerasLimitMs), then taken out of every camera set. A deletion counts as done only when
// every removal succeeded; otherwise the dialog stays open and a notice names what remains. The
// tree is rebuilt in every case.
#include <algorithm>
#include <atomic>

#include "app/devices/core/DeviceManager.h"
#include "app/devices/core/DeviceTexts.h"
#include "sdk/control/ZoCamera.h"

namespace zo::devices {

struct DeviceManager::Removal {
  std::vector<std::string> stopUids;   // cameras to stop and forget
  std::vector<std::string> handled;    // device UIDs already removed in this run
  std::vector<std::string> remaining;  // what could not be removed (shown in the notice)
  bool changed = false;                // some row went
  bool closeAnyway = false;            // the device path closes its dialog after refusals too
};

bool DeviceManager::isBusy(const Node& device) const {
  if (!device || device->isNodeAsRegion() || !services_.deviceCameras) return false;
  zo::app::DeviceCameras::Use use = services_.deviceCameras->connectListCamera(device->dev_uid);
  return use.present && (use.connectState == ZO_CONNECT_LOGGED_IN || use.inLivePane);
}

bool DeviceManager::canDeleteRegions() {
  if (isRegion(tree_.highlighted())) return true;
  notice(text::kChooseRegionToDelete);
  return false;
}

void DeviceManager::deleteTicked(bool regions, std::function<void(bool)> done) {
  if (deleting_) return;
  if (regions)
    deleteRegionsNow(std::move(done));
  else
    deleteDevicesNow(std::move(done));
}

// Removes a device's rows; true when its tab_Devices row went (or went earlier in this run).
bool DeviceManager::removeDevice(const Node& device, Removal& removal) {
  const std::string& uid = device->dev_uid;
  if (std::find(removal.handled.begin(), removal.handled.end(), uid) != removal.handled.end()) return true;
  if (std::find(removal.remaining.begin(), removal.remaining.end(), uid) != removal.remaining.end())
    return false;
  zo::app::DeviceStore& store = *services_.devices;
  // The device row, its connect-list row and its pane rows go together or stay: a device left in
  // the connect list would be connected again at the next start, with no row to show it.
  const bool removed = store.together([&] {
    return store.deleteDevice(uid) > 0 && store.deleteNeedConnect(uid) >= 0 &&
           store.deleteLivePanes(uid) >= 0;
  });
  if (!removed) {
    removal.remaining.push_back(uid);
    return false;
  }
  removal.handled.push_back(uid);
  removal.changed = true;
  tree_.untick(device);
  removal.stopUids.push_back(uid);
  return true;
}

void DeviceManager::deleteRegionsNow(std::function<void(bool)> done) {
  // Collect first: a busy device refuses the whole deletion, an unticked device of a ticked region
  // abandons it, before anything is removed.
  std::vector<Node> list;
  auto listed = [&](const std::string& name) {
    return std::any_of(list.begin(), list.end(), [&](const Node& n) { return n->regionName == name; });
  };
  const std::vector<Node> checks = tree_.checkList();
  for (const Node& x : checks) {
    const std::vector<Node>& children = x->belowArr;
    if (children.empty()) {
      if (!x->isNodeAsRegion() && isBusy(x)) {
        longNotice(text::kDeviceInUse);
        return done(true);
      }
      list.push_back(x);
      continue;
    }
    if (!x->isNodeAsRegion()) continue;
    if (std::any_of(children.begin(), children.end(), [](const Node& c) { return c->isNodeAsRegion(); }))
      continue;  // a region that holds a sub-region stays; its ticked nodes are collected on their own
    for (const Node& s : children) {
      if (isBusy(s)) {
        longNotice(text::kDeviceInUse);
        return done(true);
      }
      bool ticked =
          std::any_of(checks.begin(), checks.end(), [&](const Node& c) { return c->dev_uid == s->dev_uid; });
      if (!ticked) return done(true);
      if (!listed(x->regionName) && !isRoot(x)) list.push_back(x);
    }
  }
  auto root = std::find_if(list.begin(), list.end(), [](const Node& n) { return isRoot(n); });
  if (root != list.end()) {
    if (list.size() == 1) return done(true);
    list.erase(root);
  }
  if (list.empty() || !services_.devices) return done(true);

  auto removal = std::make_shared<Removal>();
  const Node start = tree_.highlighted();
  Node cand;
  for (const Node& e : list) {
    if (e->isNodeAsRegion() && !e->belowArr.empty()) {
      bool allOk = true;
      for (const Node& s : e->belowArr) {
        if (removeDevice(s, *removal)) {
          if (Node r = tree_.regionNamed(s->fatherRegion)) tree_.setHighlighted(r);
        } else {
          allOk = false;
        }
      }
      if (allOk && services_.devices->deleteRegion(e->regionName) > 0) {
        removal->changed = true;
        tree_.untick(e);
      } else {
        removal->remaining.push_back(e->regionName);
      }
      continue;
    }
    if (e->isNodeAsRegion()) {
      if (services_.devices->deleteRegion(e->regionName) > 0) {
        removal->changed = true;
        tree_.untick(e);
      } else {
        removal->remaining.push_back(e->regionName);
      }
    } else if (removeDevice(e, *removal) && !isRegion(tree_.highlighted())) {
      if (Node r = tree_.regionNamed(e->fatherRegion)) tree_.setHighlighted(r);
    }
    // The highlight moves to a ticked region the node stood in.
    if (!cand) cand = tree_.tickedRegionNamed(e->fatherRegion);
    if (e == start)
      if (Node again = tree_.tickedRegionNamed(e->fatherRegion)) cand = again;
  }
  if (!cand) cand = tree_.tickedRegionNamed(rootRegionName());
  const std::vector<Node>& left = tree_.checkList();
  tree_.setHighlighted(cand && std::find(left.begin(), left.end(), cand) != left.end() ? cand : nullptr);
  finishDeletion(removal, std::move(done));
}

void DeviceManager::deleteDevicesNow(std::function<void(bool)> done) {
  std::vector<Node> devices = tree_.tickedDevices();
  if (devices.empty() || !services_.devices) return done(true);
  auto removal = std::make_shared<Removal>();
  removal->closeAnyway = true;
  for (const Node& d : devices) {
    if (isBusy(d)) {
      longNotice(text::kDeviceInUse);
      continue;
    }
    if (removeDevice(d, *removal) && !isRegion(tree_.highlighted()))
      if (Node r = tree_.regionNamed(d->fatherRegion)) tree_.setHighlighted(r);
  }
  const std::vector<Node>& left = tree_.checkList();
  if (std::find(left.begin(), left.end(), tree_.highlighted()) == left.end()) tree_.setHighlighted(nullptr);
  finishDeletion(removal, std::move(done));
}

void DeviceManager::finishDeletion(std::shared_ptr<Removal> removal, std::function<void(bool)> done) {
  auto end = [this, removal, done] {
    // A camera whose stop is still under way (the limit came first) may end with the last of these
    // references, and its end waits for its threads: they are let go on a background thread,
    // never on this one.
    std::vector<std::shared_ptr<MyDefCamera>> gone;
    for (const std::string& uid : removal->stopUids) {
      if (!services_.deviceCameras) break;
      for (auto& camera : services_.deviceCameras->forgetCameras(uid)) gone.push_back(std::move(camera));
    }
    if (!gone.empty() && background_) background_([gone = std::move(gone)]() mutable { gone.clear(); });
    deleting_ = false;
    if (services_.notices) services_.notices->remove(this);
    reload();
    if (view_) view_->treeChanged();
    bool allDone = removal->remaining.empty();
    if (!allDone) {
      std::string names;
      for (const std::string& n : removal->remaining) names += (names.empty() ? "" : "、") + n;
      longNotice(text::kNotDeletedPrefix + names);
    }
    if (removal->changed && refresh_) refresh_();
    done(allDone || removal->closeAnyway);
  };
  if (removal->stopUids.empty() || !services_.deviceCameras || !services_.scheduler) return end();

  // Stopping a camera waits for its threads: off the main thread, behind a blocking notice, and
  // never longer than the limit.
  deleting_ = true;
  if (services_.notices) services_.notices->show(this, true, text::kDeleting);
  auto finished = std::make_shared<std::atomic<bool>>(false);
  auto self = self_;
  auto once = [self, finished, end] {
    if (*self && !finished->exchange(true)) end();
  };
  zo::Scheduler* mainQueue = services_.scheduler;
  zo::TimerId limit = mainQueue->after(kStopCamerasLimitMs, once);
  zo::app::DeviceCameras* cameras = services_.deviceCameras.get();
  std::vector<std::string> uids = removal->stopUids;
  background_([cameras, uids, mainQueue, once, limit, self] {
    for (const std::string& uid : uids) cameras->stopCameras(uid);
    mainQueue->post([once, mainQueue, limit, self] {
      if (*self) mainQueue->cancel(limit);
      once();
    });
  });
}

}  // namespace zo::devices
