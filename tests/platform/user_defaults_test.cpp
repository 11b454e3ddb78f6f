// The user-defaults store: values of every kind survive a reload, the file is plain JSON, a crash
// mid-write never loses the previous contents, and an unreadable file is set aside.
#include "platform/user_defaults.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/folders.h"

namespace {

// Deletes what an earlier run left and makes the folder anew, so each test starts without a
// defaults file. The path goes to the shell in single quotes, so neither ZO_HOME nor the name may
// contain one.
std::string testDir(const std::string& name) {
  const char* home = std::getenv("ZO_HOME");
  std::string dir = std::string(home ? home : "/tmp/zo-ud-test") + "/" + name;
  std::system(("rm -rf '" + dir + "'").c_str());
  zo::folders::makePath(dir);
  return dir;
}

std::vector<std::string> filesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    closedir(d);
  }
  return names;
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(UserDefaults, EveryKindOfValueSurvivesAReload) {
  std::string path = testDir("kinds") + "/defaults.json";
  // The text ends in a quote and a backslash, which JSON must escape.
  zo::DefaultsDictionary row{
      {"p2p", "EBGBEMBMKGJMGAJPEIGIFKEGHBMCHMJHCKBMBHGFBJNOLCOLCIEBHFOCCHKKJIKPBNMHLHCPOEJDEJ\"\\"},
      {"sdkv", int64_t(0)},
      {"pwd", int64_t(1)}};
  {
    // This store is destroyed before a second one opens the same path, so the checks below see
    // what reached the file.
    zo::UserDefaults d(path);
    d.set("UserHasLogined", true);
    d.set("SystemVoiceNumber", 0.75);
    d.set("Total_Picture_Number_Mode", int64_t(9));
    d.set("isFishDevice_AB-123456-CDEFG", false);
    // Newline, tab and byte 1 can stand in JSON text only when escaped.
    d.set("DefaultUserInformation", "管理员\n\t\x01");
    d.set("blob", zo::DefaultsData{0, 1, 2, 255});
    d.set("user", zo::DefaultsDictionary{{"ABCD", row}});
    d.set("list", zo::DefaultsArray{int64_t(1), "two", 3.5, zo::DefaultsArray{}});
    // In the file an object with the key $data stands for binary data, so a real dictionary with
    // that key must not come back as data. The next value hides the same key one level down, under
    // $dict.
    d.set("tricky", zo::DefaultsDictionary{{"$data", "not data"}});
    d.set("tricky2", zo::DefaultsDictionary{{"$dict", zo::DefaultsDictionary{{"$data", "x"}}}, {"k", 1}});
    // Close to the int64_t maximum of 9223372036854775807, so a narrower integer could not carry
    // it.
    d.set("big", int64_t(9'000'000'000'000'000'000));
    d.set("gone", 1);
    d.remove("gone");
  }
  zo::UserDefaults d(path);
  EXPECT_TRUE(d.boolean("UserHasLogined"));
  // std::get throws if the number came back as another kind, so this checks the kind as well as
  // the value.
  EXPECT_DOUBLE_EQ(std::get<double>(d.object("SystemVoiceNumber")->value), 0.75);
  EXPECT_EQ(d.integer("Total_Picture_Number_Mode"), 9);
  // A stored false must stay distinct from a missing key, which boolean() also reads as false.
  EXPECT_TRUE(d.contains("isFishDevice_AB-123456-CDEFG"));
  EXPECT_FALSE(d.boolean("isFishDevice_AB-123456-CDEFG"));
  EXPECT_EQ(d.string("DefaultUserInformation"), "管理员\n\t\x01");
  EXPECT_EQ(d.data("blob"), (zo::DefaultsData{0, 1, 2, 255}));
  auto user = d.object("user");
  ASSERT_TRUE(user && user->asDictionary());
  EXPECT_TRUE(*user == zo::DefaultsValue(zo::DefaultsDictionary{{"ABCD", row}}));
  auto list = d.object("list");
  ASSERT_TRUE(list && list->asArray());
  EXPECT_TRUE(*list == zo::DefaultsValue(zo::DefaultsArray{int64_t(1), "two", 3.5, zo::DefaultsArray{}}));
  auto tricky = d.object("tricky");
  ASSERT_TRUE(tricky && tricky->asDictionary());
  EXPECT_EQ(*tricky->asDictionary()->at("$data").asString(), "not data");
  EXPECT_TRUE(*d.object("tricky2") == zo::DefaultsValue(zo::DefaultsDictionary{
                                          {"$dict", zo::DefaultsDictionary{{"$data", "x"}}}, {"k", 1}}));
  EXPECT_EQ(d.integer("big"), 9'000'000'000'000'000'000);
  EXPECT_FALSE(d.contains("gone"));
  // Missing keys read as empty values.
  EXPECT_EQ(d.string("none"), "");
  EXPECT_EQ(d.integer("none"), 0);
  EXPECT_FALSE(d.boolean("none"));
  EXPECT_TRUE(d.data("none").empty());
  EXPECT_FALSE(d.object("none").has_value());

  // Another program can read the file: check it with Python's JSON reader.
  if (std::system("python3 -c 'pass' 2>/dev/null") == 0) {
    // The script is in single quotes for the shell, so it uses only double quotes inside. A failed
    // assert makes Python exit with a non-zero status, and "is True" accepts JSON true but not 1.
    std::string cmd =
        "python3 -c 'import json,sys; d=json.load(open(sys.argv[1])); "
        "assert d[\"user\"][\"ABCD\"][\"sdkv\"] == 0; assert d[\"UserHasLogined\"] is True' '" +
        path + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
  }
}

