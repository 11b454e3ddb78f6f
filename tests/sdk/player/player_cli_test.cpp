// zo-cli play and convert on files made by our writers.
#include <gtest/gtest.h>
#include <sys/wait.h>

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

}  // namespace
