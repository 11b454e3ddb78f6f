// The player on real files made by our writers: report sequences, pictures, speed, seek, pause,
// stop and restart, sound, and conversion to MP4 checked with ffprobe.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "player_fixtures.h"
#include "sdk/audio/OpenALPlayer.h"
#include "sdk/tools/ZoPlayer.h"
#include "tests/wait_until.h"

namespace {

using namespace std::chrono_literals;
using zo::test::clip;

// Sanitizer builds decode several times slower: the real-time bound gets room for that.
#if defined(ZO_SANITIZED)
constexpr bool kSlowBuild = true;
#else
constexpr bool kSlowBuild = false;
#endif

struct Report {
  int state;
  uint64_t curSec;
  int width, height, total;
  std::chrono::steady_clock::time_point at;  // when the report came
};

class Recorder : public CameraIOSessionProtocol {
 public:
  void CallBackPlayLocalVideo(ZoPlayer*, int w, int h, int total, uint64_t cur, int, int state) override {
    std::lock_guard<std::mutex> g(m_);
    reports_.push_back({state, cur, w, h, total, std::chrono::steady_clock::now()});
    cv_.notify_all();
  }
  void CallBackLocalVideo(ZoPlayer*, const ZoPixelBufferRef& b, int, int) override {
    if (b) ++pictures;
  }
  // Waits for a report with one of the states; true when it came.
  bool waitState(std::initializer_list<int> states, std::chrono::milliseconds timeout = 10s) {
    std::unique_lock<std::mutex> g(m_);
    return cv_.wait_for(g, timeout, [&] {
      for (auto& r : reports_)
        for (int s : states)
          if (r.state == s) return true;
      return false;
    });
  }
  bool waitProgress(size_t n, std::chrono::milliseconds timeout = 10s) {
    std::unique_lock<std::mutex> g(m_);
    return cv_.wait_for(g, timeout, [&] { return countLocked(LocalPlayProgress) >= n; });
  }
  std::vector<Report> reports() {
    std::lock_guard<std::mutex> g(m_);
    return reports_;
  }
  std::vector<int> states() {
    std::vector<int> s;
    for (auto& r : reports()) s.push_back(r.state);
    return s;
  }
  size_t count(int state) {
    std::lock_guard<std::mutex> g(m_);
    return countLocked(state);
  }
  std::atomic<int> pictures{0};

 private:
  size_t countLocked(int state) const {
    size_t n = 0;
    for (auto& r : reports_) n += r.state == state;
    return n;
  }
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<Report> reports_;
};

// The states with the runs of progress reports collapsed: 0 1 2 ... 2 3 -> {0, 1, 2, 3}.
std::vector<int> shape(const std::vector<int>& s) {
  std::vector<int> out;
  for (int v : s)
    if (out.empty() || out.back() != v || (v != LocalPlayProgress && v != LocalConvertProgress))
      out.push_back(v);
  return out;
}

// The frame index of a reported timestamp: .264 files keep the writer's 40-ms steps, MP4 reports
// the track clock after each sample, the AVI reader's clock steps by the header's frame interval
// per chunk (also reported after each chunk).
int frameIndex(const std::string& path, uint64_t ts) {
  if (path.size() > 4 && path.substr(path.size() - 3) == "mp4") return int(ts / 40) - 1;
  if (path.size() > 4 && path.substr(path.size() - 3) == "avi") {
    int w, h, s, rate = 0, at, vt;
    AVI_Get_Stream_Info(path.c_str(), &w, &h, &s, &rate, &at, &vt);
    const int step = rate > 0 ? 1000 / rate : 1000;
    return int(ts / uint64_t(step)) - 1;
  }
  return int(ts / 40);
}
bool isKeyFrame(const std::string& path, uint64_t ts) { return frameIndex(path, ts) % 10 == 0; }

// Waits until the reader of a paused player has filled the video queue to its limit (false after
// 30 s).
bool waitForFullQueue(ZoPlayer& p) {
  return zo::test::waitUntil([&] { return p.queuedVideoEntries() > ZoPlayer::kQueueLimit; }, 30s);
}

class PlayerTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { zo::openal::useOutput(zo::openal::Output::None); }
};

