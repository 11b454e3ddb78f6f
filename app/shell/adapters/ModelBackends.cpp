/*
 * Fills the shell's services with adapters over the database, its cameras and the SDK. The stores
 * translate between the shell's plain structs and database rows, and their edit and delete calls
 * return the number of rows changed, or -1 when the database call fails. The one-argument
 * connectModelBackends installs the SDK services, opens the database and passes it to the
 * two-argument form, which prepares the cameras and creates the adapters that need the database.
 * Those adapters hold a reference to it, so it must outlive the services.
 */
#include "app/shell/adapters/ModelBackends.h"

#include <cstdio>
#include <memory>

#include "app/model/DataBase.h"
#include "app/model/DevItem.h"
#include "app/model/MyDefCamera.h"
#include "app/model/UserInfoModel.h"
#include "app/shell/adapters/DeviceCameras.h"
#include "app/shell/adapters/RecordingsBackend.h"
#include "app/shell/core/AppDelegate.h"
#include "app/shell/core/ViewController.h"
#include "sdk/p2p/VarnexSDK.h"
#include "sdk/tools/ZoSearchSDK.h"
#include "sdk/tools/Zo_Log.h"

namespace zo::shell {

namespace {

// Reads a column as text whichever way it is stored: an integer 12 gives "12". A missing column, a
// NULL or a value of another type gives an empty string.
std::string textOf(const SqlRow& row, const char* key) {
  auto it = row.find(key);
  if (it == row.end()) return {};
  if (auto s = std::get_if<std::string>(&it->second)) return *s;
  if (auto i = std::get_if<int64_t>(&it->second)) return std::to_string(*i);
  return {};
}

class DataBaseUserStore : public UserStore {
 public:
  explicit DataBaseUserStore(DataBase& db) : db_(db) {}
  std::vector<AppUser> allUsers() override {
    std::vector<AppUser> users;
    for (const SqlRow& row : db_.showAllUserInfoModel()) {
      AppUser user;
      user.userName = textOf(row, "userName");
      user.rights = textOf(row, "rootStr");
      user.storedPassword = textOf(row, "password");
      // stoll throws on empty or non-numeric text and on a number out of range; such a row still
      // appears in the list, with number 0.
      try {
        user.number = std::stoll(textOf(row, "oneNum"));
      } catch (...) {
        user.number = 0;
      }
      users.push_back(std::move(user));
    }
    return users;
  }
  bool readUsers(std::vector<AppUser>* out) override {
    *out = allUsers();
    // A failed read also comes back empty: only a table that says it is empty has no users.
    return !out->empty() || db_.isUsersTableEmpty();
  }
  bool verifyPassword(const std::string& userName, const std::string& password) override {
    return db_.checkUserPassword(userName, password);
  }
  bool insertUser(const AppUser& user, const std::string& password) override {
    // The store keeps a salted hash of the password, never the text.
    UserInfoModel model(user.userName, password, user.rights, user.number);
    return db_.insertIntoUsersListWithAnUser(model);
  }
  // A result of 0 means that no row matched, for instance because the user was changed or removed
  // after before was read; -1 means that the statement failed. A null password leaves the stored
  // hash alone, since the column is then not among the changes.
  int editUser(const AppUser& before, const AppUser& after, const std::string* password) override {
    // Only the row still as it was read is changed: name, stored hash and rights all match.
    SqlPairs changes{{"userName", after.userName}, {"rootStr", after.rights}};
    if (password) changes.emplace_back("password", *password);  // stored as a salted hash
    const SqlPairs condition{
        {"userName", before.userName}, {"password", before.storedPassword}, {"rootStr", before.rights}};
    int64_t rows = 0;
    if (!db_.editTheInfosOfSelectedUserInfoModelWithChangeDict(changes, condition, &rows)) return -1;
    return static_cast<int>(rows);
  }
  // Unlike editUser, this matches on the name alone, so a user whose rights or password changed
  // since the list was read is deleted too.
  int deleteUser(const std::string& userName) override {
    int64_t rows = 0;
    if (!db_.deleteOneUserOfOurUsersListWithDeleteConditionDict({{"userName", userName}}, &rows)) return -1;
    return static_cast<int>(rows);
  }

