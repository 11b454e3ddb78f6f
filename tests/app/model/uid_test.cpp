/*
 * Pins down how a typed camera UID is judged and rewritten, and how a UID becomes a folder name.
 * The first test runs a table of inputs through the judge, then probes the length limits and the
 * two small letter checks. The second feeds hostile-looking names to the folder helper and
 * requires the result to stay directly under the parent.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/model/DataBase.h"
#include "app/model/UidFolder.h"

namespace {

TEST(UidNormaliser, Cases) {
  struct Case {
    const char* in;
    int code;
    // Code 99 rows come back in upper case with both dashes in place. The other rows return the
    // input as typed, except one code 0 row that is still upper-cased.
    const char* out;
  } cases[] = {
      {"abcd-123456-abcde", 99, "ABCD-123456-ABCDE"},
      {"ABCDE123456ABCDE", 99, "ABCDE-123456-ABCDE"},
      {"ABCD123456-ABCDE", 99, "ABCD-123456-ABCDE"},
      {"ABCD-123456ABCDE", 99, "ABCD-123456-ABCDE"},
      {"abcde-123456abcde", 99, "ABCDE-123456-ABCDE"},
      {"1234-123456-ABCDE", 5, "1234-123456-ABCDE"},
      {"123456789012345", 2, "123456789012345"},
      {"ABCD_123456_ABCDE", 1, "ABCD_123456_ABCDE"},
      {"abcd_123456_abcde", 1, "abcd_123456_abcde"},
      {"abcd-12345-abcdef", 0, "ABCD-12345-ABCDEF"},
      {"A-B-C-DEFGHIJKLMNO", 0, "A-B-C-DEFGHIJKLMNO"},
      {"ABCD-123456ABCD", 0, "ABCD-123456ABCD"},      // one dash, second part 10
      {"12345678901-ABCDE", 3, "12345678901-ABCDE"},  // first part minus 6 has no letter
      {"1234-1234567890AB", 4, "1234-1234567890AB"},
      {"abcd-12345-ab", 0, "abcd-12345-ab"},                // 13 characters: outside the window
      {"ABCD-123456-ABC", 0, "ABCD-123456-ABC"},            // 15 characters, bottom too short
      {"ABCDEFG-123456-ABCDE", 0, "ABCDEFG-123456-ABCDE"},  // 20 characters
      {"ab_d-123456-abcde", 1, "ab_d-123456-abcde"},
      {"ABCD–123456-ABCDE", 1, "ABCD–123456-ABCDE"},  // an en dash is not a dash
  };
  for (const auto& c : cases) {
    // 6 and 5 match the middle and last groups of the 99 results: ABCDE123456ABCDE splits into 5,
    // 6 and 5 characters.
    auto r = DataBase::JudgeInputUidMidlle(6, 5, c.in);
    EXPECT_EQ(r.judgeType, c.code) << c.in;
    EXPECT_EQ(r.tureUid, c.out) << c.in;
  }
  // Window edges: 14 and 19 characters are out whatever they hold; 15 and 18 are looked at.
  EXPECT_EQ(DataBase::JudgeInputUidMidlle(6, 5, "ABCD123456ABCD").judgeType, 0);
  EXPECT_EQ(DataBase::JudgeInputUidMidlle(6, 5, "ABCD123456ABCDEFGHI").judgeType, 0);
  EXPECT_EQ(DataBase::JudgeInputUidMidlle(6, 5, "ABCD123456ABCDE").tureUid, "ABCD-123456-ABCDE");
  // 5 + 6 + 5 characters plus two dashes give 18, the upper edge.
  EXPECT_EQ(DataBase::JudgeInputUidMidlle(6, 5, "ABCDE-123456-ABCDE").judgeType, 99);
  EXPECT_TRUE(DataBase::isConrectTop("AB12"));
  EXPECT_FALSE(DataBase::isConrectTop("ABC"));
  EXPECT_FALSE(DataBase::isConrectTop("123456"));
  // One letter among digits is enough, and lower case counts.
  EXPECT_TRUE(DataBase::isABC("12z4"));
}

TEST(UidFolder, NeverLeavesItsParent) {
  namespace fs = std::filesystem;
  const std::string parent = "/var/rec";
  // Joined as a std::filesystem path, "/abs" would replace the parent instead of extending it.
  for (const char* uid : {"..", ".", "", "../../etc", "a/../../b", "/abs", "x\\..\\y", "ABCD-123456-ABCDE",
                          ".hidden", "a\nb"}) {
    std::string folder = zo::model::folderForUid(parent, uid);
    // Resolves ".." purely on the text, so /var/rec need not exist.
    auto normal = fs::path(folder).lexically_normal();
    EXPECT_EQ(normal.parent_path(), fs::path(parent)) << uid << " -> " << folder;
    auto name = normal.filename().string();
    EXPECT_NE(name, "..");
    EXPECT_NE(name, ".");
    EXPECT_EQ(name.find('/'), std::string::npos);
  }
  EXPECT_EQ(zo::model::folderNameForUid("ABCD-123456-ABCDE"), "ABCD-123456-ABCDE");
  // The parent's trailing slash is not doubled, and ".." gains a leading underscore, which makes
  // it an ordinary name.
  EXPECT_EQ(zo::model::folderForUid("/var/rec/", ".."), "/var/rec/_..");
}

}  // namespace