TEST_F(PlayerTest, Mp4PlaysInRealTimeWithOneReportPerFrameAndAllItsSound) {
  const auto& c = clip();
  ASSERT_EQ(c.units.size(), 100u);
  const std::string path = zo::test::makeMp4(c, "realtime.mp4");
  ASSERT_FALSE(path.empty());
  Recorder r;
  ZoPlayer p;
  p.SetEnable2CVPBR();
  p.setDelegate(&r);
  const auto start = std::chrono::steady_clock::now();
  p.startPlayLocalFile(path);
  ASSERT_TRUE(r.waitState({LocalPlayEnded, LocalPlayError}, 15s));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(seconds, 3.8);
  auto reports = r.reports();
  // The pace is judged by the usual step between two pictures: a loaded machine delays a picture
  // now and then (and a late one is not made up by rushing), so the whole play may take longer,
  // but most steps stay the file's 40 ms. A player that paced 45 ms steps, or did not wait at all,
  // is caught here; the whole length only catches a gross stall.
  std::vector<double> steps;
  for (size_t i = 1; i < reports.size(); ++i)
    if (reports[i].state == LocalPlayProgress && reports[i - 1].state == LocalPlayProgress)
      steps.push_back(std::chrono::duration<double, std::milli>(reports[i].at - reports[i - 1].at).count());
  ASSERT_GT(steps.size(), 90u);
  std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
  const double medianStep = steps[steps.size() / 2];
  EXPECT_GE(medianStep, 37.0) << "played in " << seconds << " s";
  EXPECT_LE(medianStep, 43.0) << "played in " << seconds << " s";
  EXPECT_LE(seconds, kSlowBuild ? 8.0 : 6.0);
  EXPECT_EQ(shape(r.states()),
            (std::vector<int>{LocalPlayOpened, LocalPlayFirstPicture, LocalPlayProgress, LocalPlayEnded}));
  EXPECT_EQ(r.count(LocalPlayProgress), c.units.size());
  EXPECT_EQ(reports[0].width, 160);
  EXPECT_EQ(reports[0].height, 120);
  EXPECT_EQ(reports[0].total, 4);
  // Progress carries the frames' own timestamps, in order; the end report the last one.
  uint64_t last = 0;
  for (auto& rep : reports)
    if (rep.state == LocalPlayProgress) {
      EXPECT_GE(rep.curSec, last);
      last = rep.curSec;
    }
  EXPECT_EQ(reports.back().curSec, last);
  EXPECT_GT(r.pictures.load(), 50);
  // Every sound frame of the file is played, the last ones after the video has ended too.
  Mp4Reader* reader = nullptr;
  ASSERT_EQ(MP4_CreateReader(&reader, path.c_str()), 0);
  Mp4ReaderInfo info;
  MP4_GetReaderInfo(reader, &info);
  MP4_DestroyReader(reader);
  ASSERT_GT(info.audioSampleCount, 20);
  const auto heard = std::chrono::steady_clock::now() + 30s;
  while (p.soundEntriesPlayed() < uint64_t(info.audioSampleCount) && std::chrono::steady_clock::now() < heard)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(p.soundEntriesPlayed(), uint64_t(info.audioSampleCount));
  p.stopPlayLocalFile();
  EXPECT_FALSE(p.isRunning());
}

TEST_F(PlayerTest, H264AndAviFilesGiveTheSameSequence) {
  const auto& c = clip();
  for (const std::string& path : {zo::test::make264(c, "seq.264"), zo::test::makeAvi(c, "seq.avi")}) {
    SCOPED_TRACE(path);
    ASSERT_FALSE(path.empty());
    Recorder r;
    ZoPlayer p;
    p.SetEnable2CVPBR();
    p.setDelegate(&r);
    p.startPlayLocalFile(path);
    p.PlayLocal_Speed(1, 4);  // ten times the timestamps' speed: the sequence, not the clock
    ASSERT_TRUE(r.waitState({LocalPlayEnded, LocalPlayError}, 15s));
    EXPECT_EQ(shape(r.states()),
              (std::vector<int>{LocalPlayOpened, LocalPlayFirstPicture, LocalPlayProgress, LocalPlayEnded}));
    // One entry per picture: parameter sets and SEI travel with their picture.
    EXPECT_EQ(r.count(LocalPlayProgress), c.units.size());
    EXPECT_GT(r.pictures.load(), 0);
    p.stopPlayLocalFile();
  }
}

