// Microphone capture fed from a test source: whole blocks only, in order, and start/stop rules.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sdk/audio/AudioRecorder.h"
#include "tests/wait_until.h"

namespace {

using namespace std::chrono_literals;
using zo::test::waitUntil;

class Collector : public AudioRecordDelegate {
 public:
  void recvRecording(const uint8_t* data, int64_t length) override {
    std::lock_guard<std::mutex> g(m_);
    sizes_.push_back(length);
    bytes_.insert(bytes_.end(), data, data + length);
  }
  std::vector<int64_t> sizes() {
    std::lock_guard<std::mutex> g(m_);
    return sizes_;
  }
  std::vector<uint8_t> bytes() {
    std::lock_guard<std::mutex> g(m_);
    return bytes_;
  }

 private:
  std::mutex m_;
  std::vector<int64_t> sizes_;
  std::vector<uint8_t> bytes_;
};

std::vector<uint8_t> ramp(size_t bytes) {
  std::vector<uint8_t> v(bytes);
  for (size_t i = 0; i < bytes; ++i) v[i] = uint8_t(i * 7 + 3);
  return v;
}

TEST(AudioRecorder, DeliversOnlyWholeBlocksInOrder) {
  struct Case {
    size_t pcmBytes;
    int block;
    size_t blocks;
  };
  for (Case c :
       {Case{1000, 320, 3}, Case{960, 320, 3}, Case{319, 320, 0}, Case{6400, 320, 20}, Case{1000, 2, 500}}) {
    SCOPED_TRACE(testing::Message() << c.pcmBytes << " bytes in blocks of " << c.block);
    Collector col;
    auto pcm = ramp(c.pcmBytes);
    auto src = std::make_unique<ZoFileCaptureSource>(pcm, false);
    AudioRecorder rec(&col, std::move(src));
    rec.start(c.block);
    // Every whole block handed on (a partial tail is never read, so the source need not drain).
    ASSERT_TRUE(waitUntil([&] { return col.sizes().size() >= c.blocks; }, 30s));
    // Let the capture thread run a few more polls: nothing partial may follow.
    std::this_thread::sleep_for(40ms);
    rec.stop();
    auto sizes = col.sizes();
    EXPECT_EQ(sizes.size(), c.blocks);
    for (int64_t s : sizes) EXPECT_EQ(s, c.block);
    auto got = col.bytes();
    EXPECT_TRUE(std::equal(got.begin(), got.end(), pcm.begin()));
  }
}

TEST(AudioRecorder, RealTimeSourceGivesAboutFiftyBlocksASecond) {
  Collector col;
  auto src = std::make_unique<ZoFileCaptureSource>(ramp(320 * 100), true);
  AudioRecorder rec(&col, std::move(src));
  const auto t0 = std::chrono::steady_clock::now();
  rec.start(320);
  // Blocks come at the pace of the sound, never ahead of it: n blocks of 20 ms cannot all be
  // there before n * 20 ms have passed since the start (less a millisecond of the clocks' rounding).
  ASSERT_TRUE(waitUntil(
      [&] {
        const long n = long(col.sizes().size());
        EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(20 * n - 2))
            << n << " blocks";
        return n >= 10;
      },
      30s));
  rec.stop();
}

TEST(AudioRecorder, StopWithoutStartAndStopTwiceAreHarmless) {
  Collector col;
  AudioRecorder rec(&col, std::make_unique<ZoFileCaptureSource>(ramp(640), false));
  rec.stop();
  rec.start(320);
  rec.stop();
  rec.stop();
  EXPECT_FALSE(rec.isRunning());
  size_t n = col.sizes().size();
  std::this_thread::sleep_for(30ms);
  EXPECT_EQ(col.sizes().size(), n);  // nothing after stop
}

TEST(AudioRecorder, FailedStartNeverCallsTheDelegate) {
  Collector col;
  {
    AudioRecorder rec(&col, std::make_unique<ZoFileCaptureSource>("/nonexistent/x.pcm", false));
    rec.start(320);
    EXPECT_FALSE(rec.isRunning());
  }
  {
    AudioRecorder rec(&col, std::make_unique<ZoFileCaptureSource>(ramp(640), false));
    rec.start(321);  // not a whole number of samples
    EXPECT_FALSE(rec.isRunning());
    rec.start(0);
    EXPECT_FALSE(rec.isRunning());
  }
  std::this_thread::sleep_for(30ms);
  EXPECT_TRUE(col.sizes().empty());
}

TEST(AudioRecorder, FactoryAndFileSourcesServeRecordersMadeByOthers) {
  const char* home = std::getenv("ZO_HOME");
  std::string path = std::string(home ? home : "/tmp") + "/capture_test.pcm";
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  auto pcm = ramp(1280);
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(pcm.data(), 1, pcm.size(), f);
  std::fclose(f);
  ZoSetCaptureSourceFactory([path] { return std::make_unique<ZoFileCaptureSource>(path, false); });
  Collector col;
  AudioRecorder rec(&col);  // as the camera makes it
  rec.start(320);
  waitUntil([&] { return col.sizes().size() >= 4; }, 30s);
  rec.stop();
  ZoSetCaptureSourceFactory(nullptr);
  EXPECT_EQ(col.sizes().size(), 4u);
  EXPECT_EQ(col.bytes(), pcm);
}

}  // namespace
