// Listen and talk of a camera over the in-memory stack, against a simulated camera: device
// sound is decoded into 20 ms blocks; microphone blocks reach the camera on channel 1 in the
// sizes of each transport; talk and listen survive quick stops and restarts.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "platform/dispatch.h"
#include "sdk/audio/AudioRecorder.h"
#include "sdk/audio/OpenALPlayer.h"
#include "sdk/audio/g711.h"
#include "sdk/control/ZoCameraImpl.h"
#include "sdk/data/ZoAnnexB.h"
#include "tests/sdk/camera/camera_test_util.h"
#include "tests/sdk/camera/file_util.h"
#include "tests/sdk/camera/sound_capture.h"
#include "tests/wait_until.h"

namespace {

using namespace std::chrono_literals;
using zo::test::waitUntil;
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
    ASSERT_TRUE(connectAndWait(cam, rec));
    auto& stats = sim.stats();
    for (int round = 0; round < 3; ++round) {
      int before = stats.talkFrames;
      cam.startTalk();
      // 200 ms of talk: ten blocks on transport 0, two 100 ms writes on transport 1.
      ASSERT_TRUE(waitUntil([&] { return stats.talkFrames >= before + 2; }, 30s)) << "round " << round;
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
    EXPECT_TRUE(waitUntil([&] { return stats.talkFrames >= before + 2; }, 30s))
        << "talk after quick restarts";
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

namespace {

// A camera logged in to one simulated device over the native stack; members are made in order.
class CameraSoundDevices : public ::testing::Test {
 protected:
  static ZoCameraPeerConfig talkDevice() {
    seedPrefix("TALK", 0, 1);
    ZoCameraPeerConfig config;
    config.uid = kUid;
    config.pass = "123";
    return config;
  }
  void SetUp() override { ASSERT_TRUE(connectAndWait(cam, rec)); }

  SimulatedCameras sim{0, talkDevice()};
  StateRecorder rec;
  ZoCamera cam{kUid, "admin", "123"};
};

}  // namespace

// Talk without a microphone and listening without a sound output are refused: the camera is asked
// for neither and nothing is left half started, so both start once their device is there.
TEST_F(CameraSoundDevices, TalkAndListenAreRefusedWithoutTheirDeviceAndStartOnceItIsThere) {
  auto asked = [&](int command) {
    auto counts = sim.peer().commandCounts();
    return counts.count(command) ? counts[command] : 0;
  };

  const std::string missing = ::testing::TempDir() + "/no-such-microphone.pcm";
  std::remove(missing.c_str());
  struct Case {
    const char* name;
    std::function<void()> setUp;
  } noMicrophone[] = {
      {"the file named by ZO_CAPTURE_FILE is missing",
       [&] { setenv("ZO_CAPTURE_FILE", missing.c_str(), 1); }},
      {"no capture source at all", [] { ZoSetCaptureSourceFactory([] { return nullptr; }); }},
  };
  for (const Case& c : noMicrophone) {
    SCOPED_TRACE(c.name);
    c.setUp();
    EXPECT_FALSE(cam.startTalk());
    unsetenv("ZO_CAPTURE_FILE");
    ZoSetCaptureSourceFactory({});
  }
  ASSERT_TRUE(zo::openal::useOutput(zo::openal::Output::None));
  EXPECT_FALSE(cam.startListening());

  // The microphone is back: talk starts, and the camera was asked for it once.
  {
    CaptureFromMemory capture;
    ASSERT_TRUE(cam.startTalk());
    ASSERT_TRUE(waitUntil([&] { return sim.stats().talkFrames >= 2; }, 30s));
    cam.stopTalk();
  }
  EXPECT_EQ(asked(0x1011), 1);
  EXPECT_EQ(asked(0x3103), 0);
  // Blocks taken by a sink need no output device.
  {
    SoundCapture sound(cam);
    EXPECT_TRUE(cam.startListening());
    EXPECT_TRUE(waitUntil([&] { return asked(0x3103) == 1; }, 30s));
    cam.stopListening();
  }
  zo::openal::useOutput(zo::openal::Output::Default);
  cam.disconnect();
}

namespace {

// A microphone that can be pulled out: it gives sound until `pulled`, then nothing, and says so.
class PullableMicrophone : public ZoFileCaptureSource {
 public:
  explicit PullableMicrophone(std::shared_ptr<std::atomic<bool>> pulled)
      : ZoFileCaptureSource(sinePcm(8000 * 30), true), pulled_(std::move(pulled)) {}
  int available() override { return *pulled_ ? 0 : ZoFileCaptureSource::available(); }
  bool lost() override { return *pulled_; }

 private:
  std::shared_ptr<std::atomic<bool>> pulled_;
};

struct SoundLostCounter : CameraIOSessionProtocol {
  void receiveSoundDeviceLost(ZoCamera*, bool talk) override { ++(talk ? talkLost : listenLost); }
  std::atomic<int> talkLost{0}, listenLost{0};
};

}  // namespace

// The microphone pulled out while talking: the camera says so once, sends nothing more, and a
// new talk once a microphone is there again sends again.
TEST_F(CameraSoundDevices, AMicrophoneLostWhileTalkingIsReportedOnceAndTalkStartsAgain) {
  SoundLostCounter lost;
  cam.registerIOSessionDelegate(&lost);
  auto pulled = std::make_shared<std::atomic<bool>>(false);
  ZoSetCaptureSourceFactory([pulled] { return std::make_unique<PullableMicrophone>(pulled); });
  ASSERT_TRUE(cam.startTalk());
  ASSERT_TRUE(waitUntil([&] { return sim.stats().talkFrames >= 2; }, 30s));
  *pulled = true;
  ASSERT_TRUE(waitUntil([&] { return lost.talkLost == 1; }, 30s)) << "the lost microphone is not reported";
  const uint64_t captured = cam.talkStatistics().captured;
  std::this_thread::sleep_for(100ms);  // ten polls of the capture thread: nothing may follow
  EXPECT_EQ(cam.talkStatistics().captured, captured);
  EXPECT_EQ(lost.talkLost, 1);
  EXPECT_EQ(lost.listenLost, 0);
  cam.stopTalk();

  *pulled = false;
  const int frames = sim.stats().talkFrames;
  ASSERT_TRUE(cam.startTalk());
  EXPECT_TRUE(waitUntil([&] { return sim.stats().talkFrames >= frames + 2; }, 30s))
      << "no talk after the return";
  cam.stopTalk();
  EXPECT_EQ(lost.talkLost, 1);
  ZoSetCaptureSourceFactory({});
  cam.unregisterIOSessionDelegate(&lost);
  cam.disconnect();
}

TEST(CameraListen, DeviceSoundIsDecodedIntoBlocksAndRestarts) {
  std::string dir = ::testing::TempDir() + "/cam_listen";
  std::system(("mkdir -p " + testfiles::shellWord(dir)).c_str());
  std::string clip = dir + "/clip.h264";
  if (!testfiles::makeH264Clip(clip, 1, "320x240")) GTEST_SKIP() << "ffmpeg with an H.264 encoder is needed";
  std::vector<std::vector<uint8_t>> frames;
  ASSERT_TRUE(ZoReadAccessUnits(clip.c_str(), 4, &frames));

  // Every 20 ms of device sound is the same 160 A-law codes, so every block decodes alike.
  std::vector<uint8_t> pattern(160);
  for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = uint8_t(i * 3 + 1);
  std::vector<uint8_t> expect(320);
  g711_decode(reinterpret_cast<int16_t*>(expect.data()), pattern.data(), 160, G711_ALAW);

  // Blocks go to the test's sink; no sound device is opened.
  zo::openal::useOutput(zo::openal::Output::None);
  zo::dispatch::setMainThread();
  seedPrefix("TALK", 0, 1);
  ZoCameraPeerConfig config = liveCameraConfig(kUid, frames, 320, 240);
  for (int k = 0; k < 10; ++k)
    config.liveAudio.insert(config.liveAudio.end(), pattern.begin(), pattern.end());
  SimulatedCameras sim(0, config);
  StateRecorder rec;
  ZoCamera cam(kUid, "admin", "123");
  SoundCapture sound(cam);
  ASSERT_TRUE(connectAndWait(cam, rec));
  cam.startLiveShow(0);
  for (int round = 0; round < 3; ++round) {
    uint64_t before = cam.soundBlocksPlayed();
    cam.startListening();
    ASSERT_TRUE(waitUntil([&] { return cam.soundBlocksPlayed() >= before + 5; }, 30s)) << "round " << round;
    cam.stopListening();
  }
  for (int i = 0; i < 20; ++i) {
    cam.startListening();
    cam.stopListening();
  }
  uint64_t quick = cam.soundBlocksPlayed();
  cam.startListening();
  EXPECT_TRUE(waitUntil([&] { return cam.soundBlocksPlayed() >= quick + 5; }, 30s))
      << "sound after quick restarts";
  cam.stopListening();
  uint64_t played = cam.soundBlocksPlayed();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(cam.soundBlocksPlayed(), played) << "no sound after stopListening";
  cam.stopLiveShow();
  cam.disconnect();
  std::vector<ZoSoundBlock> blocks = sound.blocks();
  ASSERT_FALSE(blocks.empty());
  for (const auto& b : blocks) EXPECT_EQ(b.pcm, expect);
}

// The camera's sound gain is the client's own output level: the sound thread applies it to its
// player before each block, so a recorded sound file is heard at that level, and a new level takes
// effect while it plays. Rendered through OpenAL Soft's loopback device.
TEST(CameraSoundGain, RecordedSoundIsHeardAtTheCamerasLevel) {
  ASSERT_TRUE(zo::openal::useOutput(zo::openal::Output::Loopback, 8000));
  std::vector<int16_t> pcm(160 * 500, 16000);  // ten seconds of one loud level
  std::vector<uint8_t> alaw(pcm.size());
  g711_encode(pcm.data(), alaw.data(), int(pcm.size()), G711_ALAW);
  int16_t level = 0;
  g711_decode(&level, alaw.data(), 1, G711_ALAW);
  std::string path = ::testing::TempDir() + "/gain.g711";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_TRUE(f);
  std::fwrite(alaw.data(), 1, alaw.size(), f);
  std::fclose(f);

  // Renders until a sample louder than `above` comes out, then `more` renders after it; returns
  // the loudest sample heard (0 when nothing came out within ten seconds).
  auto loudest = [](int above, int more) {
    int peak = 0;
    std::vector<int16_t> out(400);
    auto end = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < end && more > 0) {
      if (zo::openal::users() > 0 && zo::openal::renderLoopback(out.data(), int(out.size())))
        for (int16_t v : out) peak = std::max(peak, std::abs(int(v)));
      if (peak > above) --more;
      std::this_thread::sleep_for(5ms);
    }
    return peak;
  };
  ZoCamera cam(kUid, "admin", "123");
  cam.setSoundGain(0.25f);
  EXPECT_FLOAT_EQ(cam.soundGain(), 0.25f);
  cam.startPlayRecordAudio(path);
  EXPECT_NEAR(loudest(0, 10), 0.25 * level, 0.05 * level);
  cam.setSoundGain(1.0f);
  EXPECT_NEAR(loudest(level / 2, 3), level, 0.05 * level);
  cam.stopPlayRecordAudio();
  zo::openal::useOutput(zo::openal::Output::Default);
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
  // A few blocks reach the file (each written block is flushed there at once).
  EXPECT_TRUE(waitUntil(
      [&] {
        std::error_code ec;
        return std::filesystem::file_size(path, ec) >= 5 * 160 && !ec;
      },
      30s));
  int size = cam.stopRecordingAudio();
  EXPECT_GT(size, 0);
  EXPECT_EQ(size % 160, 0) << "whole 20 ms blocks";
  // The file holds the capture as A-law: FFmpeg reads it back.
  std::string cmd = "ffprobe -v error -f alaw -ar 8000 -ac 1 -show_entries stream=codec_name -of csv=p=0 " +
                    testfiles::shellWord(path);
  if (std::system("ffprobe -version >/dev/null 2>&1") == 0) {
    FILE* p = popen(cmd.c_str(), "r");
    char buf[64] = {};
    ASSERT_TRUE(p);
    ASSERT_TRUE(fgets(buf, sizeof buf, p));
    pclose(p);
    EXPECT_EQ(std::string(buf), "pcm_alaw\n");
  }
}