TEST_F(PlayerTest, UnitDecoderRoadShowsPicturesToo) {
  const auto& c = clip();
  const std::string path = zo::test::make264(c, "unitroad.264");
  Recorder r;
  ZoPlayer p;
  p.SetEnable2CVPBR();
  p.setDelegate(&r);
  p.SetDecodeVidtoType(1013, 1);  // the unit-at-a-time decoder (key frames split at start codes)
  p.startPlayLocalFile(path);
  p.PlayLocal_Speed(1, 4);
  ASSERT_TRUE(r.waitState({LocalPlayEnded}, 15s));
  EXPECT_EQ(r.count(LocalPlayProgress), c.units.size());
  EXPECT_GT(r.pictures.load(), 0);
  p.stopPlayLocalFile();
}

TEST_F(PlayerTest, FastSpeedsDeliverOnlyKeyFrames) {
  const auto& c = clip();
  for (const std::string& path : zo::test::everyFormat(c, "fast")) {
    SCOPED_TRACE(path);
    Recorder r;
    ZoPlayer p;
    p.setDelegate(&r);
    p.startPlayLocalFile(path);  // a start always begins at normal speed
    ASSERT_TRUE(r.waitProgress(2));
    p.PlayLocal_Speed(20, 15);  // key frames only, no wait
    const size_t from = r.reports().size();
    ASSERT_TRUE(r.waitState({LocalPlayEnded}, 15s));
    auto reps = r.reports();
    std::vector<int> keys;
    size_t others = 0;
    for (size_t i = from; i < reps.size(); ++i) {
      if (reps[i].state != LocalPlayProgress) continue;
      const int index = frameIndex(path, reps[i].curSec);
      if (isKeyFrame(path, reps[i].curSec))
        keys.push_back(index);
      else
        ++others;
    }
    // The frame taken ahead, and one the reader had in hand, may still show; then key frames.
    // The frames the reader had queued at normal speed (up to a queue, about a GOP, ahead of the
    // picture shown, so a key frame or two on a slow machine) go with the change; from then on
    // no key frame is missed, up to the file's last.
    EXPECT_LE(others, 2u);
    ASSERT_GE(keys.size(), size_t(c.keyFrames()) - 3) << testing::PrintToString(keys);
    for (size_t k = 1; k < keys.size(); ++k)
      EXPECT_EQ(keys[k], keys[k - 1] + c.gop) << testing::PrintToString(keys);
    EXPECT_EQ(keys.back(), (c.keyFrames() - 1) * c.gop);
    p.stopPlayLocalFile();
  }
}

TEST_F(PlayerTest, SeekLandsOnTheKeyFrameOfTheSecond) {
  const auto& c = clip();
  for (const std::string& path : zo::test::everyFormat(c, "seek")) {
    SCOPED_TRACE(path);
    Recorder r;
    ZoPlayer p;
    p.setDelegate(&r);
    p.startPlayLocalFile(path);
    ASSERT_TRUE(r.waitProgress(3));
    p.PlayLocal_Speed(1, 4);                      // faster than real time; the order is what counts
    ASSERT_EQ(p.PlayLocal_Seek(2.7f, false), 0);  // as the playback page does it
    ASSERT_TRUE(r.waitState({LocalPlayEnded}, 15s));
    // The frames queued before the seek play out, then play goes on from the key frame of
    // second 2 (12 and on: seconds truncated).
    auto reps = r.reports();
    size_t jump = 0;
    for (size_t i = 1; i < reps.size() && !jump; ++i)
      if (reps[i].state == LocalPlayProgress && reps[i - 1].state == LocalPlayProgress &&
          frameIndex(path, reps[i].curSec) > frameIndex(path, reps[i - 1].curSec) + 1)
        jump = i;
    ASSERT_GT(jump, 0u);
    const int idx = frameIndex(path, reps[jump].curSec);
    EXPECT_TRUE(isKeyFrame(path, reps[jump].curSec)) << reps[jump].curSec;
    EXPECT_GE(idx, 40);
    EXPECT_LE(idx, 60);
    p.stopPlayLocalFile();
  }
}

