// The computer's own sound going away while in use and coming back, on a private PulseAudio
// daemon that the test ends and starts again (pulse_daemon.h).
#include <AL/al.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdk/audio/AudioRecorder.h"
#include "sdk/audio/OpenALPlayer.h"
#include "tests/sdk/audio/sound/pulse_daemon.h"

namespace {

using namespace zo::testpulse;

std::vector<uint8_t> tone(int samples = 160) {
  std::vector<uint8_t> b(size_t(samples) * 2);
  for (int i = 0; i < samples; ++i) {
    const int16_t v = int16_t(i % 16 < 8 ? 4000 : -4000);
    b[2 * i] = uint8_t(v & 0xFF);
    b[2 * i + 1] = uint8_t((v >> 8) & 0xFF);
  }
  return b;
}

// Plays blocks until `until` holds or the limit passes; the longest single call, for the window's
// sake: a player's call must never wait for a server that is gone.
bool playUntil(OpenALPlayer& player, const std::function<bool()>& until, Clock::duration limit,
               Clock::duration* slowest) {
  const auto block = tone();
  return waitUntil(
      [&] {
        const auto t0 = Clock::now();
        player.openAudioFromQueue(block);
        *slowest = std::max(*slowest, Clock::now() - t0);
        return until();
      },
      limit);
}

TEST_F(PulseDaemon, OutputLostIsToldAndALaterPlayerPlaysAgain) {
  Clock::duration slowest{};
  {
    OpenALPlayer player;
    player.initOpenAL(OpenALPlayer::kFormatMono16, 8000);
    ASSERT_TRUE(player.isOpen());
    EXPECT_FALSE(player.deviceLost());
    // The server takes the sound: buffers finish and are recycled.
    ASSERT_TRUE(playUntil(
        player, [&] { return player.droppedBlocks() > 0 || player.buffersInUse() > 3; }, kNoticed, &slowest));
    stop();
    ASSERT_TRUE(playUntil(
        player, [&] { return player.deviceLost(); }, kNoticed, &slowest))
        << "the player never learns that its output went away";
    // Nothing else may be opened on the lost device, and listening must not be offered on it.
    EXPECT_FALSE(zo::openal::outputAvailable());
    OpenALPlayer late;
    late.initOpenAL(OpenALPlayer::kFormatMono16, 8000);
    EXPECT_FALSE(late.isOpen());
    player.cleanUpOpenAL();
  }
  EXPECT_EQ(zo::openal::users(), 0);
  EXPECT_LT(slowest, 1s);

  // The server comes back: a new player finds it and its sound is taken again.
  start();
  EXPECT_TRUE(zo::openal::outputAvailable());
  OpenALPlayer again;
  again.initOpenAL(OpenALPlayer::kFormatMono16, 8000);
  ASSERT_TRUE(again.isOpen());
  EXPECT_FALSE(again.deviceLost());
  // Playing on the new server: the source plays and the server takes what is queued.
  const auto block = tone();
  for (int i = 0; i < 10; ++i) again.openAudioFromQueue(block);
  ALint state = 0;
  alGetSourcei(again.sourceId(), AL_SOURCE_STATE, &state);
  EXPECT_EQ(state, AL_PLAYING);
  const int queued = again.queuedMs();
  EXPECT_TRUE(waitUntil([&] { return again.queuedMs() < queued; }, kNoticed));
  EXPECT_FALSE(again.deviceLost());
}

class Mic : public AudioRecordDelegate {
 public:
  void recvRecording(const uint8_t*, int64_t) override { ++blocks; }
  void recordingLost() override { ++lost; }
  std::atomic<int> blocks{0}, lost{0};
};

TEST_F(PulseDaemon, MicrophoneLostEndsCaptureOnceAndStartsAgainLater) {
  Mic mic;
  AudioRecorder rec(&mic, ZoMakeMicrophoneSource());
  rec.start(320);
  ASSERT_TRUE(rec.isRunning());
  ASSERT_TRUE(waitUntil([&] { return mic.blocks > 0; }, kNoticed)) << "no sound from the sine source";
  stop();
  ASSERT_TRUE(waitUntil([&] { return !rec.isRunning(); }, kNoticed))
      << "capture goes on without a microphone";
  EXPECT_TRUE(rec.lost());
  EXPECT_EQ(mic.lost, 1);

  start();
  const int before = mic.blocks;
  rec.start(320);
  EXPECT_TRUE(rec.isRunning());
  EXPECT_FALSE(rec.lost());
  EXPECT_TRUE(waitUntil([&] { return mic.blocks > before; }, kNoticed)) << "no sound once the server is back";
  rec.stop();
  EXPECT_EQ(mic.lost, 1);
}

}  // namespace
