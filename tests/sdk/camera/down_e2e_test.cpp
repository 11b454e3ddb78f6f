// End to end in the test's own network namespace, over each stack: `zo-cli download` against
// `zo-sim camera --sd DIR`. The list shows the card; a raw AVI download is the camera's file
// (cmp), a raw H.264 download is the stream the camera sends and plays in the local-file player; an MP4
// download passes ffprobe and decodes without an error; every download reports progress up to 100 %.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "sdk/control/ZoFraming.h"
#include "tests/sdk/camera/down_util.h"
#include "tests/sdk/camera/e2e_util.h"
#include "tools/sim/ZoCameraPeer.h"
#include "tools/sim/ZoMemoryStack.h"

namespace {

using namespace e2e;

class DownloadEndToEnd : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    if (!rig_.prepare(GetParam(), "down" + stackName(GetParam())))
      GTEST_SKIP() << "zo-sim / zo-cli not built";
  }
  CameraRig rig_;
};

TEST_P(DownloadEndToEnd, ListsAndDownloadsRawAndMp4) {
  const std::string& home = rig_.home();
  std::string sd = home + "/sd", sound = home + "/sound.alaw";
  if (!makeSdCard(sd)) GTEST_SKIP() << "ffmpeg with an H.264 encoder is needed";
  ASSERT_EQ(
      std::system(("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=8000 -t 2 -ac 1 -f alaw " +
                   shellWord(sound))
                      .c_str()),
      0);
  ASSERT_EQ(rig_.start({"--sd", sd, "--audio", sound}), "");
  std::string log;

  EXPECT_EQ(rig_.cli("download", {"--list", "--day", "20240315"}, log), 0);
  EXPECT_NE(log.find("recording 20240315120000 20240315120002"), std::string::npos) << log;
  EXPECT_NE(log.find("recording 20240315130000 "), std::string::npos) << log;
  EXPECT_NE(log.find("recordings 2"), std::string::npos) << log;

  // Raw AVI: the camera's own file.
  EXPECT_EQ(rig_.cli("download",
                     {"--file", "20240315130000", "--raw", "--out", home + "/a", "--seconds", "60"}, log),
            0);
  EXPECT_NE(log.find("progress 100%"), std::string::npos) << log;
  EXPECT_EQ(shell("cmp '" + home + "/a.avi' '" + sd + "/" + kSdAviName + "' && echo same"), "same") << log;

  // Raw H.264: the stream information and the frame stream the camera sends for the recording.
  EXPECT_EQ(
      rig_.cli("download",
               {"--file", "20240315120000", "--raw", "--out", home + "/r.h264", "--seconds", "60"}, log),
      0);
  EXPECT_NE(log.find("progress 100%"), std::string::npos) << log;
  {
    ZoCameraPeerConfig config;
    config.sdDir = sd;
    std::string bytes = slurp(sound);
    config.liveAudio.assign(bytes.begin(), bytes.end());
    ZoMemoryStack stack;
    ZoCameraPeer peer(stack, config, nullptr);
    ZoSimSdCard card;
    ASSERT_TRUE(card.load(sd));
    const ZoSimRecording* rec = nullptr;
    for (const auto& r : card.all())
      if (!r.avi) rec = &r;
    ASSERT_NE(rec, nullptr);
    std::vector<uint8_t> expect = peer.downloadStream(*rec);
    std::string got = slurp(home + "/r.h264");
    ASSERT_EQ(got.size(), expect.size() + 16);
    EXPECT_TRUE(std::equal(expect.begin(), expect.end(), reinterpret_cast<const uint8_t*>(got.data()) + 16));
  }
  // The raw download plays in the local-file player to its end, with every picture.
  {
    std::string played = home + "/play.log";
    EXPECT_EQ(Child({rig_.cliPath(), "play", home + "/r.h264"}, played, rig_.clientEnv()).wait(), 0);
    std::string out = slurp(played);
    EXPECT_NE(out.find("state 0"), std::string::npos) << out;
    EXPECT_NE(out.find("state 3"), std::string::npos) << out;
    size_t decoded = 0;
    for (size_t at = out.find("state 2 "); at != std::string::npos; at = out.find("state 2 ", at + 1))
      ++decoded;
    EXPECT_EQ(decoded, 50u) << out;
    EXPECT_EQ(out.find("pictures 0\n"), std::string::npos) << out;
  }

  // MP4: H.264 with the sound as AAC, every picture, no decoding error.
  EXPECT_EQ(rig_.cli("download",
                     {"--file", "20240315120000", "--mp4", "--out", home + "/m", "--seconds", "60"}, log),
            0);
  EXPECT_NE(log.find("progress 100%"), std::string::npos) << log;
  std::string mp4 = home + "/m.mp4";
  EXPECT_EQ(shell("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + shellWord(mp4)),
            "h264\naac");
  EXPECT_EQ(shell("ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of "
                  "csv=p=0 " +
                  shellWord(mp4)),
            "50");
  EXPECT_EQ(shell("ffmpeg -v error -i " + shellWord(mp4) + " -f null - 2>&1"), "");

  // A recording the card does not have: no download, a non-zero exit.
  EXPECT_NE(rig_.cli("download",
                     {"--file", "20240315140000", "--mp4", "--out", home + "/x", "--seconds", "3"}, log),
            0);
}

// Lists the camera gets wrong: counts larger than the entries sent show only what came; a list
// that never ends stops at the time-out as incomplete; a refused list says so.
TEST_P(DownloadEndToEnd, ListFaultsEndClearly) {
  if (GetParam() != 1) GTEST_SKIP() << "the list parsing does not depend on the stack";
  struct Case {
    const char* fault;
    int code;
    const char* line;
  } cases[] = {{"lying-count", 0, "recordings 2\n"},
               {"never-ending", 1, "(incomplete)"},
               {"fail", 1, "recordings 0 (refused)"}};
  const std::string& home = rig_.home();
  std::string sd = home + "/sd";
  if (!makeSdCard(sd)) GTEST_SKIP() << "ffmpeg with an H.264 encoder is needed";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    CameraRig rig;
    ASSERT_TRUE(rig.prepare(1, std::string("downlist-") + c.fault));
    ASSERT_EQ(rig.start({"--sd", sd, "--list-fault", c.fault, "--list-per-packet", "1"}), "");
    std::string log;
    EXPECT_EQ(rig.cli("download", {"--list", "--timeout", "8"}, log), c.code) << log;
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
  }
}

