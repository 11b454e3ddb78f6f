// The application's one store: the SQLite file "mirvane.sqlite" in the Library folder with its five
// tables, the row operations every page uses, and the camera registry with its six camera sets.
//
// Every operation runs as one unit on the connection under the database's lock (operations come
// from the main thread and from camera callback threads). Results are true/false or rows (an empty
// list when there are none or the statement failed). Every update and delete can also report the
// rows it changed (`rowsChanged`): a caller for whom a change that touched no row is a failure
// (the row changed or went since it was read) checks that count. runInTransaction makes several
// operations one unit.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "app/model/DevItem.h"
#include "app/model/LocalVideoItem.h"
#include "app/model/SqliteTool.h"
#include "app/model/TbxLockItemMutableSet.h"
#include "app/model/UserInfoModel.h"

class MyDefCamera;
using CameraSet = TbxLockItemMutableSet<MyDefCamera>;

// What the UID normaliser found.
struct UidJudgement {
  int judgeType = 0;    // 99 usable (normal form), else 0-5 (see JudgeInputUidMidlle)
  std::string tureUid;  // the normal form for 99, otherwise the given or upper-cased text
};

class DataBase {
 public:
  static constexpr const char* kFileName = "mirvane.sqlite";
  static constexpr const char* kDevices = "tab_Devices";
  static constexpr const char* kNeedConnect = "tab_DevicesNeedConnect";
  static constexpr const char* kLiveShow = "tab_DevicesInLiveShowView";
  static constexpr const char* kLocalVideos = "tab_LocalVideos";
  static constexpr const char* kUsers = "tab_Users";
  static constexpr const char* kRootRegion = "区域";

  // The shared store on "mirvane.sqlite" in the Library folder, made on the first call; null for
  // the rest of the run when the file cannot be opened.
  static DataBase* shareDataBase();
  // A store on the file at `path` (tools and tests); null when it cannot be opened.
  static std::unique_ptr<DataBase> openAtPath(const std::string& path);
  ~DataBase();

  const std::string& path() const;

  // Runs `work` as one transaction: every operation it makes on this database (from this thread;
  // other threads wait until it ends) is kept when it returns true and undone when it returns
  // false or throws (the exception goes on). Returns whether the work was kept. Nests: an inner
  // call undoes only its own part.
  bool runInTransaction(const std::function<bool()>& work);

  // --- Regions and devices (tab_Devices) ---
  bool isExistObjectInDevices_TableForTheCondition(const SqlPairs& condition);
  bool insertIntoDevicesListWithAnDevice(const DevItem& item);
  // Region rows first, then device rows, each in table order.
  SqlRows showAllDeviceItem();
  SqlRows showAllJustTheRegionItem();
  SqlRows showAllJustTheDeviceItem();
  // Sets every changed column, in one statement, on the rows matching every condition pair.
  bool editTheInfosOfSelectedDevItemWithChangeDict(const SqlPairs& changes, const SqlPairs& condition,
                                                   int64_t* rowsChanged = nullptr);
  bool deleteOneDevItemOfOurDevicesListWithDeleteConditionDict(const SqlPairs& condition,
                                                               int64_t* rowsChanged = nullptr);
  // The device rows of `uid` in tab_Devices, or in tab_DevicesNeedConnect, read as
  // showAllJustTheDeviceItem reads them, each with its row id under "id": an edit finds the row the
  // client read by how it reads, where the stored values may not compare equal to what was read (a
  // damaged file).
  SqlRows rowsOfUidWithIds(const std::string& uid, bool needConnect);

  // --- Devices to connect (tab_DevicesNeedConnect) ---
  bool isExistObjectInNeedConnectDevices_TableForTheCondition(const SqlPairs& condition);
  bool insertIntoNeedConnectedDevicesListWithAnDevice(const DevItem& item);
  SqlRows showAllNeedConnectJustTheDeviceItem();
  bool editTheOneNeedConnectedInfosOfSelectedDevItemWithChangeDict(const SqlPairs& changes,
                                                                   const SqlPairs& condition,
                                                                   int64_t* rowsChanged = nullptr);
  bool deleteTheOneNeedConnectedDevItemOfOurDevicesListWithDeleteConditionDict(
      const SqlPairs& condition, int64_t* rowsChanged = nullptr);

  // --- Live-view panes (tab_DevicesInLiveShowView) ---
  bool isExistObjectInLiveShowViewForDevicesList_TableForTheCondition(const SqlPairs& condition);
  bool insertIntoInLiveShowViewDevicesListWithAnDeviceUID(const std::string& uid, long paneIndex);
  SqlRows showAllDevicesInLiveShowView();
  SqlRows showAllDevicesInLiveShowViewWithTheCondtionDict(const SqlPairs& condition);
  bool deleteDeviceInLiveShowViewOfOurDevicesListWithDeleteConditionDict(const SqlPairs& condition,
                                                                         int64_t* rowsChanged = nullptr);

