/*
 * Stores the application's rows in one SQLite file and turns typed user passwords into salted
 * hashes before they reach it. Opening runs from shareDataBase through openAtPath to createTables,
 * and a store is handed out only when its tables exist with the expected columns. The row
 * operations then follow one pattern: take the recursive lock_, and pass a table name with
 * column/value pairs to SqliteTool on the shared connection. runInTransaction holds that same lock
 * around a callback, so the operations called inside it re-enter the lock and become one unit.
 * User rows take an extra step: inserts and edits pass through hashUserPassword, and
 * checkUserPassword reads them back through verifyUserPassword.
 */
#include "app/model/DataBase.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlite3.h>
#include <strings.h>

#include <algorithm>
#include <cstdio>

#include "platform/folders.h"

using namespace zo::model;

namespace {

// PBKDF2-HMAC-SHA256 for application-user passwords. The iteration count is stored with each hash,
// so it can be raised later without breaking stored rows.
constexpr const char* kHashMarker = "pbkdf2-sha256$";
constexpr int kHashIterations = 60000;
constexpr size_t kSaltBytes = 16;
constexpr size_t kHashBytes = 32;

// Writes two lower-case digits per byte, high half first: the byte 175 gives "af". fromHex accepts
// lower case only, so the two must keep the same alphabet.
std::string toHex(const unsigned char* p, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < n; ++i) out += digits[p[i] >> 4], out += digits[p[i] & 15];
  return out;
}

// Fails on an odd length or any character outside 0-9 and a-f. After a failure `out` may hold the
// bytes decoded so far, so callers must look at the result first. An empty text succeeds with no
// bytes.
bool fromHex(const std::string& s, std::vector<unsigned char>& out) {
  if (s.size() % 2) return false;
  auto nibble = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  out.clear();
  for (size_t i = 0; i < s.size(); i += 2) {
    int hi = nibble(s[i]), lo = nibble(s[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<unsigned char>(hi * 16 + lo));
  }
  return true;
}

// `out` must have room for kHashBytes. The same password, salt and iteration count give the same
// bytes again, which is what lets verifyUserPassword compare without storing the password.
bool derive(const std::string& plain, const unsigned char* salt, size_t saltLen, int iterations,
            unsigned char* out) {
  return PKCS5_PBKDF2_HMAC(plain.data(), static_cast<int>(plain.size()), salt, static_cast<int>(saltLen),
                           iterations, EVP_sha256(), static_cast<int>(kHashBytes), out) == 1;
}

// Used both to create and check the pane table and to read it, so the columns cannot drift apart
// between those uses.
SqlKeyTypes paneKeyTypes() { return {{"dev_uid", "TEXT"}, {"num_inLiveShowV", "INTEGER"}}; }

}  // namespace

// Each call draws a new salt, so the same password gives a different text every time and stored
// hashes cannot be compared with each other; use verifyUserPassword. With the present constants
// the text has 117 characters: 14 for the marker, 5 for "60000", a "$", 32 salt digits, a "$" and
// 64 hash digits.
std::string DataBase::hashUserPassword(const std::string& plain) {
  unsigned char salt[kSaltBytes], hash[kHashBytes];
  // An empty result is the failure signal, and it cannot be mistaken for a hash because a real one
  // starts with the marker.
  if (RAND_bytes(salt, sizeof salt) != 1 || !derive(plain, salt, sizeof salt, kHashIterations, hash))
    return {};
  return std::string(kHashMarker) + std::to_string(kHashIterations) + "$" + toHex(salt, sizeof salt) + "$" +
         toHex(hash, sizeof hash);
}

// Searching backwards from position 0 can match only at the very start, so this is a prefix test.
// It does not look at the fields after the marker; verifyUserPassword parses those.
bool DataBase::isHashedPassword(const std::string& stored) { return stored.rfind(kHashMarker, 0) == 0; }

