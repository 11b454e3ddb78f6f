// The shell's stores over the real application database, checked with the sqlite3 shell.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "app/model/DataBase.h"
#include "app/model/DevItem.h"
#include "app/model/MyDefCamera.h"
#include "app/shell/adapters/ModelBackends.h"
#include "app/shell/adapters/RecordingsBackend.h"
#include "app/shell/adapters/ShellServices.h"
#include "app/shell/core/ManualScheduler.h"
#include "app/shell/core/OneKeyAdd.h"
#include "app/shell/core/Texts.h"
#include "app/shell/core/UserGate.h"
#include "fakes.h"
#include "shell_fixture.h"

namespace zo::shell::testing {
namespace {

std::string sqlite(const std::string& db, const std::string& sql) {
  std::string command = "sqlite3 -separator '|' '" + db + "' \"" + sql + "\"";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return "<no sqlite3>";
  std::string out;
  char buffer[512];
  while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  ::pclose(pipe);
  return out;
}

class BackendsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    path = freshPath(name + ".sqlite");
    db = DataBase::openAtPath(path);
    ASSERT_NE(db, nullptr);
    defaults = std::make_unique<zo::UserDefaults>(freshPath(name + ".json"));
  }
  std::string path;
  std::unique_ptr<DataBase> db;
  std::unique_ptr<zo::UserDefaults> defaults;
};

TEST_F(BackendsTest, FirstRunStoresTheDefaultUserWithAHashedPassword) {
  auto users = makeUserStore(*db);
  UserGate gate(*users, *defaults);
  EXPECT_TRUE(gate.prepareDialog().firstRun);
  ASSERT_EQ(gate.confirm("admin", "").outcome, LoginOutcome::LoggedIn);
  EXPECT_EQ(sqlite(path, "SELECT userName, rootStr FROM tab_Users;"), "admin|admin\n");
  std::string stored = sqlite(path, "SELECT password FROM tab_Users;");
  EXPECT_EQ(stored.rfind("pbkdf2", 0), 0u) << stored;

  // Now there is a user: the password is asked for, and a wrong one is refused.
  users->insertUser({"夜班", "view", 2}, "Moon");
  LoginDialogSetup setup = gate.prepareDialog();
  EXPECT_FALSE(setup.firstRun);
  EXPECT_EQ(setup.userNames, (std::vector<std::string>{"admin", "夜班"}));
  EXPECT_EQ(gate.confirm("夜班", "moon").outcome, LoginOutcome::WrongPassword);
  EXPECT_EQ(gate.confirm("夜班", "Moon").outcome, LoginOutcome::LoggedIn);
  EXPECT_EQ(sqlite(path, "SELECT count(*) FROM tab_Users WHERE password = 'Moon';"), "0\n");
}

// Users that cannot be read (here the table is gone, as in a damaged database; one locked by
// another program reads the same way once its wait runs out) are never taken for a first run:
// nobody logs in, and the dialog's OK says why. Once they can be read again, the password counts.
TEST_F(BackendsTest, UsersThatCannotBeReadLetNobodyIn) {
  auto users = makeUserStore(*db);
  UserGate gate(*users, *defaults);
  ASSERT_TRUE(users->insertUser({"admin", "admin", 0}, "secret"));
  ASSERT_EQ(sqlite(path, "ALTER TABLE tab_Users RENAME TO users_aside;"), "");
  LoginDialogSetup setup = gate.prepareDialog();
  EXPECT_FALSE(setup.firstRun);
  EXPECT_TRUE(setup.passwordEnabled);
  EXPECT_EQ(setup.userNames, std::vector<std::string>{"admin"});
  for (const char* password : {"", "secret"})
    EXPECT_EQ(gate.confirm("admin", password).outcome, LoginOutcome::UsersUnreadable) << password;
  EXPECT_FALSE(gate.loggedIn());
  EXPECT_STREQ(refusalText(LoginOutcome::UsersUnreadable), text::kUsersUnreadable);

  ASSERT_EQ(sqlite(path, "ALTER TABLE users_aside RENAME TO tab_Users;"), "");
  EXPECT_EQ(gate.confirm("admin", "").outcome, LoginOutcome::WrongPassword);
  EXPECT_EQ(gate.confirm("admin", "secret").outcome, LoginOutcome::LoggedIn);
}

