// The older, self-contained device store: a database file of its own in the Documents folder with
// a device table, and a list of cameras (Camera) loaded from it, connected and disconnected as a
// whole. The application's store is DataBase; nothing in the running application uses this one.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/model/DataBase.h"
#include "app/model/SqliteTool.h"
#include "sdk/control/ZoCamera.h"

class Camera : public ZoCamera, public CameraIOSessionProtocol {
 public:
  static std::shared_ptr<Camera> initWithUid(const std::string& uid, const std::string& name,
                                             const std::string& username, const std::string& password);
  ~Camera() override;
  // False for a UID of 4 characters or fewer and for UIDs of the blocked prefix "AAES".
  bool shouldConnect() const;

  std::string name;
  std::string state;
  int64_t videoQuality = 0;
  bool select = false;

 protected:
  Camera(const std::string& uid, const std::string& name, const std::string& username,
         const std::string& password);
  // The session's connect; tests watch it.
  virtual void sessionConnect() { connect(); }
  bool passwordMissing_ = false;  // the row had no password (NULL)
  friend class GBase;
};

class GBase {
 public:
  static constexpr const char* kFileName = "devices.sqlite";
  static constexpr size_t kMaxCameras = 64;

  // The shared store on kFileName in the Documents folder; null for the rest of the run when the
  // file cannot be opened.
  static GBase* sharedBase();
  // A store on the file at `path` (tests); null when it cannot be opened.
  static std::unique_ptr<GBase> openAtPath(const std::string& path);

  // Loads at most 64 cameras from the device table, in table order.
  void initCameras();
  // Saves an empty password for cameras without one, connects the cameras whose UID is in the
  // normal form and re-adds the others under their repaired UID. Walks a copy of the list.
  void connectCameras();
  // In the background: connects the camera when it may connect, is disconnected (or had a wrong
  // password) and none of its session threads runs.
  void GoConnect(const std::shared_ptr<Camera>& camera);
  // Whether GoConnect would connect the camera now.
  static bool mayConnectNow(const Camera& camera);
  // Disconnects every camera in the background, then waits (about 3 s per camera at most) for
  // their session threads to end.
  void disconnectCameras();
  void addCamera(const std::shared_ptr<Camera>& camera);
  void deleteCamera(const std::shared_ptr<Camera>& camera);
  void editCamera(const Camera& camera);
  void editCameraUID(const std::shared_ptr<Camera>& camera, const std::string& newUid);
  void editCameraSelect(const Camera& camera);

  static UidJudgement JudgeInputUidMidlle(int32_t m, int32_t b, const std::string& uid) {
    return DataBase::JudgeInputUidMidlle(m, b, uid);
  }
  static bool isConrectTop(const std::string& t) { return DataBase::isConrectTop(t); }
  static bool isABC(const std::string& t) { return DataBase::isABC(t); }

  std::vector<std::shared_ptr<Camera>> cameras() const;
  // Makes the cameras (tests give cameras of their own kind).
  using CameraMaker = std::shared_ptr<Camera> (*)(const std::string& uid, const std::string& name,
                                                  const std::string& username, const std::string& password);
  void setCameraMaker(CameraMaker maker) { maker_ = maker; }

 private:
  explicit GBase(std::shared_ptr<SqliteDB> db) : db_(std::move(db)) {}
  bool createTables();
  bool hasColumn(const std::string& table, const std::string& column);

  SqliteTool& sql_ = SqliteTool::shareTool();
  std::shared_ptr<SqliteDB> db_;
  mutable std::recursive_mutex lock_;  // guards cameras_ and every statement on db_
  std::vector<std::shared_ptr<Camera>> cameras_;
  CameraMaker maker_ = &Camera::initWithUid;
};
