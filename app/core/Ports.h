// The application's ports: what the screens and the shell need of the database, the camera SDK and
// the desktop, as narrow interfaces. The adapters over the real parts live in app/shell/adapters/;
// tests and a run without the database use in-memory stand-ins.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/Listeners.h"

class MyDefCamera;

namespace zo::app {

struct AppUser {
  std::string userName;
  std::string rights;  // rights word, e.g. "admin"
  int64_t number = 0;
  // The password as the store keeps it (a salted hash), as read with the row: it tells an edit
  // whether the row is still the one read. Never shown.
  std::string storedPassword = {};
};

class UserStore {
 public:
  virtual ~UserStore() = default;
  // Every user, in table order.
  virtual std::vector<AppUser> allUsers() = 0;
  // The same into `out`; false when the users cannot be read (the database locked by another
  // program, or damaged), which is never to be taken for a table without users.
  virtual bool readUsers(std::vector<AppUser>* out) {
    *out = allUsers();
    return true;
  }
  // Whether `password` is the one stored for `userName` (false for an unknown user).
  virtual bool verifyPassword(const std::string& userName, const std::string& password) = 0;
  // Adds a user with `password` (stored in the store's protected form). Returns success.
  virtual bool insertUser(const AppUser& user, const std::string& password) = 0;
  // Rewrites the row that still holds all of `before` (name, stored password, rights, number) with
  // `after`'s name and rights and, when `password` is not null, that password. Returns the rows
  // changed (0 when the row changed since it was read); -1 on failure.
  virtual int editUser(const AppUser& /*before*/, const AppUser& /*after*/, const std::string* /*password*/) {
    return -1;
  }
  // Deletes the user of that name; returns the rows deleted, -1 on failure.
  virtual int deleteUser(const std::string& /*userName*/) { return -1; }
};

// One LAN-search answer.
struct SearchAnswer {
  std::string uid;
  std::string ip;
  int port = 0;
  std::string name;
  std::string version;
};

// Whether a LAN answer's UID can be a camera's: 1 to 31 bytes (what a camera keeps), each a letter,
// a digit or a dash. Anything else (a path, a blank, a control byte) is never stored: the UID names
// the device's row and its storage folders.
inline constexpr size_t kMaxAnswerUid = 31;
inline bool usableAnswerUid(const std::string& uid) {
  if (uid.empty() || uid.size() > kMaxAnswerUid) return false;
  return std::all_of(uid.begin(), uid.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

// A LAN search: start() sends the requests and reports each new UID once (from any thread) until
// stop(); after stop() nothing more is reported.
class LanSearch {
 public:
  virtual ~LanSearch() = default;
  virtual void start(std::function<void(const SearchAnswer&)> onAnswer) = 0;
  virtual void stop() = 0;
};
using LanSearchFactory = std::function<std::unique_ptr<LanSearch>()>;

// A row of the device tables as the one-key add writes it.
struct ShellDevice {
  std::string dev_uid;
  std::string dev_nickname;
  std::string dev_name;
  std::string dev_pwd;
  std::string view_acc;
  std::string view_pwd;
  std::string channel;
  int video_quality = 1;
  std::string regionName;
  bool isTheRegion = false;
  std::string fatherRegion;
  bool isAutoSize = false;
};

// The device tables (tab_Devices, tab_DevicesNeedConnect, tab_DevicesInLiveShowView). Counts are
// the rows a statement changed; -1 when it failed. The device-management operations fail (-1,
// false, no rows) in a store that does not keep devices.
class DeviceStore {
 public:
  virtual ~DeviceStore() = default;
  virtual bool existsInDevices(const std::string& uid) = 0;
  virtual bool insertDevice(const ShellDevice& device) = 0;
  virtual bool existsInNeedConnect(const std::string& uid) = 0;
  virtual bool insertNeedConnect(const ShellDevice& device) = 0;

  // Every row of tab_Devices: the regions, then the devices, each group in table order.
  virtual std::vector<ShellDevice> allDeviceRows() { return {}; }
  // Rewrites the device row `before` (found by its UID and its fixed columns) as `after`, in
  // tab_Devices and in tab_DevicesNeedConnect, as one transaction. Returns the tab_Devices rows
  // changed; -1 (and nothing changed) on failure.
  virtual int editDevice(const ShellDevice& /*before*/, const ShellDevice& /*after*/) { return -1; }
  // Renames region `oldName` to `newName` with its direct children in both device tables, as one
  // transaction: true when the region row and every child moved; false when nothing changed.
  virtual bool renameRegion(const std::string& /*oldName*/, const std::string& /*newName*/) { return false; }
  // Runs `work` as one transaction over the device tables: what it changed is kept when it returns
  // true and undone otherwise. Returns whether it was kept. A store without transactions runs it.
  virtual bool together(const std::function<bool()>& work) { return work(); }
  virtual int deleteDevice(const std::string& /*uid*/) { return -1; }         // tab_Devices
  virtual int deleteRegion(const std::string& /*regionName*/) { return -1; }  // tab_Devices
  virtual int deleteNeedConnect(const std::string& /*uid*/) { return -1; }    // tab_DevicesNeedConnect
  virtual int deleteLivePanes(const std::string& /*uid*/) { return -1; }      // tab_DevicesInLiveShowView

  // Rows added outside the device-management page (the one-key LAN add) are announced here, so an
  // open page's tree shows them. A listener is removed by its key; one removed during the
  // announcement is not called after. Main thread only.
  int addDevicesAddedListener(std::function<void()> listener) {
    return devicesAdded_.add(std::move(listener));
  }
  void removeDevicesAddedListener(int key) { devicesAdded_.remove(key); }
  void devicesAdded() { devicesAdded_.announce(); }

 private:
  Listeners devicesAdded_;
};

// The application's cameras as device management uses them (the registry's camera sets).
class DeviceCameras {
 public:
  virtual ~DeviceCameras() = default;
  struct Use {
    bool present = false;  // the connect-list set holds a camera of this UID
    int connectState = 0;
    bool inLivePane = false;  // shown in a pane of the live view
  };
  // The first camera of `uid` in the connect-list set (cameras_TbxSet).
  virtual Use connectListCamera(const std::string& uid) = 0;
  // Makes the camera of a newly stored device unless the every-camera set holds one of its UID.
  virtual void addCameraForNewDevice(const ShellDevice& row) = 0;
  // New credentials for every camera of `uid`; they are used at its next login.
  virtual void setCredentials(const std::string& uid, const std::string& user,
                              const std::string& password) = 0;
  // Ends a recording of each camera of `uid` and disconnects it. Blocks until done: never call it
  // on the main thread.
  virtual void stopCameras(const std::string& uid) = 0;
  // Takes every camera of `uid` out of every camera set and hands them over: the last of them to
  // go may wait for the camera's threads (one still being stopped), so the caller lets them go off
  // the main thread.
  virtual std::vector<std::shared_ptr<MyDefCamera>> forgetCameras(const std::string& uid) = 0;
};

// Starts the SDK's transports in the background; the result arrives later on the main thread.
class SdkStarter {
 public:
  virtual ~SdkStarter() = default;
  virtual void initAsync(std::function<void(int result)> onInitResult) = 0;
};

// The application's cameras as the shut-down sees them.
class ShutdownCameras {
 public:
  virtual ~ShutdownCameras() = default;
  struct Camera {
    int connectState = 0;
    std::function<void()> setManualCloseLiveShow;  // marks the closing as the operator's
    std::function<void()> disconnect;
  };
  virtual std::vector<Camera> cameras() = 0;
};

// The platform services of the start-up and shut-down.
class SystemServices {
 public:
  virtual ~SystemServices() = default;
  virtual float systemVolume() { return 0.0f; }
  // Puts the volume found at launch back, only when the client changed it during the run.
  virtual void restoreSystemVolume(float /*saved*/) {}
  virtual void preventSystemSleep() {}
  virtual std::string homeFolder() { return {}; }
};

// The SDK's two log switches (class log, plain-function log) with its level, and its class log.
class SdkLogSwitches {
 public:
  virtual ~SdkLogSwitches() = default;
  virtual void setDebugFlags(bool classLog, bool functionLog, int level) = 0;
  // Prints `line` when the class log is on and lets `level` through.
  virtual void classLog(const std::string& line, int level) = 0;
};

// The run-log capture as the settings pages switch it (the application delegate's run log).
class RunLogControl {
 public:
  virtual ~RunLogControl() = default;
  virtual bool isOn() const = 0;  // switched on in this run (the settings menu lists the run log)
  virtual int type() const = 0;   // 0 off, 1 all logs, 2 error logs
  // The version page's long press. Opened: it was off and the capture began; AlreadyOn: nothing
  // changed; Failed: the capture could not start (folder or file not made), the switch stays off.
  enum class OpenResult { Opened, AlreadyOn, Failed };
  virtual OpenResult openFromVersionPage() = 0;
  virtual void chooseType(int type) = 0;  // 1 all logs, 2 error logs
  virtual void switchOff() = 0;
  // The folder the capture writes into.
  virtual std::string folderPath() const = 0;
};

// One camera as its parameter pages use it. Main thread; any connection state.
class ParamCamera {
 public:
  virtual ~ParamCamera() = default;
  virtual std::string uid() const = 0;
  virtual int connectState() const = 0;  // 4 = logged in
  // Queues an IO-control command (the payload is copied): 0 when queued, -1 when the session
  // refused it (no reply will come).
  virtual int sendIOCtrl(int command, const std::vector<uint8_t>& payload) = 0;
  // Whether the device's capability list offers `command` (false until it has arrived).
  virtual bool hasCommand(int command) const = 0;
  // The application camera behind this one, for the pages that read its records and use its
  // command wrappers (none for a camera that has no application camera, e.g. in tests).
  virtual std::shared_ptr<MyDefCamera> appCamera() const { return nullptr; }
};

// The cameras of the connect list, by device UID, for the parameter pages.
class ParamCameras {
 public:
  virtual ~ParamCameras() = default;
  // The connect list's camera of `uid`, or none (an empty UID never has one).
  virtual std::shared_ptr<ParamCamera> cameraWithUid(const std::string& uid) = 0;
};

// The connection states of the application's cameras (4 = logged in), for the quit decision.
class CameraRoster {
 public:
  virtual ~CameraRoster() = default;
  virtual std::vector<int> connectStates() = 0;
};

// One row of the recordings index (tab_LocalVideos): a recording file kept on this computer.
struct RecordingRow {
  std::string uid;          // dev_uid
  std::string day;          // dateTime, "yyyyMMdd"
  std::string startTime;    // "HHmmss"
  std::string endTime;      // "HHmmss"
  std::string dayAndStart;  // dateAndStartTime, "yyyyMMddHHmmss": the key (empty on insert: day + startTime)
  int recordType = 0;       // videoRecordType: 0 live view, 1 downloaded alarm recording, 2 other download
  std::string fileType;     // videoType: the file's extension, e.g. "mp4"
  bool downloaded = false;  // isDownLoad: a download from the camera's card (else a live recording)
  bool operator==(const RecordingRow&) const = default;
};

// The recordings index: which recording files the local playback page lists. Any thread.
class RecordingsIndex {
 public:
  virtual ~RecordingsIndex() = default;
  // Adds a row. Returns success.
  virtual bool insert(const RecordingRow& row) = 0;
  // Adds every row, in one write where the store allows it (thousands of rows, one by one, take
  // minutes on a disk that syncs each): whether each was added, in the order given.
  virtual std::vector<bool> insertAll(const std::vector<RecordingRow>& rows) {
    std::vector<bool> added;
    added.reserve(rows.size());
    for (const RecordingRow& row : rows) added.push_back(insert(row));
    return added;
  }
  // Whether a row equal to `row` in every column exists.
  virtual bool contains(const RecordingRow& row) = 0;
  // The first row with this key of this device.
  virtual std::optional<RecordingRow> find(const std::string& uid, const std::string& dayAndStart) = 0;
  // The rows of one device, day and kind, in table order.
  virtual std::vector<RecordingRow> rowsOf(const std::string& uid, const std::string& day,
                                           bool downloaded) = 0;
  // The device and key (uid, dayAndStart) of every row of one kind, in table order: what the start
  // needs to tell the files without a row from the rest, read at once however many there are.
  virtual std::vector<std::pair<std::string, std::string>> keysOf(bool downloaded) = 0;
  // Deletes the rows of this device with this key and kind (another device's recording that
  // started in the same second stays). True when the deletion ran, also when no row matched.
  virtual bool remove(const std::string& uid, const std::string& dayAndStart, bool downloaded) = 0;
};

}  // namespace zo::app
