// Sound output rendered through OpenAL Soft's loopback device: what comes out is exactly what the
// test renders, with no sound card and no wall clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "sdk/audio/OpenALPlayer.h"

namespace {

constexpr int kRate = 8000;
constexpr int kBlockSamples = 160;  // 20 ms

std::vector<uint8_t> block(int16_t value, int samples = kBlockSamples) {
  std::vector<uint8_t> b(size_t(samples) * 2);
  for (int i = 0; i < samples; ++i) {
    b[2 * i] = uint8_t(value & 0xFF);
    b[2 * i + 1] = uint8_t((value >> 8) & 0xFF);
  }
  return b;
}

std::vector<int16_t> render(int frames) {
  std::vector<int16_t> out(static_cast<size_t>(frames));
  EXPECT_TRUE(zo::openal::renderLoopback(out.data(), frames));
  return out;
}

// The mixer's start-up delay: a source starts a few samples into the rendered block.
constexpr int kMaxLeadIn = 16;

// Runs of samples: (value sign, length), collapsing silence to 0; the lead-in silence before the
// first sound is dropped.
std::vector<std::pair<int, int>> runs(const std::vector<int16_t>& s) {
  std::vector<std::pair<int, int>> r;
  for (int16_t v : s) {
    int k = v > 100 ? 1 : v < -100 ? -1 : 0;
    if (r.empty() || r.back().first != k) r.push_back({k, 0});
    ++r.back().second;
  }
  if (r.size() > 1 && r[0].first == 0) {
    EXPECT_LE(r[0].second, kMaxLeadIn);
    r.erase(r.begin());
  }
  return r;
}

class SoundOutput : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(zo::openal::useOutput(zo::openal::Output::Loopback, kRate)); }
  void TearDown() override {
    EXPECT_EQ(zo::openal::users(), 0);
    zo::openal::useOutput(zo::openal::Output::Default);
  }
};

TEST_F(SoundOutput, ThreeBlocksQueuedTwentyMsApartPlayAsSixtyMsWithoutGaps) {
  OpenALPlayer p;
  p.initOpenAL(OpenALPlayer::kFormatMono16, kRate);
  ASSERT_TRUE(p.isOpen());
  std::vector<int16_t> out;
  auto take = [&](int frames) {
    auto r = render(frames);
    out.insert(out.end(), r.begin(), r.end());
  };
  p.openAudioFromQueue(block(9000));
  take(kBlockSamples);
  p.openAudioFromQueue(block(9000));
  take(kBlockSamples);
  p.openAudioFromQueue(block(9000));
  take(4 * kBlockSamples);
  auto r = runs(out);
  // Sound, then silence: one run of exactly 480 samples.
  ASSERT_GE(r.size(), 2u);
  EXPECT_EQ(r[0].first, 1);
  EXPECT_EQ(r[0].second, 3 * kBlockSamples);
  for (size_t i = 1; i < r.size(); ++i) EXPECT_EQ(r[i].first, 0) << "sound after the gap";
  p.stopSound();
  p.cleanUpOpenAL();
  EXPECT_EQ(p.buffersInUse(), 0);
}

TEST_F(SoundOutput, AfterAnUnderrunOnlyTheNewBlockIsHeard) {
  OpenALPlayer p;
  p.initOpenAL(OpenALPlayer::kFormatMono16, kRate);
  p.openAudioFromQueue(block(9000));
  p.openAudioFromQueue(block(9000));
  render(3 * kBlockSamples);  // both heard; the source has run dry
  p.openAudioFromQueue(block(-9000));
  auto r = runs(render(3 * kBlockSamples));
  ASSERT_FALSE(r.empty());
  for (auto& [sign, len] : r) EXPECT_NE(sign, 1) << "old sound replayed (" << len << " samples)";
  ASSERT_EQ(r[0].first, -1);
  EXPECT_EQ(r[0].second, kBlockSamples);
  p.stopSound();
  p.cleanUpOpenAL();
}

// The player's gain is the client's own output level: it scales what is heard, set before or
// after the source exists, and is kept within 0..1.
TEST_F(SoundOutput, GainScalesTheSoundHeard) {
  auto peak = [](const std::vector<int16_t>& s) {
    int m = 0;
    for (int16_t v : s) m = std::max(m, std::abs(int(v)));
    return m;
  };
  OpenALPlayer p;
  p.setGain(0.25f);  // before the source exists
  p.initOpenAL(OpenALPlayer::kFormatMono16, kRate);
  p.openAudioFromQueue(block(16000));
  EXPECT_NEAR(peak(render(2 * kBlockSamples)), 4000, 200);
  p.setGain(0.5f);
  p.openAudioFromQueue(block(16000));
  EXPECT_NEAR(peak(render(2 * kBlockSamples)), 8000, 300);
  p.setGain(7.0f);
  EXPECT_EQ(p.gain(), 1.0f);
  p.setGain(-1.0f);
  EXPECT_EQ(p.gain(), 0.0f);
  p.openAudioFromQueue(block(16000));
  EXPECT_LT(peak(render(2 * kBlockSamples)), 100);  // silent but for the fade of the last level
  p.stopSound();
  p.cleanUpOpenAL();
}

