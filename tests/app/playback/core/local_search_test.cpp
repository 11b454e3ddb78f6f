// The local recordings search on a folder tree made here, with its index rows written by the
// sqlite3 shell into the application's database file, and the rows left afterwards read back by
// the same shell.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/model/DataBase.h"
#include "app/playback/core/LocalSearch.h"
#include "app/shell/adapters/RecordingsBackend.h"
#include "platform/folders.h"
#include "tests/sdk/camera/file_util.h"

namespace zo::playback {
namespace {

namespace fs = std::filesystem;

const char* const kUid = "SIMR-000001-ABCDE";

std::string shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

void touch(const fs::path& path) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << "x";
}

class LocalSearchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Laid out as ZO_HOME lays out the application's folders, so that zo-cli finds them too.
    home_ = fs::path(::testing::TempDir()) / ("search-" + std::to_string(getpid()));
    fs::remove_all(home_);
    root_ = home_ / "Movies" / zo::folders::appName();
    fs::create_directories(root_);
    fs::create_directories(home_ / "Library");
    dbPath_ = (home_ / "Library" / DataBase::kFileName).string();
    db_ = DataBase::openAtPath(dbPath_);
    ASSERT_NE(db_, nullptr);
    manualDay_ = root_ / kManualFolder / kUid / "20240315";
    downloadDay_ = root_ / kDownloadFolder / kUid / "20240315";
    // Manual recordings: two in the range, one after it; a file without a row; one in a
    // sub-folder; a part file still being written; a link to a file outside the folder.
    for (const char* name : {"20240315_100000.mp4", "20240315_080000.mp4", "20240315_130000.mp4",
                             "20240315_093000.mp4", "sub/20240315_090000.mp4", ".20240315_094000.mp4"})
      touch(manualDay_ / name);
    // A manual file whose start key only a download row has: rows of the other kind never list it.
    touch(manualDay_ / "20240315_110000.mp4");
    touch(root_ / "outside" / "20240315_095000.mp4");
    fs::create_symlink(root_ / "outside" / "20240315_095000.mp4", manualDay_ / "20240315_095000.mp4");
    // Downloads: one starts before every manual recording.
    for (const char* name : {"20240315_110000.h264", "20240315_070000.h264"}) touch(downloadDay_ / name);

    const std::string inserted =
        sql("INSERT INTO tab_LocalVideos (dev_uid, startTime, endTime, dateTime, dateAndStartTime, "
            "videoRecordType, videoType, isDownLoad) VALUES"
            // listed
            "('SIMR-000001-ABCDE','100000','100500','20240315','20240315100000',0,'mp4',0),"
            "('SIMR-000001-ABCDE','080000','081000','20240315','20240315080000',0,'mp4',0),"
            "('SIMR-000001-ABCDE','110000','110100','20240315','20240315110000',2,'h264',1),"
            "('SIMR-000001-ABCDE','070000','070200','20240315','20240315070000',1,'h264',1),"
            // decoys with rows: after the range, in a sub-folder, a part file, a link
            "('SIMR-000001-ABCDE','130000','130100','20240315','20240315130000',0,'mp4',0),"
            "('SIMR-000001-ABCDE','090000','090100','20240315','20240315090000',0,'mp4',0),"
            "('SIMR-000001-ABCDE','094000','094100','20240315','20240315094000',0,'mp4',0),"
            "('SIMR-000001-ABCDE','095000','095100','20240315','20240315095000',0,'mp4',0),"
            // stale: this device and day, each kind; another device; another day
            "('SIMR-000001-ABCDE','103000','103100','20240315','20240315103000',0,'mp4',0),"
            "('SIMR-000001-ABCDE','104000','104100','20240315','20240315104000',1,'h264',1),"
            "('SIMR-000002-FGHIJ','105000','105100','20240315','20240315105000',0,'mp4',0),"
            "('SIMR-000001-ABCDE','105000','105100','20240316','20240316105000',0,'mp4',0);");
    ASSERT_EQ(inserted, "");
    ASSERT_EQ(sql("SELECT count(*) FROM tab_LocalVideos;"), "12\n");
  }
  void TearDown() override {
    db_.reset();
    fs::remove_all(home_);
  }

  std::string sql(const std::string& statement) {
    return shell("sqlite3 '" + dbPath_ + "' \"" + statement + "\" 2>&1");
  }
  std::string keysLeft() {
    return sql(
        "SELECT dev_uid || ' ' || dateAndStartTime || ' ' || isDownLoad FROM tab_LocalVideos ORDER BY 1;");
  }

  LocalSearchResult search(int kind, const char* start = "070000", const char* end = "115959") {
    const auto index = zo::shell::makeRecordingsIndex(*db_);
    LocalSearchRequest r{root_.string(), kUid, "20240315", start, end, kind};
    return searchLocalRecordings(r, *index);
  }

  fs::path home_, root_, manualDay_, downloadDay_;
  std::string dbPath_;
  std::unique_ptr<DataBase> db_;
};

std::vector<std::string> listed(const LocalSearchResult& result) {
  std::vector<std::string> lines;
  for (const ListedRecording& row : result.rows)
    lines.push_back(row.item->showStr + " " + fs::path(row.path).filename().string());
  return lines;
}