bool DataBase::verifyUserPassword(const std::string& stored, const std::string& plain) {
  if (!isHashedPassword(stored)) {
    // A row written by an older version holds the plain text.
    return stored.size() == plain.size() && CRYPTO_memcmp(stored.data(), plain.data(), plain.size()) == 0;
  }
  // What is left is "<iterations>$<salt>$<hash>". For a hash made with the present constants `a`
  // is 5 and `b` is 38, so the salt is the 32 characters from 6 and the hash everything from 39.
  std::string rest = stored.substr(std::string(kHashMarker).size());
  // When the first "$" is missing, the second search starts at npos and also finds nothing,
  // instead of npos + 1 wrapping round to 0.
  size_t a = rest.find('$'), b = rest.find('$', a == std::string::npos ? a : a + 1);
  if (a == std::string::npos || b == std::string::npos) return false;
  int iterations = static_cast<int>(valueInteger(SqlValue(rest.substr(0, a))));
  std::vector<unsigned char> salt, want;
  // The upper bound keeps a damaged count from tying up the caller in a very long derivation. The
  // decoded hash must have exactly kHashBytes, because the comparison below reads that many bytes
  // from it.
  if (iterations < 1 || iterations > 10'000'000 || !fromHex(rest.substr(a + 1, b - a - 1), salt) ||
      !fromHex(rest.substr(b + 1), want) || want.size() != kHashBytes)
    return false;
  unsigned char got[kHashBytes];
  if (!derive(plain, salt.data(), salt.size(), iterations, got)) return false;
  // CRYPTO_memcmp takes the same time wherever the first difference lies, unlike memcmp or ==.
  return CRYPTO_memcmp(got, want.data(), kHashBytes) == 0;
}

// The static local is initialised once even when several threads make the first call together; the
// others wait for it. The pointer is borrowed: the static keeps ownership, so callers must not
// delete it.
DataBase* DataBase::shareDataBase() {
  static std::unique_ptr<DataBase> shared = [] {
    std::string folder = zo::folders::library();
    // SQLite creates a missing database file but not a missing folder, so the folder has to come
    // first.
    zo::folders::makePath(folder);
    return openAtPath(folder + "/" + kFileName);
  }();
  return shared.get();
}

std::unique_ptr<DataBase> DataBase::openAtPath(const std::string& path) {
  auto db = SqliteTool::shareTool().getDBWithPath(path);
  if (!db) return nullptr;
  // The constructor is private, which std::make_unique cannot reach, hence the plain new. From
  // here on an early return destroys the store and drops its share of the connection.
  std::unique_ptr<DataBase> store(new DataBase(std::move(db)));
  if (!store->createTables()) {
    std::fprintf(stderr, "database: the tables in %s cannot be made or used\n", path.c_str());
    return nullptr;
  }
  return store;
}

// `db` must not be null: path() and the operations dereference db_ without a test, and openAtPath
// has already turned a failed open into a null store.
DataBase::DataBase(std::shared_ptr<SqliteDB> db) : sqlTool_(SqliteTool::shareTool()), db_(std::move(db)) {}

DataBase::~DataBase() = default;

const std::string& DataBase::path() const { return db_->path(); }

// Makes each missing table and checks each one found, so it can run at every opening of the same
// file. Extra columns in a stored table are accepted; only a missing one makes it fail.
bool DataBase::createTables() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  const std::pair<const char*, SqlKeyTypes> tables[] = {
      {kDevices, DevItem::keyTypes()},     {kNeedConnect, DevItem::keyTypes()},
      {kLiveShow, paneKeyTypes()},         {kLocalVideos, LocalVideoItem::keyTypes()},
      {kUsers, UserInfoModel::keyTypes()},
  };
  for (const auto& [name, types] : tables) {
    if (!sqlTool_.DHisExistTable(name, *db_)) {
      // Tables made before a failure are not taken back here; the next opening finds them and goes
      // on to the check below.
      if (!sqlTool_.createTable(*db_, name, types)) return false;
      continue;
    }
    // A stored table lacking one of its columns is not this client's (or is damaged): every read
    // of it would come back empty or blank, and every write would fail. The file is not used.
    const SqlRows columns = sqlTool_.query(*db_, "SELECT name FROM pragma_table_info(?)", {std::string(name)},
                                           {{"name", "TEXT"}});
    // Only names are compared, not declared types. If the column query returns nothing, the first
    // expected column already counts as missing and the file is refused.
    for (const auto& [column, word] : types) {
      // Names compare as SQLite compares them: ASCII case does not count.
      const bool present = std::any_of(columns.begin(), columns.end(), [c = column](const SqlRow& row) {
        return ::strcasecmp(rowText(row, "name").c_str(), c.c_str()) == 0;
      });
      if (!present) {
        std::fprintf(stderr, "database: %s in %s has no column %s\n", name, path().c_str(), column.c_str());
        return false;
      }
    }
  }
  // The local playback search reads one device's day; without the index each read scans the
  // whole table under the lock. Added to stored files too (older versions open them unchanged);
  // a file where it cannot be made still opens, its reads only slower.
  if (!sqlTool_.execute(*db_, std::string("CREATE INDEX IF NOT EXISTS tab_LocalVideos_device_day ON ") +
                                  kLocalVideos + " (dev_uid, dateTime)"))
    std::fprintf(stderr, "database: no device-day index on %s in %s\n", kLocalVideos, path().c_str());
  return sqlTool_.isOpenDatabese(*db_);
}