TEST(UserDefaults, UnreadableFileIsSetAsideAndReported) {
  std::string dir = testDir("corrupt");
  std::string path = dir + "/defaults.json";
  const std::string garbage = "{\"user\": {\"ABCD\": [1, 2";  // cut off mid-write by something else
  std::ofstream(path) << garbage;
  // Capture has to start before the constructor, which reads the file and reports at once.
  testing::internal::CaptureStderr();
  zo::UserDefaults d(path);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("set aside"), std::string::npos) << err;
  EXPECT_FALSE(d.contains("user"));
  std::string aside;
  for (const auto& n : filesIn(dir))
    if (n.rfind("defaults.json.corrupt-", 0) == 0) aside = n;
  ASSERT_FALSE(aside.empty());
  EXPECT_EQ(readFile(dir + "/" + aside), garbage);  // kept as it was
  EXPECT_EQ(d.setAsidePath(), dir + "/" + aside);
  // The path is usable again after the bad file was set aside: a new value is written there and a
  // second store reads it.
  d.set("a", 1);
  zo::UserDefaults again(path);
  EXPECT_EQ(again.integer("a"), 1);
  EXPECT_EQ(again.setAsidePath(), "");  // a file it reads is not reported
}

TEST(UserDefaults, HostileFilesAreRefusedNotFollowed) {
  // The text with the zero byte is given its length, 12, because a plain C string would end after
  // the x.
  const std::string cases[] = {
      std::string(100000, '[') + std::string(100000, ']'),  // nesting deeper than any real value
      "[1, 2]",                                             // not a dictionary
      "{\"a\": 1} trailing",
      "{\"a\": \"\\ud800\"}",  // lone surrogate
      "{\"blob\": {\"$data\": \"@@@@\"}}",
      std::string("{\"a\": \"x\0y\"}", 12),  // a control character inside text
      "",
  };
  int i = 0;
  for (const std::string& text : cases) {
    // A folder for each case keeps its file count separate. The index is raised here, so a failure
    // in hostile0 is labelled case 1.
    std::string dir = testDir("hostile" + std::to_string(i++));
    std::ofstream(dir + "/defaults.json", std::ios::binary) << text;
    testing::internal::CaptureStderr();
    zo::UserDefaults d(dir + "/defaults.json");
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(d.contains("a"));
    EXPECT_EQ(filesIn(dir).size(), 1u) << "case " << i;  // set aside, nothing else written
  }
}

// A writer killed at random moments never leaves a file that loses the earlier contents.
TEST(UserDefaults, KilledWriterLeavesOldOrNewContents) {
  std::string dir = testDir("crash");
  std::string path = dir + "/defaults.json";
  {
    zo::UserDefaults d(path);
    d.set("keep", "this");
    d.set("counter", 0);
  }
  for (int round = 0; round < 8; ++round) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child writes until SIGKILL ends it, so it never runs on into the parent's checks. It
    // opens whatever the previous round's kill left behind.
    if (pid == 0) {
      zo::UserDefaults d(path);
      std::string filler(2000, 'x');
      for (int i = 1;; ++i) {
        d.set("counter", i);
        d.set("filler", filler + std::to_string(i));
      }
    }
    // From 2 ms in round 0 to 12.5 ms in round 7, so the kills land at different points of the
    // writing.
    usleep(useconds_t(2000 + round * 1500));
    kill(pid, SIGKILL);
    int status;
    waitpid(pid, &status, 0);
    testing::internal::CaptureStderr();
    zo::UserDefaults d(path);
    std::string err = testing::internal::GetCapturedStderr();
    // Silence shows that the file could be read: one set aside would have been reported on
    // standard error.
    EXPECT_EQ(err, "") << "round " << round;
    EXPECT_EQ(d.string("keep"), "this") << "round " << round;
  }
}

TEST(UserDefaults, StandardStoreLivesInTheConfigFolder) {
  EXPECT_EQ(zo::UserDefaults::standard().path(), zo::folders::config() + "/defaults.json");
}

// 3.0 reads as an integer, but 3.5 gives no value instead of being cut to 3, and text is not
// parsed. Integers and bools can be read as each other, yet 1 and true are not equal.
TEST(DefaultsValue, Readings) {
  EXPECT_EQ(zo::DefaultsValue(true).asInteger(), 1);
  EXPECT_EQ(zo::DefaultsValue(3.0).asInteger(), 3);
  EXPECT_FALSE(zo::DefaultsValue(3.5).asInteger().has_value());
  EXPECT_EQ(zo::DefaultsValue(7).asBool(), true);
  EXPECT_FALSE(zo::DefaultsValue("1").asBool().has_value());
  EXPECT_FALSE(zo::DefaultsValue(1) == zo::DefaultsValue(true));
}

}  // namespace