TEST_F(PlayerTest, SeekingModeWaitsAtTheEndForTheNextSeek) {
  const auto& c = clip();
  const std::string path = zo::test::makeMp4(c, "seekend.mp4");
  Recorder r;
  ZoPlayer p;
  p.setDelegate(&r);
  p.startPlayLocalFile(path);
  ASSERT_TRUE(r.waitProgress(2));
  ASSERT_EQ(p.PlayLocal_Seek(3.0f, true), 0);
  p.PlayLocal_Speed(1, 4);
  ASSERT_TRUE(r.waitProgress(12));
  std::this_thread::sleep_for(400ms);
  EXPECT_EQ(r.count(LocalPlayEnded), 0u);  // the reader waits at the end instead of ending
  ASSERT_EQ(p.PlayLocal_Seek(1.0f, true), 0);
  const size_t before = r.count(LocalPlayProgress);
  ASSERT_TRUE(r.waitProgress(before + 5));
  p.stopPlayLocalFile();
  EXPECT_EQ(r.reports().back().state, LocalPlayStopped);
}

TEST_F(PlayerTest, OpenFailureReportsErrorAndClearsThePath) {
  Recorder r;
  ZoPlayer p;
  p.setDelegate(&r);
  p.startPlayLocalFile(zo::test::workDir() + "/missing.mp4");
  ASSERT_TRUE(r.waitState({LocalPlayError}, 30s));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(r.states(), std::vector<int>{LocalPlayError});
  EXPECT_EQ(p.filePath(), "");
  EXPECT_EQ(p.PlayLocal_Seek(1, false), -1);
}

// A file changed on disk while it plays (paused with the reader waiting at the queue's limit, so
// that the change lands ahead of what was read), in every format: one cut short breaks off with an
// error, not as if played to its end; one deleted or replaced by another file plays on to its end,
// since the player keeps its own file open.
TEST_F(PlayerTest, AFileCutShortWhilePlayingEndsWithAnError) {
  namespace fs = std::filesystem;
  const auto& c = clip(160, 120, 2);
  const std::vector<std::string> others = zo::test::everyFormat(c, "changed-other");
  struct Case {
    const char* name;
    void (*change)(const std::string& path, const std::string& other);
    int final;
  };
  const Case cases[] = {
      {"cut to half",
       [](const std::string& path, const std::string&) { fs::resize_file(path, fs::file_size(path) / 2); },
       LocalPlayError},
      {"deleted", [](const std::string& path, const std::string&) { fs::remove(path); }, LocalPlayEnded},
      {"replaced",
       [](const std::string& path, const std::string& o) {
         fs::copy_file(o, path + ".new"), fs::rename(path + ".new", path);
       },
       LocalPlayEnded},
  };
  for (size_t format = 0; format < others.size(); ++format) {
    for (const Case& k : cases) {
      const std::string path = zo::test::everyFormat(c, "changed")[format];
      SCOPED_TRACE(path + ": " + k.name);
      Recorder r;
      ZoPlayer p;
      p.setDelegate(&r);
      p.startPlayLocalFile(path);
      ASSERT_TRUE(r.waitProgress(2));
      p.PlayLocal_pause();
      for (int i = 0; i < 200 && p.queuedVideoEntries() < ZoPlayer::kQueueLimit + 1; ++i)
        std::this_thread::sleep_for(5ms);
      k.change(path, others[format]);
      p.PlayLocal_Resume();
      ASSERT_TRUE(r.waitState({LocalPlayEnded, LocalPlayError, LocalPlayStopped}, 15s));
      EXPECT_EQ(r.reports().back().state, k.final);
      if (k.final == LocalPlayEnded) {
        EXPECT_EQ(r.count(LocalPlayProgress), c.units.size());
      }
      p.stopPlayLocalFile();
    }
  }
}