 private:
  DataBase& db_;
};

// The arguments go by position and several neighbours are strings, so the compiler would not
// notice two of them swapped.
DevItem toDevItem(const ShellDevice& d) {
  return DevItem(d.dev_uid, d.dev_nickname, d.dev_name, d.dev_pwd, d.view_acc, d.view_pwd, d.channel,
                 d.video_quality, d.regionName, d.isTheRegion, d.fatherRegion, d.isAutoSize);
}

ShellDevice fromRow(const SqlRow& row) {
  auto item = DevItem::initWithNSDictionary(row);
  ShellDevice d;
  d.dev_uid = item->dev_uid;
  d.dev_nickname = item->dev_nickname;
  d.dev_name = item->dev_name;
  d.dev_pwd = item->dev_pwd;
  d.view_acc = item->view_acc;
  d.view_pwd = item->view_pwd;
  d.channel = item->channel;
  // Quality and fit are read from the row itself, not from the item. sameDeviceKey depends on this
  // reading, because the device it compares with was also read through fromRow.
  d.video_quality = static_cast<int>(zo::model::rowInteger(row, "video_quality"));
  d.regionName = item->regionName;
  d.isTheRegion = item->isNodeAsRegion();
  d.fatherRegion = item->fatherRegion;
  d.isAutoSize = zo::model::rowBool(row, "isAutoSize");
  return d;
}

// A device row is found by its UID and the columns an edit never changes, compared as the client
// read them: a row a damaged or older file holds with a fit of 5 or a NULL quality reads as "fit"
// and 0, and is still the row the operator edits.
bool sameDeviceKey(const ShellDevice& read, const ShellDevice& d) {
  // Nickname, name, credentials and fatherRegion are left out, so a row that differs in those
  // alone still counts as the same device.
  return read.dev_uid == d.dev_uid && read.channel == d.channel && read.video_quality == d.video_quality &&
         read.regionName == d.regionName && read.isTheRegion == d.isTheRegion &&
         read.isAutoSize == d.isAutoSize;
}

class DataBaseDeviceStore : public DeviceStore {
 public:
  explicit DataBaseDeviceStore(DataBase& db) : db_(db) {}
  bool existsInDevices(const std::string& uid) override {
    return db_.isExistObjectInDevices_TableForTheCondition({{"dev_uid", uid}});
  }
  bool insertDevice(const ShellDevice& device) override {
    return db_.insertIntoDevicesListWithAnDevice(toDevItem(device));
  }
  bool existsInNeedConnect(const std::string& uid) override {
    return db_.isExistObjectInNeedConnectDevices_TableForTheCondition({{"dev_uid", uid}});
  }
  bool insertNeedConnect(const ShellDevice& device) override {
    return db_.insertIntoNeedConnectedDevicesListWithAnDevice(toDevItem(device));
  }

  std::vector<ShellDevice> allDeviceRows() override {
    std::vector<ShellDevice> rows;
    for (const SqlRow& row : db_.showAllDeviceItem()) rows.push_back(fromRow(row));
    return rows;
  }

  // Applies the edit to matching rows of both tables. The result counts changes in the device
  // table alone: a UID with one matching row in each table gives 1, and one found solely in the
  // need-connect table gives 0. A failed update ends the work with false, which becomes -1.
  int editDevice(const ShellDevice& before, const ShellDevice& after) override {
    SqlPairs changes = toDevItem(after).columns();
    int64_t changed = 0;
    // Each matching row is changed by its id, read and written in one transaction.
    bool kept = db_.runInTransaction([&] {
      for (const bool needConnect : {false, true})
        for (const SqlRow& row : db_.rowsOfUidWithIds(before.dev_uid, needConnect)) {
          if (!sameDeviceKey(fromRow(row), before)) continue;
          // The id singles out this row, so other rows of the same UID that failed the key
          // comparison are not touched.
          const SqlPairs where{{"id", zo::model::rowInteger(row, "id")}, {"dev_uid", before.dev_uid}};
          int64_t n = 0;
          if (!(needConnect
                    ? db_.editTheOneNeedConnectedInfosOfSelectedDevItemWithChangeDict(changes, where, &n)
                    : db_.editTheInfosOfSelectedDevItemWithChangeDict(changes, where, &n)))
            return false;
          if (!needConnect) changed += n;
        }
      return true;
    });
    return kept ? static_cast<int>(changed) : -1;
  }

  // The region row and its direct children in both tables, or nothing.
  bool renameRegion(const std::string& oldName, const std::string& newName) override {
    // The chain stops at the first failure. A missing region row counts as one, hence the test of
    // regions, while the two updates of the children ask for no count because a region without
    // children is valid.
    return db_.runInTransaction([&] {
      int64_t regions = 0;
      // The isTheRegion condition keeps the new name off device rows that carry the same
      // regionName.
      SqlPairs region = {{"regionName", oldName}, {"isTheRegion", std::string("1")}};
      return db_.editTheInfosOfSelectedDevItemWithChangeDict({{"regionName", newName}}, region, &regions) &&
             regions > 0 &&
             db_.editTheInfosOfSelectedDevItemWithChangeDict({{"fatherRegion", newName}},
                                                             {{"fatherRegion", oldName}}) &&
             db_.editTheOneNeedConnectedInfosOfSelectedDevItemWithChangeDict({{"fatherRegion", newName}},
                                                                             {{"fatherRegion", oldName}});
    });
  }