// --- Transactions ---

bool DataBase::runInTransaction(const std::function<bool()>& work) {
  // Held until the work has ended, so no other thread's operation can slip into the transaction.
  // The mutex must be recursive, since the operations called by `work` lock it again on this
  // thread.
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // A savepoint: outside a transaction it starts one; inside one it marks where an inner call's
  // own part begins, so calls nest.
  if (!sqlTool_.execute(*db_, "SAVEPOINT zo_work")) return false;
  // Counts the calls whose work is running, and the destructor lowers the count on an exception
  // too. When undo runs, its own call is therefore no longer counted: with one call nested in
  // another, the inner undo sees 1 and leaves the outer transaction alone, while the outer undo
  // sees 0.
  struct Depth {
    int& n;
    explicit Depth(int& d) : n(d) { ++n; }
    ~Depth() { --n; }
  };
  // ROLLBACK TO reverts the changes but leaves the savepoint itself in place, so RELEASE must
  // follow to remove it. All nesting levels can share one name because SQLite picks the most
  // recent savepoint of that name.
  auto undo = [this] {
    sqlTool_.execute(*db_, "ROLLBACK TO zo_work");
    sqlTool_.execute(*db_, "RELEASE zo_work");
    // Should the release itself fail, an outermost transaction must not stay open.
    if (depth_ == 0 && !sqlite3_get_autocommit(db_->handle())) sqlTool_.execute(*db_, "ROLLBACK");
  };
  bool keep = false;
  try {
    Depth inner(depth_);
    // An empty `work` counts as false and takes the undo path, where calling it would throw.
    keep = work && work();
  } catch (...) {
    undo();
    throw;
  }
  // Releasing the outermost savepoint is the commit and can fail, in which case the work is undone
  // and reported as not kept. For an inner call true means only that its part joined the enclosing
  // transaction, which may still be rolled back.
  if (keep && sqlTool_.execute(*db_, "RELEASE zo_work")) return true;
  undo();
  return false;
}

// --- tab_Devices ---

bool DataBase::isExistObjectInDevices_TableForTheCondition(const SqlPairs& condition) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return sqlTool_.DHisExistObjectInDataBase(*db_, kDevices, condition);
}

bool DataBase::insertIntoDevicesListWithAnDevice(const DevItem& item) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return sqlTool_.insertKeyValues(*db_, item.columns(), kDevices);
}

// The lock spans both reads, so no write through this store from another thread falls between them
// and a row cannot show up twice or be missed. If one read fails, the rows of the other still come
// back.
SqlRows DataBase::showAllDeviceItem() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  SqlRows rows = showAllJustTheRegionItem();
  SqlRows devices = showAllJustTheDeviceItem();
  rows.insert(rows.end(), devices.begin(), devices.end());
  return rows;
}

// Matches the text "1" that DevItem writes for a region; devices carry "0".
SqlRows DataBase::showAllJustTheRegionItem() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return sqlTool_.AllInformationDataBase(*db_, DevItem::keyTypes(), kDevices,
                                         {{"isTheRegion", std::string("1")}});
}

SqlRows DataBase::showAllJustTheDeviceItem() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return sqlTool_.AllInformationDataBase(*db_, DevItem::keyTypes(), kDevices,
                                         {{"isTheRegion", std::string("0")}});
}

SqlRows DataBase::rowsOfUidWithIds(const std::string& uid, bool needConnect) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // A copy, because keyTypes() returns one shared list that table creation and the other reads use
  // as well; "id" must not be added there.
  SqlKeyTypes types = DevItem::keyTypes();
  types.emplace_back("id", "integer");
  return sqlTool_.AllInformationDataBase(*db_, types, needConnect ? kNeedConnect : kDevices,
                                         {{"dev_uid", uid}, {"isTheRegion", std::string("0")}});
}

bool DataBase::editTheInfosOfSelectedDevItemWithChangeDict(const SqlPairs& changes, const SqlPairs& condition,
                                                           int64_t* rowsChanged) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return sqlTool_.updateTable(*db_, kDevices, changes, condition, rowsChanged);
}

