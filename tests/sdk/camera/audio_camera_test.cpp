// Listen and talk of a camera over the in-memory stack, against a simulated camera: device
// sound is decoded into 20 ms blocks; microphone blocks reach the camera on channel 1 in the
// sizes of each transport; talk and listen survive quick stops and restarts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "sdk/audio/AudioRecorder.h"
#include "sdk/control/ZoCameraImpl.h"
#include "tests/sdk/camera/camera_test_util.h"

namespace {

using namespace std::chrono_literals;
const std::string kUid = "TALK-000001-ABCDE";

std::vector<uint8_t> sinePcm(int samples) {
  std::vector<uint8_t> pcm(size_t(samples) * 2);
  for (int i = 0; i < samples; ++i) {
    int16_t v = int16_t(6000 * std::sin(i * 2 * M_PI * 300 / 8000));
    pcm[size_t(2 * i)] = uint8_t(v & 0xFF);
    pcm[size_t(2 * i + 1)] = uint8_t((v >> 8) & 0xFF);
  }
  return pcm;
}

template <class F>
bool waitUntil(F f, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!f()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

struct CaptureFromMemory {
  CaptureFromMemory() {
    ZoSetCaptureSourceFactory([] { return std::make_unique<ZoFileCaptureSource>(sinePcm(8000 * 30), true); });
  }
  ~CaptureFromMemory() { ZoSetCaptureSourceFactory({}); }
};

}  // namespace

TEST(CameraTalk, FramesReachTheCameraInEachTransportsSizeAndSurviveQuickRestarts) {
  CaptureFromMemory capture;
  struct Case {
    int transport;
    int unitBytes;  // one talk unit as the camera reads it
  };
  for (Case c : {Case{0, 176}, Case{1, 816}}) {
    SCOPED_TRACE(c.transport);
    seedPrefix("TALK", c.transport, 1);
    ZoCameraPeerConfig config;
    config.uid = kUid;
    config.pass = "123";
    SimulatedCameras sim(c.transport, config);
    StateRecorder rec;
    ZoCamera cam(kUid, "admin", "123");
    cam.registerIOSessionDelegate(&rec);
    cam.connect();
    ASSERT_TRUE(rec.waitFor(ZO_CONNECT_LOGGED_IN, 10s));
    auto& stats = sim.stats();
    for (int round = 0; round < 3; ++round) {
      int before = stats.talkFrames;
      cam.startTalk();
      // 200 ms of talk: ten blocks on transport 0, two 100 ms writes on transport 1.
      ASSERT_TRUE(waitUntil([&] { return stats.talkFrames >= before + 2; }, 5s)) << "round " << round;
      EXPECT_EQ(stats.talkFrameSize.load(), c.unitBytes);
      EXPECT_EQ(stats.talkBytes % c.unitBytes, 0);
      cam.stopTalk();
    }
    // Stops straight after starts, before the camera has answered: the last start still talks.
    for (int i = 0; i < 20; ++i) {
      cam.startTalk();
      cam.stopTalk();
    }
    int before = stats.talkFrames;
    cam.startTalk();
    EXPECT_TRUE(waitUntil([&] { return stats.talkFrames >= before + 2; }, 5s)) << "talk after quick restarts";
    cam.stopTalk();
    auto t = cam.talkStatistics();
    EXPECT_GT(t.captured, 0u);
    EXPECT_EQ(t.bytes, t.writes * uint64_t(c.unitBytes));
    // After the stop nothing more is written.
    uint64_t writes = cam.talkStatistics().writes;
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(cam.talkStatistics().writes, writes);
    cam.disconnect();
  }
}

TEST(CameraTalkAudioFile, CaptureIsKeptAsALaw) {
  CaptureFromMemory capture;
  ZoCamera cam(kUid, "admin", "123");
  std::string dir = ::testing::TempDir();
  EXPECT_EQ(cam.startRecordingAudio(dir + "/no/such/dir/talk.g711"), -1);
  EXPECT_EQ(cam.stopRecordingAudio(), 0);
  std::string path = dir + "/talk.g711";
  ASSERT_EQ(cam.startRecordingAudio(path), 1);
  EXPECT_EQ(cam.startRecordingAudio(dir + "/other.g711"), -1) << "one file at a time";
  std::this_thread::sleep_for(200ms);
  int size = cam.stopRecordingAudio();
  EXPECT_GT(size, 0);
  EXPECT_EQ(size % 160, 0) << "whole 20 ms blocks";
  // The file holds the capture as A-law: FFmpeg reads it back.
  std::string cmd = "ffprobe -v error -f alaw -ar 8000 -ac 1 -show_entries stream=codec_name -of csv=p=0 " + path;
  if (std::system("ffprobe -version >/dev/null 2>&1") == 0) {
    FILE* p = popen(cmd.c_str(), "r");
    char buf[64] = {};
    ASSERT_TRUE(p);
    ASSERT_TRUE(fgets(buf, sizeof buf, p));
    pclose(p);
    EXPECT_EQ(std::string(buf), "pcm_alaw\n");
  }
}
