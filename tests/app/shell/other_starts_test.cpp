// Starting the real client twice over one data folder: the second start asks the running client to
// bring its window to the front and ends, leaving the folder to the first (zo-drive, whose script
// needs a client of its own, refuses instead); once the first has ended, however it ended, a start
// runs as the client again. A database or a settings file that cannot be read, and a data folder
// that cannot be made, are said at start.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/shell/core/Texts.h"
#include "platform/instance_lock.h"
#include "tests/sdk/camera/e2e_util.h"
#include "tests/wait_until.h"

namespace {

using namespace e2e;

class OtherStarts : public ::testing::Test {
 protected:
  void SetUp() override {
    home = env("ZO_HOME") + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::system(("rm -rf " + shellWord(home) + " && mkdir -p " + shellWord(home)).c_str());
  }
  std::unique_ptr<Child> start(const std::string& log) {
    return std::make_unique<Child>(std::vector<std::string>{ZO_MIRVANE_BIN, "--no-sdk", "--splash-ms", "0"},
                                   home + "/" + log,
                                   Env{{"ZO_HOME", home}, {"QT_QPA_PLATFORM", "offscreen"}});
  }
  // Whether a client holds the data folder, waiting up to `limit` for one to take it.
  bool heldWithin(std::chrono::seconds limit) {
    return zo::test::waitUntil(
        [&] {
          zo::InstanceLock::Result r;
          return !zo::InstanceLock::acquire(home + "/Library", &r) && r == zo::InstanceLock::Result::Busy;
        },
        limit, std::chrono::milliseconds(20));
  }
  std::string home;
};

TEST_F(OtherStarts, ASecondStartShowsTheRunningClientAndEnds) {
  std::unique_ptr<Child> first = start("first.log");
  ASSERT_TRUE(heldWithin(std::chrono::seconds(60))) << slurp(home + "/first.log");

  EXPECT_EQ(start("second.log")->wait(), 0) << slurp(home + "/second.log");
  EXPECT_NE(slurp(home + "/second.log").find("already running"), std::string::npos)
      << slurp(home + "/second.log");
  EXPECT_TRUE(waitForText(home + "/first.log", "another start of the client", std::chrono::seconds(10)))
      << slurp(home + "/first.log");
  // A script needs a client of its own: zo-drive does not take the running one for it.
  std::ofstream(home + "/script.txt") << "quit\n";
  EXPECT_EQ(Child({ZO_DRIVE_BIN, home + "/script.txt"}, home + "/drive.log",
                  Env{{"ZO_HOME", home}, {"QT_QPA_PLATFORM", "offscreen"}})
                .wait(),
            1);
  EXPECT_NE(slurp(home + "/drive.log").find("needs one of its own"), std::string::npos)
      << slurp(home + "/drive.log");
  // The first client still holds the folder and ends normally.
  EXPECT_TRUE(heldWithin(std::chrono::seconds(1)));
  first.reset();  // SIGTERM: the quit path
}

TEST_F(OtherStarts, AfterTheClientWasKilledTheNextStartRunsAsTheClient) {
  std::unique_ptr<Child> first = start("first.log");
  ASSERT_TRUE(heldWithin(std::chrono::seconds(60))) << slurp(home + "/first.log");
  kill(first->pid(), SIGKILL);
  EXPECT_EQ(first->wait(), 128 + SIGKILL);

  std::unique_ptr<Child> again = start("again.log");
  ASSERT_TRUE(heldWithin(std::chrono::seconds(60))) << slurp(home + "/again.log");
  EXPECT_EQ(slurp(home + "/again.log").find("already running"), std::string::npos)
      << slurp(home + "/again.log");
  // And it answers a later start.
  EXPECT_EQ(start("later.log")->wait(), 0) << slurp(home + "/later.log");
  EXPECT_TRUE(waitForText(home + "/again.log", "another start of the client", std::chrono::seconds(10)));
}

// A database that cannot be opened (here a file of garbage) is said in a notice with its path once
// the window is up, instead of only on standard error; the file is left as it was.
TEST_F(OtherStarts, ADatabaseThatCannotBeOpenedIsSaidAtStart) {
  const std::string db = home + "/Library/mirvane.sqlite";
  std::system(("mkdir -p " + shellWord(home + "/Library")).c_str());
  std::ofstream(db) << std::string(24576, 'Z');
  std::ofstream(home + "/script.txt")
      << "wait-for NoticeLabel text=" << zo::shell::text::kDatabaseUnusable << db << " 30\nquit\n";
  EXPECT_EQ(Child({ZO_DRIVE_BIN, home + "/script.txt", "--no-sdk"}, home + "/drive.log",
                  Env{{"ZO_HOME", home}, {"QT_QPA_PLATFORM", "offscreen"}})
                .wait(),
            0)
      << slurp(home + "/drive.log");
  EXPECT_EQ(slurp(db), std::string(24576, 'Z'));
}

// A settings file that cannot be read (here one whose writer left a null in it) is moved aside and
// every setting starts from its default; the notice says so and where the file went, which still
// holds what it held.
TEST_F(OtherStarts, ASettingsFileThatCannotBeReadIsSaidAtStart) {
  const std::string settings = "{\"LiveShowVoiceNumber\": null, \"Total_Picture_Number_Mode\": 5}\n";
  std::system(("mkdir -p " + shellWord(home + "/Config")).c_str());
  std::ofstream(home + "/Config/defaults.json") << settings;
  std::ofstream(home + "/script.txt")
      << "wait-for NoticeLabel visible 30\nshot " << home << "/start.png\nquit\n";
  EXPECT_EQ(Child({ZO_DRIVE_BIN, home + "/script.txt", "--no-sdk"}, home + "/drive.log",
                  Env{{"ZO_HOME", home}, {"QT_QPA_PLATFORM", "offscreen"}})
                .wait(),
            0)
      << slurp(home + "/drive.log");
  std::string aside;
  for (const auto& entry : std::filesystem::directory_iterator(home + "/Config"))
    if (entry.path().filename().string().rfind("defaults.json.corrupt-", 0) == 0)
      aside = entry.path().string();
  ASSERT_FALSE(aside.empty());
  EXPECT_EQ(slurp(aside), settings);
  EXPECT_NE(slurp(home + "/start.png.json").find(std::string(zo::shell::text::kSettingsSetAside) + aside),
            std::string::npos)
      << slurp(home + "/start.png.json");
}

// A data folder that cannot be made (here one below a regular file, as a mistyped ZO_HOME gives)
// is said with the folder and the system's reason, not taken for a database held by another
// program; settings that cannot be kept are said too, and the live view's stand-in page says it
// for good. Nothing is made, nor the file changed.
TEST_F(OtherStarts, ADataFolderThatCannotBeMadeIsSaidAtStart) {
  struct Case {
    const char* name;
    const char* fileAt;  // below the test's folder: the regular file in the way
    const char* dataHome;
    bool settingsKept;
  };
  for (const Case& c : {Case{"home below a file", "file", "file/home", false},
                        Case{"database folder is a file", "home/Library", "home", true}}) {
    SCOPED_TRACE(c.name);
    const std::string dataHome = home + "/" + c.dataHome, file = home + "/" + c.fileAt;
    std::system(("rm -rf " + shellWord(home + "/home") + " " + shellWord(file) + " && mkdir -p " +
                 shellWord(file.substr(0, file.rfind('/'))))
                    .c_str());
    std::ofstream(file) << "not a folder\n";
    const std::string shot = home + "/start.png";
    // The live view's stand-in keeps saying it once the notice has gone.
    std::ofstream(home + "/script.txt")
        << "wait-for NoticeLabel visible 30\nwait-for liveShowVCReason visible 10\nshot " << shot
        << "\nquit\n";
    EXPECT_EQ(Child({ZO_DRIVE_BIN, home + "/script.txt", "--no-sdk"}, home + "/drive.log",
                    Env{{"ZO_HOME", dataHome}, {"QT_QPA_PLATFORM", "offscreen"}})
                  .wait(),
              0)
        << slurp(home + "/drive.log");
    const std::string doc = slurp(shot + ".json");
    EXPECT_NE(doc.find(std::string(zo::shell::text::kDataFolderUnusable) + dataHome + "/Library（" +
                       std::strerror(ENOTDIR) + "）"),
              std::string::npos)
        << doc;
    EXPECT_NE(doc.find(zo::shell::text::kDataFolderUnusable, doc.find("\"liveShowVCReason\"")),
              std::string::npos)
        << doc;
    EXPECT_EQ(doc.find(zo::shell::text::kDatabaseUnusable), std::string::npos) << doc;
    EXPECT_EQ(doc.find(zo::shell::text::kSettingsNotKept) == std::string::npos, c.settingsKept) << doc;
    EXPECT_EQ(slurp(file), "not a folder\n");
  }
}

}  // namespace
