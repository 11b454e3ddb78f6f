// End to end in the test's own network namespace: `zo-cli record` against `zo-sim camera` with
// live H.264 and A-law sound, over each stack; the file is checked with ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "sdk/data/zo_rec_mp4old.h"
#include "tests/sdk/camera/e2e_util.h"

namespace {

using namespace e2e;

class StoreEndToEnd : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (!rig_.prepare(GetParam(), "store" + stackName(GetParam())))
      GTEST_SKIP() << "zo-sim / zo-cli not built";
  }
  // The camera's options for a 4 s clip and its sound, each looped; none when ffmpeg cannot make
  // them (the test skips).
  std::vector<std::string> clipAndSound() {
    const std::string clip = rig_.home() + "/clip.h264", sound = rig_.home() + "/sound.alaw";
    if (!makeClip(clip, 4) ||
        std::system(
            ("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=8000 -t 4 -ac 1 -f alaw " +
             shellWord(sound))
                .c_str()) != 0)
      return {};
    return {"--live", clip, "--audio", sound};
  }
  CameraRig rig_;
};

// Ten seconds of recording: the clip (looped by the camera) and its sound.
TEST_P(StoreEndToEnd, RecordsLiveVideoAndSoundToMp4) {
  const std::string out = rig_.home() + "/rec.mp4";
  const auto media = clipAndSound();
  if (media.empty()) GTEST_SKIP() << "ffmpeg with an H.264 encoder is needed";
  ASSERT_EQ(rig_.start(media), "");
  std::string log;
  EXPECT_EQ(rig_.cli("record", {"--seconds", "10", "--timeout", "25", "--out", out}, log), 0);
  SCOPED_TRACE(log);
  EXPECT_NE(log.find("play_state 3 640x360"), std::string::npos);
  EXPECT_NE(log.find("play_state 4 640x360"), std::string::npos);
  EXPECT_EQ(shell("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + shellWord(out)),
            "h264\naac");
  double seconds = std::atof(
      shell("ffprobe -v error -show_entries format=duration -of csv=p=0 " + shellWord(out)).c_str());
  EXPECT_GE(seconds, 9.0);
  EXPECT_LE(seconds, 11.0);
  EXPECT_EQ(shell("ffmpeg -v error -i " + shellWord(out) + " -f null - 2>&1"), "");
}

// A recording whose file cannot be made (the name is taken): the recorder reports the failure,
// zo-cli names the file and exits 1 instead of claiming a recording, and the earlier file stays.
TEST_P(StoreEndToEnd, ReportsARecordingWhoseFileCouldNotBeMade) {
  const std::string& home = rig_.home();
  std::string clip = home + "/clip.h264", out = home + "/taken.mp4";
  if (!makeClip(clip, 2)) GTEST_SKIP() << "ffmpeg with an H.264 encoder is needed";
  { std::ofstream(out) << "an earlier file"; }
  ASSERT_EQ(rig_.start({"--live", clip}), "");
  std::string log;
  EXPECT_EQ(rig_.cli("record", {"--seconds", "2", "--timeout", "25", "--out", out}, log), 1);
  EXPECT_NE(log.find("record: " + out + " could not be written or ended"), std::string::npos) << log;
  EXPECT_EQ(log.find("recorded "), std::string::npos) << log;
  EXPECT_EQ(slurp(out), "an earlier file");
}

// A recorder killed mid-recording (SIGKILL: nothing of it runs after) leaves its file without an
// index; the journal beside it finishes the file with what was recorded, sound included.
TEST_P(StoreEndToEnd, ARecordingKilledMidwayIsFinishedFromItsJournal) {
  const std::string& home = rig_.home();
  const std::string out = home + "/killed.mp4", journal = out + MP4_JOURNAL_SUFFIX;
  const auto media = clipAndSound();
  if (media.empty()) GTEST_SKIP() << "ffmpeg with an H.264 encoder is needed";
  ASSERT_EQ(rig_.start(media), "");
  Env envs = rig_.clientEnv();
  Child recorder({rig_.cliPath(), "record", CameraRig::kUid, "admin", "123", "--seconds", "60", "--timeout",
                  "25", "--out", out},
                 home + "/killed.log", envs);
  // Killed once the journal names about two seconds of pictures and sound (some 20 bytes each).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  auto journalBytes = [&] {
    std::error_code ec;
    const auto n = std::filesystem::file_size(journal, ec);
    return ec ? 0 : n;
  };
  while (journalBytes() < 2000 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_GE(journalBytes(), 2000u) << slurp(home + "/killed.log");
  kill(recorder.pid(), SIGKILL);
  EXPECT_EQ(recorder.wait(), 128 + SIGKILL);
  EXPECT_NE(shell("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + shellWord(out) + " 2>&1"),
            "h264\naac")
      << "a killed recorder's file has no index";
  uint32_t ms = 0;
  ASSERT_EQ(MP4_RecoverFile(out.c_str(), journal.c_str(), &ms), MP4_OK);
  EXPECT_FALSE(std::filesystem::exists(journal));
  EXPECT_EQ(shell("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + shellWord(out)),
            "h264\naac");
  const double seconds = std::atof(
      shell("ffprobe -v error -select_streams v -show_entries stream=duration -of csv=p=0 " + shellWord(out))
          .c_str());
  EXPECT_GE(seconds, 1.0);
  EXPECT_NEAR(seconds, ms / 1000.0, 0.05);
  EXPECT_EQ(shell("ffmpeg -v error -i " + shellWord(out) + " -f null - 2>&1"), "");
}

INSTANTIATE_TEST_SUITE_P(Stacks, StoreEndToEnd, ::testing::Values(1, 0),
                         [](const auto& info) { return stackName(info.param); });

}  // namespace
