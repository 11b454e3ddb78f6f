// `zo-cli remote` (the page's controllers with a real application camera) against the simulated
// camera with three solid-colour SD-card recordings, one of them an alarm recording, on the new
// and the old command set: the search lists three rows and the alarm search one; a recording
// plays to its end marker with its read-out; a download is byte for byte what `zo-cli download
// --raw` gets, with one row in tab_LocalVideos however often it is downloaded; a connection that
// drops mid-download leaves no part file and no row; a start refused or never answered fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/app/playback/core/remote/sd_card_util.h"
#include "tests/sdk/camera/e2e_util.h"
#include "zo_test_paths.h"

namespace {

using namespace e2e;
namespace fs = std::filesystem;

struct Profile {
  const char* name;
};

class RemoteCli : public ::testing::TestWithParam<Profile> {
 protected:
  void SetUp() override {
    cli = env("ZO_CLI_BIN");
    if (access(cli.c_str(), X_OK) != 0 || access(env("ZO_SIM_BIN").c_str(), X_OK) != 0)
      GTEST_SKIP() << "zo-sim / zo-cli not built";
    home = env("ZO_HOME") + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : home)
      if (c == '/' && &c > &home[env("ZO_HOME").size()]) c = '-';
    fs::remove_all(home);
    fs::create_directories(home + "/sd");
    ASSERT_TRUE(zo::remote::test::writeSdCard(home + "/sd", "20260503"));
  }
  // Runs `script` under a rig of one camera with `cameraOptions`; returns the rig's exit code.
  int rig(const std::string& script, const std::string& cameraOptions = "") {
    Child child({ZO_SOURCE_DIR "/scripts/sim-rig", "--build", ZO_BINARY_DIR, "--home", home, "--size",
                 "160x96", "--profile", GetParam().name, "--cam",
                 "--sd " + shellWord(home + "/sd") + " " + cameraOptions, "--", "sh", "-c", script},
                home + "/rig.log");
    return child.wait();
  }
  std::string remote(const std::string& args, const std::string& log) {
    return "'" + cli + "' remote " + kUid + " admin 123 " + args + " --day 2026-05-03 --timeout 30 > '" +
           home + "/" + log + "' 2>&1";
  }
  std::string sql(const std::string& q) {
    return testfiles::shell("sqlite3 '" + home + "/Library/mirvane.sqlite' \"" + q + "\"");
  }
  std::string log(const std::string& name) { return slurp(home + "/" + name); }

  static constexpr const char* kUid = "SIMR-000001-ABCDE";
  std::string cli, home;
};

TEST_P(RemoteCli, SearchPlayAndDownload) {
  const std::string day = home + "/Movies/Mirvane/Folder_Download_OnlineVideo/" + kUid + "/20260503";
  std::string script = remote("search", "search.log") + "; " + remote("search --alarm", "alarm.log") + "; " +
                       remote("play 2 --seconds 20", "play.log") + "; " +
                       remote("download 1", "download1.log") + " && " +
                       remote("download 1", "download2.log") + " && '" + cli + "' download " + kUid +
                       " admin 123 --file 20260503100200 --raw --out '" + home + "/reference.h264' > '" +
                       home + "/reference.log' 2>&1";
  ASSERT_EQ(rig(script), 0) << log("rig.log");

  std::string search = log("search.log");
  EXPECT_NE(search.find("row 0 AL20260503_100000_100003"), std::string::npos) << search;
  EXPECT_NE(search.find("row 1 A20260503_100200_100203"), std::string::npos) << search;
  EXPECT_NE(search.find("row 2 AL20260503_100400_100403"), std::string::npos) << search;
  EXPECT_EQ(search.find("row 3"), std::string::npos) << search;
  std::string alarm = log("alarm.log");
  EXPECT_NE(alarm.find("row 0 A20260503_100200_100203"), std::string::npos) << alarm;
  EXPECT_EQ(alarm.find("row 1"), std::string::npos) << alarm;

  std::string play = log("play.log");
  EXPECT_NE(play.find("playing 20260503_100400_100403"), std::string::npos) << play;
  EXPECT_NE(play.find("readout 00:00:01/00:00:03"), std::string::npos) << play;
  EXPECT_NE(play.find("end marker"), std::string::npos) << play;
  EXPECT_NE(play.rfind("readout 00:00:00/00:00:00"), play.find("readout 00:00:00/00:00:00")) << play;

  std::string d1 = log("download1.log");
  EXPECT_NE(d1.find("saved " + day + "/20260503_100200.h264"), std::string::npos) << d1;
  EXPECT_EQ(
      testfiles::shell("cmp '" + day + "/20260503_100200.h264' '" + home + "/reference.h264' && echo same"),
      "same")
      << log("reference.log");
  // One file, no part file, one row however often it is downloaded.
  std::vector<std::string> files;
  for (const auto& e : fs::directory_iterator(day)) files.push_back(e.path().filename().string());
  EXPECT_EQ(files, std::vector<std::string>{"20260503_100200.h264"});
  EXPECT_EQ(
      sql("SELECT count(*), videoType, videoRecordType, isDownLoad, dateAndStartTime FROM tab_LocalVideos"),
      "1|h264|1|1|20260503100200");
}

TEST_P(RemoteCli, ADropMidDownloadLeavesNoPartFileAndNoRow) {
  const std::string device = home + "/Movies/Mirvane/Folder_Download_OnlineVideo/" + kUid;
  ASSERT_EQ(rig("! " + remote("download 0", "drop.log"), "--download-chunk 200 --download-close-after 2"), 0)
      << log("rig.log") << log("drop.log");
  std::string drop = log("drop.log");
  EXPECT_NE(drop.find("not saved"), std::string::npos) << drop;
  EXPECT_TRUE(drop.find("download 下载失败!") != std::string::npos ||
              drop.find("download 设备断线，下载失败!") != std::string::npos)
      << drop;
  size_t left = 0;
  if (fs::exists(device))
    for (const auto& e : fs::recursive_directory_iterator(device)) left += e.is_regular_file();
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(sql("SELECT count(*) FROM tab_LocalVideos"), "0");
}

// A start the camera refuses, or never answers, ends the download with its failure, not at the
// tool's time limit with the dialog still waiting.
TEST_P(RemoteCli, AStartRefusedOrUnansweredSaysItFailed) {
  for (const char* fault : {"refuse", "silent"}) {
    SCOPED_TRACE(fault);
    const std::string name = std::string("start-") + fault + ".log";
    ASSERT_EQ(rig("! " + remote("download 0", name), std::string("--fault 0x4131:") + fault), 0)
        << log("rig.log") << log(name);
    const std::string out = log(name);
    EXPECT_NE(out.find("download 下载失败!"), std::string::npos) << out;
    EXPECT_NE(out.find("not saved"), std::string::npos) << out;
  }
  EXPECT_EQ(sql("SELECT count(*) FROM tab_LocalVideos"), "0");
}

INSTANTIATE_TEST_SUITE_P(CommandSets, RemoteCli, ::testing::Values(Profile{"new"}, Profile{"old"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
