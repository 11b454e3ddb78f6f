/*
 * Runs the store against a real SQLite file in a scratch directory and checks the result twice:
 * through the store's own queries and through the sqlite3 shell, which sees what is really in the
 * file. The fixture opens a fresh store for each test, and tests that damage or swap the file
 * close that store first and open it again later. The cases cover creating and refusing files, the
 * device, pane, recording and user tables, password hashing, use from several threads, changed-row
 * counts and transactions.
 */
#include "app/model/DataBase.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <thread>

#include "platform/folders.h"
#include "tests/app/model/test_util.h"

using namespace zo::model;

namespace {

// The arguments follow the column order of tab_Devices. The password holds a single quote, so each
// insert made with this helper would break if values were pasted into the SQL text unescaped.
DevItem device(const std::string& uid, const std::string& name, const std::string& region = "区域",
               long quality = 0) {
  return DevItem(uid, "", name, "pw'1", "admin", "pw'1", "", quality, "", false, region, true);
}
// A region is a row of the same table with isTheRegion set and its name in regionName. Rows are
// tied into a tree by name: fatherRegion holds the parent's regionName, and the top name 区域 has no
// row of its own in these tests.
DevItem region(const std::string& name, const std::string& parent = "区域") {
  return DevItem("", "", "", "", "", "", "", 0, name, true, parent, false);
}

class DataBaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Taking the name of the running test keeps two tests from working on the same database file.
    dir = testutil::scratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    path = dir + "/mirvane.sqlite";
    store = DataBase::openAtPath(path);
    ASSERT_TRUE(store);
  }
  std::string dir, path;
  // Tests that overwrite the file reset this first, because replacing a file under an open SQLite
  // connection can corrupt it or show stale pages.
  std::unique_ptr<DataBase> store;
};

