// Run log file names and lines; reading, listing, writing and deleting configuration keys.
#include "transport/lkcs/lkcs_conf.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "transport/lkcs/LKCS_API.h"

namespace fs = std::filesystem;

namespace {

// Runs the log writer and the configuration functions on real files in a directory made for each
// test and removed after it. A test puts a text in place, calls the API and compares the whole
// file, so a change to any other line shows up as well. The directory's entry count reveals
// temporary files left by a rewrite, which is why nothing else may be placed there during the
// write and delete tests.
class Conf : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* home = getenv("ZO_HOME");
    dir_ = fs::path(home ? home : "/tmp") / ("lkcs_conf_" + std::to_string(getpid()));
    // The name contains only the process id, so an earlier process with the same id could have
    // left files here.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "net.conf").string();
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The temporary stream is closed at the end of the statement, so the text is in the file before
  // the next call reads it.
  void put(const std::string& text) { std::ofstream(path_) << text; }
  std::string get() {
    std::ifstream f(path_);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
  }
  size_t files() {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }
  fs::path dir_;
  std::string path_;
};

TEST_F(Conf, LogLineGoesToTheDayAndHourFile) {
  std::tm t{};
  // std::tm counts years from 1900 and months from 0, so 11 is December. Day 03 and hour 14 make
  // the file name 0314.log.
  t.tm_year = 2026 - 1900, t.tm_mon = 11, t.tm_mday = 3, t.tm_hour = 14, t.tm_min = 5, t.tm_sec = 9;
  lkcs::logWriteAt(dir_.c_str(), t, "connected 7");
  lkcs::logWriteAt(dir_.c_str(), t, std::string(400, 'x').c_str());
  std::ifstream f(dir_ / "0314.log");
  std::string a, b;
  std::getline(f, a);
  std::getline(f, b);
  EXPECT_EQ(a, "[2026-12-03 14:05:09]Loging - connected 7");
  // The message is cut to 246 characters and the prefix of 30 is kept, which gives a line of 276.
  // Both lines are in the same file because the second call appends.
  EXPECT_EQ(b.size(), std::string("[2026-12-03 14:05:09]Loging - ").size() + 246);
  LKCS_LogWrite("/nonexistent-dir", "lost %d", 1);  // silently lost
}

TEST_F(Conf, ReadFindsKeyCaseInsensitivelyInTrimmedSection) {
  // The port lines before the first section and in [other] are decoys: only the 8080 under [ NET ]
  // may be found, without its blanks and carriage return.
  put("# comment\nport = 1\n[ NET ]\n  Port = 8080  \r\nname=cam one\n[other]\nport=9\n");
  int port = 0;
  EXPECT_EQ(LKCS_ConfRead(path_.c_str(), "net", "port", "%d", &port), 1);
  EXPECT_EQ(port, 8080);
  char name[32] = {};
  // The value is scanned with the caller's format, and %s stops at a blank, so "cam one" gives
  // "cam". The width of 31 leaves room for the terminator.
  EXPECT_EQ(LKCS_ConfRead(path_.c_str(), "NET", "NAME", "%31s", name), 1);
  EXPECT_STREQ(name, "cam");
  EXPECT_EQ(LKCS_ConfRead(path_.c_str(), "net", "missing", "%d", &port), 0);
  EXPECT_EQ(LKCS_ConfRead((dir_ / "none").c_str(), "net", "port", "%d", &port), -1);
  char list[256] = {};
  EXPECT_EQ(LKCS_ConfSection(path_.c_str(), "net", list, sizeof list), 1);
  // Each line has the section as the caller spelled it, the key as the file spells it and the full
  // value.
  EXPECT_STREQ(list, "net Port 8080\nnet name cam one\n");
  char small[8] = {};
  // Still 1 although the list was cut to seven characters and a terminator.
  EXPECT_EQ(LKCS_ConfSection(path_.c_str(), "net", small, sizeof small), 1);
  EXPECT_STREQ(small, "net Por");
  EXPECT_EQ(LKCS_ConfSection(path_.c_str(), "absent", list, sizeof list), 0);
}

TEST_F(Conf, WriteCreatesReplacesAndInsertsKeepingOtherLines) {
  ASSERT_EQ(LKCS_ConfWrite(path_.c_str(), "net", "port", "%d", 80), 0);
  EXPECT_EQ(get(), "[net]\nport=80\n");
  put("# keep me\n[net]\nport=80\n; also kept\n[user]\nname=a");
  // An unusual mode, so the check at the end can tell that rewriting the file keeps its
  // permissions.
  chmod(path_.c_str(), 0640);
  ASSERT_EQ(LKCS_ConfWrite(path_.c_str(), "NET", "Port", "%d", 81), 0);
  // The key takes the caller's spelling, while the section header stays as it was.
  EXPECT_EQ(get(), "# keep me\n[net]\nPort=81\n; also kept\n[user]\nname=a");
  ASSERT_EQ(LKCS_ConfWrite(path_.c_str(), "net", "host", "%s", "h"), 0);  // inserted before [user]
  EXPECT_EQ(get(), "# keep me\n[net]\nPort=81\n; also kept\nhost=h\n[user]\nname=a");
  ASSERT_EQ(LKCS_ConfWrite(path_.c_str(), "user", "pass", "%s", "p"), 0);  // last section, no newline
  // The last line had no newline; one is added first, or the new key would run into name=a.
  EXPECT_EQ(get(), "# keep me\n[net]\nPort=81\n; also kept\nhost=h\n[user]\nname=a\npass=p\n");
  ASSERT_EQ(LKCS_ConfWrite(path_.c_str(), "new", "k", "%s", "v"), 0);
  EXPECT_EQ(get().substr(get().size() - 10), "[new]\nk=v\n");
  struct stat st;
  stat(path_.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(files(), 1u);  // no temporary file left behind
}

TEST_F(Conf, DeleteRemovesOnlyTheKeyOfTheSection) {
  put("[a]\nk=1\n[b]\nk=2\nx=3\n");
  ASSERT_EQ(LKCS_ConfDelete(path_.c_str(), "b", "K"), 0);
  EXPECT_EQ(get(), "[a]\nk=1\n[b]\nx=3\n");
  // A key that is not there counts as deleted: the result is 0 and the file stays the same.
  ASSERT_EQ(LKCS_ConfDelete(path_.c_str(), "a", "missing"), 0);
  EXPECT_EQ(get(), "[a]\nk=1\n[b]\nx=3\n");
  EXPECT_EQ(files(), 1u);
  // A folder that cannot take the temporary file: -1 and the file unchanged.
  chmod(dir_.c_str(), 0500);
  if (access(dir_.c_str(), W_OK) != 0) {  // root may still write
    EXPECT_EQ(LKCS_ConfDelete(path_.c_str(), "a", "k"), -1);
    EXPECT_EQ(get(), "[a]\nk=1\n[b]\nx=3\n");
  }
  // Write permission has to come back, or TearDown could not empty the directory.
  chmod(dir_.c_str(), 0700);
}

}  // namespace
