// The two SDK logs: gating, exact line formats, and the date formatter.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "sdk/tools/Zo_Log.h"

namespace {

// One log call as it reached the sink. The tests compare `line` byte for byte, so trailing spaces
// and line breaks are part of the expected text.
struct Captured {
  ZoLogStream stream;
  std::string line;
};

// Catches the output of both logs through the one process-wide sink, in call order, so `lines[i]`
// is the i-th call that printed. Flags and sink outlive a test, which is why TearDown puts both
// back.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The sink keeps this fixture's address, so it must be removed before the fixture is
    // destroyed.
    ZoLogSetSink([this](ZoLogStream s, const std::string& l) { lines.push_back({s, l}); });
  }
  void TearDown() override {
    ZoLogSetSink(nullptr);
    setFlags(0, 1);  // back to the defaults
  }
  // Gives both logs the same flags, as each keeps its own. The setters log a line themselves even
  // when logging is off, so the list is cleared last and the counts that follow start from zero.
  void setFlags(int debug, int level) {
    ZoNSLog::Zo_SetDebugFlag(debug, level);
    Zo_SetDebugFlag(debug, level);
    lines.clear();
  }
  std::vector<Captured> lines;
};

// Sets no flags on purpose: it relies on the initial state, or on TearDown having restored it
// after an earlier test.
TEST_F(LogTest, DefaultsPrintNothing) {
  lines.clear();
  ZoNSLog::Zo_NSLogE("a/b.mm", "f", 1, "x", 1, 1);
  Zo_LogE("a/b.c", "f", 1, "x", 1, 1);
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(ZoNSLog::Zo_GetDebugFlag(), 0);
}

// The table fits one rule: a line prints when the debug flag is not zero, the kind is exactly 1
// and the level is at least the level flag. So {1, 2, 1, 1} is silent because 1 < 2, {1, 0, 2, 1}
// because of kind 2, and {5, 0, 1, 0} prints.
TEST_F(LogTest, GatingByKindLevelAndFlags) {
  struct Case {
    int debug, levelFlag, kind, level;
    bool prints;
  };
  const Case cases[] = {
      {1, 1, 1, 1, true},  {1, 1, 1, 0, false}, {1, 1, 0, 1, false}, {1, 0, 1, 0, true},  {1, 0, 1, 1, true},
      {1, 0, 0, 0, false}, {1, 2, 1, 1, false}, {1, 0, 2, 1, false}, {0, 0, 1, 1, false}, {5, 0, 1, 0, true},
  };
  for (const Case& c : cases) {
    setFlags(c.debug, c.levelFlag);
    ZoNSLog::Zo_NSLogE1("x.mm", "f", 3, "uid", 7, 0, c.kind, c.level);
    Zo_LogE1("x.c", "f", 3, "t", 7, 0, c.kind, c.level);
    // One line from each log, or none from either: the two must agree on every row.
    EXPECT_EQ(lines.size(), c.prints ? 2u : 0u)
        << "debug " << c.debug << " level flag " << c.levelFlag << " kind " << c.kind << " level " << c.level;
  }
}

// The class log cuts the path down to the file name. The spacing differs between functions and
// also between the level 1 and level 0 calls, so each form is pinned separately.
TEST_F(LogTest, ClassLogLineFormats) {
  setFlags(1, 1);
  // The argument after the value picks the base: with 1, 255 prints as ff, and with 0 in the next
  // call as 255. Kind and level come last.
  ZoNSLog::Zo_NSLogE1("/src/sdk/ZoCamera.mm", "connect", 42, "AB-1", 255, 1, 1, 1);
  ZoNSLog::Zo_NSLogE1("/src/sdk/ZoCamera.mm", "connect", 42, "AB-1", 255, 0, 1, 1);
  ZoNSLog::Zo_NSLogE("dir/F.mm", "g", 9, "c", 1, 1);
  ZoNSLog::Zo_NSLogE3("F.mm", "g", 9, "c", 1, -2, 3, 0, 1, 1);
  ZoNSLog::Zo_NSLogE8("F.mm", "g", 9, "c", 1, 2, 3, 4, 5, 6, 7, 8, 1, 1, 1);
  ZoNSLog::Zo_NSLogEstr("F.mm", "g", 9, "c", "v", 1, 1);
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0].stream, ZoLogStream::Class);
  EXPECT_EQ(lines[0].line, "ZoCamera.mm  connect   42    AB-1    ff     ");
  EXPECT_EQ(lines[1].line, "ZoCamera.mm  connect   42   AB-1     255 ");
  EXPECT_EQ(lines[2].line, "F.mm  g   9    c       ");
  EXPECT_EQ(lines[3].line, "F.mm  g   9    c   1   -2   3 ");
  EXPECT_EQ(lines[4].line, "F.mm  g   9     c  1    2   3    4    5    6   7   8");
  EXPECT_EQ(lines[5].line, "F.mm  g   9     c        v   ");

  // setFlags also drops the six lines above, so the indexes start at 0 again.
  setFlags(1, 0);
  ZoNSLog::Zo_NSLogE1("F.mm", "g", 9, "c", 255, 0, 1, 0);
  ZoNSLog::Zo_NSLogEstr("F.mm", "g", 9, "c", "v", 1, 0);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].line, "F.mm  g   9   c     255   ");
  EXPECT_EQ(lines[1].line, "F.mm  g   9     c     v ");
}