// The users page's edit and delete over tab_Users: the password is stored hashed and taken by the
// next login; an edit of a row changed since it was read, or of one gone, changes nothing.
TEST_F(BackendsTest, UserEditStoresAHashAndChangesOnlyTheRowAsItWasRead) {
  auto users = makeUserStore(*db);
  ASSERT_TRUE(users->insertUser({"admin", "admin", 0}, ""));
  ASSERT_TRUE(users->insertUser({"夜班", "user", 0}, "Moon"));
  std::vector<AppUser> read = users->allUsers();
  ASSERT_EQ(read.size(), 2u);
  const AppUser night = read[1];
  EXPECT_EQ(night.storedPassword.rfind("pbkdf2", 0), 0u) << night.storedPassword;

  // Empty password fields keep the stored password: only the name and rights are written.
  EXPECT_EQ(users->editUser(night, night, nullptr), 1);
  EXPECT_EQ(sqlite(path, "SELECT password FROM tab_Users WHERE userName = '夜班';"),
            night.storedPassword + "\n");

  const std::string fresh = "Sun 2";
  EXPECT_EQ(users->editUser(night, night, &fresh), 1);
  std::string stored = sqlite(path, "SELECT password FROM tab_Users WHERE userName = '夜班';");
  EXPECT_EQ(stored.rfind("pbkdf2", 0), 0u) << stored;
  EXPECT_NE(stored, night.storedPassword + "\n");  // a new salt and hash
  EXPECT_EQ(sqlite(path, "SELECT count(*) FROM tab_Users WHERE password LIKE '%Sun%';"), "0\n");
  UserGate gate(*users, *defaults);
  EXPECT_EQ(gate.confirm("夜班", "Moon").outcome, LoginOutcome::WrongPassword);
  EXPECT_EQ(gate.confirm("夜班", fresh).outcome, LoginOutcome::LoggedIn);

  // `night` still holds the hash read before the change: the row is no longer that row.
  const std::string other = "Stars";
  EXPECT_EQ(users->editUser(night, night, &other), 0);
  EXPECT_EQ(gate.confirm("夜班", fresh).outcome, LoginOutcome::LoggedIn);
  AppUser renamed = night;
  renamed.rights = "guest";
  EXPECT_EQ(users->editUser(renamed, renamed, nullptr), 0);  // rights differ from the row's
  EXPECT_EQ(sqlite(path, "SELECT userName, rootStr FROM tab_Users ORDER BY id;"), "admin|admin\n夜班|user\n");

  EXPECT_EQ(users->deleteUser("夜班"), 1);
  EXPECT_EQ(users->deleteUser("夜班"), 0);
  EXPECT_EQ(users->editUser(night, night, nullptr), 0);
  EXPECT_EQ(sqlite(path, "SELECT userName FROM tab_Users;"), "admin\n");
}

TEST_F(BackendsTest, OneKeyAddWritesBothDeviceTables) {
  auto devices = makeDeviceStore(*db);
  ManualScheduler scheduler;
  FakeLive live;
  struct Search : LanSearch {
    std::function<void(const SearchAnswer&)> onAnswer;
    void start(std::function<void(const SearchAnswer&)> f) override { onAnswer = std::move(f); }
    void stop() override {}
  };
  Search* search = nullptr;
  OneKeyAdd add(scheduler,
                [&] {
                  auto s = std::make_unique<Search>();
                  search = s.get();
                  return s;
                },
                *devices, live, {});
  add.searchAllDevides();
  scheduler.runDue();
  ASSERT_NE(search, nullptr);
  search->onAnswer({"ABCD-123456-ABCDE", "10.0.0.5", 32108, "cam", "1"});
  search->onAnswer({"ABCD-123456-ABCDE", "10.0.0.5", 32108, "cam", "1"});
  scheduler.advance(OneKeyAdd::kSearchMs + OneKeyAdd::kSettleMs);
  EXPECT_EQ(sqlite(path,
                   "SELECT dev_uid, dev_nickname, dev_name, view_acc, view_pwd, video_quality, fatherRegion, "
                   "isTheRegion FROM tab_Devices;"),
            "ABCD-123456-ABCDE|||admin|kevro|1|区域|0\n");
  EXPECT_EQ(sqlite(path, "SELECT dev_uid FROM tab_DevicesNeedConnect;"), "ABCD-123456-ABCDE\n");

  // A second add finds the device known and leaves the tables alone.
  add.searchAllDevides();
  scheduler.runDue();
  search->onAnswer({"ABCD-123456-ABCDE", "10.0.0.5", 32108, "cam", "1"});
  scheduler.advance(OneKeyAdd::kSearchMs + OneKeyAdd::kSettleMs);
  EXPECT_EQ(sqlite(path, "SELECT count(*) FROM tab_Devices;"), "1\n");
  EXPECT_EQ(sqlite(path, "SELECT count(*) FROM tab_DevicesNeedConnect;"), "1\n");
}

