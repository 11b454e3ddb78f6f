// Test doubles for the device-management core: an in-memory device table with failures to order,
// cameras whose use the test sets, and a view that records the notices.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/core/AppServices.h"
#include "app/devices/core/DeviceManager.h"
#include "app/model/MyDefCamera.h"
#include "platform/manual_scheduler.h"

namespace zo::devices::testing {

using zo::app::DeviceCameras;
using zo::app::ShellDevice;

// The default parent is the root's own name, so region("A") hangs directly under the root. dev_uid
// stays unset, which is why lookups go by regionName for such a row.
inline ShellDevice region(const std::string& name, const std::string& parent = "区域") {
  ShellDevice r;
  r.regionName = name;
  r.isTheRegion = true;
  r.fatherRegion = parent;
  return r;
}

// Both password fields start out equal, so a test of an edit can tell whether each of them was
// rewritten.
inline ShellDevice device(const std::string& uid, const std::string& parent = "区域",
                          const std::string& name = "") {
  ShellDevice d;
  d.dev_uid = uid;
  d.dev_name = name;
  d.fatherRegion = parent;
  d.view_acc = "admin";
  d.dev_pwd = d.view_pwd = "kevro";
  return d;
}

// tab_Devices in table order, with tab_DevicesNeedConnect and the pane rows as UID lists.
class MemoryDevices : public zo::app::DeviceStore {
 public:
  std::vector<ShellDevice> rows;
  std::vector<std::string> needConnect, panes;
  std::set<std::string> failDelete;  // UIDs or region names whose removal fails
  bool failInsert = false, failRename = false, failEdit = false;

  // The comparison is exact, case included: "exis-t00001-aaaaa" is not found when the upper-case
  // form is stored, so a caller has to normalise a typed UID before asking.
  bool existsInDevices(const std::string& uid) override {
    return std::any_of(rows.begin(), rows.end(), [&](const ShellDevice& r) { return r.dev_uid == uid; });
  }
  bool insertDevice(const ShellDevice& d) override {
    if (failInsert) return false;
    rows.push_back(d);
    return true;
  }
  bool existsInNeedConnect(const std::string& uid) override {
    return std::count(needConnect.begin(), needConnect.end(), uid) > 0;
  }
  bool insertNeedConnect(const ShellDevice& d) override {
    needConnect.push_back(d.dev_uid);
    return true;
  }
  // Two passes put every region ahead of every device, each group in table order: rows d1, R, d2,
  // A come back as R, A, d1, d2. `rows` itself keeps its order.
  std::vector<ShellDevice> allDeviceRows() override {
    std::vector<ShellDevice> out;
    for (bool regions : {true, false})
      for (const ShellDevice& r : rows)
        if (r.isTheRegion == regions) out.push_back(r);
    return out;
  }
  // Returns the number of rows replaced, with -1 for an ordered failure. A row that has gone
  // meanwhile gives 0, which the manager must also treat as a failed edit.
  int editDevice(const ShellDevice& before, const ShellDevice& after) override {
    if (failEdit) return -1;
    int n = 0;
    for (ShellDevice& r : rows)
      if (!r.isTheRegion && r.dev_uid == before.dev_uid) r = after, ++n;
    return n;
  }
  // Children refer to their region by name, so their fatherRegion changes together with the
  // region's own row; otherwise they would point to a parent that no longer exists. An ordered
  // failure returns before any row is touched.
  bool renameRegion(const std::string& oldName, const std::string& newName) override {
    if (failRename) return false;
    for (ShellDevice& r : rows) {
      if (r.isTheRegion && r.regionName == oldName) r.regionName = newName;
      if (r.fatherRegion == oldName) r.fatherRegion = newName;
    }
    return true;
  }
  // Shared by both removals: regionRow picks the kind of row and the field that `key` is matched
  // against, so a device never goes for a region of the same text. Returns -1 for an ordered
  // failure, else the number removed, 0 if there was none. The rows left keep their order, which
  // the deletion cases compare.
  int erase(bool regionRow, const std::string& key) {
    if (failDelete.count(key)) return -1;
    auto it = std::remove_if(rows.begin(), rows.end(), [&](const ShellDevice& r) {
      return r.isTheRegion == regionRow && (regionRow ? r.regionName : r.dev_uid) == key;
    });
    // Counted before the erase, which invalidates `it`.
    int n = static_cast<int>(rows.end() - it);
    rows.erase(it, rows.end());
    return n;
  }
  int deleteDevice(const std::string& uid) override { return erase(false, uid); }
  int deleteRegion(const std::string& name) override { return erase(true, name); }
  static int eraseUid(std::vector<std::string>& list, const std::string& uid) {
    auto it = std::remove(list.begin(), list.end(), uid);
    int n = static_cast<int>(list.end() - it);
    list.erase(it, list.end());
    return n;
  }
  int deleteNeedConnect(const std::string& uid) override { return eraseUid(needConnect, uid); }
  int deleteLivePanes(const std::string& uid) override { return eraseUid(panes, uid); }

