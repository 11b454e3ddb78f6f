#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/shell/core/ManualScheduler.h"
#include "app/shell/core/RunLog.h"
#include "shell_fixture.h"

namespace zo::shell::testing {
namespace {

namespace fs = std::filesystem;

// Keeps the whole history of calls, so a test reads the flags now in force from the last entry.
class RecordingSdkLog : public SdkLogSwitches {
 public:
  struct Flags {
    bool classLog, functionLog;
    int level;
  };
  std::vector<Flags> flags;
  std::vector<std::string> lines;
  void setDebugFlags(bool c, bool f, int level) override { flags.push_back({c, f, level}); }
  void classLog(const std::string& line, int) override { lines.push_back(line); }
};

// A file that cannot be opened reads as an empty string, so a missing log fails a comparison with
// expected text instead of throwing.
std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// A descriptor standing in for standard output: the capture moves it into the log file and back.
class RunLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The stamps in file names are local time, so the zone is pinned to make the expected names
    // hold on every machine.
    setenv("TZ", "UTC", 1);
    tzset();
    // Advancing the scheduler moves this clock too, which is how a rotated file gets a later
    // stamp.
    scheduler.attachClock(&clock);
    downloads = freshPath(std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::create_directories(downloads);
    terminal = downloads + "/terminal.txt";
    fd = ::open(terminal.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    log = std::make_unique<RunLog>(scheduler, clock, sdk, RunLog::Options{downloads, name, {fd}});
  }
  void TearDown() override {
    // The log goes first because it works on this descriptor, and a test may end with the capture
    // still on.
    log.reset();
    ::close(fd);
  }
  void say(const std::string& text) {
    // A raw write has no buffer, so the text lands in whichever file the descriptor points to at
    // that moment.
    ASSERT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size()));
  }

  std::string name = "Mirvane";
  // One second before the new year, so the first rotation changes day, month and year in the name.
  zo::clock::FakeSource clock{0, 1'735'689'599'000};  // 2024-12-31 23:59:59 UTC
  ManualScheduler scheduler;
  RecordingSdkLog sdk;
  std::string downloads, terminal;
  int fd = -1;
  std::unique_ptr<RunLog> log;
};

TEST(RunLogNames, FolderAndFileNames) {
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(RunLog::folderPathFor("/home/u/Downloads", "Mirvane"), "/home/u/Downloads/MirvaneCacheLogToDoc");
  EXPECT_EQ(RunLog::fileNameFor("Mirvane", 1'735'689'599'000), "Mirvane_Log_20241231235959.txt");
  EXPECT_EQ(RunLog::fileNameFor("Mirvane", 1'735'689'600'000), "Mirvane_Log_20250101000000.txt");
  // A leap day, at exactly midnight.
  EXPECT_EQ(RunLog::fileNameFor("Mirvane", 1'709'164'800'000), "Mirvane_Log_20240229000000.txt");
}