TEST_F(LocalSearchTest, AllListsManualThenDownloadsEachInTimeOrderWithTheirPaths) {
  const std::string before = keysLeft();
  ASSERT_NE(before.find("20240315103000"), std::string::npos) << before;
  const LocalSearchResult result = search(0);
  EXPECT_EQ(listed(result), (std::vector<std::string>{
                                "N20240315_080000_081000.mp4 20240315_080000.mp4",
                                "N20240315_100000_100500.mp4 20240315_100000.mp4",
                                "[D]A20240315_070000_070200.h264 20240315_070000.h264",
                                "[D]P20240315_110000_110100.h264 20240315_110000.h264",
                            }));
  ASSERT_EQ(result.rows.size(), 4u);
  EXPECT_EQ(result.rows[0].path, (manualDay_ / "20240315_080000.mp4").string());
  EXPECT_EQ(result.rows[3].path, (downloadDay_ / "20240315_110000.h264").string());

  // The stale rows of this device and day are gone, of both kinds; the others all stay.
  EXPECT_EQ(result.deletedRows, 4);  // also the sub-folder's and the part file's rows (no file there)
  const std::string after = keysLeft();
  for (const char* gone : {"20240315103000 0", "20240315104000 1", "20240315090000 0", "20240315094000 0"})
    EXPECT_EQ(after.find(gone), std::string::npos) << gone << "\n" << after;
  for (const char* kept : {"SIMR-000002-FGHIJ 20240315105000 0", "SIMR-000001-ABCDE 20240316105000 0",
                           "20240315095000 0", "20240315130000 0", "20240315100000 0", "20240315070000 1"})
    EXPECT_NE(after.find(kept), std::string::npos) << kept << "\n" << after;
}

TEST_F(LocalSearchTest, EachKindAndRangeListsAndCleansOnlyItsOwn) {
  struct Case {
    const char* name;
    int kind;
    const char* start;
    const char* end;
    std::vector<std::string> files;
    const char* staleKept;  // the stale row of the other kind stays
  };
  const std::vector<Case> cases = {
      {"manual", 1, "070000", "115959", {"20240315_080000.mp4", "20240315_100000.mp4"}, "20240315104000 1"},
      {"downloads",
       2,
       "070000",
       "115959",
       {"20240315_070000.h264", "20240315_110000.h264"},
       "20240315103000 0"},
      {"start equals end", 1, "100000", "100000", {"20240315_100000.mp4"}, "20240315104000 1"},
      {"an unknown kind", 7, "000000", "235959", {}, "20240315103000 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    const LocalSearchResult result = search(c.kind, c.start, c.end);
    std::vector<std::string> files;
    for (const ListedRecording& row : result.rows) files.push_back(fs::path(row.path).filename().string());
    EXPECT_EQ(files, c.files);
    EXPECT_NE(keysLeft().find(c.staleKept), std::string::npos);
    TearDown();
  }
}

TEST_F(LocalSearchTest, AMissingOrReplacedDayFolderDeletesNothing) {
  const std::string before = keysLeft();
  fs::rename(manualDay_, root_ / "moved-away");
  fs::remove_all(downloadDay_);
  std::ofstream(downloadDay_) << "not a folder";
  const LocalSearchResult result = search(0, "000000", "235959");
  EXPECT_TRUE(result.rows.empty());
  EXPECT_EQ(result.deletedRows, 0);
  EXPECT_EQ(keysLeft(), before);
}

// zo-cli localsearch runs the same search on ZO_HOME's folders and database.
TEST_F(LocalSearchTest, CommandLinePrintsRowsAndPathsInListOrder) {
  const char* cli = std::getenv("ZO_CLI_BIN");
  if (!cli || !fs::exists(cli)) GTEST_SKIP() << "zo-cli not built";
  db_.reset();
  const std::string out =
      shell("ZO_HOME=" + testfiles::shellWord(home_.string()) + " " + testfiles::shellWord(cli) +
            " localsearch SIMR-000001-ABCDE 20240315 --start 070000 --end 115959 --type 0");
  const std::string m = (manualDay_ / "").string(), d = (downloadDay_ / "").string();
  EXPECT_EQ(out, "N20240315_080000_081000.mp4\t" + m + "20240315_080000.mp4\n" +
                     "N20240315_100000_100500.mp4\t" + m + "20240315_100000.mp4\n" +
                     "[D]A20240315_070000_070200.h264\t" + d + "20240315_070000.h264\n" +
                     "[D]P20240315_110000_110100.h264\t" + d + "20240315_110000.h264\n" +
                     "recordings 4\ndeleted 4\n");
  EXPECT_EQ(sql("SELECT count(*) FROM tab_LocalVideos;"), "8\n");
}

TEST(LocalSearchRowText, KindLetterAndDownloadMark) {
  struct Case {
    int recType;
    bool download;
    const char* type;
    const char* text;
  };
  for (const Case& c : std::vector<Case>{{0, false, "mp4", "N20240315_101010_102020.mp4"},
                                         {1, true, "h264", "[D]A20240315_101010_102020.h264"},
                                         {2, true, "h265", "[D]P20240315_101010_102020.h265"},
                                         {9, true, "avi", "[D]N20240315_101010_102020.avi"}}) {
    LocalVideoItem item(kUid, "20240315", "101010", "102020", c.recType, c.type, c.download);
    EXPECT_EQ(rowText(item), c.text);
  }
}

}  // namespace
}  // namespace zo::playback
