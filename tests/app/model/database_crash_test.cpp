/*
 * Forks a process that rewrites twenty device rows in an endless loop, kills it with SIGKILL, then
 * reopens the file to check what is left. The parent seeds the rows and closes its store before
 * the fork, and the child opens a store of its own. A byte through a pipe tells the parent when
 * three rounds are done, so the kill lands among running writes.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/model/DataBase.h"
#include "tests/app/model/test_util.h"

using namespace zo::model;

namespace {

DevItem device(const std::string& uid, const std::string& name) {
  return DevItem(uid, "", name, "pw", "admin", "pw", "", 0, "", false, "区域", true);
}

class DataBaseCrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = testutil::scratchDir("crash") + "/mirvane.sqlite";
    store = DataBase::openAtPath(path);
    ASSERT_TRUE(store);
  }
  std::string path;
  std::unique_ptr<DataBase> store;
};

// A writer process killed in the middle of its writes leaves a database that opens, passes the
// integrity check and holds every change whole: each multi-column update is all there or absent.
TEST_F(DataBaseCrashTest, SurvivesAWriterKilledMidWrite) {
  for (int i = 0; i < 20; ++i)
    ASSERT_TRUE(store->insertIntoDevicesListWithAnDevice(device("UID" + std::to_string(i), "0")));
  // An SQLite connection must not be carried across a fork, so the parent lets go of its own
  // first.
  store.reset();
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    auto writer = DataBase::openAtPath(path);
    if (!writer) ::_exit(2);
    for (long n = 1;; ++n) {
      for (int i = 0; i < 20; ++i) {
        std::string v = std::to_string(n);
        writer->editTheInfosOfSelectedDevItemWithChangeDict(
            {{"dev_name", v}, {"dev_pwd", v}, {"view_pwd", v}, {"channel", v}},
            {{"dev_uid", std::string("UID" + std::to_string(i))}});
        writer->insertIntoLocalVideosListWithAnlocalVideo(
            LocalVideoItem("UID" + std::to_string(i), "20260301", "100000", "100500", 0, "mp4", false));
      }
      // Sent after round 3 has gone through the twenty rows, which is why the check below can ask
      // for a value of at least 3 in each.
      if (n == 3) (void)!::write(ready[1], "r", 1);
    }
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  ::usleep(20000);
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  ASSERT_TRUE(WIFSIGNALED(status));

  store = DataBase::openAtPath(path);
  ASSERT_TRUE(store);
  EXPECT_EQ(testutil::sqliteShell(path, "pragma integrity_check"), "ok\n");
  auto rows = store->showAllJustTheDeviceItem();
  ASSERT_EQ(rows.size(), 20u);
  for (const auto& row : rows) {
    // One update sets these four columns to the same number, so two different values in a row
    // would mean a change that was cut in half.
    std::string v = rowText(row, "dev_name");
    EXPECT_GE(valueInteger(SqlValue(v)), 3);
    EXPECT_EQ(rowText(row, "dev_pwd"), v);
    EXPECT_EQ(rowText(row, "view_pwd"), v);
    EXPECT_EQ(rowText(row, "channel"), v);
  }
  // The database keeps working after the crash.
  EXPECT_TRUE(store->insertIntoDevicesListWithAnDevice(device("AFTER", "x")));
}

}  // namespace