  // Looks at both kinds of row, so a region name and a device UID with the same text are not told
  // apart.
  bool has(const std::string& key) const {
    return std::any_of(rows.begin(), rows.end(), [&](const ShellDevice& r) {
      return (r.isTheRegion ? r.regionName : r.dev_uid) == key;
    });
  }
};

class FakeCameras : public DeviceCameras {
 public:
  std::map<std::string, Use> connectList;
  // One entry for each changing call, in the order made, so a test can check that "stop a" comes
  // before "forget a". Looking up a camera's use is not recorded.
  std::vector<std::string> calls;
  // A UID the test has not set reads as a default Use instead of adding an entry to the map.
  Use connectListCamera(const std::string& uid) override {
    auto it = connectList.find(uid);
    return it == connectList.end() ? Use{} : it->second;
  }
  void addCameraForNewDevice(const ShellDevice& row) override {
    calls.push_back("add " + row.dev_uid + " " + row.view_acc + "/" + row.dev_pwd);
  }
  void setCredentials(const std::string& uid, const std::string& user, const std::string& password) override {
    calls.push_back("credentials " + uid + " " + user + "/" + password);
  }
  void stopCameras(const std::string& uid) override { calls.push_back("stop " + uid); }
  // Ownership moves to the caller: the map entry is erased, so the fake keeps no reference, and a
  // test holding a weak_ptr sees the camera end when the caller lets go. The call is recorded even
  // if the UID has no camera.
  std::vector<std::shared_ptr<MyDefCamera>> forgetCameras(const std::string& uid) override {
    calls.push_back("forget " + uid);
    std::vector<std::shared_ptr<MyDefCamera>> gone;
    if (auto it = cameras.find(uid); it != cameras.end())
      gone.push_back(std::move(it->second)), cameras.erase(it);
    return gone;
  }
  // The cameras of each UID, given back when forgotten.
  std::map<std::string, std::shared_ptr<MyDefCamera>> cameras;
};

class RecordingView : public DeviceManageView {
 public:
  std::vector<std::string> notices;  // short ones as they are, long ones behind "long: "
  int reloads = 0;
  void notice(const std::string& t) override { notices.push_back(t); }
  void longNotice(const std::string& t) override { notices.push_back("long: " + t); }
  void treeChanged() override { ++reloads; }
};

// The services a page gets, over the fakes above, with the refreshes of the live view counted.
struct FakeServices {
  // Declared before `services`, which holds a plain pointer to it: members are destroyed in
  // reverse order, so the scheduler goes last.
  zo::ManualScheduler scheduler;
  zo::app::AppServices services;
  // Plain pointers to objects that `services` owns, kept with their fake types so that tests can
  // reach the fields the interfaces do not have.
  MemoryDevices* store;
  FakeCameras* cameras;
  int refreshes = 0;

  explicit FakeServices(std::vector<ShellDevice> rows) {
    auto s = std::make_unique<MemoryDevices>();
    s->rows = std::move(rows);
    // Taken before the move, after which `s` is null.
    store = s.get();
    services.devices = std::move(s);
    auto c = std::make_unique<FakeCameras>();
    cameras = c.get();
    services.deviceCameras = std::move(c);
    services.scheduler = &scheduler;
  }
  // The function holds `this`, so the object must stay where it is and outlive whoever received
  // the function.
  std::function<void()> countRefreshes() {
    return [this] { ++refreshes; };
  }
};

// A manager over the fakes, its stopping of cameras run at once.
struct Fixture : FakeServices {
  // Declared before the manager, which gets its address, and therefore destroyed after it.
  RecordingView view;
  std::unique_ptr<DeviceManager> manager;

  explicit Fixture(std::vector<ShellDevice> rows = {}) : FakeServices(std::move(rows)) {
    manager = std::make_unique<DeviceManager>(services, countRefreshes(), &view);
    // The job runs on the calling thread before the setter's function returns, so calls are
    // recorded in a fixed order without a second thread. A test can set another function to hold
    // jobs back.
    manager->setBackground([](std::function<void()> job) { job(); });
  }
  // The node of the current tree that shows `text` (a region name or a device UID).
  Node node(const std::string& text) const {
    // The first match wins, and a text that no node shows gives null.
    for (const Node& n : manager->tree().totalItemArr())
      if ((n->isNodeAsRegion() ? n->regionName : n->dev_uid) == text) return n;
    return nullptr;
  }
  std::vector<std::string> names(const std::vector<Node>& nodes) const {
    std::vector<std::string> out;
    for (const Node& n : nodes) out.push_back(n->isNodeAsRegion() ? n->regionName : n->dev_uid);
    return out;
  }
  // The order is that of checkList(), and tests compare it: with R ticked over d1 and d2 it reads
  // d1, d2, R.
  std::vector<std::string> ticked() const { return names(manager->tree().checkList()); }
};

}  // namespace zo::devices::testing