// A talk-audio file sent as recorded audio arrives whole at the camera, its last chunk flagged.
TEST_P(DownloadEndToEnd, RecordedAudioArrivesWithTheLastChunkFlag) {
  const std::string& home = rig_.home();
  std::string file = home + "/talk.g711";
  {
    std::ofstream out(file, std::ios::binary);
    for (int i = 0; i < 20000; ++i) out.put(char(0xD5 ^ (i & 0x7F)));
  }
  ASSERT_EQ(rig_.start(), "");
  std::string log;
  EXPECT_EQ(rig_.cli("recaudio", {"--file", file, "--seconds", "30"}, log), 0);
  EXPECT_NE(log.find("audio_state 2 20000/20000"), std::string::npos) << log;
  // Three chunks (8176, 8176 and 1648 bytes), the last one flagged.
  std::string camera =
      rig_.cameraLog("recorded audio: chunks 3, bytes 20000, last flags 1", std::chrono::seconds(15));
  EXPECT_NE(camera.find("recorded audio: chunks 3, bytes 20000, last flags 1"), std::string::npos) << camera;
}

INSTANTIATE_TEST_SUITE_P(Stacks, DownloadEndToEnd, ::testing::Values(1, 0),
                         [](const auto& info) { return stackName(info.param); });

}  // namespace
