// zo-cli play and convert on files made by our writers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "player_fixtures.h"

namespace {

struct CliRun {
  int code = -1;
  std::vector<std::string> lines;
};

// `prefix` runs in the shell before the tool (limits for it to inherit).
CliRun cli(const std::string& args, const std::string& prefix = "") {
  CliRun r;
  const char* bin = std::getenv("ZO_CLI_BIN");
  FILE* p = popen((prefix + zo::test::shellWord(bin) + " " + args + " 2>/dev/null").c_str(), "r");
  if (!p) return r;
  char buf[256];
  while (std::fgets(buf, sizeof buf, p)) {
    std::string line(buf);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    r.lines.push_back(line);
  }
  const int status = pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

class PlayerCli : public testing::Test {
 protected:
  void SetUp() override {
    const char* bin = std::getenv("ZO_CLI_BIN");
    if (!bin || !std::filesystem::exists(bin)) GTEST_SKIP() << "zo-cli is not part of this build";
  }
};

TEST_F(PlayerCli, PlayPrintsEveryStateAndEndsWithTheEnd) {
  const auto& c = zo::test::clip();
  const std::string path = zo::test::make264(c, "cli.264");
  CliRun r = cli("play " + zo::test::shellWord(path) + " --speed 1:4");
  EXPECT_EQ(r.code, 0);
  ASSERT_GE(r.lines.size(), 4u);
  EXPECT_EQ(r.lines[0], "state 0");
  EXPECT_EQ(r.lines[1], "state 1");
  EXPECT_EQ(r.lines[2], "state 2 0");
  EXPECT_EQ(r.lines.back(), "state 3");
  size_t progress = 0;
  for (auto& l : r.lines) progress += l.rfind("state 2 ", 0) == 0;
  EXPECT_EQ(progress, c.units.size());
}

TEST_F(PlayerCli, PlayOfAMissingFileFails) {
  CliRun r = cli("play " + zo::test::shellWord(zo::test::workDir() + "/none.avi"));
  EXPECT_NE(r.code, 0);
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_EQ(r.lines[0], "state -1");
}

TEST_F(PlayerCli, ConvertGivesAnMp4WithTheSameFrames) {
  const auto& c = zo::test::clip();
  for (const std::string& in : {zo::test::make264(c, "cli-conv.264"), zo::test::makeAvi(c, "cli-conv.avi")}) {
    const std::string out = in + ".mp4";
    std::remove(out.c_str());
    CliRun r = cli("convert " + zo::test::shellWord(in) + " " + zo::test::shellWord(out));
    EXPECT_EQ(r.code, 0) << in;
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines.front(), "state 10");
    EXPECT_EQ(r.lines.back(), "state 13");
    EXPECT_EQ(zo::test::ffprobeFrames(out), int(c.units.size())) << in;
  }
}

// A disk that fills up midway (here a file size limit, with its signal ignored so that the writes
// fail as on a full disk) ends the conversion as a failure, and no unplayable file is left under
// the output's name.
TEST_F(PlayerCli, ConvertOntoAFullDiskFailsAndLeavesNoBrokenFile) {
  const auto& c = zo::test::clip();
  const std::string in = zo::test::make264(c, "cli-full.264");
  const std::string out = zo::test::workDir() + "/cli-full.mp4";
  std::remove(out.c_str());
  CliRun r = cli("convert " + zo::test::shellWord(in) + " " + zo::test::shellWord(out),
                 "trap '' XFSZ; ulimit -f 50; exec ");
  EXPECT_NE(r.code, 0);
  ASSERT_FALSE(r.lines.empty());
  EXPECT_EQ(r.lines.back(), "state -11");
  EXPECT_FALSE(std::filesystem::exists(out));
}

// Interrupted midway, the tool stops the conversion: the output keeps the frames written so far as
// a playable file. Its output goes into a pipe of one page that the test leaves unread until the
// signal is sent, so the conversion is surely midway then.
TEST_F(PlayerCli, ConvertInterruptedMidwayLeavesAPlayableFile) {
  const auto& c = zo::test::clip(160, 120, 30);
  const std::string in = zo::test::make264(c, "cli-int.264");
  const std::string out = zo::test::workDir() + "/cli-int.mp4";
  std::remove(out.c_str());
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(sig);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fcntl(fds[1], F_SETPIPE_SZ, 4096);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      dup2(fds[1], 1);
      close(fds[0]);
      execl(std::getenv("ZO_CLI_BIN"), "zo-cli", "convert", in.c_str(), out.c_str(), nullptr);
      _exit(127);
    }
    close(fds[1]);
    std::string got;
    char ch;
    while (got.find("state 12") == std::string::npos && read(fds[0], &ch, 1) == 1) got += ch;
    kill(pid, sig);
    while (read(fds[0], &ch, 1) == 1) got += ch;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 0);
    EXPECT_NE(got.find("state 14"), std::string::npos);
    const int frames = zo::test::ffprobeFrames(out);
    EXPECT_GT(frames, 0);
    EXPECT_LT(frames, int(c.units.size()));
  }
}

}  // namespace