bool DataBase::deleteOneDevItemOfOurDevicesListWithDeleteConditionDict(const SqlPairs& condition,
                                                                       int64_t* rowsChanged) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return sqlTool_.deleteOneDataFormDatabase(*db_, kDevices, condition, rowsChanged);
}

// --- tab_DevicesNeedConnect ---

bool DataBase::isExistObjectInNeedConnectDevices_TableForTheCondition(const SqlPairs& condition) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return sqlTool_.DHisExistObjectInDataBase(*db_, kNeedConnect, condition);
}

// Writes the same columns as the insert into tab_Devices, but to this table alone. Nothing here
// keeps the two tables in step, so a caller that needs both rows or neither puts both inserts into
// one runInTransaction.
bool DataBase::insertIntoNeedConnectedDevicesListWithAnDevice(const DevItem& item) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return sqlTool_.insertKeyValues(*db_, item.columns(), kNeedConnect);
}

SqlRows DataBase::showAllNeedConnectJustTheDeviceItem() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return sqlTool_.AllInformationDataBase(*db_, DevItem::keyTypes(), kNeedConnect,
                                         {{"isTheRegion", std::string("0")}});
}

bool DataBase::editTheOneNeedConnectedInfosOfSelectedDevItemWithChangeDict(const SqlPairs& changes,
                                                                           const SqlPairs& condition,
                                                                           int64_t* rowsChanged) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return sqlTool_.updateTable(*db_, kNeedConnect, changes, condition, rowsChanged);
}

bool DataBase::deleteTheOneNeedConnectedDevItemOfOurDevicesListWithDeleteConditionDict(
    const SqlPairs& condition, int64_t* rowsChanged) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return sqlTool_.deleteOneDataFormDatabase(*db_, kNeedConnect, condition, rowsChanged);
}

// --- tab_DevicesInLiveShowView ---

bool DataBase::isExistObjectInLiveShowViewForDevicesList_TableForTheCondition(const SqlPairs& condition) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return sqlTool_.DHisExistObjectInDataBase(*db_, kLiveShow, condition);
}

// The column names must match paneKeyTypes(). The cast fixes the stored integer type, since the
// width of long differs between platforms.
bool DataBase::insertIntoInLiveShowViewDevicesListWithAnDeviceUID(const std::string& uid, long paneIndex) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return sqlTool_.insertKeyValues(*db_, {{"dev_uid", uid}, {"num_inLiveShowV", int64_t(paneIndex)}},
                                  kLiveShow);
}

SqlRows DataBase::showAllDevicesInLiveShowView() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return sqlTool_.AllInformationDataBase(*db_, paneKeyTypes(), kLiveShow);
}

SqlRows DataBase::showAllDevicesInLiveShowViewWithTheCondtionDict(const SqlPairs& condition) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return sqlTool_.AllInformationDataBase(*db_, paneKeyTypes(), kLiveShow, condition);
}

bool DataBase::deleteDeviceInLiveShowViewOfOurDevicesListWithDeleteConditionDict(const SqlPairs& condition,
                                                                                 int64_t* rowsChanged) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return sqlTool_.deleteOneDataFormDatabase(*db_, kLiveShow, condition, rowsChanged);
}

// --- tab_LocalVideos ---

bool DataBase::isExistObjectInLocalVideo_TableForTheCondition(const SqlPairs& condition) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return sqlTool_.DHisExistObjectInDataBase(*db_, kLocalVideos, condition);
}

bool DataBase::insertIntoLocalVideosListWithAnlocalVideo(const LocalVideoItem& item) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return sqlTool_.insertKeyValues(*db_, item.columns(), kLocalVideos);
}

// SQL narrows by start time and the loop then picks the camera. If two cameras began recording in
// the same second, both rows are read and only the one whose UID equals `uid` is returned.
SqlRows DataBase::showOneLocalVideoWithTimeStr(const std::string& key, const std::string& uid) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  SqlRows rows = sqlTool_.AllInformationDataBase(*db_, LocalVideoItem::keyTypes(), kLocalVideos,
                                                 {{"dateAndStartTime", key}});
  for (auto& row : rows)
    if (rowHasText(row, "dev_uid") && rowText(row, "dev_uid") == uid) return {row};
  return {};
}

SqlRows DataBase::showAllLocalVideoItemModel() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return sqlTool_.AllInformationDataBase(*db_, LocalVideoItem::keyTypes(), kLocalVideos);
}