// The recordings index writes tab_LocalVideos rows the sqlite3 shell reads back, and reads rows
// the shell wrote; a deletion takes only the device's own row of that kind.
TEST_F(BackendsTest, RecordingsIndexOverTheLocalVideosTable) {
  auto index = makeRecordingsIndex(*db);
  zo::app::RecordingRow live{"ABCD-123456-ABCDE", "20261212", "101500", "102000", "", 0, "mp4", false};
  ASSERT_TRUE(index->insert(live));
  EXPECT_EQ(
      sqlite(path,
             "SELECT dev_uid, startTime, endTime, dateTime, dateAndStartTime, videoRecordType, videoType, "
             "isDownLoad FROM tab_LocalVideos;"),
      "ABCD-123456-ABCDE|101500|102000|20261212|20261212101500|0|mp4|0\n");
  live.dayAndStart = "20261212101500";
  EXPECT_TRUE(index->contains(live));
  zo::app::RecordingRow other = live;
  other.endTime = "102001";
  EXPECT_FALSE(index->contains(other));

  // Rows written by another hand: another camera in the same second, a download, another day.
  sqlite(path,
         "INSERT INTO tab_LocalVideos (dev_uid, startTime, endTime, dateTime, dateAndStartTime, "
         "videoRecordType, videoType, isDownLoad) VALUES "
         "('ABCD-123456-ABCDF', '101500', '101900', '20261212', '20261212101500', 0, 'mp4', 0), "
         "('ABCD-123456-ABCDE', '101500', '101510', '20261212', '20261212101500', 1, 'h264', 1), "
         "('ABCD-123456-ABCDE', '090000', '090500', '20261211', '20261211090000', 0, 'mp4', 0);");
  auto found = index->find("ABCD-123456-ABCDF", "20261212101500");
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->endTime, "101900");
  EXPECT_FALSE(index->find("ABCD-123456-ABCDF", "20261211090000").has_value());

  auto downloads = index->rowsOf("ABCD-123456-ABCDE", "20261212", true);
  ASSERT_EQ(downloads.size(), 1u);
  EXPECT_EQ(downloads[0].recordType, 1);
  EXPECT_EQ(downloads[0].fileType, "h264");
  EXPECT_TRUE(downloads[0].downloaded);
  EXPECT_EQ(index->rowsOf("ABCD-123456-ABCDE", "20261212", false), std::vector<zo::app::RecordingRow>{live});
  EXPECT_TRUE(index->rowsOf("ABCD-123456-ABCDE", "20261213", false).empty());

  ASSERT_TRUE(index->remove("ABCD-123456-ABCDE", "20261212101500", false));
  EXPECT_EQ(sqlite(path, "SELECT dev_uid, isDownLoad, dateTime FROM tab_LocalVideos ORDER BY id;"),
            "ABCD-123456-ABCDF|0|20261212\nABCD-123456-ABCDE|1|20261212\nABCD-123456-ABCDE|0|20261211\n");
  EXPECT_TRUE(index->remove("ABCD-123456-ABCDE", "20261212101500", false));  // nothing left to match
}