  // Lets a caller group several store calls, such as the deletes below, in one transaction, with
  // the bool returned by work telling whether it succeeded.
  bool together(const std::function<bool()>& work) override { return db_.runInTransaction(work); }
  int deleteDevice(const std::string& uid) override {
    int64_t n = 0;
    return db_.deleteOneDevItemOfOurDevicesListWithDeleteConditionDict(device(uid), &n) ? static_cast<int>(n)
                                                                                        : -1;
  }
  // Removes just the region's own row; rows whose fatherRegion names it stay as they are.
  int deleteRegion(const std::string& name) override {
    int64_t n = 0;
    SqlPairs region = {{"regionName", name}, {"isTheRegion", std::string("1")}};
    return db_.deleteOneDevItemOfOurDevicesListWithDeleteConditionDict(region, &n) ? static_cast<int>(n) : -1;
  }
  int deleteNeedConnect(const std::string& uid) override {
    int64_t n = 0;
    return db_.deleteTheOneNeedConnectedDevItemOfOurDevicesListWithDeleteConditionDict({{"dev_uid", uid}}, &n)
               ? static_cast<int>(n)
               : -1;
  }
  int deleteLivePanes(const std::string& uid) override {
    int64_t n = 0;
    return db_.deleteDeviceInLiveShowViewOfOurDevicesListWithDeleteConditionDict({{"dev_uid", uid}}, &n)
               ? static_cast<int>(n)
               : -1;
  }

 private:
  // A region row that carries the same UID does not match this condition, so deleteDevice leaves
  // it in place.
  static SqlPairs device(const std::string& uid) {
    return {{"dev_uid", uid}, {"isTheRegion", std::string("0")}};
  }

  DataBase& db_;
};

class VarnexStarter : public SdkStarter, public VarnexInitCallback {
 public:
  void initAsync(std::function<void(int)> onInitResult) override {
    // Stored before initAsync, because the result may arrive as soon as that call is made. The SDK
    // is given this object as its callback, so the object has to live until the result is in.
    onInitResult_ = std::move(onInitResult);
    VarnexSDK::initAsync(this);
  }
  void onInitResult(int result) override {
    if (onInitResult_) onInitResult_(result);
  }

 private:
  std::function<void(int)> onInitResult_;
};

class VarnexLog : public SdkLogSwitches {
 public:
  void setDebugFlags(bool classLog, bool functionLog, int level) override {
    VarnexSDK::Zo_SetDebugFlagL(classLog ? 1 : 0, functionLog ? 1 : 0, level);
  }
  void classLog(const std::string& line, int level) override {
    ZoNSLog::Zo_NSLogE(__FILE__, __func__, __LINE__, line, 1, level);
  }
};

// One search object per one-key add; answers come on the SDK's receive threads.
class SdkLanSearch : public LanSearch, public OnSearchResult {
 public:
  // Stopping here detaches the delegate before onAnswer_ is destroyed, so no answer reaches a
  // half-destroyed object.
  ~SdkLanSearch() override { stop(); }
  void start(std::function<void(const SearchAnswer&)> onAnswer) override {
    // The callback and the delegate are set before the search starts, or the first answers could
    // be lost.
    onAnswer_ = std::move(onAnswer);
    search_.setDelegate(this);
    search_.search2();
  }
  void stop() override {
    // After both steps no further answer arrives, so a caller may then release what its callback
    // uses. As setDelegate waits for a running report, calling stop from inside that callback
    // could wait for itself.
    search_.stop();
    search_.setDelegate(nullptr);  // waits for a report in progress
  }
  void receiveSearchResult(const char* uid, const char* ip, int port, const char* name,
                           const char* version) override {
    // Building a std::string from a null pointer is undefined, so null texts become empty ones. An
    // answer without a UID is dropped below, as it names no device.
    auto text = [](const char* s) { return s ? std::string(s) : std::string(); };
    if (onAnswer_ && uid && *uid)
      onAnswer_(SearchAnswer{text(uid), text(ip), port, text(name), text(version)});
  }

 private:
  ZoSearchSDK search_;
  std::function<void(const SearchAnswer&)> onAnswer_;
};

class DataBaseCameras : public CameraRoster, public ShutdownCameras {
 public:
  explicit DataBaseCameras(DataBase& db) : db_(db) {}
  std::vector<int> connectStates() override {
    std::vector<int> states;
    for (const auto& camera : db_.cameras_TbxSet().itemArray())
      if (camera) states.push_back(camera->getConnectState());
    return states;
  }
  std::vector<Camera> cameras() override {
    std::vector<Camera> out;
    for (const auto& camera : db_.cameras_TbxSet().itemArray()) {
      if (!camera) continue;
      // Both functions capture this copy, so the camera stays alive as long as the returned list,
      // even if it leaves the set meanwhile. The state beside them is the one at the time of the
      // call.
      std::shared_ptr<MyDefCamera> c = camera;
      out.push_back(Camera{c->getConnectState(), [c] { c->manualCloseLiveShow = true; },
                           [c] { c->disconnect_session(); }});
    }
    return out;
  }

