// Sound output through the default device on OpenAL Soft's wave-file backend. A process of its
// own: OpenAL reads its configuration once, at its first use.
#include <gtest/gtest.h>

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

}  // namespace

namespace {

// The default output path on OpenAL Soft's wave-file backend: the sound ends up in a file.
TEST(SoundOutputOnWaveBackend, BlocksReachTheDefaultDevice) {
  const char* home = std::getenv("ZO_HOME");
  std::string dir = home ? home : "/tmp";
  std::filesystem::create_directories(dir);
  std::string conf = dir + "/alsoft.conf", wav = dir + "/out.wav";
  std::remove(wav.c_str());
  if (FILE* f = std::fopen(conf.c_str(), "w")) {
    std::fprintf(f, "[general]\nfrequency = 8000\nchannels = mono\n[wave]\nfile = %s\n", wav.c_str());
    std::fclose(f);
  }
  setenv("ALSOFT_CONF", conf.c_str(), 1);
  setenv("ALSOFT_DRIVERS", "wave", 1);
  ASSERT_TRUE(zo::openal::useOutput(zo::openal::Output::Default));
  {
    OpenALPlayer p;
    p.initOpenAL(OpenALPlayer::kFormatMono16, kRate);
    ASSERT_TRUE(p.isOpen());
    for (int i = 0; i < 3; ++i) p.openAudioFromQueue(block(12000));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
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

}  // namespace