  // --- Local recordings (tab_LocalVideos) ---
  bool isExistObjectInLocalVideo_TableForTheCondition(const SqlPairs& condition);
  bool insertIntoLocalVideosListWithAnlocalVideo(const LocalVideoItem& item);
  // The first row whose dateAndStartTime is `key` and whose dev_uid is `uid` (at most one row).
  SqlRows showOneLocalVideoWithTimeStr(const std::string& key, const std::string& uid);
  SqlRows showAllLocalVideoItemModel();
  // The rows of one device's day (dev_uid and dateTime equal to the texts given), in table order:
  // a read through the (dev_uid, dateTime) index, however many rows the table holds.
  SqlRows showLocalVideosOfDeviceDay(const std::string& uid, const std::string& day);
  // dev_uid, dateAndStartTime and isDownLoad of every row, in table order (one read of the table).
  SqlRows showAllLocalVideoKeys();
  // Deletes the rows matching every pair. Deleting one camera's recording takes
  // {dev_uid, dateAndStartTime}: another camera's recording that started in the same second stays.
  bool deleteOneUserOfOurLocalVideosListWithDeleteConditionDict(const SqlPairs& condition,
                                                                int64_t* rowsChanged = nullptr);

  // --- Application users (tab_Users) ---
  // `user.password` is the typed password; it is stored as a salted hash.
  bool insertIntoUsersListWithAnUser(const UserInfoModel& user);
  SqlRows showAllUserInfoModel();
  // A "password" among the changes is the typed password; it is stored as a salted hash.
  bool editTheInfosOfSelectedUserInfoModelWithChangeDict(const SqlPairs& changes, const SqlPairs& condition,
                                                         int64_t* rowsChanged = nullptr);
  bool deleteOneUserOfOurUsersListWithDeleteConditionDict(const SqlPairs& condition,
                                                          int64_t* rowsChanged = nullptr);
  // True when `userName` exists and `password` is its password. A row from an older version that
  // holds the plain password is rewritten with the hash on success.
  bool checkUserPassword(const std::string& userName, const std::string& password);
  // The first-run path (no password asked) is for an empty users table only.
  bool isUsersTableEmpty();

  // Salted hashes of application-user passwords: "pbkdf2-sha256$<iterations>$<salt>$<hash>" in hex.
  static std::string hashUserPassword(const std::string& plain);
  static bool isHashedPassword(const std::string& stored);
  // Compares a typed password with a stored hash or (older rows) a stored plain text.
  static bool verifyUserPassword(const std::string& stored, const std::string& plain);

  // --- UID validation and normalisation ---
  // Middle length m and bottom length b (the application passes 6 and 5).
  static UidJudgement JudgeInputUidMidlle(int32_t m, int32_t b, const std::string& uid);
  static bool isConrectTop(const std::string& text);  // 4 or 5 characters with a letter
  static bool isABC(const std::string& text);         // holds an ASCII letter

  // --- Camera registry ---
  CameraSet& cameras_TbxSet() { return cameras_; }
  CameraSet& allCameras_TbxSet() { return allCameras_; }
  CameraSet& LiveShowCameras_TbxSet() { return liveShowCameras_; }
  CameraSet& onlineSearchArr_TbxSet() { return onlineSearch_; }
  CameraSet& keyAddCam_Arr_TbxSet() { return keyAddCam_; }
  CameraSet& changePwd_Arr_TbxSet() { return changePwd_; }
  // Rebuilds cameras_TbxSet (devices to connect) and allCameras_TbxSet (every device) from the
  // tables, one camera per UID, repairing stored UIDs that are not in the normal form.
  void connectCameras();
  // Makes cameras for connect-list rows that have none yet; puts them in keyAddCam_Arr_TbxSet.
  void refrenshByAddingAllDevices();
  // Connects an idle camera in the background and registers it.
  void GoConnect(const std::shared_ptr<MyDefCamera>& camera);
  // The camera of `uid` in `set`, or null (exact UID text).
  static std::shared_ptr<MyDefCamera> cameraWithUid(const CameraSet& set, const std::string& uid);
  // Runs for every camera the registry makes from now on (the client gives it its user defaults
  // and attaches its event hub); the camera already has this store as its own. Set once at
  // start-up, before cameras are made.
  void setCameraMadeHook(std::function<void(MyDefCamera&)> hook) { cameraMade_ = std::move(hook); }

 private:
  explicit DataBase(std::shared_ptr<SqliteDB> db);
  bool createTables();
  std::shared_ptr<MyDefCamera> makeCamera(const SqlRow& row, bool oneKeyAdded,
                                          std::shared_ptr<DevItem>* itemOut, std::string* repaired);
  void registerCamera(const std::shared_ptr<MyDefCamera>& camera, bool intoKeyAdd);

  SqliteTool& sqlTool_;
  std::recursive_mutex lock_;  // held for the whole of every operation on db_
  int depth_ = 0;              // transactions open on db_ (runInTransaction), under lock_
  std::shared_ptr<SqliteDB> db_;
  CameraSet cameras_, allCameras_, liveShowCameras_, onlineSearch_, keyAddCam_, changePwd_;
  std::function<void(MyDefCamera&)> cameraMade_;
};
