// The command line of zo-cli's camera commands: what is taken, and what is refused so that the
// command prints its usage instead of running with a value the operator did not mean.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tools/common/camera_args.h"

namespace {

using zo::tools::CameraArgs;

// The tests read args only where ok is true, so nothing here depends on what a refused line leaves
// in it.
struct Parsed {
  bool ok = false;
  CameraArgs args;
};

// Takes its words by value because it adds one and hands the parser writable pointers into them.
Parsed parse(std::vector<std::string> words) {
  // The parser gets the usual argv layout, with the program's name at index 0 and the given words
  // from index 1. This has to come before the pointers are collected: inserting moves the strings
  // and would leave earlier pointers stale.
  words.insert(words.begin(), "zo-cli-command");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  Parsed p;
  // The first list names options that take a value, the second flags that stand alone. --seconds
  // and --timeout are in neither, yet the parser takes them.
  p.ok = zo::tools::parseCameraArgs(int(argv.size()), argv.data(), {"--out"}, {"--raw"}, &p.args);
  return p;
}

TEST(CameraArgs, SecondsAndTimeOutAreNumbersOfSecondsOrTheLineIsRefused) {
  struct Case {
    std::string given;
    bool ok;
    double seconds;
  };
  // The largest value taken lies between 1e9 and 1e10, so 1e300 is refused although it is a finite
  // double. A space before the number passes, but anything after it, even a space, refuses the
  // line.
  const Case cases[] = {
      {"5", true, 5},    {"0", true, 0},      {"2.5", true, 2.5}, {"1e3", true, 1000}, {"1e9", true, 1e9},
      {"abc", false, 0}, {"5s", false, 0},    {"", false, 0},     {"-1", false, 0},    {"nan", false, 0},
      {"inf", false, 0}, {"1e300", false, 0}, {"1e10", false, 0}, {" 5", true, 5},     {"5 ", false, 0},
  };
  for (const Case& c : cases) {
    for (const char* option : {"--seconds", "--timeout"}) {
      SCOPED_TRACE(std::string(option) + " '" + c.given + "'");
      const Parsed p = parse({"UID-1", "admin", "123", option, c.given});
      EXPECT_EQ(p.ok, c.ok);
      // A line wrongly taken has already failed the check above, and its 0 in the table is only a
      // filler, so values are compared only when both sides agree.
      if (p.ok && c.ok) {
        EXPECT_EQ(std::string(option) == "--seconds" ? p.args.seconds : p.args.timeout, c.seconds);
      }
    }
  }
}

TEST(CameraArgs, WholeNumbersTakeTheirRangeAndNothingElse) {
  struct Case {
    const char* given;
    long lo, hi;
    bool ok;
    int value;
  };
  // Both ends of the range are included: 2 passes in 0..2 and 1000 in 1..1000. A minus sign is no
  // mistake in itself, as -1 passes in -1..5. The twenty-digit number exceeds even a 64-bit long
  // and must be refused, not wrapped or cut to the upper bound.
  const Case cases[] = {
      {"0", 0, 2, true, 0},
      {"2", 0, 2, true, 2},
      {"3", 0, 2, false, 0},
      {"-1", 0, 2, false, 0},
      {"-1", -1, 5, true, -1},
      {"1.5", 0, 2, false, 0},
      {"2x", 0, 100, false, 0},
      {"", 0, 100, false, 0},
      {"0x10", 0, 100, false, 0},
      {"abc", 0, 100, false, 0},
      {"99999999999999999999", 0, 2147483647, false, 0},
      {"1000", 1, 1000, true, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("'") + c.given + "' in " + std::to_string(c.lo) + ".." + std::to_string(c.hi));
    // No row expects or spells this number, so a write made before a refusal would show.
    int v = 12345;
    EXPECT_EQ(zo::tools::parseWhole(c.given, c.lo, c.hi, &v), c.ok);
    EXPECT_EQ(v, c.ok ? c.value : 12345);  // untouched when refused
  }
}

TEST(CameraArgs, PauseAndSeekOptions) {
  struct Case {
    std::vector<std::string> options;
    bool ok;
    double pauseAt, pauseFor;
    int seekPct;
    double seekAt;
  };
  // The empty row pins the defaults. For --pause-at, -1 is the default and may also be given,
  // while -2 is refused; --pause-for refuses -1.
  const Case cases[] = {
      {{}, true, -1, 1, 0, 1},
      {{"--pause-at", "0.5", "--pause-for", "2"}, true, 0.5, 2, 0, 1},
      {{"--seek", "70", "--seek-at", "1.5"}, true, -1, 1, 70, 1.5},
      {{"--pause-at", "-1"}, true, -1, 1, 0, 1},
      {{"--pause-at", "-2"}, false, 0, 0, 0, 0},
      {{"--pause-at", "soon"}, false, 0, 0, 0, 0},
      {{"--pause-for", "-1"}, false, 0, 0, 0, 0},
      {{"--seek", "101"}, false, 0, 0, 0, 0},
      {{"--seek", "50.5"}, false, 0, 0, 0, 0},
      {{"--seek-at", "x"}, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // parse() fixes its lists to --out and --raw, so this test builds its own argv with the pause
    // and seek options.
    std::vector<std::string> words = {"zo-cli-command", "UID-1", "admin", "123"};
    words.insert(words.end(), c.options.begin(), c.options.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    CameraArgs args;
    // Even "soon" and "101" must get through here, because this step only collects the texts;
    // judging them is left to parsePauseSeek.
    ASSERT_TRUE(zo::tools::parseCameraArgs(int(argv.size()), argv.data(),
                                           {"--pause-at", "--pause-for", "--seek", "--seek-at"}, {}, &args));
    zo::tools::PauseSeek ps;
    // The row without options has just four words, so reading words[4] there would run past the
    // end.
    SCOPED_TRACE(words.size() > 4 ? words[4] + " " + words[5] : std::string("none"));
    EXPECT_EQ(zo::tools::parsePauseSeek(args, &ps), c.ok);
    if (c.ok) {
      EXPECT_EQ(ps.pauseAt, c.pauseAt);
      EXPECT_EQ(ps.pauseFor, c.pauseFor);
      EXPECT_EQ(ps.seekPct, c.seekPct);
      EXPECT_EQ(ps.seekAt, c.seekAt);
    }
  }
}

TEST(CameraArgs, PositionalsOptionsAndFlags) {
  // "123" follows --raw and still counts as the password, since a flag takes no value.
  Parsed p = parse({"UID-1", "--out", "x.mp4", "admin", "--raw", "123", "--seconds", "3"});
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.args.uid, "UID-1");
  EXPECT_EQ(p.args.user, "admin");
  EXPECT_EQ(p.args.pass, "123");
  EXPECT_EQ(p.args.value("--out"), "x.mp4");
  EXPECT_TRUE(p.args.flag("--raw"));
  EXPECT_EQ(p.args.seconds, 3);
  EXPECT_EQ(p.args.timeout, 20);                                   // the default
  EXPECT_FALSE(parse({"UID-1", "admin"}).ok);                      // a positional missing
  EXPECT_FALSE(parse({"UID-1", "admin", "123", "extra"}).ok);      // one too many
  EXPECT_FALSE(parse({"UID-1", "admin", "123", "--unknown"}).ok);  // an option not taken
  EXPECT_FALSE(parse({"UID-1", "admin", "123", "--out"}).ok);      // an option without its value
  EXPECT_FALSE(parse({"UID-1", "admin", "123", "--seconds"}).ok);
}

TEST(CameraArgs, ExtensionsMatchInAnyCaseAndNeedANameBeforeThem) {
  EXPECT_TRUE(zo::tools::hasExtension("rec.mp4", ".mp4"));
  EXPECT_TRUE(zo::tools::hasExtension("/a/b/REC.MP4", ".mp4"));
  EXPECT_FALSE(zo::tools::hasExtension("rec.avi", ".mp4"));
  EXPECT_FALSE(zo::tools::hasExtension("rec.mp4.part", ".mp4"));
  EXPECT_FALSE(zo::tools::hasExtension(".mp4", ".mp4"));
  EXPECT_FALSE(zo::tools::hasExtension("", ".mp4"));
}

// The cap of 1e12 ms equals 1e9 s, the largest number of seconds the table above accepts. Negative
// and NaN waits become 0.
TEST(CameraArgs, WaitsInMillisecondsStayInRange) {
  EXPECT_EQ(zo::tools::toMs(2.5).count(), 2500);
  EXPECT_EQ(zo::tools::toMs(-3).count(), 0);
  EXPECT_EQ(zo::tools::toMs(std::nan("")).count(), 0);
  EXPECT_EQ(zo::tools::toMs(1e300).count(), int64_t(1e12));
}

}  // namespace
