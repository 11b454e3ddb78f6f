// zo-cli db drives the same store as the application: what it writes, the store reads.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include "app/model/DataBase.h"
#include "platform/folders.h"
#include "tests/app/model/test_util.h"

namespace {

struct Run {
  int code;
  std::string out;
};

Run cli(const std::string& args) {
  const char* bin = std::getenv("ZO_CLI_BIN");
  std::string cmd = testutil::shellWord(bin) + " " + args + " 2>/dev/null";
  Run r{-1, {}};
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int status = ::pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  return r;
}

TEST(DbCommand, BuildsListsAndDeletesTheTree) {
  const char* bin = std::getenv("ZO_CLI_BIN");
  if (!bin || !std::filesystem::exists(bin)) GTEST_SKIP() << "zo-cli is not part of this build";
  std::filesystem::remove(zo::folders::library() + "/mirvane.sqlite");
  EXPECT_EQ(cli("db init").code, 0);
  EXPECT_EQ(cli("db add-region Hall").code, 0);
  EXPECT_EQ(cli("db add-region Hall").code, 1);
  EXPECT_EQ(cli("db add-region \"x' OR '1'='1\" Hall").code, 0);
  EXPECT_EQ(cli("db add-region Orphan NoSuchRegion").code, 1);
  auto added = cli("db add-device abcd123456abcde Front admin 'p w' Hall --connect");
  EXPECT_EQ(added.code, 0);
  EXPECT_EQ(added.out, "ABCD-123456-ABCDE\n");
  EXPECT_EQ(cli("db add-device ABCD_123456_ABCDE Bad admin pw Hall").code, 1);
  EXPECT_EQ(cli("db add-device WXYZ-654321-QWERT Back admin pw \"x' OR '1'='1\"").code, 0);
  EXPECT_EQ(cli("db list").out,
            "区域\n  Hall\n    x' OR '1'='1\n      WXYZ-654321-QWERT Back\n    ABCD-123456-ABCDE Front\n");
  EXPECT_EQ(cli("db delete-region \"x' OR '1'='1\"").code, 0);
  EXPECT_EQ(cli("db list").out, "区域\n  Hall\n    ABCD-123456-ABCDE Front\n");

  auto store = DataBase::openAtPath(zo::folders::library() + "/mirvane.sqlite");
  ASSERT_TRUE(store);
  auto devices = store->showAllNeedConnectJustTheDeviceItem();
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(zo::model::rowText(devices[0], "dev_pwd"), "p w");
  EXPECT_EQ(cli("db frobnicate").code, 2);
}

// Pane rows: one pane per device and one device per pane, checked with the sqlite3 shell.
TEST(DbCommand, AssignsPanes) {
  const char* bin = std::getenv("ZO_CLI_BIN");
  if (!bin || !std::filesystem::exists(bin)) GTEST_SKIP() << "zo-cli is not part of this build";
  const std::string file = zo::folders::library() + "/mirvane.sqlite";
  std::filesystem::remove(file);
  ASSERT_EQ(cli("db add-region Hall").code, 0);
  ASSERT_EQ(cli("db add-device TEST-000001-ABCDE One admin pw Hall").code, 0);
  ASSERT_EQ(cli("db add-device TEST-000002-ABCDE Two admin pw Hall").code, 0);
  EXPECT_EQ(cli("db assign TEST-000001-ABCDE 0").code, 0);
  EXPECT_EQ(cli("db assign test000002abcde 1").code, 0);
  EXPECT_EQ(cli("db assign TEST-000001-ABCDE 5").code, 0);  // moves the device
  EXPECT_EQ(cli("db assign TEST-000002-ABCDE 5").code, 0);  // takes the pane over
  const char* refused[] = {"TEST-000009-ABCDE 0", "TEST-000001-ABCDE 36", "TEST-000001-ABCDE -1",
                           "TEST-000001-ABCDE 2x", "TEST-000001-ABCDE ''"};
  for (const char* args : refused) EXPECT_EQ(cli(std::string("db assign ") + args).code, 1) << args;
  EXPECT_EQ(testutil::sqliteShell(file, "SELECT dev_uid, num_inLiveShowV FROM tab_DevicesInLiveShowView"),
            "TEST-000002-ABCDE|5\n");
}

// Commands separated by ";" words: run in turn on one opening; the first failure ends the list
// with its code, and a usage error anywhere runs none of them.
TEST(DbCommand, RunsAListOfCommandsInTurn) {
  const char* bin = std::getenv("ZO_CLI_BIN");
  if (!bin || !std::filesystem::exists(bin)) GTEST_SKIP() << "zo-cli is not part of this build";
  const std::string file = zo::folders::library() + "/mirvane.sqlite";
  std::filesystem::remove(file);
  auto seeded =
      cli("db add-region Hall ';' add-device TEST-000001-ABCDE One admin pw Hall --connect ';' "
          "assign TEST-000001-ABCDE 4 ';' list");
  EXPECT_EQ(seeded.code, 0);
  EXPECT_EQ(seeded.out, "TEST-000001-ABCDE\n区域\n  Hall\n    TEST-000001-ABCDE One\n");
  // The pane of an unknown device fails: the region after it is not added.
  EXPECT_EQ(cli("db assign TEST-000009-ABCDE 1 ';' add-region Late").code, 1);
  // The second command lacks its pane: nothing runs, not even the first.
  EXPECT_EQ(cli("db add-region Early ';' assign TEST-000001-ABCDE").code, 2);
  EXPECT_EQ(cli("db add-region ';'").code, 2);
  EXPECT_EQ(cli("db list").out, "区域\n  Hall\n    TEST-000001-ABCDE One\n");
  EXPECT_EQ(testutil::sqliteShell(file, "SELECT dev_uid, num_inLiveShowV FROM tab_DevicesInLiveShowView"),
            "TEST-000001-ABCDE|4\n");
}

}  // namespace
