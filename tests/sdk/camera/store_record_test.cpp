// Local recording over the in-memory stack: a simulated camera streams an H.264 clip with A-law
// sound; the recording is an MP4 that ffprobe reads as h264 + aac of the recorded length and that
// ffmpeg decodes without an error. A second recording never overwrites the first. A file that
// cannot grow ends the recording as failed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/dispatch.h"
#include "sdk/data/ZoAnnexB.h"
#include "sdk/data/zo_rec_mp4old.h"
#include "tests/sdk/camera/camera_test_util.h"
#include "tests/sdk/camera/file_util.h"
#include "tests/wait_until.h"

namespace {

using testfiles::FileSizeLimit;
using testfiles::readFile;
using testfiles::shell;
using testfiles::shellWord;

using namespace std::chrono_literals;
const std::string kUid = "RECD-000001-ABCDE";

class PlayStates : public StateRecorder {
 public:
  void receivePlayState(ZoCamera*, int state, int, int) override {
    std::lock_guard<std::mutex> g(m_);
    states_.push_back(state);
  }
  int count(int state) {
    std::lock_guard<std::mutex> g(m_);
    int n = 0;
    for (int s : states_) n += s == state;
    return n;
  }

 private:
  std::mutex m_;
  std::vector<int> states_;
};

void waitMain(std::chrono::milliseconds d) {
  zo::dispatch::runMainUntil([] { return false; }, d);
}

// Waits for `done` while running the main queue, where the camera's callbacks come.
bool waitUntilRunningMain(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  return zo::test::pollUntil(done, limit, [] { waitMain(20ms); });
}

// One simulated camera streaming a 2 s H.264 clip with A-law sound, logged in and live.
class CameraRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = ::testing::TempDir() + "/cam_record";
    std::system(("rm -rf " + shellWord(dir) + " && mkdir -p " + shellWord(dir)).c_str());
    std::string clip = dir + "/clip.h264", sound = dir + "/sound.alaw";
    if (!testfiles::makeH264Clip(clip, 2)) GTEST_SKIP() << "ffmpeg with an H.264 encoder is needed";
    ASSERT_EQ(std::system(
                  ("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=8000 -t 2 -ac 1 -f alaw " +
                   shellWord(sound))
                      .c_str()),
              0);
    ZoCameraPeerConfig config;
    config.uid = kUid;
    config.pass = "123";
    ASSERT_TRUE(ZoReadAccessUnits(clip.c_str(), 4, &config.liveFrames));
    config.liveAudio = readFile(sound);
    ASSERT_GE(config.liveAudio.size(), 8000u);

    zo::dispatch::setMainThread();
    seedPrefix("RECD", 1, 1);
    sim = std::make_unique<SimulatedCameras>(1, config);
    cam = std::make_unique<ZoCamera>(kUid, "admin", "123");
    cam->registerIOSessionDelegate(&rec);
    cam->connect();
    ASSERT_TRUE(rec.waitFor(ZO_CONNECT_LOGGED_IN, 10s));
    cam->startLiveShow(0);
    ASSERT_TRUE(waitUntilRunningMain([&] { return cam->liveStatistics().received > 0; }, 10s));
  }
  void TearDown() override {
    if (cam) cam->disconnect();
    waitMain(50ms);
    cam.reset();
    sim.reset();
  }

  std::string dir;
  PlayStates rec;
  std::unique_ptr<SimulatedCameras> sim;
  std::unique_ptr<ZoCamera> cam;
};

