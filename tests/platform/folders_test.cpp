/*
 * Checks how the folder lookups turn environment variables and the user-dirs.dirs file into paths,
 * and how makePath builds a chain of folders. The environment belongs to the whole process, so a
 * test that changes it does so through Env, whose destructor puts the earlier values back for the
 * tests that follow. ZO_HOME overrides the other locations, which is why the XDG test has to clear
 * it before HOME and the XDG variables count.
 */
#include "platform/folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace {

// Sets environment variables for one test and restores them afterwards.
class Env {
 public:
  void set(const char* name, const char* value) {
    remember(name);
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  // Runs also when a failed ASSERT returns from the test early.
  ~Env() {
    for (auto& [name, value] : saved_) {
      if (value.first)
        setenv(name.c_str(), value.second.c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }

 private:
  void remember(const char* name) {
    // Only the first call for a name saves anything; a second one would store the test's own value
    // as the one to restore.
    if (saved_.count(name)) return;
    const char* v = std::getenv(name);
    // The text is copied because a later setenv may invalidate what getenv returned. The flag
    // tells an unset variable from one set to an empty string.
    saved_[name] = {v != nullptr, v ? v : ""};
  }
  std::map<std::string, std::pair<bool, std::string>> saved_;
};

TEST(Folders, ZoHomeMovesEverything) {
  Env env;
  env.set("ZO_HOME", "/tmp/zo-home-test");
  EXPECT_EQ(zo::folders::library(), "/tmp/zo-home-test/Library");
  EXPECT_EQ(zo::folders::config(), "/tmp/zo-home-test/Config");
  EXPECT_EQ(zo::folders::documents(), "/tmp/zo-home-test/Documents");
  EXPECT_EQ(zo::folders::movies(), "/tmp/zo-home-test/Movies");
  EXPECT_EQ(zo::folders::pictures(), "/tmp/zo-home-test/Pictures");
  EXPECT_EQ(zo::folders::downloads(), "/tmp/zo-home-test/Downloads");
  EXPECT_EQ(zo::folders::temporary(), "/tmp/zo-home-test/tmp");
  EXPECT_EQ(zo::folders::home(), "/tmp/zo-home-test");
}

TEST(Folders, XdgLocationsWithoutZoHome) {
  // Read before Env clears ZO_HOME below, so the scratch files stay under the test's home when
  // there is one.
  std::string base = std::string(std::getenv("ZO_HOME") ? std::getenv("ZO_HOME") : "/tmp") + "/xdg";
  ASSERT_TRUE(zo::folders::makePath(base + "/config"));
  {
    // The enclosing block closes the stream, so the entries are on disk before a lookup reads
    // them.
    std::ofstream dirs(base + "/config/user-dirs.dirs");
    dirs << "# written by xdg-user-dirs-update\n"
         << "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
         << "XDG_DOWNLOAD_DIR=\"/srv/dl\"\n"
         << "XDG_VIDEOS_DIR=\"$HOME/\"\n";
  }
  Env env;
  env.set("ZO_HOME", nullptr);
  env.set("HOME", "/home/op");
  env.set("XDG_CONFIG_HOME", (base + "/config").c_str());
  env.set("XDG_DATA_HOME", nullptr);
  // The file has no pictures entry either, which leaves the default, Pictures under HOME.
  env.set("XDG_PICTURES_DIR", nullptr);
  env.set("TMPDIR", "/var/tmp");
  EXPECT_EQ(zo::folders::config(), base + "/config/Mirvane");
  EXPECT_EQ(zo::folders::library(), "/home/op/.local/share/Mirvane");
  EXPECT_EQ(zo::folders::documents(), "/home/op/Dokumente");
  EXPECT_EQ(zo::folders::downloads(), "/srv/dl");
  EXPECT_EQ(zo::folders::movies(), "/home/op/Videos");  // a folder equal to $HOME is not used
  EXPECT_EQ(zo::folders::pictures(), "/home/op/Pictures");
  EXPECT_EQ(zo::folders::temporary(), "/var/tmp/Mirvane-" + std::to_string(getuid()));
  EXPECT_EQ(zo::folders::home(), "/home/op");
}

TEST(Folders, MakePathCreatesParents) {
  std::string base = std::string(std::getenv("ZO_HOME") ? std::getenv("ZO_HOME") : "/tmp") + "/mk";
  EXPECT_TRUE(zo::folders::makePath(base + "/a/b/c"));
  EXPECT_TRUE(zo::folders::makePath(base + "/a/b/c"));  // already there
  struct stat st {};
  ASSERT_EQ(stat((base + "/a/b/c").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  std::ofstream(base + "/file") << "x";
  // A regular file in the middle of the path cannot hold a folder, so the call has to fail.
  EXPECT_FALSE(zo::folders::makePath(base + "/file/sub"));
  EXPECT_FALSE(zo::folders::makePath(""));
}

}  // namespace
