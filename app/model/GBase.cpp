/*
 * Keeps a list of camera sessions in step with the device table of its own database file. Opening
 * the store creates its tables and adds columns that an existing file lacks. initCameras fills the
 * list from the table, so it comes before connectCameras, which starts the sessions or re-adds a
 * camera under a repaired UID. The add, edit and delete methods write changes back. One recursive
 * lock guards the list and the statements, while connecting and disconnecting run on the global
 * queue without it.
 */
#include "app/model/GBase.h"

#include <chrono>
#include <thread>

#include "platform/dispatch.h"
#include "platform/folders.h"

using namespace zo::model;

namespace {
// How long disconnectCameras waits for one camera's threads: 2999 looks, 1 ms apart.
constexpr int kDisconnectPolls = 2999;
constexpr const char* kBlockedPrefix = "AAES";
}  // namespace

// --- Camera ---

std::shared_ptr<Camera> Camera::initWithUid(const std::string& uid, const std::string& name,
                                            const std::string& username, const std::string& password) {
  return std::shared_ptr<Camera>(new Camera(uid, name, username, password));
}

Camera::Camera(const std::string& uid, const std::string& name_, const std::string& username,
               const std::string& password)
    : ZoCamera(uid, username, password), name(name_) {
  registerIOSessionDelegate(this);
}

Camera::~Camera() {
  // Unregistering comes before the session is torn down, so that no report reaches a
  // half-destroyed object.
  unregisterIOSessionDelegate(this);
  delete_camera();
}

bool Camera::shouldConnect() const {
  const std::string id = uid();
  if (id.size() <= 4) return false;
  // rfind limited to position 0 looks at the start only, so "AAES1" is refused while "XAAES"
  // passes. The length test above also keeps an empty UID from connecting.
  return id.substr(0, 5).rfind(kBlockedPrefix, 0) != 0;
}

// --- GBase ---

GBase* GBase::sharedBase() {
  // The lambda runs once, on the first call, and later calls get the same pointer. The folder is
  // made first because the file is opened inside it.
  static std::unique_ptr<GBase> shared = [] {
    std::string folder = zo::folders::documents();
    zo::folders::makePath(folder);
    return openAtPath(folder + "/" + kFileName);
  }();
  return shared.get();
}

std::unique_ptr<GBase> GBase::openAtPath(const std::string& path) {
  auto db = SqliteTool::shareTool().getDBWithPath(path);
  if (!db) return nullptr;
  std::unique_ptr<GBase> base(new GBase(std::move(db)));
  if (!base->createTables()) return nullptr;
  return base;
}

bool GBase::hasColumn(const std::string& table, const std::string& column) {
  auto rows = sql_.query(*db_, "select count(*) as n from pragma_table_info(?) where name = ?",
                         {table, column}, {{"n", "integer"}});
  return !rows.empty() && rowInteger(rows[0], "n") > 0;
}

bool GBase::createTables() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  const char* tables[] = {
      "CREATE TABLE IF NOT EXISTS device(id INTEGER PRIMARY KEY AUTOINCREMENT, dev_uid TEXT, "
      "dev_nickname TEXT, dev_name TEXT, dev_pwd TEXT, view_acc TEXT, view_pwd TEXT, "
      "ask_format_sdcard INTEGER, channel INTEGER, video_quality INTEGER)",
      "CREATE TABLE IF NOT EXISTS snapshot(id INTEGER PRIMARY KEY AUTOINCREMENT, dev_uid TEXT, "
      "file_path TEXT, time REAL)",
      "CREATE TABLE IF NOT EXISTS video(id INTEGER PRIMARY KEY AUTOINCREMENT, dev_uid TEXT, "
      "file_path TEXT, time REAL)",
      "CREATE TABLE IF NOT EXISTS AlarmNote(id INTEGER PRIMARY KEY AUTOINCREMENT, dev_uid TEXT, "
      "index_Num INTEGER, Alarm_type INTEGER, Alarm_time TEXT, RF_Code TEXT, RF_Type TEXT, "
      "Video_STime INTEGER)",
  };
  // The first refused statement ends the set-up and openAtPath gives null. Tables already made are
  // skipped by IF NOT EXISTS at the next opening.
  for (const char* sql : tables)
    if (!sql_.execute(*db_, sql)) return false;
  const struct {
    const char* table;
    const char* column;
    const char* sql;
  } upgrades[] = {
      {"video", "recording_type", "alter table video add recording_type int default 0"},
      {"AlarmNote", "RF_Name", "alter table AlarmNote add RF_Name int default 0"},
      {"device", "add_four", "alter table device add add_four int default 0"},
  };
  // SQLite refuses to add a column that is already there, so each one is looked up first;
  // otherwise the second opening of a file would fail.
  for (const auto& u : upgrades)
    if (!hasColumn(u.table, u.column) && !sql_.execute(*db_, u.sql)) return false;
  return true;
}

std::vector<std::shared_ptr<Camera>> GBase::cameras() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // Returned by value, so a caller can walk the list without the lock while others change it.
  return cameras_;
}

