// The command line of zo-cli's camera commands: what is taken, and what is refused so that the
// command prints its usage instead of running with a value the operator did not mean.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tools/common/camera_args.h"

namespace {

using zo::tools::CameraArgs;

struct Parsed {
  bool ok = false;
  CameraArgs args;
};

Parsed parse(std::vector<std::string> words) {
  words.insert(words.begin(), "zo-cli-command");
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  Parsed p;
  p.ok = zo::tools::parseCameraArgs(int(argv.size()), argv.data(), {"--out"}, {"--raw"}, &p.args);
  return p;
}

TEST(CameraArgs, SecondsAndTimeOutAreNumbersOfSecondsOrTheLineIsRefused) {
  struct Case {
    std::string given;
    bool ok;
    double seconds;
  };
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
      if (p.ok && c.ok) {
        EXPECT_EQ(std::string(option) == "--seconds" ? p.args.seconds : p.args.timeout, c.seconds);
      }
    }
  }
}

TEST(CameraArgs, PositionalsOptionsAndFlags) {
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

TEST(CameraArgs, WaitsInMillisecondsStayInRange) {
  EXPECT_EQ(zo::tools::toMs(2.5).count(), 2500);
  EXPECT_EQ(zo::tools::toMs(-3).count(), 0);
  EXPECT_EQ(zo::tools::toMs(std::nan("")).count(), 0);
  EXPECT_EQ(zo::tools::toMs(1e300).count(), int64_t(1e12));
}

}  // namespace