TEST_F(PlayerTest, StopWhilePausedEndsWithStopped) {
  const auto& c = clip();
  const std::string path = zo::test::makeMp4(c, "pause.mp4");
  Recorder r;
  ZoPlayer p;
  p.setDelegate(&r);
  p.startPlayLocalFile(path);
  ASSERT_TRUE(r.waitProgress(2));
  p.PlayLocal_pause();
  ASSERT_TRUE(waitForFullQueue(p)) << "the reader does not fill the queue while paused";
  const size_t before = r.count(LocalPlayProgress);
  std::this_thread::sleep_for(300ms);
  EXPECT_LE(r.count(LocalPlayProgress), before + 1);             // paused: at most the frame in hand
  EXPECT_EQ(p.queuedVideoEntries(), ZoPlayer::kQueueLimit + 1);  // the reader waits at the limit
  // Speed changes between 0 and 1 empty nothing.
  p.PlayLocal_Speed(1, 20);
  EXPECT_EQ(p.queuedVideoEntries(), ZoPlayer::kQueueLimit + 1);
  const auto t0 = std::chrono::steady_clock::now();
  p.stopPlayLocalFile();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
  EXPECT_EQ(r.reports().back().state, LocalPlayStopped);
  EXPECT_FALSE(p.isRunning());
}

TEST_F(PlayerTest, OnlyChangesIntoOrOutOfKeyFrameLevelsEmptyTheQueues) {
  const auto& c = clip();
  const std::string path = zo::test::makeMp4(c, "speedq.mp4");
  Recorder r;
  ZoPlayer p;
  p.setDelegate(&r);
  p.startPlayLocalFile(path);
  ASSERT_TRUE(r.waitProgress(2));
  p.PlayLocal_pause();
  ASSERT_TRUE(waitForFullQueue(p));
  ASSERT_EQ(p.queuedVideoEntries(), ZoPlayer::kQueueLimit + 1);
  p.PlayLocal_Speed(2, 20);  // 0 -> 2: kept
  EXPECT_EQ(p.queuedVideoEntries(), ZoPlayer::kQueueLimit + 1);
  p.PlayLocal_Speed(3, 30);  // 2 -> 3: emptied (the reader then queues key frames only)
  EXPECT_LT(p.queuedVideoEntries(), ZoPlayer::kQueueLimit + 1);
  p.stopPlayLocalFile();
}

TEST_F(PlayerTest, StartingAgainWhileTheLastRunEndsPlaysTheNewFile) {
  const auto& small = clip();
  const auto& big = clip(320, 240, 2);
  const std::string a = zo::test::makeMp4(small, "restart-a.mp4");
  const std::string b = zo::test::makeMp4(big, "restart-b.mp4");
  Recorder r;
  ZoPlayer p;
  p.SetEnable2CVPBR();
  p.setDelegate(&r);
  for (int i = 0; i < 10; ++i) {
    p.startPlayLocalFile(i % 2 ? b : a);
    std::this_thread::sleep_for(std::chrono::milliseconds(5 * (i % 4)));
  }
  p.startPlayLocalFile(b);  // no stop in between, no 200 ms wait
  ASSERT_TRUE(r.waitProgress(15));
  auto reps = r.reports();
  EXPECT_EQ(reps.back().width, 320);
  EXPECT_EQ(p.filePath(), b);
  // Each earlier run ended with "stopped" before the next one opened.
  int open = 0;
  for (auto& rep : reps) {
    if (rep.state == LocalPlayOpened) {
      EXPECT_EQ(open, 0) << "a run opened while another was still open";
      open = 1;
    }
    if (rep.state == LocalPlayStopped || rep.state == LocalPlayEnded || rep.state == LocalPlayError) open = 0;
  }
  p.stopPlayLocalFile();
  EXPECT_EQ(r.reports().back().state, LocalPlayStopped);
}

// Delegates and hand-offs come and go while the threads report and hand pictures on: a removed
// delegate is freed at once, so any later call would touch freed memory.
TEST_F(PlayerTest, DelegateAndHandOffChangesWhilePlaying) {
  const auto& c = clip();
  const std::string path = zo::test::makeMp4(c, "churn.mp4");
  ZoPlayer p;
  for (int i = 0; i < 20; ++i) {
    auto r = std::make_unique<Recorder>();
    p.SetEnable2CVPBR();
    p.setDelegate(r.get());
    if (i % 3 == 0) p.startPlayLocalFile(path);
    if (i % 3 == 1) p.PlayLocal_Speed(1, 4);
    std::this_thread::sleep_for(std::chrono::milliseconds(3 * (i % 5)));
    if (i % 2) p.SetDisable2CVPBR();
    p.remDelegate(r.get());
    r.reset();
  }
  p.stopPlayLocalFile();
  EXPECT_FALSE(p.isRunning());
}