// Unlike the class log, this one keeps the whole path and starts with a line break. Where the
// closing spaces and line break stand depends on the function and the level.
TEST_F(LogTest, FunctionLogLineFormats) {
  setFlags(1, 1);
  Zo_LogE("/src/sdk/p2p/wrap.c", "open", 10, "handle", 1, 1);
  Zo_LogE1("/src/sdk/p2p/wrap.c", "open", 10, "handle", 255, 1, 1, 1);
  Zo_LogE4("w.c", "f", 1, "t", 1, 2, 3, 4, 0, 1, 1);
  Zo_LogEstr3("w.c", "f", 1, "t", "a", "b", "c", 1, 1);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].stream, ZoLogStream::Function);
  EXPECT_EQ(lines[0].line, "\n/src/sdk/p2p/wrap.c  open   10    handle      \n ");
  EXPECT_EQ(lines[1].line, "\n/src/sdk/p2p/wrap.c  open   10    handle  ff     \n ");
  EXPECT_EQ(lines[2].line, "\nw.c  f   1     t  1   2   3    4 \n");
  EXPECT_EQ(lines[3].line, "\nw.c  f   1    t  a  b  c \n");

  setFlags(1, 0);
  Zo_LogE("w.c", "f", 1, "t", 1, 0);
  Zo_LogE1("w.c", "f", 1, "t", 255, 1, 1, 0);
  Zo_LogE4("w.c", "f", 1, "t", 1, 2, 3, 4, 0, 1, 0);
  // A null string must not stop the line: it prints as (null).
  Zo_LogEstr("w.c", "f", 1, "t", nullptr, 1, 0);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].line, "\nw.c  f   1    t       \n");
  EXPECT_EQ(lines[1].line, "\nw.c  f   1    t  ff    \n  ");
  EXPECT_EQ(lines[2].line, "\nw.c  f   1     t  1   2   3    4\n ");
  EXPECT_EQ(lines[3].line, "\nw.c  f   1    t  (null)\n ");
}

// Calls the setters directly, because setFlags would clear the very lines under test. Each setter
// writes to its own log's stream, with both values in the text.
TEST_F(LogTest, SettersAlwaysLogTheirValues) {
  lines.clear();
  ZoNSLog::Zo_SetDebugFlag(1, 0);
  Zo_SetDebugFlag(1, 1);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].stream, ZoLogStream::Class);
  EXPECT_NE(lines[0].line.find("]     Setmocdebugflag  1   0"), std::string::npos) << lines[0].line;
  // rfind with position 0 can match only at the start, so this is a "begins with" check.
  EXPECT_EQ(lines[0].line.rfind("[函数名:", 0), 0u);
  EXPECT_EQ(lines[1].stream, ZoLogStream::Function);
  EXPECT_NE(lines[1].line.find(": \n\tSetDebugFlag  1      1   "), std::string::npos) << lines[1].line;
  EXPECT_EQ(ZoNSLog::Zo_GetDebugFlag(), 1);
}

// Pins the two process-wide inputs of the formatter, the time zone and the clock source, and
// restores both afterwards.
class GDateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* tz = std::getenv("TZ");
    savedTz = tz ? tz : "";
    // Kept apart from `savedTz`, since an unset TZ and an empty one both give an empty string but
    // must be restored differently.
    hadTz = tz != nullptr;
    setenv("TZ", "UTC", 1);
    // The C library keeps the zone it has read; tzset makes it read TZ again after each change.
    tzset();
  }
  void TearDown() override {
    // The fake clock is a local of the test body and no longer exists here, so the pointer to it
    // is dropped first.
    zo::clock::setSource(nullptr);
    if (hadTz)
      setenv("TZ", savedTz.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  std::string savedTz;
  bool hadTz = false;
};

TEST_F(GDateTest, PartsOfTheCurrentDate) {
  // 2024-03-09 21:05:07.250 UTC, a Saturday.
  zo::clock::FakeSource fake(0, 1710018307250);
  zo::clock::setSource(&fake);
  EXPECT_EQ(GDate::cyear(), "2024");
  EXPECT_EQ(GDate::cmonth(), "03");
  EXPECT_EQ(GDate::cday(), "09");
  EXPECT_EQ(GDate::chour(), "21");
  EXPECT_EQ(GDate::cminute(), "05");
  EXPECT_EQ(GDate::csecond(), "07");
  // Days count from Sunday as 1, which makes Saturday 7.
  EXPECT_EQ(GDate::cwday(), "7");
  EXPECT_EQ(GDate::formatter("yyyy-MM-dd HH:mm:ss.SSS"), "2024-03-09 21:05:07.250");
  EXPECT_EQ(GDate::formatter("yyyyMMddHHmmss"), "20240309210507");
  // Quoted text is copied as it is, and `h` is the 12-hour clock without a leading zero: 21
  // becomes 9 PM.
  EXPECT_EQ(GDate::formatter("'at' h a, EEE"), "at 9 PM, Sat");
  // The shared formatter still holds the pattern of the last formatter() call.
  EXPECT_EQ(GDate::sharedFormatter().dateFormat(), "'at' h a, EEE");
}

// Shanghai is eight hours ahead of UTC, so 21:05 on the 9th becomes 05:05 on the 10th. A zone kept
// from an earlier UTC test would show the 9th.
TEST_F(GDateTest, FollowsTheLocalTimeZone) {
  zo::clock::FakeSource fake(0, 1710018307250);
  zo::clock::setSource(&fake);
  setenv("TZ", "Asia/Shanghai", 1);
  tzset();
  EXPECT_EQ(GDate::formatter("yyyy-MM-dd HH"), "2024-03-10 05");
}

}  // namespace
