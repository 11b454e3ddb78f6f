// Sound output through the default device on OpenAL Soft's wave-file backend. A process of its
// own: OpenAL reads its configuration once, at its first use.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "sdk/audio/OpenALPlayer.h"

namespace {

constexpr int kRate = 8000;

std::vector<uint8_t> block(int16_t value, int samples = 160) {
  std::vector<uint8_t> b(size_t(samples) * 2);
  for (int i = 0; i < samples; ++i) {
    b[2 * i] = uint8_t(value & 0xFF);
    b[2 * i + 1] = uint8_t((value >> 8) & 0xFF);
  }
  return b;
}

// Points OpenAL Soft at its wave-file backend (8 kHz mono, 16-bit) writing to the returned file. OpenAL
// reads its configuration once, at its first use, so every test of this process shares it.
std::string waveFile() {
  const char* home = std::getenv("ZO_HOME");
  static const std::string dir = home ? home : "/tmp";
  static const std::string wav = [] {
    std::filesystem::create_directories(dir);
    std::string conf = dir + "/alsoft.conf", out = dir + "/out.wav";
    if (FILE* f = std::fopen(conf.c_str(), "w")) {
      std::fprintf(f,
                   "[general]\nfrequency = 8000\nchannels = mono\nsample-type = int16\n[wave]\nfile = %s\n",
                   out.c_str());
      std::fclose(f);
    }
    setenv("ALSOFT_CONF", conf.c_str(), 1);
    setenv("ALSOFT_DRIVERS", "wave", 1);
    return out;
  }();
  return wav;
}

// The 16-bit samples of a wave file's "data" chunk (none when the file has no such chunk).
std::vector<int16_t> samples(const std::string& wav) {
  std::vector<int16_t> out;
  FILE* f = std::fopen(wav.c_str(), "rb");
  if (!f) return out;
  std::vector<uint8_t> bytes;
  for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(uint8_t(c));
  std::fclose(f);
  auto le32 = [&](size_t at) {
    return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
           uint32_t(bytes[at + 3]) << 24;
  };
  size_t at = 12;  // after "RIFF", the size and "WAVE"
  while (at + 8 <= bytes.size() && std::string(bytes.begin() + at, bytes.begin() + at + 4) != "data")
    at += 8 + le32(at + 4) + (le32(at + 4) & 1);
  if (at + 8 > bytes.size()) return out;
  for (size_t i = at + 8; i + 1 < bytes.size(); i += 2)
    out.push_back(int16_t(bytes[i] | (bytes[i + 1] << 8)));
  return out;
}

}  // namespace

namespace {

// The default output path on OpenAL Soft's wave-file backend: the sound ends up in a file.
TEST(SoundOutputOnWaveBackend, BlocksReachTheDefaultDevice) {
  std::string wav = waveFile();
  std::remove(wav.c_str());
  ASSERT_TRUE(zo::openal::useOutput(zo::openal::Output::Default));
  {
    OpenALPlayer p;
    p.initOpenAL(OpenALPlayer::kFormatMono16, kRate);
    ASSERT_TRUE(p.isOpen());
    for (int i = 0; i < 3; ++i) p.openAudioFromQueue(block(12000));
    // Until every block has been heard.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (p.queuedMs() > 0 && std::chrono::steady_clock::now() < end) {
      p.updateQueueBuffer();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(p.queuedMs(), 0) << "the blocks were never heard";
    p.stopSound();
    p.cleanUpOpenAL();
  }
  FILE* f = std::fopen(wav.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<uint8_t> bytes;
  for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(uint8_t(c));
  std::fclose(f);
  ASSERT_GT(bytes.size(), 44u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "RIFF");
  int loud = 0;
  for (size_t i = 44; i + 1 < bytes.size(); i += 2) {
    int16_t v = int16_t(bytes[i] | (bytes[i + 1] << 8));
    if (std::abs(v) > 1000) ++loud;
  }
  EXPECT_GT(loud, 0);
}

// The sound the wave backend wrote at `gain`: the loudest sample of three loud blocks, once every
// block was heard and the device closed (which completes the file).
int loudestWritten(float gain) {
  std::string wav = waveFile();
  std::remove(wav.c_str());
  {
    OpenALPlayer p;
    p.setGain(gain);
    p.initOpenAL(OpenALPlayer::kFormatMono16, kRate);
    if (!p.isOpen()) return -1;
    for (int i = 0; i < 3; ++i) p.openAudioFromQueue(block(12000));
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (p.queuedMs() > 0 && std::chrono::steady_clock::now() < end) {
      p.updateQueueBuffer();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    p.cleanUpOpenAL();
  }
  int peak = 0;
  for (int16_t v : samples(wav)) peak = std::max(peak, std::abs(int(v)));
  return peak;
}

// The player's gain scales the samples that reach the device: half the gain, half the amplitude.
TEST(SoundOutputOnWaveBackend, HalfTheGainWritesHalfTheAmplitude) {
  const int full = loudestWritten(1.0f);
  const int half = loudestWritten(0.5f);
  ASSERT_GT(full, 10000) << "the blocks did not reach the file";
  EXPECT_NEAR(double(half) / full, 0.5, 0.02) << full << " vs " << half;
}

}  // namespace