// A row as the sqlite3 shell prints the recording columns, the kind as 0 or 1.
std::string shellLine(const zo::app::RecordingRow& r) {
  return r.uid + "|" + r.startTime + "|" + r.endTime + "|" + r.day + "|" + r.dayAndStart + "|" +
         std::to_string(r.recordType) + "|" + r.fileType + "|" + (r.downloaded ? "1" : "0") + "\n";
}

// The kind as every read of the column tells it: a non-zero integer reading is a download.
constexpr const char* kShellKind = "(coalesce(CAST(isDownLoad AS INTEGER), 0) <> 0)";

// One device's day of one kind, read through the index, is what the sqlite3 shell selects for the
// same device, day and kind, in table order, among rows that differ in one column each.
TEST_F(BackendsTest, RecordingsIndexReadsADeviceDayAsTheSqliteShellSelectsIt) {
  sqlite(path,
         "INSERT INTO tab_LocalVideos (dev_uid, startTime, endTime, dateTime, dateAndStartTime, "
         "videoRecordType, videoType, isDownLoad) VALUES "
         "('ABCD-123456-ABCDE', '101500', '102000', '20261212', '20261212101500', 0, 'mp4', 0), "
         "('ABCD-123456-ABCDF', '101500', '101900', '20261212', '20261212101500', 0, 'mp4', 0), "
         "('ABCD-123456-ABCDE', '111500', '112000', '20261212', '20261212111500', 1, 'h264', 1), "
         "('ABCD-123456-ABCDE', '090000', '090500', '20261211', '20261211090000', 0, 'mp4', 0), "
         "('abcd-123456-abcde', '093000', '093500', '20261212', '20261212093000', 0, 'mp4', 0), "
         "('ABCD-123456-ABCDE', '120000', '120500', 20261212, '20261212120000', 2, 'mp4', 2), "
         "('ABCD-123456-ABCDE', '130000', '130500', '20261212', '20261212130000', 0, 'mp4', 'yes'), "
         "('ABCD-123456-ABCDE', '140000', '140500', '20261212 ', '20261212140000', 0, 'mp4', 0), "
         "('ABCD-123456-ABCDE', '150000', '150500', '20261212', '20261212150000', 0, 'mp4', NULL), "
         "('ABCD-123456-ABCDE', '160000', '160500', '20261212', '20261212160000', 1, 'mp4', '1'), "
         "(NULL, '170000', '170500', '20261212', '20261212170000', 0, 'mp4', 0), "
         "('ABCD-123456-ABCDE', '080000', '080500', '20261212', '20261212080000', 0, 'avi', 0);");
  auto index = makeRecordingsIndex(*db);
  const struct {
    const char* uid;
    const char* day;
    bool downloaded;
    size_t rows;
  } filters[] = {
      {"ABCD-123456-ABCDE", "20261212", false, 4}, {"ABCD-123456-ABCDE", "20261212", true, 3},
      {"ABCD-123456-ABCDE", "20261211", false, 1}, {"ABCD-123456-ABCDE", "20261211", true, 0},
      {"ABCD-123456-ABCDF", "20261212", false, 1}, {"abcd-123456-abcde", "20261212", false, 1},
      {"ABCD-123456-ABCDE", "20261213", false, 0}, {"ABCD-123456-ABCDE", "2026121", false, 0},
  };
  for (const auto& f : filters) {
    std::string ours;
    const auto rows = index->rowsOf(f.uid, f.day, f.downloaded);
    for (const zo::app::RecordingRow& r : rows) ours += shellLine(r);
    const std::string shell = sqlite(
        path, std::string("SELECT dev_uid, startTime, endTime, dateTime, dateAndStartTime, videoRecordType, "
                          "videoType, ") +
                  kShellKind + " FROM tab_LocalVideos WHERE dev_uid = '" + f.uid + "' AND dateTime = '" +
                  f.day + "' AND " + kShellKind + " = " + (f.downloaded ? "1" : "0") + " ORDER BY id;");
    EXPECT_EQ(ours, shell) << f.uid << " " << f.day << " " << f.downloaded;
    EXPECT_EQ(rows.size(), f.rows) << f.uid << " " << f.day << " " << f.downloaded;
  }
}