TEST_F(SoundOutput, QueuedSoundIsCappedAtHalfASecond) {
  OpenALPlayer p;
  p.initOpenAL(OpenALPlayer::kFormatMono16, kRate);
  for (int i = 0; i < 100; ++i) p.openAudioFromQueue(block(5000));  // 2 s at once
  EXPECT_LE(p.queuedMs(), OpenALPlayer::kMaxQueuedMs);
  EXPECT_GE(p.queuedMs(), OpenALPlayer::kMaxQueuedMs - 20);
  EXPECT_EQ(p.droppedBlocks(), 75u);
  EXPECT_LE(p.buffersInUse(), 25);
  // Hearing some of it makes room again.
  render(10 * kBlockSamples);
  p.openAudioFromQueue(block(5000));
  EXPECT_EQ(p.droppedBlocks(), 75u);
  p.stopSound();
  p.cleanUpOpenAL();
}

TEST_F(SoundOutput, EachPlayerKeepsItsOwnSource) {
  auto a = std::make_unique<OpenALPlayer>();
  auto b = std::make_unique<OpenALPlayer>();
  a->initOpenAL(OpenALPlayer::kFormatMono16, kRate);
  b->initOpenAL(OpenALPlayer::kFormatMono16, kRate);
  a->initOpenAL(OpenALPlayer::kFormatMono16, kRate);  // a second call makes nothing new
  EXPECT_EQ(zo::openal::users(), 2);
  ASSERT_TRUE(a->isOpen() && b->isOpen());
  EXPECT_NE(a->sourceId(), b->sourceId());
  a->openAudioFromQueue(block(4000));
  b->openAudioFromQueue(block(4000, 2 * kBlockSamples));
  auto both = render(kBlockSamples);
  EXPECT_NEAR(both[80], 8000, 50);  // the two sources mixed
  a->stopSound();
  a->cleanUpOpenAL();
  a.reset();
  // b goes on playing after a has gone.
  auto rest = render(kBlockSamples);
  EXPECT_NEAR(rest[80], 4000, 50);
  b->stopSound();
  b->cleanUpOpenAL();
}

TEST_F(SoundOutput, CleanUpLeavesNothingAndCallsAfterwardsAreHarmless) {
  OpenALPlayer p;
  p.initOpenAL(OpenALPlayer::kFormatMono16, kRate);
  for (int i = 0; i < 5; ++i) p.openAudioFromQueue(block(3000));
  p.stopSound();
  p.cleanUpOpenAL();
  EXPECT_EQ(p.buffersInUse(), 0);
  EXPECT_FALSE(p.isOpen());
  p.openAudioFromQueue(block(3000));
  p.playSound();
  p.stopSound();
  p.cleanUpOpenAL();
  EXPECT_EQ(p.queuedMs(), 0);
}

// Asking whether there is an output holds nothing afterwards and never closes the device under a
// player that is playing.
TEST_F(SoundOutput, AskingForTheOutputLeavesThePlayersAlone) {
  EXPECT_TRUE(zo::openal::outputAvailable());
  EXPECT_EQ(zo::openal::users(), 0);
  OpenALPlayer p;
  p.initOpenAL(OpenALPlayer::kFormatMono16, kRate);
  ASSERT_TRUE(p.isOpen());
  p.openAudioFromQueue(block(3000));
  EXPECT_TRUE(zo::openal::outputAvailable());
  EXPECT_EQ(zo::openal::users(), 1);
  EXPECT_NEAR(render(kBlockSamples)[80], 3000, 50);
  p.stopSound();
  p.cleanUpOpenAL();
}

TEST(SoundOutputWithoutDevice, EveryCallReturnsQuietly) {
  ASSERT_TRUE(zo::openal::useOutput(zo::openal::Output::None));
  EXPECT_FALSE(zo::openal::outputAvailable());
  OpenALPlayer p;
  p.initOpenAL(OpenALPlayer::kFormatMono16, kRate);
  EXPECT_FALSE(p.isOpen());
  p.openAudioFromQueue(block(1000));
  EXPECT_TRUE(p.updateQueueBuffer());
  p.stopSound();
  p.cleanUpOpenAL();
  EXPECT_EQ(zo::openal::users(), 0);
  zo::openal::useOutput(zo::openal::Output::Default);
}

}  // namespace
