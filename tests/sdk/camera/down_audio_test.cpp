// Recorded audio over the in-memory stack, both framing forms: a talk-audio file sent to the
// simulated camera arrives whole, in chunks of 8176 bytes, and the last chunk always carries the
// last-chunk flag (also when it is a full one); played here, a file gives one 20 ms block per 160
// bytes. Missing and cut files fail with state 3.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>

#include "platform/dispatch.h"
#include "sdk/control/ZoCameraImpl.h"
#include "tests/sdk/camera/camera_test_util.h"

namespace {

using namespace std::chrono_literals;
const std::string kUid = "RAUD-000001-ABCDE";

class AudioStates : public StateRecorder, public TransferReports {
 public:
  void CallBackAudioSendState(ZoCamera*, int total, int cur, int state, const std::string& path) override {
    add({total, cur, state, path});
  }
  // The reports after number `from` up to the first final one (2 or 3); empty after `limit`.
  std::vector<Report> run(size_t from, std::chrono::milliseconds limit) { return untilFinal(from, limit); }
};

std::vector<uint8_t> writeFile(const std::string& path, size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 7 + (i >> 8));
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (size) std::fwrite(bytes.data(), 1, size, f);
  std::fclose(f);
  return bytes;
}

class RecordAudio : public ::testing::TestWithParam<int> {};

TEST_P(RecordAudio, SentFilesArriveWholeAndEndWithTheLastChunkFlag) {
  zo::dispatch::setMainThread();
  ZoCameraPeerConfig config;
  config.uid = kUid;
  config.pass = "123";
  seedPrefix("RAUD", GetParam(), 1);
  SimulatedCameras sim(GetParam(), config);
  AudioStates rec;
  ZoCamera cam(kUid, "admin", "123");
  ASSERT_TRUE(connectAndWait(cam, rec));
  std::string dir = ::testing::TempDir();

  struct Case {
    size_t size;
    int chunks;  // chunks the camera reads
  } cases[] = {{16352, 2}, {8200, 2}, {8176, 1}, {100, 1}, {0, 1}, {40000, 5}};
  std::vector<uint8_t> all;
  int chunks = 0, lastFlags = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::string path = dir + "/talk_" + std::to_string(GetParam()) + "_" + std::to_string(c.size) + ".g711";
    std::vector<uint8_t> bytes = writeFile(path, c.size);
    size_t mark = rec.count();
    cam.startSendRecordAudio(path);
    std::vector<AudioStates::Report> r = rec.run(mark, 10s);
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r.front().state, 0);
    EXPECT_EQ(r.front().total, int(c.size));
    EXPECT_EQ(r.back().state, 2);
    EXPECT_EQ(r.back().cur, int(c.size));
    EXPECT_EQ(r.size(), size_t(c.chunks) + 1);  // started, a progress report per chunk but the last, done
    all.insert(all.end(), bytes.begin(), bytes.end());
    chunks += c.chunks;
    ++lastFlags;
    // The camera has read everything once its counters reach the totals. It raises the chunk
    // count before the last-chunk flag's, so the wait is for both.
    auto end = std::chrono::steady_clock::now() + 30s;
    while ((sim.stats().recordAudioChunks < chunks || sim.stats().recordAudioLastFlags < lastFlags) &&
           std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(5ms);
    EXPECT_EQ(sim.stats().recordAudioChunks.load(), chunks);
    EXPECT_EQ(sim.stats().recordAudioLastFlags.load(), lastFlags);
  }
  EXPECT_EQ(sim.peer().recordAudioReceived(), all);

  // A file that is not there: state 3, nothing sent.
  size_t mark = rec.count();
  cam.startSendRecordAudio(dir + "/no-such-file.g711");
  std::vector<AudioStates::Report> r = rec.run(mark, 10s);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].state, 3);
  EXPECT_EQ(r[0].total, 0);

  // Stopped while the device's reply is still on its way: nothing is sent.
  std::string path = dir + "/talk_stop_" + std::to_string(GetParam()) + ".g711";
  writeFile(path, 20000);
  cam.startSendRecordAudio(path);
  cam.stopSendRecordAudio();
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(sim.stats().recordAudioChunks.load(), chunks);
  cam.disconnect();
}

TEST_P(RecordAudio, PlayedFilesGiveOneBlockPer160Bytes) {
  zo::dispatch::setMainThread();
  ZoCamera cam("RAUD-000002-ABCDE", "admin", "123");
  AudioStates rec;
  cam.registerIOSessionDelegate(&rec);
  std::atomic<int> blocks{0};
  {
    auto& d = ZoCameraTestAccess::impl(cam);
    std::lock_guard<std::mutex> g(d.soundSinkMutex);
    d.soundSink = [&](const ZoSoundBlock& b) {
      if (b.pcm.size() == 320) ++blocks;
    };
  }
  std::string dir = ::testing::TempDir();
  struct Case {
    size_t size;
    int blocks, state;
  } cases[] = {{3200, 20, 2}, {3201, 20, 3}, {0, 0, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::string path = dir + "/play_" + std::to_string(GetParam()) + "_" + std::to_string(c.size) + ".g711";
    writeFile(path, c.size);
    blocks = 0;
    size_t mark = rec.count();
    cam.startPlayRecordAudio(path);
    std::vector<AudioStates::Report> r = rec.run(mark, 10s);
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r.back().state, c.state);
    EXPECT_EQ(blocks.load(), c.blocks);
    cam.stopPlayRecordAudio();
  }
  // A quick stop and restart always plays the new file.
  std::string path = dir + "/play_restart_" + std::to_string(GetParam()) + ".g711";
  writeFile(path, 1600);
  for (int round = 0; round < 5; ++round) {
    cam.startPlayRecordAudio(path);
    cam.stopPlayRecordAudio();
  }
  blocks = 0;
  size_t mark = rec.count();
  cam.startPlayRecordAudio(path);
  std::vector<AudioStates::Report> r = rec.run(mark, 10s);
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(r.back().state, 2);
  EXPECT_EQ(blocks.load(), 10);
  cam.unregisterIOSessionDelegate(&rec);
}

INSTANTIATE_TEST_SUITE_P(Forms, RecordAudio, ::testing::Values(1, 0),
                         [](const auto& info) { return info.param == 1 ? "native" : "lkcs"; });

}  // namespace
