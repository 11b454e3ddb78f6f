// The devices port over a real database file, checked with the sqlite3 shell: a region rename is
// one transaction over both device tables, and removals and edits report the rows they changed.
#include <gtest/gtest.h>

#include "app/model/DataBase.h"
#include "app/shell/adapters/ModelBackends.h"
#include "tests/app/devices/core/fakes.h"
#include "tests/app/model/test_util.h"

namespace zo::devices::testing {
namespace {

struct StoreFixture {
  std::string path;
  std::unique_ptr<DataBase> db;
  std::unique_ptr<zo::app::DeviceStore> store;
  explicit StoreFixture(const std::string& name) {
    path = testutil::scratchDir(name) + "/mirvane.sqlite";
    db = DataBase::openAtPath(path);
    store = zo::shell::makeDeviceStore(*db);
  }
  std::string shell(const std::string& sql) const { return testutil::sqliteShell(path, sql); }
  // Every row of both device tables as "table|name|parent" lines, in a fixed order.
  std::string rows() const {
    return shell(
        "SELECT 'dev', regionName || dev_uid, fatherRegion FROM tab_Devices UNION ALL "
        "SELECT 'con', dev_uid, fatherRegion FROM tab_DevicesNeedConnect ORDER BY 1, 2;");
  }
};

TEST(DeviceStoreTest, ARenameMovesTheRegionAndItsChildrenInBothTablesOrNothing) {
  StoreFixture f("rename");
  for (const ShellDevice& r : {region("A"), region("A1", "A"), device("d1", "A"), device("d2", "A"),
                               device("x", "A1"), region("other")})
    ASSERT_TRUE(f.store->insertDevice(r));
  ASSERT_TRUE(f.store->insertNeedConnect(device("d1", "A")));
  ASSERT_TRUE(f.store->insertNeedConnect(device("d2", "A")));
  const std::string before = f.rows();
  ASSERT_EQ(before,
            "con|d1|A\ncon|d2|A\ndev|A|区域\ndev|A1|A\ndev|d1|A\ndev|d2|A\ndev|other|区域\ndev|x|A1\n");

  // One child's row cannot be rewritten: nothing moves, in either table.
  f.shell(
      "CREATE TRIGGER stop_d2 BEFORE UPDATE ON tab_DevicesNeedConnect WHEN OLD.dev_uid = 'd2' "
      "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END;");
  EXPECT_FALSE(f.store->renameRegion("A", "B"));
  EXPECT_EQ(f.rows(), before);

  f.shell("DROP TRIGGER stop_d2;");
  EXPECT_TRUE(f.store->renameRegion("A", "B"));
  EXPECT_EQ(f.rows(),
            "con|d1|B\ncon|d2|B\ndev|A1|B\ndev|B|区域\ndev|d1|B\ndev|d2|B\ndev|other|区域\ndev|x|A1\n");
  // A region that does not exist is not renamed.
  EXPECT_FALSE(f.store->renameRegion("nowhere", "C"));
}

TEST(DeviceStoreTest, CountsTheRowsAnEditOrRemovalChanged) {
  StoreFixture f("counts");
  ShellDevice d = device("ABCD-123456-ABCDE", "区域", "gate");
  ASSERT_TRUE(f.store->insertDevice(d));
  ASSERT_TRUE(f.store->insertNeedConnect(d));
  ShellDevice after = d;
  after.dev_pwd = after.view_pwd = "it's new";
  EXPECT_EQ(f.store->editDevice(d, after), 1);
  EXPECT_EQ(f.shell("SELECT dev_pwd, view_pwd FROM tab_DevicesNeedConnect;"), "it's new|it's new\n");
  EXPECT_EQ(f.store->deleteDevice("x' OR '1'='1"), 0);  // a value, never SQL
  EXPECT_EQ(f.store->deleteDevice(d.dev_uid), 1);
  EXPECT_EQ(f.store->deleteDevice(d.dev_uid), 0);
  EXPECT_EQ(f.store->editDevice(d, after), 0);
  EXPECT_EQ(f.store->deleteNeedConnect(d.dev_uid), 1);
  EXPECT_EQ(f.store->deleteLivePanes(d.dev_uid), 0);
  EXPECT_EQ(f.shell("SELECT count(*) FROM tab_Devices;"), "0\n");
}

}  // namespace
}  // namespace zo::devices::testing