TEST_F(RunLogTest, OffUntilTheVersionPageOpensItThenRotatesHourly) {
  log->redirectNSlogToDocumentFolder();  // type 0: nothing
  EXPECT_FALSE(log->capturing());
  say("before\n");

  EXPECT_TRUE(log->openFromVersionPage());
  EXPECT_TRUE(log->isOpenLogToDoc());
  EXPECT_EQ(log->inLogDocType(), LogDocType::All);
  ASSERT_TRUE(log->capturing());
  EXPECT_TRUE(log->hasTimer());
  std::string first = downloads + "/MirvaneCacheLogToDoc/Mirvane_Log_20241231235959.txt";
  EXPECT_EQ(log->currentPath(), first);
  ASSERT_FALSE(sdk.flags.empty());
  EXPECT_TRUE(sdk.flags.back().classLog && sdk.flags.back().functionLog);
  EXPECT_EQ(sdk.flags.back().level, 0);
  say("in the first hour\n");
  EXPECT_FALSE(log->openFromVersionPage());  // already open: no second notice, same file

  // The run-log page switches to error logs: same file, level 1.
  log->chooseType(LogDocType::Errors);
  EXPECT_EQ(sdk.flags.back().level, 1);
  EXPECT_EQ(log->currentPath(), first);

  // One millisecond short of the period must change nothing; the next one rotates, and 23:59:59
  // plus an hour gives the 00:59:59 in the second name.
  scheduler.advance(RunLog::kRotationMs - 1);
  EXPECT_EQ(log->currentPath(), first);
  scheduler.advance(1);
  std::string second = downloads + "/MirvaneCacheLogToDoc/Mirvane_Log_20250101005959.txt";
  EXPECT_EQ(log->currentPath(), second);
  EXPECT_EQ(log->inLogDocType(), LogDocType::Errors);
  EXPECT_EQ(scheduler.pendingTimers(), 1u);  // the rotation replaced its own timer
  say("in the second hour\n");

  log->switchOff();
  EXPECT_FALSE(log->capturing());
  EXPECT_FALSE(log->hasTimer());
  EXPECT_FALSE(log->isOpenLogToDoc());
  EXPECT_EQ(log->inLogDocType(), LogDocType::Off);
  EXPECT_FALSE(sdk.flags.back().classLog);
  EXPECT_EQ(scheduler.pendingTimers(), 0u);
  say("after\n");

  EXPECT_EQ(slurp(first), "in the first hour\n");
  EXPECT_EQ(slurp(second), "in the second hour\n");
  EXPECT_EQ(slurp(terminal), "before\nafter\n");
  EXPECT_EQ(sdk.lines.back(), "LogToDoc stopTheTaskNSlogToDocumentFolder");

  // Switching on again later starts a new file.
  clock.advance(5000);
  log->openFromVersionPage();
  // The rotation left the clock at 00:59:59, and five more seconds make 01:00:04.
  EXPECT_EQ(log->currentPath(), downloads + "/MirvaneCacheLogToDoc/Mirvane_Log_20250101010004.txt");
}

TEST_F(RunLogTest, AnExistingFileOfTheSameNameIsContinuedNotDeleted) {
  std::string folder = downloads + "/MirvaneCacheLogToDoc";
  fs::create_directories(folder);
  std::string path = folder + "/Mirvane_Log_20241231235959.txt";
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // log opens the file.
  std::ofstream(path) << "earlier run\n";
  log->openFromVersionPage();
  say("later run\n");
  log->switchOff();
  EXPECT_EQ(slurp(path), "earlier run\nlater run\n");
}

TEST_F(RunLogTest, NonAsciiDisplayNameWorks) {
  // Without this the new log would be built while the old one still exists, both on the same
  // descriptor.
  log.reset();
  log = std::make_unique<RunLog>(scheduler, clock, sdk, RunLog::Options{downloads, "监控客户端", {fd}});
  log->openFromVersionPage();
  say("日志\n");
  log->switchOff();
  std::string path = downloads + "/监控客户端CacheLogToDoc/监控客户端_Log_20241231235959.txt";
  EXPECT_EQ(slurp(path), "日志\n");
}

TEST_F(RunLogTest, OnlyTheOwnerCanReadTheLog) {
  std::string folder = downloads + "/MirvaneCacheLogToDoc";
  fs::create_directories(folder);
  fs::permissions(folder, fs::perms::all);  // left open by an earlier version
  log->openFromVersionPage();
  say("secret\n");
  std::string path = log->currentPath();
  log->switchOff();
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(RunLogTest, AFolderThatCannotBeMadeCapturesNothing) {
  // A regular file where the parent folder should be makes creation fail whatever the user's
  // rights, even for root.
  std::ofstream(downloads + "/blocker") << "x";
  log.reset();
  log = std::make_unique<RunLog>(scheduler, clock, sdk, RunLog::Options{downloads + "/blocker", name, {fd}});
  log->openFromVersionPage();
  EXPECT_FALSE(log->capturing());
  say("still here\n");
  log->switchOff();
  EXPECT_EQ(slurp(terminal), "still here\n");
}

}  // namespace
}  // namespace zo::shell::testing