TEST_F(DataBaseTest, FirstStartMakesTheFiveTablesWithTheirColumns) {
  // Nothing has been inserted yet, so the tables looked up next can only come from the opening
  // itself.
  EXPECT_TRUE(store->showAllDeviceItem().empty());
  EXPECT_EQ(testutil::sqliteShell(path, "select name from sqlite_master where type='table' order by name"),
            "tab_Devices\ntab_DevicesInLiveShowView\ntab_DevicesNeedConnect\ntab_LocalVideos\ntab_Users\n");
  // The tables hold exactly these columns, in this order, with these type words; the recordings
  // table has its device-day index.
  EXPECT_EQ(testutil::sqliteShell(path, ".schema"),
            "CREATE TABLE tab_Devices (id integer primary key,dev_uid TEXT, dev_nickname TEXT, "
            "dev_name TEXT, dev_pwd TEXT, view_acc TEXT, view_pwd TEXT, channel TEXT, video_quality "
            "INTEGER, regionName TEXT, isTheRegion boolean, fatherRegion TEXT, isAutoSize boolean);\n"
            "CREATE TABLE tab_DevicesNeedConnect (id integer primary key,dev_uid TEXT, dev_nickname "
            "TEXT, dev_name TEXT, dev_pwd TEXT, view_acc TEXT, view_pwd TEXT, channel TEXT, "
            "video_quality INTEGER, regionName TEXT, isTheRegion boolean, fatherRegion TEXT, "
            "isAutoSize boolean);\n"
            "CREATE TABLE tab_DevicesInLiveShowView (id integer primary key,dev_uid TEXT, "
            "num_inLiveShowV INTEGER);\n"
            "CREATE TABLE tab_LocalVideos (id integer primary key,dev_uid TEXT, startTime TEXT, "
            "endTime TEXT, dateTime TEXT, dateAndStartTime TEXT, videoRecordType INTEGER, videoType "
            "TEXT, isDownLoad boolean);\n"
            "CREATE TABLE tab_Users (id integer primary key,userName TEXT, password TEXT, rootStr "
            "TEXT, oneNum INTEGER);\n"
            "CREATE INDEX tab_LocalVideos_device_day ON tab_LocalVideos (dev_uid, dateTime);\n");
  EXPECT_EQ(testutil::sqliteShell(path, "select pk from pragma_table_info('tab_Users') where name='id'"),
            "1\n");

  // A second start finds the tables and leaves the rows alone.
  ASSERT_TRUE(store->insertIntoDevicesListWithAnDevice(device("ABCD-123456-ABCDE", "cam")));
  // Closing before reopening makes the row counted below come from the file and not from anything
  // the first store held in memory.
  store.reset();
  store = DataBase::openAtPath(path);
  ASSERT_TRUE(store);
  EXPECT_EQ(store->showAllDeviceItem().size(), 1u);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask keeps the permission bits alone. 0600 lets only the owner read or write, which
  // matters because device passwords can be read back from this file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A file with a damaged page is not opened: read, it would show fewer regions and devices than it
// holds, and writes would damage it further. Every byte stays as it was, for the operator to repair
// or restore; the same file repaired opens with every row.
TEST_F(DataBaseTest, FileWithADamagedPageIsRefusedAndLeftAsItIs) {
  store.reset();
  // The recursive query counts from 1 to 400 and adds one region for each number, so that the
  // table grows past a single page and one leaf can be damaged while the others stay whole.
  ASSERT_EQ(testutil::sqliteShell(path,
                                  "with recursive n(i) as (select 1 union all select i+1 from n where i<400) "
                                  "insert into tab_Devices(regionName, isTheRegion, fatherRegion) "
                                  "select 'R'||i, 1, '区域' from n;"),
            "");
  // Each case starts again from this intact copy, so the damage of one does not carry over into
  // the next.
  const std::string good = dir + "/good.sqlite";
  std::filesystem::copy_file(path, good);
  const std::string pages =
      testutil::sqliteShell(path, "select pageno from dbstat where name='tab_Devices' and pagetype='leaf'");
  ASSERT_NE(pages.find('\n'), std::string::npos) << "the rows do not span several pages: " << pages;
  // dbstat prints one page number per line and stol stops at the first newline, so this takes the
  // first number.
  const long leaf = std::stol(pages);  // the first leaf of the table
  const long pageSize = std::stol(testutil::sqliteShell(path, "pragma page_size"));

  struct Case {
    const char* what;
    // Gives the byte to write at an offset within the page. The noise is computed, not random, so
    // each run damages the file alike: offset 0 gives 0, offset 1 gives 7919 % 251 = 138, offset 2
    // gives 25.
    uint8_t (*byte)(size_t);
  } cases[] = {
      {"a leaf of zeros", [](size_t) { return uint8_t(0); }},
      {"a leaf of noise", [](size_t i) { return uint8_t(i * 7919 % 251); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::copy_file(good, path, std::filesystem::copy_options::overwrite_existing);
    {
      // Opening for both reading and writing keeps the existing content, where writing alone would
      // empty the file. The enclosing block closes the stream, so the bytes are on file before the
      // shell looks at it.
      std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
      // SQLite numbers pages from 1, so with pages of 4096 bytes, page 5 would start at 4 * 4096 =
      // 16384.
      f.seekp((leaf - 1) * pageSize);
      for (long i = 0; i < pageSize; ++i) f.put(static_cast<char>(c.byte(size_t(i))));
    }
    // Makes sure that SQLite itself notices the damage; otherwise the refusal below would prove
    // nothing.
    ASSERT_NE(testutil::sqliteShell(path, "pragma quick_check"), "ok\n");
    const auto damaged = testfiles::readFile(path);

    EXPECT_FALSE(DataBase::openAtPath(path));
    EXPECT_TRUE(testfiles::readFile(path) == damaged) << "the damaged file was written to";
    // A rollback journal left beside the database could be played back into it at the next
    // opening, so a refusal must not leave one.
    EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
  }
  std::filesystem::copy_file(good, path, std::filesystem::copy_options::overwrite_existing);
  store = DataBase::openAtPath(path);
  ASSERT_TRUE(store);
  // The full count shows that the refusals came from the damaged page and not from the size or
  // content of the table.
  EXPECT_EQ(store->showAllJustTheRegionItem().size(), 400u);
}

// A stored table without one of its columns (a file that is not this client's, or a damaged one)
// is not used: its reads would show nameless or no devices without a word. The file stays as it
// was. A table with a column more, names in other letter case, or a table missing (a first start
// cut short) is fine: the missing table is made.
TEST_F(DataBaseTest, TableWithoutOneOfItsColumnsIsRefusedAndLeftAsItIs) {
  ASSERT_TRUE(store->insertIntoDevicesListWithAnDevice(region("Lobby")));
  store.reset();
  const std::string good = dir + "/good.sqlite";
  std::filesystem::copy_file(path, good);
  // Each case applies its sql to a fresh copy of the good file, and opens says whether the store
  // must accept the result.
  struct Case {
    const char* what;
    const char* sql;
    bool opens;
  } cases[] = {
      {"devices without isTheRegion", "alter table tab_Devices drop column isTheRegion;", false},
      {"regionName renamed", "alter table tab_Devices rename column regionName to region_name;", false},
      {"connect list without dev_uid", "alter table tab_DevicesNeedConnect drop column dev_uid;", false},
      {"panes without their index", "alter table tab_DevicesInLiveShowView drop column num_inLiveShowV;",
       false},
      {"recordings without their kind", "alter table tab_LocalVideos drop column videoRecordType;", false},
      {"users without passwords",
       "drop table tab_Users; create table tab_Users (id integer primary key, "
       "userName TEXT, rootStr TEXT, oneNum INTEGER);",
       false},
      {"a column more", "alter table tab_Devices add column note TEXT;", true},
      {"names in upper case",
       "drop table tab_Users; create table tab_Users (ID integer primary key, "
       "USERNAME TEXT, PASSWORD TEXT, ROOTSTR TEXT, ONENUM INTEGER);",
       true},
      {"a table missing", "drop table tab_DevicesInLiveShowView;", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::copy_file(good, path, std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(testutil::sqliteShell(path, c.sql), "");
    // Taken after the shell has changed the schema, so a difference found later can only come from
    // the attempt to open the file.
    const auto stored = testfiles::readFile(path);
    // Local to the loop body, so an accepted store is closed before the next case copies over its
    // file.
    auto opened = DataBase::openAtPath(path);
    EXPECT_EQ(bool(opened), c.opens);
    if (opened) {
      // The region added at the start must still be there: accepting a file may add a missing
      // table but must not touch the rows.
      EXPECT_EQ(opened->showAllJustTheRegionItem().size(), 1u);
      // For the case with the dropped pane table, this query works only because opening made the
      // table again. In the other accepted cases the table was there and empty from the start.
      EXPECT_EQ(testutil::sqliteShell(path, "select count(*) from tab_DevicesInLiveShowView"), "0\n");
    } else {
      EXPECT_TRUE(testfiles::readFile(path) == stored) << "the refused file was written to";
    }
  }
}

TEST_F(DataBaseTest, SharedStoreLivesInTheLibraryFolder) {
  // This store is separate from the fixture's and lives at a fixed place. Both calls return the
  // same pointer, so callers share one object.
  DataBase* shared = DataBase::shareDataBase();
  ASSERT_TRUE(shared);
  EXPECT_EQ(shared, DataBase::shareDataBase());
  EXPECT_EQ(shared->path(), zo::folders::library() + "/mirvane.sqlite");
}

TEST_F(DataBaseTest, RegionsListBeforeDevicesWithTypedColumns) {
  // The device goes in before the region on purpose: with plain insertion order the first row
  // would be this device, and the check for Hall at the front would fail.
  ASSERT_TRUE(store->insertIntoDevicesListWithAnDevice(device("ABCD-123456-ABCDE", "cam1", "区域", 1)));
  ASSERT_TRUE(store->insertIntoDevicesListWithAnDevice(region("Hall")));
  ASSERT_TRUE(store->insertIntoDevicesListWithAnDevice(device("WXYZ-654321-QWERT", "cam2", "Hall")));
  auto rows = store->showAllDeviceItem();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rowText(rows[0], "regionName"), "Hall");
  EXPECT_EQ(rowText(rows[1], "dev_uid"), "ABCD-123456-ABCDE");
  // std::get throws if the value came back as text, so this checks the type of the column as well
  // as its number.
  EXPECT_EQ(std::get<int64_t>(rows[1].at("video_quality")), 1);
  EXPECT_EQ(std::get<int64_t>(rows[1].at("isTheRegion")), 0);
  EXPECT_EQ(rowText(rows[1], "dev_pwd"), "pw'1");  // device passwords stay recoverable
  EXPECT_EQ(store->showAllJustTheRegionItem().size(), 1u);
  EXPECT_EQ(store->showAllJustTheDeviceItem().size(), 2u);
}

TEST_F(DataBaseTest, EditorChangesUidAndOtherColumnsOfTheMatchedRow) {
  auto d = device("ABCD123456ABCDE", "cam");
  ASSERT_TRUE(store->insertIntoDevicesListWithAnDevice(d));
  // The condition carries the old uid while the change carries the new one, so the two must be
  // kept apart when the statement is built. Text, integer and boolean values are mixed here to
  // show that each kind matches its stored column.
  SqlPairs old = {
      {"dev_uid", d.dev_uid},       {"channel", d.channel},         {"video_quality", d.video_quality},
      {"regionName", d.regionName}, {"isTheRegion", d.isTheRegion}, {"isAutoSize", d.isAutoSize}};
  // The quality is passed as text although its column is an INTEGER; SQLite's column affinity
  // turns "1" into the number 1 when it is stored.
  ASSERT_TRUE(
      store->editTheInfosOfSelectedDevItemWithChangeDict({{"dev_uid", std::string("ABCD-123456-ABCDE")},
                                                          {"dev_name", std::string("front")},
                                                          {"video_quality", std::string("1")}},
                                                         old));
  EXPECT_EQ(testutil::sqliteShell(path, "select dev_uid, dev_name, video_quality from tab_Devices"),
            "ABCD-123456-ABCDE|front|1\n");
}

TEST_F(DataBaseTest, RegionNamedLikeInjectionDeletesOnlyItself) {
  // Pasted into a WHERE clause as it stands, this name would read regionName='x' OR '1'='1' and
  // match each row. Two of the three rows must survive the delete below.
  ASSERT_TRUE(store->insertIntoDevicesListWithAnDevice(region("x' OR '1'='1")));
  ASSERT_TRUE(store->insertIntoDevicesListWithAnDevice(region("Hall")));
  ASSERT_TRUE(store->insertIntoDevicesListWithAnDevice(device("ABCD-123456-ABCDE", "cam")));
  ASSERT_TRUE(store->deleteOneDevItemOfOurDevicesListWithDeleteConditionDict(
      {{"regionName", std::string("x' OR '1'='1")}}));
  EXPECT_EQ(store->showAllDeviceItem().size(), 2u);
}

TEST_F(DataBaseTest, RecordingsAreFoundAndDeletedPerCamera) {
  LocalVideoItem a("ABCD-123456-ABCDE", "20260301", "100000", "100500", 0, "mp4", false);
  // Same day and start second as the first recording, but another camera. The end times, 100500
  // and 100300, tell the two apart.
  LocalVideoItem b("WXYZ-654321-QWERT", "20260301", "100000", "100300", 2, "mp4", true);
  ASSERT_TRUE(store->insertIntoLocalVideosListWithAnlocalVideo(a));
  ASSERT_TRUE(store->insertIntoLocalVideosListWithAnlocalVideo(b));
  // The key is the day followed by the start time, 20260301 and 100000. The time alone would match
  // both rows, so the uid has to narrow it to one.
  auto one = store->showOneLocalVideoWithTimeStr("20260301100000", "WXYZ-654321-QWERT");
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(rowText(one[0], "endTime"), "100300");
  EXPECT_EQ(std::get<int64_t>(one[0].at("videoRecordType")), 2);
  EXPECT_EQ(std::get<int64_t>(one[0].at("isDownLoad")), 1);
  EXPECT_TRUE(store->showOneLocalVideoWithTimeStr("20260301100000", "NONE").empty());
  // Deleting one camera's recording leaves the other camera's recording of the same second.
  ASSERT_TRUE(store->deleteOneUserOfOurLocalVideosListWithDeleteConditionDict(
      {{"dev_uid", a.uidStr}, {"dateAndStartTime", a.dateAndStartTimeStr}}));
  auto left = store->showAllLocalVideoItemModel();
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(rowText(left[0], "dev_uid"), "WXYZ-654321-QWERT");
}

TEST_F(DataBaseTest, PanesAndConnectList) {
  ASSERT_TRUE(store->insertIntoInLiveShowViewDevicesListWithAnDeviceUID("ABCD-123456-ABCDE", 3));
  auto panes = store->showAllDevicesInLiveShowView();
  ASSERT_EQ(panes.size(), 1u);
  EXPECT_EQ(std::get<int64_t>(panes[0].at("num_inLiveShowV")), 3);
  // The pane number is given as text and still matches the stored integer 3, because SQLite
  // applies the column's affinity when it compares them.
  EXPECT_TRUE(store->isExistObjectInLiveShowViewForDevicesList_TableForTheCondition(
      {{"dev_uid", std::string("ABCD-123456-ABCDE")}, {"num_inLiveShowV", std::string("3")}}));
  ASSERT_TRUE(store->deleteDeviceInLiveShowViewOfOurDevicesListWithDeleteConditionDict(
      {{"dev_uid", std::string("ABCD-123456-ABCDE")}}));
  EXPECT_TRUE(store->showAllDevicesInLiveShowView().empty());

  ASSERT_TRUE(store->insertIntoNeedConnectedDevicesListWithAnDevice(device("ABCD-123456-ABCDE", "cam")));
  // The connect list accepts regions too; the device query has to leave them out, so two inserted
  // rows give a count of 1.
  ASSERT_TRUE(store->insertIntoNeedConnectedDevicesListWithAnDevice(region("Hall")));
  EXPECT_EQ(store->showAllNeedConnectJustTheDeviceItem().size(), 1u);
  EXPECT_TRUE(store->isExistObjectInNeedConnectDevices_TableForTheCondition(
      {{"dev_uid", std::string("ABCD-123456-ABCDE")}}));
}

TEST_F(DataBaseTest, UserPasswordsAreStoredHashedAndOldRowsUpgraded) {
  EXPECT_TRUE(store->isUsersTableEmpty());
  ASSERT_TRUE(store->insertIntoUsersListWithAnUser(UserInfoModel("admin", "s3cret", "root")));
  EXPECT_FALSE(store->isUsersTableEmpty());
  std::string stored = testutil::sqliteShell(path, "select password from tab_Users where userName='admin'");
  EXPECT_EQ(stored.find("s3cret"), std::string::npos);
  // Searching backwards from position 0 can match only at the very start, which makes this a test
  // for the prefix.
  EXPECT_EQ(stored.rfind("pbkdf2-sha256$", 0), 0u) << stored;
  // The stored hash is PBKDF2-HMAC-SHA256 of the password with the stored salt and count.
  {
    // What follows the prefix is count$salt$hash. For 60000$ab$cd, a would be 5 and b would be 8,
    // which gives the parts 60000, ab and cd.
    std::string h = stored.substr(std::string("pbkdf2-sha256$").size());
    h.pop_back();  // the shell's newline
    size_t a = h.find('$'), b = h.find('$', a + 1);
    std::string iter = h.substr(0, a), salt = h.substr(a + 1, b - a - 1), want = h.substr(b + 1);
    // openssl works the key out independently of the store's code, from the count and salt found
    // in the row. The salt is stored as hex and so goes in as hexsalt; 32 bytes is the length of a
    // SHA-256 result.
    std::string out = testutil::run(
        "openssl kdf -keylen 32 -kdfopt digest:SHA256 -kdfopt pass:s3cret -kdfopt hexsalt:" + salt +
        " -kdfopt iter:" + iter + " PBKDF2");
    // openssl prints upper-case pairs with colons between them, while the store keeps plain
    // lower-case hex, so the output is brought to that form. The cast to unsigned char is needed
    // because tolower is undefined for negative values.
    std::string hex;
    for (char c : out)
      if (c != ':' && c != '\n') hex += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(hex, want);
  }
  EXPECT_TRUE(store->checkUserPassword("admin", "s3cret"));
  EXPECT_FALSE(store->checkUserPassword("admin", "S3cret"));
  EXPECT_FALSE(store->checkUserPassword("nobody", "s3cret"));
  auto users = store->showAllUserInfoModel();
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(UserInfoModel::initWithNSDictionary(users[0])->oneNum, "0");

  // A row written by an older version holds the plain text: accepted, then rewritten.
  testutil::sqliteShell(
      path, "insert into tab_Users (userName,password,rootStr,oneNum) values ('old','plain1','user',0)");
  // A wrong guess must leave the plain text alone. Rewriting the row before the comparison
  // succeeds would replace the user's password with the guess.
  EXPECT_FALSE(store->checkUserPassword("old", "plain2"));
  EXPECT_EQ(testutil::sqliteShell(path, "select password from tab_Users where userName='old'"), "plain1\n");
  EXPECT_TRUE(store->checkUserPassword("old", "plain1"));
  EXPECT_EQ(testutil::sqliteShell(
                path, "select password like 'pbkdf2-sha256$%' from tab_Users where userName='old'"),
            "1\n");
  // The same password again, but now compared with the new hash: the upgrade must not lock the
  // user out.
  EXPECT_TRUE(store->checkUserPassword("old", "plain1"));

  // A password change through the user editor is stored hashed too; old values still match.
  auto row = store->showAllUserInfoModel()[0];
  // The condition holds the password column as it was read, already hashed. Only the new value may
  // be hashed: a condition hashed again would match no row.
  ASSERT_TRUE(store->editTheInfosOfSelectedUserInfoModelWithChangeDict({{"password", std::string("n3w")}},
                                                                       {{"userName", row.at("userName")},
                                                                        {"password", row.at("password")},
                                                                        {"rootStr", row.at("rootStr")},
                                                                        {"oneNum", row.at("oneNum")}}));
  EXPECT_TRUE(store->checkUserPassword("admin", "n3w"));
  // Deleting a user who does not exist still returns true, since the statement ran; the two real
  // users remain.
  EXPECT_TRUE(
      store->deleteOneUserOfOurUsersListWithDeleteConditionDict({{"userName", std::string("ghost")}}));
  EXPECT_EQ(store->showAllUserInfoModel().size(), 2u);
}

// A typed password is hashed whatever it looks like, also one shaped like a stored hash.
TEST_F(DataBaseTest, PasswordShapedLikeAHashIsHashedToo) {
  // If text with the known prefix were taken as already hashed, it would be stored as typed, and
  // the user could not log in with it.
  const std::string lookalike = "pbkdf2-sha256$1$00$00";
  ASSERT_TRUE(store->insertIntoUsersListWithAnUser(UserInfoModel("eve", lookalike, "user")));
  std::string stored = testutil::sqliteShell(path, "select password from tab_Users where userName='eve'");
  // The shell ends its output with a newline, so one is added to the expected text; without it the
  // two would differ whatever was stored.
  EXPECT_NE(stored, lookalike + "\n");
  EXPECT_TRUE(store->checkUserPassword("eve", lookalike));

  const std::string other = "pbkdf2-sha256$60000$ab$cd";
  auto row = store->showAllUserInfoModel()[0];
  // The same rule on the second way in: the editor must hash a lookalike just as the insert does.
  ASSERT_TRUE(store->editTheInfosOfSelectedUserInfoModelWithChangeDict({{"password", other}},
                                                                       {{"userName", row.at("userName")}}));
  EXPECT_NE(testutil::sqliteShell(path, "select password from tab_Users where userName='eve'"), other + "\n");
  EXPECT_TRUE(store->checkUserPassword("eve", other));
  EXPECT_FALSE(store->checkUserPassword("eve", lookalike));
}

// Camera threads insert recordings while the main thread lists and edits.
TEST_F(DataBaseTest, OperationsFromSeveralThreadsAreSerialised) {
  // Three writers with thirty inserts each give the 90 rows expected at the end; a lost or refused
  // insert would show in that count.
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 30; ++i) {
        // 10 + i runs from 10 to 39, so it stays two digits long and the start times run from
        // 100010 to 100039, six digits each and different within a camera.
        LocalVideoItem v("CAM" + std::to_string(t), "20260301", "1000" + std::to_string(10 + i), "110000", 0,
                         "mp4", false);
        EXPECT_TRUE(store->insertIntoLocalVideosListWithAnlocalVideo(v));
      }
    });
  // The results are dropped because they depend on timing. These reads are here to overlap with
  // the inserts on the same store.
  for (int i = 0; i < 30; ++i) {
    (void)store->showAllLocalVideoItemModel();
    (void)store->isExistObjectInLocalVideo_TableForTheCondition({{"dev_uid", std::string("CAM1")}});
  }
  // The threads use the store by reference, so they must end before the count is taken and before
  // the test leaves.
  for (auto& t : threads) t.join();
  EXPECT_EQ(store->showAllLocalVideoItemModel().size(), 90u);
}

// Every update and delete reports the rows it changed; a change that matched no row reports 0
// (and still counts as a statement that ran), a statement that failed reports 0 and false.
TEST_F(DataBaseTest, UpdatesAndDeletesReportTheRowsTheyChanged) {
  ASSERT_TRUE(store->insertIntoDevicesListWithAnDevice(region("Hall")));
  ASSERT_TRUE(store->insertIntoDevicesListWithAnDevice(device("ABCD-123456-ABCDE", "a", "Hall")));
  ASSERT_TRUE(store->insertIntoDevicesListWithAnDevice(device("ABCD-123456-ABCDF", "b", "Hall")));
  ASSERT_TRUE(
      store->insertIntoNeedConnectedDevicesListWithAnDevice(device("ABCD-123456-ABCDE", "a", "Hall")));
  ASSERT_TRUE(store->insertIntoInLiveShowViewDevicesListWithAnDeviceUID("ABCD-123456-ABCDE", 0));
  ASSERT_TRUE(store->insertIntoUsersListWithAnUser(UserInfoModel("op", "pw", "admin", 1)));
  ASSERT_TRUE(store->insertIntoLocalVideosListWithAnlocalVideo(
      LocalVideoItem("ABCD-123456-ABCDE", "20261212", "101500", "102000", 0, "mp4", false)));

  // ran is the expected return value and rows the expected count. The two are separate because a
  // statement can succeed and change nothing.
  struct Case {
    const char* name;
    std::function<bool(int64_t*)> run;
    bool ran;
    int64_t rows;
  };
  DataBase& db = *store;
  // Matches the two devices but not Hall itself, whose own parent is 区域. That is why Hall is the
  // one row left when the cases are done.
  const SqlPairs inHall = {{"fatherRegion", std::string("Hall")}};
  // The order matters: the cases share one store, and later ones rely on what earlier ones
  // removed. The last one passes an empty condition, which must be refused and not be read as a
  // match for the whole table.
  const Case cases[] = {
      {"edit two devices",
       [&](int64_t* n) {
         return db.editTheInfosOfSelectedDevItemWithChangeDict({{"dev_pwd", std::string("x")}}, inHall, n);
       },
       true, 2},
      {"edit a device that is gone",
       [&](int64_t* n) {
         return db.editTheInfosOfSelectedDevItemWithChangeDict(
             {{"dev_pwd", std::string("x")}}, {{"dev_uid", std::string("ABCD-999999-ABCDE")}}, n);
       },
       true, 0},
      {"edit with a column that does not exist",
       [&](int64_t* n) {
         return db.editTheInfosOfSelectedDevItemWithChangeDict({{"nope", std::string("x")}}, inHall, n);
       },
       false, 0},
      {"edit the connect list",
       [&](int64_t* n) {
         // The same condition as in the first case gives 1 here and 2 there, because only one of
         // the devices was put on the connect list.
         return db.editTheOneNeedConnectedInfosOfSelectedDevItemWithChangeDict(
             {{"dev_name", std::string("c")}}, inHall, n);
       },
       true, 1},
      {"edit a user's password",
       [&](int64_t* n) {
         return db.editTheInfosOfSelectedUserInfoModelWithChangeDict({{"password", std::string("new")}},
                                                                     {{"userName", std::string("op")}}, n);
       },
       true, 1},
      {"edit a user who is gone",
       [&](int64_t* n) {
         return db.editTheInfosOfSelectedUserInfoModelWithChangeDict({{"rootStr", std::string("view")}},
                                                                     {{"userName", std::string("gone")}}, n);
       },
       true, 0},
      {"delete a pane row",
       [&](int64_t* n) {
         return db.deleteDeviceInLiveShowViewOfOurDevicesListWithDeleteConditionDict(
             {{"dev_uid", std::string("ABCD-123456-ABCDE")}}, n);
       },
       true, 1},
      {"delete a recording",
       [&](int64_t* n) {
         return db.deleteOneUserOfOurLocalVideosListWithDeleteConditionDict(
             {{"dev_uid", std::string("ABCD-123456-ABCDE")}}, n);
       },
       true, 1},
      {"delete from the connect list",
       [&](int64_t* n) {
         return db.deleteTheOneNeedConnectedDevItemOfOurDevicesListWithDeleteConditionDict(
             {{"dev_uid", std::string("ABCD-123456-ABCDE")}}, n);
       },
       true, 1},
      {"delete the same again",
       [&](int64_t* n) {
         // Repeats the previous delete word for word. Its row is gone by now, so the result
         // changes from 1 to 0 while the call still returns true.
         return db.deleteTheOneNeedConnectedDevItemOfOurDevicesListWithDeleteConditionDict(
             {{"dev_uid", std::string("ABCD-123456-ABCDE")}}, n);
       },
       true, 0},
      {"delete the devices of a region",
       [&](int64_t* n) { return db.deleteOneDevItemOfOurDevicesListWithDeleteConditionDict(inHall, n); },
       true, 2},
      {"delete a user",
       [&](int64_t* n) {
         return db.deleteOneUserOfOurUsersListWithDeleteConditionDict({{"userName", std::string("op")}}, n);
       },
       true, 1},
      {"delete without a condition",
       [&](int64_t* n) { return db.deleteOneUserOfOurUsersListWithDeleteConditionDict({}, n); }, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts at a value that no case expects, so a call that fails to write its count is caught,
    // also where the right answer is 0.
    int64_t rows = -1;
    EXPECT_EQ(c.run(&rows), c.ran);
    EXPECT_EQ(rows, c.rows);
  }
  // What the counts said is what the file holds.
  EXPECT_EQ(
      testutil::sqliteShell(path,
                            "select (select count(*) from tab_Devices), (select count(*) from "
                            "tab_DevicesNeedConnect), (select count(*) from tab_DevicesInLiveShowView), "
                            "(select count(*) from tab_LocalVideos), (select count(*) from tab_Users)"),
      "1|0|0|0|0\n");
}

// A transaction keeps all of its work or none of it: a region renamed with its child rows in both
// device tables, undone as a whole when one step fails or throws.
TEST_F(DataBaseTest, TransactionKeepsAllOrNothing) {
  ASSERT_TRUE(store->insertIntoDevicesListWithAnDevice(region("Hall")));
  ASSERT_TRUE(store->insertIntoDevicesListWithAnDevice(device("ABCD-123456-ABCDE", "a", "Hall")));
  ASSERT_TRUE(
      store->insertIntoNeedConnectedDevicesListWithAnDevice(device("ABCD-123456-ABCDE", "a", "Hall")));
  // Prints regionName/fatherRegion for each device row, then the parents on the connect list.
  // Devices have no regionName, so Hall and its one device read as "Hall/区域 /Hall".
  const std::string names =
      "select group_concat(regionName || '/' || fatherRegion, ' ') from tab_Devices; select "
      "group_concat(fatherRegion) from tab_DevicesNeedConnect";
  // Builds the three steps of a rename: the region's own row, its children, and its children on
  // the connect list. With failLast the third step looks for "Gone", matches nothing and returns
  // false after two updates have gone through. The values are captured by copy because the
  // returned function outlives the parameters.
  auto rename = [&](const std::string& to, bool failLast) {
    return [this, to, failLast] {
      int64_t n = 0;
      // Exactly one region must carry the name. The next step accepts any count, as a region may
      // have no children, while the last one needs at least one row.
      if (!store->editTheInfosOfSelectedDevItemWithChangeDict({{"regionName", to}},
                                                              {{"regionName", std::string("Hall")}}, &n) ||
          n != 1)
        return false;
      if (!store->editTheInfosOfSelectedDevItemWithChangeDict({{"fatherRegion", to}},
                                                              {{"fatherRegion", std::string("Hall")}}, &n))
        return false;
      if (!store->editTheOneNeedConnectedInfosOfSelectedDevItemWithChangeDict(
              {{"fatherRegion", to}}, {{"fatherRegion", std::string(failLast ? "Gone" : "Hall")}}, &n) ||
          n == 0)
        return false;
      return true;
    };
  };

  EXPECT_FALSE(store->runInTransaction(rename("Lobby", true)));
  EXPECT_EQ(testutil::sqliteShell(path, names), "Hall/区域 /Hall\nHall\n");
  // All three steps succeed here before the exception, so the old names found afterwards show a
  // rollback. The exception must also reach the caller and not be turned into false.
  EXPECT_THROW(store->runInTransaction([&] {
    rename("Lobby", false)();
    throw std::runtime_error("interrupted");
    // Never reached; it gives the lambda its bool return type.
    return true;
  }),
               std::runtime_error);
  EXPECT_EQ(testutil::sqliteShell(path, names), "Hall/区域 /Hall\nHall\n");

  // An inner transaction that fails undoes only its own part.
  EXPECT_TRUE(store->runInTransaction([&] {
    EXPECT_TRUE(rename("Lobby", false)());
    // The inner work deletes the renamed device and then reports failure, so the device must come
    // back. The outer work carries on and returns true, which keeps its rename.
    EXPECT_FALSE(store->runInTransaction([&] {
      store->deleteOneDevItemOfOurDevicesListWithDeleteConditionDict(
          {{"fatherRegion", std::string("Lobby")}});
      return false;
    }));
    return true;
  }));
  EXPECT_EQ(testutil::sqliteShell(path, names), "Lobby/区域 /Lobby\nLobby\n");
  // The store is usable afterwards, outside any transaction.
  EXPECT_TRUE(store->insertIntoDevicesListWithAnDevice(region("Yard")));
  // Lobby, its device and the new Yard. Read by another process, the count also shows that the
  // last insert was committed and not left in an open transaction.
  EXPECT_EQ(testutil::sqliteShell(path, "select count(*) from tab_Devices"), "3\n");
}

}  // namespace