TEST_F(PlayerTest, SoundSwitchAndSnapshot) {
  const auto& c = clip();
  const std::string path = zo::test::make264(c, "sound.264");
  // The switch opens and closes a real output here: a loopback device (no device elsewhere).
  ASSERT_TRUE(zo::openal::useOutput(zo::openal::Output::Loopback));
  Recorder r;
  ZoPlayer p;
  p.setDelegate(&r);
  p.startPlayLocalFile(path);
  ASSERT_TRUE(r.waitProgress(3));
  EXPECT_TRUE(p.hasSoundOutput());
  p.PausePlayAudio();
  EXPECT_FALSE(p.hasSoundOutput());
  EXPECT_EQ(p.isPlayAudio(), 0);
  EXPECT_TRUE(p.ResumePlayAudio());
  EXPECT_TRUE(p.hasSoundOutput());
  // With no device the sound on says so and holds nothing; the file plays on.
  p.PausePlayAudio();
  ASSERT_TRUE(zo::openal::useOutput(zo::openal::Output::None));
  EXPECT_FALSE(p.ResumePlayAudio());
  EXPECT_FALSE(p.hasSoundOutput());
  EXPECT_EQ(p.isPlayAudio(), 1);
  auto full = p.getSnapshot_EXT(0, 640, 352);
  ASSERT_TRUE(full);
  EXPECT_EQ(full->width, 160);
  auto same = p.getSnapshot_EXT(1, 640, 352);  // not larger than asked: its own size
  ASSERT_TRUE(same);
  EXPECT_EQ(same->width, 160);
  auto scaled = p.getSnapshot_EXT(2, 80, 60);
  ASSERT_TRUE(scaled);
  EXPECT_EQ(scaled->width, 80);
  EXPECT_EQ(scaled->rgb.size(), 80u * 60 * 3);
  p.stopPlayLocalFile();
  EXPECT_EQ(p.getSnapshot_EXT(0, 0, 0), nullptr);  // the video thread has ended
}

TEST_F(PlayerTest, ConversionToMp4KeepsEveryFrame) {
  const auto& c = clip();
  for (const std::string& in : {zo::test::make264(c, "conv.264"), zo::test::makeAvi(c, "conv.avi")}) {
    SCOPED_TRACE(in);
    const std::string out = in + ".mp4";
    std::remove(out.c_str());
    Recorder r;
    ZoPlayer p;
    p.setDelegate(&r);
    p.start2MP4(in, out);
    ASSERT_TRUE(r.waitState({LocalConvertEnded, LocalConvertFailed}, 20s));
    EXPECT_EQ(shape(r.states()), (std::vector<int>{LocalConvertOpened, LocalConvertOutputOpened,
                                                   LocalConvertProgress, LocalConvertEnded}));
    p.stop2MP4();
    EXPECT_EQ(zo::test::ffprobeFrames(out), int(c.units.size()));
    EXPECT_EQ(
        zo::test::run("ffprobe -v error -select_streams a:0 -show_entries stream=codec_name -of csv=p=0 " +
                      zo::test::shellWord(out) + " | grep -q aac"),
        true);
  }
}

TEST_F(PlayerTest, ConversionIntoAMissingFolderFailsAndLeavesNoFile) {
  const auto& c = clip();
  const std::string in = zo::test::make264(c, "convfail.264");
  const std::string out = zo::test::workDir() + "/no/such/folder/out.mp4";
  Recorder r;
  ZoPlayer p;
  p.setDelegate(&r);
  p.start2MP4(in, out);
  ASSERT_TRUE(r.waitState({LocalConvertFailed}, 30s));
  p.stop2MP4();
  auto s = r.states();
  EXPECT_EQ(s.front(), LocalConvertOpened);
  EXPECT_EQ(s.back(), LocalConvertStopped);
  EXPECT_FALSE(std::filesystem::exists(out));
}

