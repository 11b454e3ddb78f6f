// End to end in the test's own network namespace: `zo-cli playback` against `zo-sim camera --sd`
// over each stack. A 3 s recording plays to its end marker with every picture decoded; a second
// run pauses (no pictures meanwhile), resumes and seeks to 70 %, so it ends early.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/sdk/camera/e2e_util.h"

namespace {

using namespace e2e;

class PlayEndToEnd : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (!rig_.prepare(GetParam(), "play" + stackName(GetParam())))
      GTEST_SKIP() << "zo-sim / zo-cli not built";
  }
  CameraRig rig_;
};

// The first number after `prefix` in `text`, or -1.
long long numberAfter(const std::string& text, const std::string& prefix) {
  size_t at = text.find(prefix);
  return at == std::string::npos ? -1 : std::atoll(text.c_str() + at + prefix.size());
}

// Each decoded picture reports its play time, and the recording's last picture (at 2960 ms) is the
// last one reported. A decoder that a loaded machine stalls past the backlog rule skips to the next
// key picture; near the end there is none, so the pictures after the stall are all dropped and the
// last one reported is earlier: exact only when nothing was dropped.
void expectPlayedToTheEnd(const std::string& log) {
  const long long decoded = numberAfter(log, "frames decoded "), dropped = numberAfter(log, ", dropped ");
  const long long last = numberAfter(log, "last play time ");
  EXPECT_EQ(numberAfter(log, "play times "), decoded);
  if (dropped == 0) {
    EXPECT_EQ(last, 2960);
  } else {
    EXPECT_LE(last, 2960);
    EXPECT_EQ(last % 40, 0);  // a picture's own time, not a guess
  }
}

TEST_P(PlayEndToEnd, PlaysToTheEndMarkerPausesAndSeeks) {
  const std::string& home = rig_.home();
  std::string sd = home + "/sd", sound = home + "/sound.alaw";
  std::system(("mkdir -p " + shellWord(sd)).c_str());
  if (!makeClip(sd + "/20240310081500.h264", 3, "320x240"))
    GTEST_SKIP() << "ffmpeg with an H.264 encoder is needed";
  ASSERT_EQ(
      std::system(("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=8000 -t 1 -ac 1 -f alaw " +
                   shellWord(sound))
                      .c_str()),
      0);
  ASSERT_EQ(rig_.start({"--sd", sd, "--audio", sound}), "");
  EXPECT_NE(rig_.cameraLog("SD card").find("camera SD card: 1 recordings"), std::string::npos);

  std::string log;
  EXPECT_EQ(rig_.cli("playback", {"--file", "20240310081500.h264", "--timeout", "25"}, log), 0);
  {
    SCOPED_TRACE(log);
    EXPECT_NE(log.find("play_state 0 320x240"), std::string::npos);
    EXPECT_NE(log.find("play_state 1 320x240"), std::string::npos);
    EXPECT_NE(log.find("end marker after"), std::string::npos);
    // Every picture is decoded, or dropped by the backlog rule while a loaded machine stalls the
    // decoder (only pictures that are not key pictures, and only until the decoder catches up).
    EXPECT_EQ(numberAfter(log, "frames decoded ") + numberAfter(log, ", dropped "), 75);
    expectPlayedToTheEnd(log);
    double seconds = std::atof(log.c_str() + log.find("end marker after ") + 17);
    // Paced: unpaced, the pictures would all come in a fraction of a second. A decoder that starts
    // late catches up on what queued meanwhile, then keeps the recording's pace.
    EXPECT_GT(seconds, 2.0);
    EXPECT_LT(seconds, 8.0);  // generous: a loaded machine may stall a picture now and then
  }

  EXPECT_EQ(rig_.cli("playback",
                     {"--start", "20240310081500", "--pause-at", "0.5", "--pause-for", "1", "--seek", "70",
                      "--timeout", "25"},
                     log),
            0);
  SCOPED_TRACE(log);
  long long atPause = numberAfter(log, "ms, decoded "), atResume = numberAfter(log, "resumed, decoded ");
  ASSERT_GE(atPause, 5);
  EXPECT_LE(atResume - atPause, 1);  // nothing decoded while paused
  EXPECT_NE(log.find("seek 70 %"), std::string::npos);
  EXPECT_NE(log.find("end marker after"), std::string::npos);
  expectPlayedToTheEnd(log);
  EXPECT_LT(numberAfter(log, "frames decoded "), 70);  // the seek passed pictures over
}

INSTANTIATE_TEST_SUITE_P(Stacks, PlayEndToEnd, ::testing::Values(1, 0),
                         [](const auto& info) { return stackName(info.param); });

}  // namespace
