// What the device-management page decides: the tree, adding and renaming regions, adding and
// editing devices by UID, and deleting ticked regions and devices. The page's widgets only show
// what this class holds and forward the operator's actions; every change of a row goes through the
// devices port, every change of a camera through the cameras port.
//
// After every change of a region or device the tree is rebuilt from the table, the view reloads it
// and the refresh callback tells the live view to reload its devices: once per change, never after
// a refusal or a failed write. Devices added elsewhere (the one-key LAN add) reach the tree through
// the device store's announcement. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/core/AppServices.h"
#include "app/devices/core/DeviceTree.h"

namespace zo::devices {

// What the page shows for the manager. Every call has a do-nothing default.
class DeviceManageView {
 public:
  virtual ~DeviceManageView() = default;
  virtual void notice(const std::string& /*text*/) {}      // the one-button notice
  virtual void longNotice(const std::string& /*text*/) {}  // the same, sized to a long text
  virtual void treeChanged() {}                            // reload the tree, keeping the scroll offset
};

// The region choice of the device dialogs: shown names and stored names, root first.
struct RegionChoice {
  std::vector<std::string> shown;
  std::vector<std::string> real;
  int selected = 0;
};

// The fields of the add- and edit-device dialogs.
struct DeviceFields {
  std::string uid;
  std::string name;
  std::string user;
  std::string password;
  std::string region;  // the stored name of the chosen region ("区域" for the root)
};

struct DeviceDialog {
  DeviceFields fields;
  RegionChoice regions;
  bool passwordLocked = false;  // the device's camera is logged in
};

// The answer to a dialog's OK: close it, or keep it open showing `field` in the name (or UID) field.
struct FormResult {
  bool close = false;
  std::string field;
};

class DeviceManager {
 public:
  // Runs a blocking job off the main thread (tests may run it at once).
  using Background = std::function<void(std::function<void()>)>;
  static constexpr int64_t kStopCamerasLimitMs = 10000;  // a camera still stopping after this is dropped

  DeviceManager(zo::app::AppServices& services, std::function<void()> refresh,
                DeviceManageView* view = nullptr);
  ~DeviceManager();
  DeviceManager(const DeviceManager&) = delete;
  DeviceManager& operator=(const DeviceManager&) = delete;

  void setView(DeviceManageView* view) { view_ = view; }
  void setBackground(Background background) { background_ = std::move(background); }

  DeviceTree& tree() { return tree_; }
  // Rebuilds the tree from the table (the page does this when it is shown).
  void reload();

  // --- Tree clicks ---
  void select(const Node& node) { tree_.setHighlighted(node); }
  void tick(const Node& node, bool ticked);
  // A double click: remembers the node; the answer says which dialog to open (none for the root,
  // which gets its notice).
  enum class Open { Nothing, EditRegion, EditDevice };
  Open doubleClick(const Node& node);

  // --- Regions ---
  // Whether the add-region dialog may open (a region is highlighted); its parent's name.
  bool canAddRegion();
  std::string parentOfNewRegion() const;
  FormResult addRegion(const std::string& typed);
  // The region the edit dialog edits, or null (with the notice).
  Node regionToEdit();
  FormResult renameRegion(const Node& region, const std::string& typed);

  // --- Devices by UID ---
  DeviceDialog addDeviceDialog() const;
  FormResult addDevice(const DeviceFields& fields);
  Node deviceToEdit();
  DeviceDialog editDeviceDialog(const Node& device) const;
  FormResult editDevice(const Node& device, const DeviceFields& fields);
  // Makes the row's camera (when the registry has none of its UID).
  void addCameraFor(const ShellDevice& row);

  // --- LAN ---
  // "添加": stores each found device under the highlighted region with the factory credentials
  // (the UID as the device reported it) and makes its camera. A UID already in the tree gets the
  // long notice and is skipped. Returns how many were stored.
  size_t addFound(const std::vector<zo::app::SearchAnswer>& found);

  // --- Deletion ---
  // Whether the region deletion may ask (a region is highlighted; else the notice).
  bool canDeleteRegions();
  // Deletes the ticked nodes ("删除区域") or the ticked devices ("删除设备"). `done` runs once the
  // deletion has ended (at once when nothing was deleted): true when the warning dialog closes.
  void deleteTicked(bool regions, std::function<void(bool close)> done);
  bool deleting() const { return deleting_; }

  // A device is busy while its connect-list camera is logged in or shown in a live pane.
  bool isBusy(const Node& device) const;

  // The after-change step: rebuild, reload the view, tell the live view.
  void finishDeviceTreeChange();
  // Rows were added outside the page (the one-key LAN add): the tree shows them, keeping the
  // highlight and the ticks; the live view was told by whoever added them.
  void devicesAddedElsewhere();

 private:
  struct Removal;
  void notice(const std::string& text);
  void longNotice(const std::string& text);
  RegionChoice regionChoice(const std::string& chosen) const;
  void deleteRegionsNow(std::function<void(bool)> done);
  void deleteDevicesNow(std::function<void(bool)> done);
  bool removeDevice(const Node& device, Removal& removal);
  void finishDeletion(std::shared_ptr<Removal> removal, std::function<void(bool)> done);

  zo::app::AppServices& services_;
  std::function<void()> refresh_;
  DeviceManageView* view_;
  DeviceTree tree_;
  Background background_;
  bool deleting_ = false;
  int addedListener_ = 0;                 // the key of our listener on the device store
  std::shared_ptr<DeviceManager*> self_;  // lets late work find us (or not)
};

}  // namespace zo::devices
