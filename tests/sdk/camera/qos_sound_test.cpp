// Live sound over the in-memory stack: the simulated camera sends each transport's sound-frame
// size (one 20 ms block on the LKCS form, five on the native one) and the camera decodes both into
// the same 20 ms blocks, in order and 20 ms apart.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>

#include "platform/dispatch.h"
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
const std::string kUid = "QSND-000001-ABCDE";

}  // namespace

TEST(CameraSoundFrames, EachTransportsFrameSizeDecodesIntoWholeBlocks) {
  std::string dir = ::testing::TempDir() + "/cam_sound_frames";
  std::system(("mkdir -p " + testfiles::shellWord(dir)).c_str());
  std::string clip = dir + "/clip.h264";
  if (!testfiles::makeH264Clip(clip, 1, "320x240")) GTEST_SKIP() << "ffmpeg with an H.264 encoder is needed";
  std::vector<std::vector<uint8_t>> frames;
  ASSERT_TRUE(ZoReadAccessUnits(clip.c_str(), 4, &frames));

  // Ten different 20 ms blocks of A-law codes, looped: each decoded block must be one of them
  // whole, and consecutive blocks must follow each other in order and in time.
  constexpr int kBlocks = 10;
  std::vector<uint8_t> sound;
  std::vector<std::vector<uint8_t>> expect;
  for (int b = 0; b < kBlocks; ++b) {
    std::vector<uint8_t> codes(160);
    for (size_t i = 0; i < codes.size(); ++i) codes[i] = uint8_t(i * 3 + 17 * b + 1);
    sound.insert(sound.end(), codes.begin(), codes.end());
    std::vector<uint8_t> pcm(320);
    g711_decode(reinterpret_cast<int16_t*>(pcm.data()), codes.data(), 160, G711_ALAW);
    expect.push_back(pcm);
  }
  zo::openal::useOutput(zo::openal::Output::None);
  zo::dispatch::setMainThread();

  for (int transport : {0, 1}) {
    SCOPED_TRACE(transport == 1 ? "native" : "lkcs");
    seedPrefix("QSND", transport, 1);
    ZoCameraPeerConfig config = liveCameraConfig(kUid, frames, 320, 240);
    config.liveAudio = sound;
    SimulatedCameras sim(transport, config);
    StateRecorder rec;
    ZoCamera cam(kUid, "admin", "123");
    SoundCapture sound(cam);
    ASSERT_TRUE(connectAndWait(cam, rec));
    cam.startLiveShow(0);
    cam.startListening();
    EXPECT_TRUE(waitUntil([&] { return cam.soundBlocksPlayed() >= 25; }, 10s));
    cam.stopListening();
    cam.stopLiveShow();
    cam.unregisterIOSessionDelegate(&rec);
    cam.disconnect();

    std::vector<ZoSoundBlock> blocks = sound.blocks();
    ASSERT_GE(blocks.size(), 25u);
    int previous = -1;
    uint32_t previousTime = 0;
    int inOrder = 0;
    for (const auto& b : blocks) {
      int which = -1;
      for (int k = 0; k < kBlocks; ++k)
        if (b.pcm == expect[size_t(k)]) which = k;
      ASSERT_NE(which, -1) << "a block that is not a whole 20 ms block of the camera's sound ("
                           << b.pcm.size() << " bytes)";
      if (previous >= 0 && which == (previous + 1) % kBlocks && b.timestamp == previousTime + 20) ++inOrder;
      previous = which;
      previousTime = b.timestamp;
    }
    // Listening may start mid-stream and skip frames under load; most blocks follow each other.
    EXPECT_GE(inOrder, int(blocks.size()) * 3 / 4);
  }
}