TEST_F(CameraRecord, LiveVideoAndSoundBecomeAnMp4AndNoRecordingIsOverwritten) {
  ZoCamera& cam = *this->cam;
  std::string first = dir + "/first.mp4", second = dir + "/second.mp4";
  cam.startRecording(first);
  ASSERT_TRUE(waitUntilRunningMain([&] { return rec.count(ZO_PLAY_LOCAL_RECORD_STARTED) == 1; }, 30s));
  waitMain(2000ms);
  cam.stopRecording();
  EXPECT_EQ(rec.count(ZO_PLAY_LOCAL_RECORD_ENDED), 1);

  std::string streams =
      shell("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + shellWord(first));
  EXPECT_NE(streams.find("h264"), std::string::npos) << streams;
  EXPECT_NE(streams.find("aac"), std::string::npos) << streams;
  double seconds = std::atof(
      shell("ffprobe -v error -show_entries format=duration -of csv=p=0 " + shellWord(first)).c_str());
  EXPECT_GE(seconds, 1.5);
  EXPECT_LE(seconds, 3.0);
  EXPECT_EQ(shell("ffmpeg -v error -i " + shellWord(first) + " -f null - 2>&1"), "");

  // The same path again: the earlier recording stays as it was and the start is reported failed.
  std::vector<uint8_t> kept = readFile(first);
  cam.startRecording(first);
  ASSERT_TRUE(waitUntilRunningMain([&] { return rec.count(ZO_PLAY_LOCAL_RECORD_FAILED) == 1; }, 30s));
  cam.stopRecording();
  EXPECT_EQ(readFile(first), kept);

  // Quick stop and start: every start records again, into its own file.
  for (int round = 0; round < 3; ++round) {
    std::string path = dir + "/round" + std::to_string(round) + ".mp4";
    cam.startRecording(path);
    ASSERT_TRUE(
        waitUntilRunningMain([&] { return rec.count(ZO_PLAY_LOCAL_RECORD_STARTED) == round + 2; }, 30s))
        << round;
    cam.stopRecording();
    EXPECT_EQ(
        shell("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + shellWord(path)).substr(0, 4),
        "h264")
        << round;
  }
  cam.startRecording(second);
  // Stopping live ends the recording with it.
  ASSERT_TRUE(waitUntilRunningMain([&] { return rec.count(ZO_PLAY_LOCAL_RECORD_STARTED) == 5; }, 30s));
  cam.stopLiveShow();
  EXPECT_EQ(rec.count(ZO_PLAY_LOCAL_RECORD_ENDED), 5);
  EXPECT_EQ(readFile(first), kept);
}

// The size of `path`, 0 when it is missing.
off_t sizeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

// A file that cannot grow, while the recording runs or when its end is written at the stop: the
// recorder reports state 5 (failed), never 4 (ended), writes nothing more and its stop returns.
// The file keeps what it holds whole, with its journal, to be finished where there is room.
TEST_F(CameraRecord, AFailedWriteOrFileEndIsReportedAsFailed) {
  struct Case {
    const char* name;
    bool limitAtStop;  // else from the start, 48 KiB
  } cases[] = {{"write", false}, {"end", true}};
  int failedBefore = rec.count(ZO_PLAY_LOCAL_RECORD_FAILED);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir + "/" + c.name + ".mp4";
    std::unique_ptr<FileSizeLimit> limit;
    if (!c.limitAtStop) limit = std::make_unique<FileSizeLimit>(48 * 1024);
    cam->startRecording(path);
    if (c.limitAtStop) {
      ASSERT_TRUE(waitUntilRunningMain([&] { return sizeOf(path) > 8 * 1024; }, 10s));
      limit = std::make_unique<FileSizeLimit>(rlim_t(sizeOf(path)));
    }
    ASSERT_TRUE(waitUntilRunningMain(
        [&] { return c.limitAtStop || rec.count(ZO_PLAY_LOCAL_RECORD_FAILED) == failedBefore + 1; }, 20s));
    cam->stopRecording();
    limit.reset();
    EXPECT_EQ(rec.count(ZO_PLAY_LOCAL_RECORD_FAILED), failedBefore + 1);
    EXPECT_EQ(rec.count(ZO_PLAY_LOCAL_RECORD_ENDED), 0);
    // What was written whole stays: ended, where the index still fitted after a failed write, or
    // with its journal, and then finished once there is room.
    const std::string journal = path + MP4_JOURNAL_SUFFIX;
    if (c.limitAtStop) {
      EXPECT_TRUE(std::filesystem::exists(journal));
    }
    if (std::filesystem::exists(journal)) {
      ASSERT_EQ(MP4_RecoverFile(path.c_str(), journal.c_str(), nullptr), MP4_OK);
    }
    EXPECT_GT(std::atoi(shell("ffprobe -v error -select_streams v -count_packets -show_entries "
                              "stream=nb_read_packets -of csv=p=0 " +
                              shellWord(path))
                            .c_str()),
              0);
    EXPECT_EQ(shell("ffmpeg -v error -i " + shellWord(path) + " -f null - 2>&1"), "");
    failedBefore = rec.count(ZO_PLAY_LOCAL_RECORD_FAILED);
  }
  // The camera records again once there is room.
  const std::string path = dir + "/after.mp4";
  cam->startRecording(path);
  ASSERT_TRUE(waitUntilRunningMain([&] { return rec.count(ZO_PLAY_LOCAL_RECORD_STARTED) == 3; }, 30s));
  cam->stopRecording();
  EXPECT_EQ(rec.count(ZO_PLAY_LOCAL_RECORD_ENDED), 1);
  EXPECT_EQ(shell("ffmpeg -v error -i " + shellWord(path) + " -f null - 2>&1"), "");
}

}  // namespace