void GBase::initCameras() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  cameras_.clear();
  auto rows = sql_.query(*db_, "SELECT * FROM device", {},
                         {{"dev_uid", "text"},
                          {"dev_nickname", "text"},
                          {"view_acc", "text"},
                          {"view_pwd", "text"},
                          {"add_four", "integer"},
                          {"video_quality", "integer"}});
  for (const auto& row : rows) {
    if (cameras_.size() >= kMaxCameras) break;
    auto cam = maker_(rowText(row, "dev_uid"), rowText(row, "dev_nickname"), rowText(row, "view_acc"),
                      rowText(row, "view_pwd"));
    // The add_four column holds the select flag; editCameraSelect writes it back as 1 or 0.
    cam->select = rowInteger(row, "add_four") == 1;
    cam->videoQuality = rowInteger(row, "video_quality");
    // A row without a password is saved back with an empty one before connecting.
    cam->passwordMissing_ = !rowHasText(row, "view_pwd");
    cameras_.push_back(cam);
  }
}

void GBase::connectCameras() {
  for (const auto& cam : cameras()) {  // a copy: re-adding under a new UID changes the list
    if (cam->passwordMissing_) {
      cam->passwordMissing_ = false;
      cam->setPassword("");
      editCamera(*cam);
    }
    const std::string uid = cam->uid();
    // Counts the dashes plus one: "ABC-123456-DEF" has two dashes, so three parts, and goes
    // straight to GoConnect.
    size_t parts = 1;
    for (char c : uid) parts += c == '-';
    if (parts >= 3) {
      GoConnect(cam);
      continue;
    }
    UidJudgement j = JudgeInputUidMidlle(6, 5, uid);
    // A judgement of 99 re-adds the camera under tureUid. With another result it stays in the list
    // and is not connected here.
    if (j.judgeType == 99) editCameraUID(cam, j.tureUid);
  }
}

bool GBase::mayConnectNow(const Camera& camera) {
  const int state = camera.getConnectState();
  return camera.shouldConnect() && (state == ZO_CONNECT_DISCONNECTED || state == ZO_CONNECT_WRONG_PASSWORD) &&
         !camera.getThreadState();
}

void GBase::GoConnect(const std::shared_ptr<Camera>& camera) {
  if (!camera) return;
  // The captured shared pointer keeps the camera alive until the queue gets to it. The state is
  // checked there, right before connecting, because it may have changed while the work waited.
  zo::dispatch::globalQueue().async([camera] {
    if (mayConnectNow(*camera)) camera->sessionConnect();
  });
}

void GBase::disconnectCameras() {
  auto list = cameras();
  // The disconnects are all queued before the first wait, so they can overlap and a later camera
  // has often ended by the time it is looked at.
  for (const auto& cam : list) zo::dispatch::globalQueue().async([cam] { cam->disconnect_session(); });
  for (const auto& cam : list)
    for (int i = 0; i < kDisconnectPolls && cam->getThreadState(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void GBase::addCamera(const std::shared_ptr<Camera>& camera) {
  if (!camera) return;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  cameras_.push_back(camera);
  const std::string pwd = camera->password();
  sql_.execute(*db_,
               "INSERT INTO device(dev_uid, dev_nickname, dev_name, dev_pwd, view_acc, view_pwd, "
               "channel, video_quality) VALUES(?,?,?,?,?,?,?,?)",
               {camera->uid(), camera->name, camera->name, pwd, camera->username(), pwd, int64_t(0),
                camera->videoQuality});
}

void GBase::deleteCamera(const std::shared_ptr<Camera>& camera) {
  if (!camera) return;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // The list entry goes by pointer, the rows by UID: each row with this UID is deleted.
    std::erase(cameras_, camera);
    sql_.execute(*db_, "DELETE FROM device where dev_uid=?", {camera->uid()});
  }
  // Runs after the lock is released, so closing the session does not hold up callers that need the
  // list or the database.
  camera->delete_camera();
}

void GBase::editCamera(const Camera& camera) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // The UID is the key and is not changed here; dev_name, dev_pwd and channel keep their values.
  sql_.execute(*db_,
               "UPDATE device SET dev_nickname=?, view_pwd=? ,view_acc=? ,video_quality=? WHERE "
               "dev_uid=?",
               {camera.name, camera.password(), camera.username(), camera.videoQuality, camera.uid()});
}

void GBase::editCameraUID(const std::shared_ptr<Camera>& camera, const std::string& newUid) {
  if (!camera) return;
  // The session keeps its UID, so the camera under the new UID is a new session object.
  deleteCamera(camera);
  // Reads the old object after deleteCamera dropped the list's reference, so the caller must hold
  // a shared pointer of its own, as the copied list in connectCameras does.
  auto renamed = maker_(newUid, camera->name, camera->username(), camera->password());
  renamed->videoQuality = camera->videoQuality;
  renamed->select = camera->select;
  addCamera(renamed);
  GoConnect(renamed);
}

void GBase::editCameraSelect(const Camera& camera) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  sql_.execute(*db_, "UPDATE device SET add_four=? WHERE dev_uid=?",
               {int64_t(camera.select ? 1 : 0), camera.uid()});
}