// A database an earlier version made (its table without the device-day index, rows in it) opens
// with its rows unchanged and gains the index the device-day read goes through.
TEST_F(BackendsTest, AStoredDatabaseGainsTheDeviceDayIndexWithItsRowsUnchanged) {
  const std::string stored = freshPath("stored.sqlite");
  sqlite(
      stored,
      "CREATE TABLE tab_LocalVideos (id integer primary key,dev_uid TEXT, startTime TEXT, endTime TEXT, "
      "dateTime TEXT, dateAndStartTime TEXT, videoRecordType INTEGER, videoType TEXT, isDownLoad boolean); "
      "INSERT INTO tab_LocalVideos (dev_uid, startTime, endTime, dateTime, dateAndStartTime, "
      "videoRecordType, videoType, isDownLoad) VALUES "
      "('ABCD-123456-ABCDE', '101500', '102000', '20261212', '20261212101500', 0, 'mp4', 0), "
      "('ABCD-123456-ABCDE', '111500', '112000', '20261212', '20261212111500', 1, 'mp4', 1);");
  const std::string rows = sqlite(stored, "SELECT * FROM tab_LocalVideos ORDER BY id;");
  ASSERT_EQ(rows,
            "1|ABCD-123456-ABCDE|101500|102000|20261212|20261212101500|0|mp4|0\n"
            "2|ABCD-123456-ABCDE|111500|112000|20261212|20261212111500|1|mp4|1\n");

  auto reopened = DataBase::openAtPath(stored);
  ASSERT_NE(reopened, nullptr);
  EXPECT_EQ(sqlite(stored, "SELECT * FROM tab_LocalVideos ORDER BY id;"), rows);
  const std::string plan =
      sqlite(stored,
             "EXPLAIN QUERY PLAN SELECT * FROM tab_LocalVideos WHERE dev_uid = 'ABCD-123456-ABCDE' "
             "AND dateTime = '20261212' ORDER BY rowid;");
  EXPECT_NE(plan.find("USING INDEX tab_LocalVideos_device_day (dev_uid=? AND dateTime=?)"), std::string::npos)
      << plan;
  EXPECT_EQ(makeRecordingsIndex(*reopened)->rowsOf("ABCD-123456-ABCDE", "20261212", true).size(), 1u);
}

// The cameras the registry makes, those made before the backends are connected and those made
// after, learn into the client's user defaults and database, never the process-wide ones.
TEST_F(BackendsTest, CamerasTheRegistryMakesUseTheInjectedDatabaseAndDefaults) {
  auto deviceRow = [](const std::string& uid) {
    return DevItem(uid, "", "cam", "pw", "admin", "pw", "", 0, "", false, "区域", true);
  };
  ASSERT_TRUE(db->insertIntoNeedConnectedDevicesListWithAnDevice(deviceRow("ABCD-123456-ABCDE")));
  db->connectCameras();
  ShellServices services(*defaults);
  connectModelBackends(services, *db);
  ASSERT_TRUE(db->insertIntoNeedConnectedDevicesListWithAnDevice(deviceRow("WXYZ-654321-QWERT")));
  db->refrenshByAddingAllDevices();

  std::vector<std::shared_ptr<MyDefCamera>> cameras = db->cameras_TbxSet().itemArray();
  ASSERT_EQ(cameras.size(), 2u);
  const uint8_t fishEye[24] = {1};  // the lens record: a fish-eye device
  for (const auto& camera : cameras) {
    SCOPED_TRACE(camera->uid());
    EXPECT_EQ(camera->dataBase(), db.get());
    const std::string key = MyDefCamera::fishDeviceDefaultsKey(camera->uid());
    camera->callbackIOCtrl(0x4179, fishEye, sizeof fishEye, 0);
    EXPECT_TRUE(defaults->boolean(key));
    EXPECT_FALSE(zo::UserDefaults::standard().boolean(key));
  }
  for (const auto& camera : cameras) camera->delete_camera();
}

}  // namespace
}  // namespace zo::shell::testing