// An output that names the input itself (the same path, another spelling of it, or a hard link to
// it) is refused before anything is written: the recording is left as it was.
TEST_F(PlayerTest, ConversionOntoItsOwnInputIsRefusedAndLeavesTheInputWhole) {
  const auto& c = clip();
  namespace fs = std::filesystem;
  const std::string dir = zo::test::workDir();
  struct Case {
    std::string in, out;
  };
  const std::string mp4 = zo::test::makeMp4(c, "self.mp4"), h264 = zo::test::make264(c, "self.264");
  const std::string linked = dir + "/self-link.mp4";
  fs::remove(linked);
  fs::create_hard_link(mp4, linked);
  auto bytes = [](const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
  };
  for (const Case& k :
       {Case{mp4, mp4}, Case{h264, h264}, Case{mp4, dir + "/./self.mp4"}, Case{mp4, linked}}) {
    SCOPED_TRACE(k.in + " -> " + k.out);
    const std::string before = bytes(k.in);
    Recorder r;
    ZoPlayer p;
    p.setDelegate(&r);
    p.start2MP4(k.in, k.out);
    ASSERT_TRUE(r.waitState({LocalConvertFailed, LocalConvertEnded}, 10s));
    p.stop2MP4();
    EXPECT_EQ(shape(r.states()),
              (std::vector<int>{LocalConvertOpened, LocalConvertFailed, LocalConvertStopped}));
    EXPECT_TRUE(bytes(k.in) == before);
  }
}

// Two conversions into one output at once: the second is refused while the first writes, and the
// first's file comes out whole (both writing into it gave a file that does not decode).
TEST_F(PlayerTest, ASecondConversionIntoTheSameOutputIsRefused) {
  const auto& c = clip();
  const std::string in = zo::test::make264(c, "twice.264");
  const std::string out = zo::test::workDir() + "/twice.mp4";
  std::remove(out.c_str());
  Recorder r1, r2;
  ZoPlayer p1, p2;
  p1.setDelegate(&r1);
  p2.setDelegate(&r2);
  p1.start2MP4(in, out);
  ASSERT_TRUE(r1.waitState({LocalConvertOutputOpened}));
  p1.PlayLocal_pause();  // held midway while the second one starts
  p2.start2MP4(in, out);
  ASSERT_TRUE(r2.waitState({LocalConvertFailed, LocalConvertEnded}));
  p2.stop2MP4();
  EXPECT_EQ(shape(r2.states()),
            (std::vector<int>{LocalConvertOpened, LocalConvertFailed, LocalConvertStopped}));
  p1.PlayLocal_Resume();
  ASSERT_TRUE(r1.waitState({LocalConvertEnded, LocalConvertFailed}, 20s));
  p1.stop2MP4();
  EXPECT_EQ(r1.states().back(), LocalConvertEnded);
  EXPECT_EQ(zo::test::ffprobeFrames(out), int(c.units.size()));
  EXPECT_TRUE(
      zo::test::run("test -z \"$(ffmpeg -v error -i " + zo::test::shellWord(out) + " -f null - 2>&1)\""));
}

}  // namespace

namespace {

// The player's sound gain is the client's own output level: the same file is heard at a quarter of
// its loudness at 0.25 and not at all at 0 (OpenAL Soft's loopback device renders what would be
// heard).
TEST(PlayerSoundGain, ThePlayersLevelScalesItsSound) {
  ASSERT_TRUE(zo::openal::useOutput(zo::openal::Output::Loopback, 8000));
  const std::string path = zo::test::make264(clip(), "gain.264");
  auto loudest = [&](float gain) {
    Recorder r;
    ZoPlayer p;
    p.setSoundGain(gain);
    EXPECT_FLOAT_EQ(p.soundGain(), gain);
    p.setDelegate(&r);
    p.startPlayLocalFile(path);
    int peak = 0;
    std::vector<int16_t> out(400);
    auto ended = [&r] {
      for (int s : r.states())
        if (s == LocalPlayEnded || s == LocalPlayError) return true;
      return false;
    };
    auto end = std::chrono::steady_clock::now() + 30s;
    while (!ended() && std::chrono::steady_clock::now() < end) {
      if (zo::openal::users() > 0 && zo::openal::renderLoopback(out.data(), int(out.size())))
        for (int16_t v : out) peak = std::max(peak, std::abs(int(v)));
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(ended());
    p.stopPlayLocalFile();
    return peak;
  };
  const int full = loudest(1.0f);
  EXPECT_GT(full, 1000);
  EXPECT_NEAR(loudest(0.25f), 0.25 * full, 0.08 * full);
  EXPECT_LT(loudest(0.0f), 100);
  zo::openal::useOutput(zo::openal::Output::None);
}

}  // namespace