// Index entries with equal keys are already in rowid order, so the ORDER BY fixes the order
// without a separate sort. The UID and the day are bound as parameters; only the table constant is
// joined into the text.
SqlRows DataBase::showLocalVideosOfDeviceDay(const std::string& uid, const std::string& day) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return sqlTool_.query(
      *db_,
      std::string("SELECT * FROM ") + kLocalVideos + " WHERE dev_uid = ? AND dateTime = ? ORDER BY rowid",
      {uid, day}, LocalVideoItem::keyTypes());
}

// Fetches three columns instead of whole rows. The type list must name the same columns as the
// SELECT, so change both together.
SqlRows DataBase::showAllLocalVideoKeys() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return sqlTool_.query(*db_,
                        std::string("SELECT dev_uid, dateAndStartTime, isDownLoad FROM ") + kLocalVideos, {},
                        {{"dev_uid", "TEXT"}, {"dateAndStartTime", "TEXT"}, {"isDownLoad", "boolean"}});
}

// Works on recordings, not users, despite its name. It removes table rows only and does not touch
// a video file.
bool DataBase::deleteOneUserOfOurLocalVideosListWithDeleteConditionDict(const SqlPairs& condition,
                                                                        int64_t* rowsChanged) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return sqlTool_.deleteOneDataFormDatabase(*db_, kLocalVideos, condition, rowsChanged);
}

// --- tab_Users ---

bool DataBase::insertIntoUsersListWithAnUser(const UserInfoModel& user) {
  // Always hashed: a typed password may happen to look like a stored hash.
  std::string stored = hashUserPassword(user.password);
  // An empty text must not be stored: verifyUserPassword would take it for a plain-text row, and
  // an empty typed password would match it.
  if (stored.empty()) return false;
  // Taken only after the hashing, so the slow derivation does not hold up other threads, unless
  // the caller is already inside runInTransaction.
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return sqlTool_.insertKeyValues(
      *db_,
      {{"userName", user.userName}, {"password", stored}, {"rootStr", user.rootStr}, {"oneNum", user.oneNum}},
      kUsers);
}

SqlRows DataBase::showAllUserInfoModel() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return sqlTool_.AllInformationDataBase(*db_, UserInfoModel::keyTypes(), kUsers);
}

bool DataBase::editTheInfosOfSelectedUserInfoModelWithChangeDict(const SqlPairs& changes,
                                                                 const SqlPairs& condition,
                                                                 int64_t* rowsChanged) {
  // Set first because a failed hash returns before updateTable gets the pointer.
  if (rowsChanged) *rowsChanged = 0;
  // The hash replaces the typed password in this copy; the caller's list stays as it was.
  // `condition` is passed on unhashed, so rows are best chosen by another column than the
  // password.
  SqlPairs stored = changes;
  for (auto& [column, value] : stored) {
    if (column != "password") continue;
    value = hashUserPassword(valueText(value));
    // Leaves before the update, so none of the other changes in the same call are applied either.
    if (valueText(value).empty()) return false;
  }
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return sqlTool_.updateTable(*db_, kUsers, stored, condition, rowsChanged);
}

bool DataBase::deleteOneUserOfOurUsersListWithDeleteConditionDict(const SqlPairs& condition,
                                                                  int64_t* rowsChanged) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return sqlTool_.deleteOneDataFormDatabase(*db_, kUsers, condition, rowsChanged);
}

// Tries every row with this name until one accepts the password, so duplicate names do not hide
// each other; an unknown name gives no rows and false. The lock covers the read, the check and the
// rewrite, so no other thread using this store can change the row in between.
bool DataBase::checkUserPassword(const std::string& userName, const std::string& password) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  SqlRows rows = sqlTool_.AllInformationDataBase(*db_, {{"id", "integer"}, {"password", "TEXT"}}, kUsers,
                                                 {{"userName", userName}});
  for (const auto& row : rows) {
    std::string stored = rowText(row, "password");
    if (!verifyUserPassword(stored, password)) continue;
    if (!isHashedPassword(stored)) {
      // An older row with the plain text: store the hash from now on.
      std::string hash = hashUserPassword(password);
      // A failed hash or update does not turn the login down: the password was right, and the row
      // keeps its plain text until a later successful check tries again. Selecting by id rewrites
      // just the row that matched, not others with the same name.
      if (!hash.empty())
        sqlTool_.updateTable(*db_, kUsers, {{"password", hash}}, {{"id", rowInteger(row, "id")}});
    }
    return true;
  }
  return false;
}

// Any result other than exactly 0 reads as not empty, which keeps the first-run path closed.
bool DataBase::isUsersTableEmpty() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return sqlTool_.countRows(*db_, kUsers) == 0;
}