 private:
  DataBase& db_;
};

// The application camera as its parameter pages use it.
class MyDefParamCamera : public zo::app::ParamCamera {
 public:
  explicit MyDefParamCamera(std::shared_ptr<MyDefCamera> camera) : camera_(std::move(camera)) {}
  std::string uid() const override { return camera_->uid(); }
  int connectState() const override { return camera_->getConnectState(); }
  int sendIOCtrl(int command, const std::vector<uint8_t>& payload) override {
    // An empty payload is sent as a null pointer with size 0.
    return camera_->requestWithCommand(command, payload.empty() ? nullptr : payload.data(),
                                       static_cast<int>(payload.size()));
  }
  bool hasCommand(int command) const override { return camera_->getCommandFunction(command); }
  std::shared_ptr<MyDefCamera> appCamera() const override { return camera_; }

 private:
  std::shared_ptr<MyDefCamera> camera_;
};

class DataBaseParamCameras : public zo::app::ParamCameras {
 public:
  explicit DataBaseParamCameras(DataBase& db) : db_(db) {}
  std::shared_ptr<zo::app::ParamCamera> cameraWithUid(const std::string& uid) override {
    // Refused before the search, so an empty UID cannot match a camera that has none either.
    if (uid.empty()) return nullptr;
    std::shared_ptr<MyDefCamera> camera = DataBase::cameraWithUid(db_.cameras_TbxSet(), uid);
    if (!camera) return nullptr;
    // Each call makes a new wrapper, so two results for one UID are different objects; appCamera
    // tells whether they share a camera.
    return std::make_shared<MyDefParamCamera>(std::move(camera));
  }

 private:
  DataBase& db_;
};

}  // namespace

std::unique_ptr<UserStore> makeUserStore(::DataBase& db) { return std::make_unique<DataBaseUserStore>(db); }
std::unique_ptr<DeviceStore> makeDeviceStore(::DataBase& db) {
  return std::make_unique<DataBaseDeviceStore>(db);
}

void connectModelBackends(ShellServices& services, ::DataBase& db) {
  // Every camera, those made already and those the registry makes later, keeps what it learns of
  // its device in the client's user defaults and writes to this database (never the process-wide
  // ones), and its events reach the pages through the hub, on the main queue.
  zo::UserDefaults* defaults = services.preferences;
  zo::app::CameraEvents* hub = services.cameraEvents;
  zo::Scheduler* mainQueue = services.scheduler;
  // The pointers are captured by value because the hook set below keeps a copy of this function
  // after connectModelBackends has returned.
  auto adopt = [defaults, hub, mainQueue](MyDefCamera& camera) {
    if (defaults) camera.setUserDefaults(defaults);
    if (hub && mainQueue) camera.attachEvents(*hub, *mainQueue);
  };
  for (CameraSet* set : {&db.allCameras_TbxSet(), &db.cameras_TbxSet()})
    for (const auto& camera : set->itemArray())
      if (camera) {
        camera->setDataBase(&db);
        adopt(*camera);
      }
  db.setCameraMadeHook(adopt);
  services.database = &db;
  services.users = std::make_unique<DataBaseUserStore>(db);
  services.devices = std::make_unique<DataBaseDeviceStore>(db);
  services.recordings = makeRecordingsIndex(db);
  services.deviceCameras = makeDeviceCameras(db, services.cameraEvents, services.scheduler);
  services.cameras = std::make_unique<DataBaseCameras>(db);
  services.paramCameras = std::make_unique<DataBaseParamCameras>(db);
  // A second adapter of the same class, because each service owns its object. The two share no
  // state but the database.
  services.shutdownCameras = std::make_unique<DataBaseCameras>(db);
}

bool connectModelBackends(ShellServices& services) {
  // The SDK services are set before the database is tried, so they are in place even when this
  // returns false.
  services.sdk = std::make_unique<VarnexStarter>();
  services.sdkLog = std::make_unique<VarnexLog>();
  // A factory rather than an object: each call gives the caller a search of its own, which stops
  // when it is destroyed.
  services.lanSearch = [] { return std::make_unique<SdkLanSearch>(); };
  DataBase* db = DataBase::shareDataBase();  // the one place the client opens its database
  // On failure the services that need the database are left as they were, so callers have to check
  // the result or the pointers.
  if (!db) {
    std::fprintf(stderr,
                 "shell: the application database cannot be opened; users and devices are not kept\n");
    return false;
  }
  connectModelBackends(services, *db);
  return true;
}

}  // namespace zo::shell
