// Remote playback over the in-memory stack: a simulated camera with an SD card plays a recording
// on channel 3 (the 36-byte frame form with 0x4180, the 16-byte form with 0x2003, on both
// transports' framing); the client reports the play states, decodes every picture, paces them by
// their timestamps, plays the sound, pauses, seeks, and restarts after quick stops. Start replies
// that lie about the picture never size a buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "platform/dispatch.h"
#include "sdk/control/ZoCameraImpl.h"
#include "sdk/control/ZoFraming.h"
#include "sdk/control/ZoPlaybackPacer.h"
#include "tests/sdk/camera/camera_test_util.h"
#include "tests/sdk/camera/file_util.h"
#include "tests/wait_until.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testfiles::readFile;
using testfiles::shellWord;

// What a playback reports: play states, play times (with when they came), list replies.
class PlaybackRecorder : public StateRecorder {
 public:
  void receivePlayState(ZoCamera*, int state, int w, int h) override {
    std::lock_guard<std::mutex> g(m_);
    states_.push_back(state);
    if (state == ZO_PLAY_FIRST_PICTURE) width_ = w, height_ = h;
  }
  void receivePlayUTC(ZoCamera*, int timeMs) override {
    std::lock_guard<std::mutex> g(m_);
    times_.push_back({timeMs, Clock::now()});
  }
  void receiveIOCtrl(ZoCamera* c, int type, const uint8_t* data, int size, int status) override {
    StateRecorder::receiveIOCtrl(c, type, data, size, status);
    std::lock_guard<std::mutex> g(m_);
    if (type == 0x4159 || type == 0x2001) lists_.emplace_back(data, data + std::max(size, 0));
  }
  int count(int state) {
    std::lock_guard<std::mutex> g(m_);
    return int(std::count(states_.begin(), states_.end(), state));
  }
  std::vector<int> playStates() {
    std::lock_guard<std::mutex> g(m_);
    return states_;
  }
  struct Time {
    int ms;
    Clock::time_point at;
  };
  std::vector<Time> times() {
    std::lock_guard<std::mutex> g(m_);
    return times_;
  }
  void clearTimes() {
    std::lock_guard<std::mutex> g(m_);
    times_.clear();
  }
  std::vector<std::vector<uint8_t>> lists() {
    std::lock_guard<std::mutex> g(m_);
    return lists_;
  }
  int width_ = 0, height_ = 0;

 private:
  std::mutex m_;
  std::vector<int> states_;
  std::vector<Time> times_;
  std::vector<std::vector<uint8_t>> lists_;
};

void waitMain(std::chrono::milliseconds d) {
  zo::dispatch::runMainUntil([] { return false; }, d);
}

// Waits for `done` while running the main queue, where the camera's callbacks come.
bool waitUntilRunningMain(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  return zo::test::pollUntil(done, limit, [] { waitMain(10ms); });
}

ZoTimeDay day(int y, int mo, int d, int h, int mi, int s) {
  ZoTimeDay t;
  t.year = uint16_t(y);
  t.month = uint8_t(mo);
  t.day = uint8_t(d);
  t.hour = uint8_t(h);
  t.minute = uint8_t(mi);
  t.second = uint8_t(s);
  return t;
}

const ZoTimeDay kRecording = day(2024, 3, 10, 8, 15, 0);  // 3 s at 25 fps, 320 x 240, a key frame every 10

// The card: one 3 s recording and two short ones later that day; A-law sound for the frame stream.
struct Card {
  std::string dir, sound;
  bool ok = false;
  Card() {
    // The test's private folder: other builds may run this test at the same time.
    const char* home = std::getenv("ZO_HOME");
    std::string base = home ? home : ::testing::TempDir();
    dir = base + "/play_card";
    sound = base + "/play_sound.alaw";
    std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
    auto clip = [&](const std::string& name, int seconds) {
      return std::system(("ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -t " +
                          std::to_string(seconds) + " -c:v libx264 -g 10 -bf 0 -pix_fmt yuv420p -f h264 " +
                          shellWord(dir + "/" + name))
                             .c_str()) == 0;
    };
    ok = clip("20240310081500.h264", 3) && clip("20240310120000.h264", 1) && clip("20240310130000.h264", 1) &&
         std::system(("ffmpeg -v error -y -f lavfi -i testsrc2=size=352x288:rate=25 -t 1 -c:v libx265 "
                      "-x265-params log-level=error:keyint=10:bframes=0 -pix_fmt yuv420p -f hevc " +
                      shellWord(dir + "/20240311140000.h265"))
                         .c_str()) == 0 &&
         std::system(
             ("ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=8000 -t 1 -ac 1 -f alaw " +
              shellWord(sound))
                 .c_str()) == 0;
  }
};

const Card& card() {
  static Card c;
  return c;
}

struct Rig {
  Rig(int transport, bool oldCommands, const std::string& prefix,
      std::function<void(ZoCameraPeerConfig&)> tweak = {})
      : uid(prefix + "-000001-ABCDE") {
    // Sound goes to the test's sink; OpenAL's output is its silent one, so no sound server's
    // threads (which ThreadSanitizer cannot see into) join the test.
    setenv("ALSOFT_DRIVERS", "null", 1);
    ZoCameraPeerConfig config;
    config.uid = uid;
    config.pass = "123";
    config.sdDir = card().dir;
    config.sdOldCommands = oldCommands;
    config.liveAudio = readFile(card().sound);
    if (tweak) tweak(config);
    zo::dispatch::setMainThread();
    seedPrefix(prefix, transport, 1);
    sim = std::make_unique<SimulatedCameras>(transport, config);
    cam = std::make_unique<ZoCamera>(uid, "admin", "123");
    cam->registerIOSessionDelegate(&rec);
    auto& d = ZoCameraTestAccess::impl(*cam);
    {
      std::lock_guard<std::mutex> g(d.soundSinkMutex);
      d.soundSink = [this](const ZoSoundBlock& b) {
        if (b.pcm.size() == 320) ++soundBlocks;
      };
    }
    cam->SetEnable2CVPBR();  // play times are reported with the hand-off of each picture
    cam->connect();
  }
  ~Rig() {
    cam->stopPlayback();
    cam->disconnect();
    cam->SetDisable2CVPBR();
    waitMain(20ms);
  }
  // The pause-or-resume request, as the playback page sends it.
  void togglePause() {
    uint8_t req[16] = {};
    zoStore16(req + 4, 3);
    kRecording.encode(req + 6);
    cam->sendIOCtrl(ZoCameraTestAccess::impl(*cam).playbackCommandId(), req, sizeof req);
  }
  void seek(int percent) {
    uint8_t req[20] = {};
    zoStore32(req + 4, uint32_t(percent));
    kRecording.encode(req + 8);
    cam->sendIOCtrl(cam->getCommandFunction(0x4181) ? 0x4181 : 0x4125, req, sizeof req);
  }
  std::string uid;
  std::unique_ptr<SimulatedCameras> sim;
  std::unique_ptr<ZoCamera> cam;
  PlaybackRecorder rec;
  std::atomic<int> soundBlocks{0};
};

// The pictures of recordings played one after the other (each `seconds` long at 25 fps, a key
// picture every 10), as (play time in ms, key).
std::vector<std::pair<int, bool>> picturesOf(std::initializer_list<int> seconds) {
  std::vector<std::pair<int, bool>> out;
  int offset = 0;
  for (int s : seconds) {
    for (int k = 0; k < s * 25; ++k) out.push_back({offset + 40 * k, k % 10 == 0});
    offset += 1000 * s;
  }
  return out;
}

// Every picture the camera sent reached the client and was either decoded, its play time reported
// in order, or dropped by the backlog rule. That rule drops only pictures that are not key
// pictures, and only when the machine falls behind (a loaded test machine may): so every key
// picture shows, and with nothing dropped every picture does.
void expectEveryPicture(Rig& rig, const std::vector<std::pair<int, bool>>& sent) {
  auto stats = rig.cam->liveStatistics();
  EXPECT_EQ(stats.received, sent.size());
  EXPECT_EQ(stats.decoded + stats.dropped, sent.size());
  auto times = rig.rec.times();
  EXPECT_EQ(times.size(), stats.decoded);
  size_t at = 0;
  for (const auto& [ms, key] : sent) {
    bool shown = at < times.size() && times[at].ms == ms;
    if (shown) ++at;
    EXPECT_TRUE(shown || !key) << "key picture at " << ms << " ms missing";
  }
  EXPECT_EQ(at, times.size()) << "play times out of order or not sent: from "
                              << (at < times.size() ? times[at].ms : -1);
}

struct Form {
  int transport;
  bool oldCommands;
};

class PlaybackForms : public ::testing::TestWithParam<Form> {
 protected:
  void SetUp() override {
    if (!card().ok) GTEST_SKIP() << "ffmpeg with an H.264 encoder is needed";
  }
};

// The whole recording plays: first picture, every picture decoded at its size, play times in
// order and spread over the recording's length, sound played, and the end marker's state 1.
TEST_P(PlaybackForms, PlaysTheRecordingToItsEndMarker) {
  Rig rig(GetParam().transport, GetParam().oldCommands, GetParam().oldCommands ? "PLBO" : "PLBN");
  ASSERT_TRUE(rig.rec.waitFor(ZO_CONNECT_LOGGED_IN, 10s));
  EXPECT_EQ(rig.cam->getCommandFunction(0x4180), !GetParam().oldCommands);
  rig.cam->startPlayback2(kRecording);
  ASSERT_TRUE(waitUntilRunningMain([&] { return rig.rec.count(ZO_PLAY_PLAYBACK_END) == 1; }, 10s));
  EXPECT_EQ(rig.rec.count(ZO_PLAY_FIRST_PICTURE), 1);
  EXPECT_EQ(rig.rec.width_, 320);
  EXPECT_EQ(rig.rec.height_, 240);
  expectEveryPicture(rig, picturesOf({3}));
  EXPECT_EQ(rig.sim->stats().playbackEnds, 1);
  // Paced by the play times: each picture shown when its play time comes, counted from the
  // player's start. A picture's lag is when it was shown less its play time; paced pictures lag
  // alike, and a late one (a loaded machine stalls the first picture or one now and then, and the
  // player catches up after it) lags more without moving the rest. Pictures shown as fast as they
  // come would lag less and less, down a whole span; so would pictures shown too slowly, upwards.
  auto times = rig.rec.times();
  ASSERT_GE(times.size(), 2u);
  double spread = std::chrono::duration<double>(times.back().at - times.front().at).count();
  double span = (times.back().ms - times.front().ms) / 1000.0;
  std::vector<double> lags;
  for (const auto& t : times)
    lags.push_back(std::chrono::duration<double>(t.at - times.front().at).count() -
                   (t.ms - times.front().ms) / 1000.0);
  std::sort(lags.begin(), lags.end());
  EXPECT_LT(lags[lags.size() / 2] - lags.front(), span * 0.1) << "spread " << spread << " s, span " << span;
  EXPECT_LT(spread, span + 5.0);
  EXPECT_GT(rig.soundBlocks, 100);  // 3 s of 20 ms blocks, less what came before the first picture
  const int id = GetParam().oldCommands ? 0x2003 : 0x4180;
  EXPECT_EQ(rig.sim->peer().commandCounts()[id], 1);
  rig.cam->stopPlayback();  // the stop request goes under the same id
  EXPECT_TRUE(waitUntilRunningMain([&] { return rig.sim->peer().commandCounts()[id] == 2; }, 30s));
}

// The decode thread stalls for 0.7 s at the first picture (as on a loaded machine): the pictures
// queued meanwhile may fall to the backlog rule, but once the decoder runs again it catches up, so
// no lasting backlog thins out the rest: the last second shows whole. Catching up needs a machine
// that decodes faster than the recording plays: a run without the stall, just before, says whether
// this one does (a sanitized build on a loaded machine may not), and the stalled run is held to it.
TEST(Playback, CatchesUpAfterTheDecoderStalls) {
  if (!card().ok) GTEST_SKIP() << "ffmpeg with an H.264 encoder is needed";
#if defined(ZO_SANITIZED)
  // An instrumented SDK keeps up with the recording but with too little to spare to work off a
  // 0.7 s backlog within the recording's last two seconds; the pacer's rule has its own test.
  GTEST_SKIP() << "needs a decode path well faster than the recording";
#endif
  struct Staller : CameraIOSessionProtocol {
    void receivePlayUTC(ZoCamera*, int) override {
      if (stall && !stalled.exchange(true)) std::this_thread::sleep_for(700ms);  // on the decode thread
    }
    bool stall = false;
    std::atomic<bool> stalled{false};
  };
  // The play times shown in the recording's last second.
  auto lastSecond = [](bool stall, const char* prefix) {
    Staller staller;
    staller.stall = stall;
    Rig rig(1, false, prefix);
    rig.cam->registerIOSessionDelegate(&staller);
    std::vector<int> last;
    EXPECT_TRUE(rig.rec.waitFor(ZO_CONNECT_LOGGED_IN, 10s));
    rig.cam->startPlayback2(kRecording);
    EXPECT_TRUE(waitUntilRunningMain([&] { return rig.rec.count(ZO_PLAY_PLAYBACK_END) == 1; }, 10s));
    rig.cam->stopPlayback();
    rig.cam->unregisterIOSessionDelegate(&staller);
    if (stall) expectEveryPicture(rig, picturesOf({3}));
    for (const auto& t : rig.rec.times())
      if (t.ms >= 2000) last.push_back(t.ms);
    return last;
  };
  if (lastSecond(false, "PLSR").size() != 25u)
    GTEST_SKIP() << "this machine does not decode the recording as fast as it plays just now";
  std::vector<int> last = lastSecond(true, "PLST");
  ASSERT_EQ(last.size(), 25u);
  EXPECT_EQ(last.back(), 2960);
}

// Pause stops the pictures until resumed; a seek to 80 % jumps ahead (the play times follow the
// recording's own) and the recording ends early.
class PauseSeekForms : public PlaybackForms {};

TEST_P(PauseSeekForms, PausesAndSeeks) {
  Rig rig(GetParam().transport, GetParam().oldCommands, GetParam().oldCommands ? "PLPO" : "PLPN");
  ASSERT_TRUE(rig.rec.waitFor(ZO_CONNECT_LOGGED_IN, 10s));
  rig.cam->startPlayback2(kRecording);
  ASSERT_TRUE(waitUntilRunningMain([&] { return rig.rec.times().size() >= 10; }, 10s));
  rig.cam->SetPauseOnLine(true);
  rig.togglePause();
  waitMain(150ms);
  uint64_t paused = rig.cam->liveStatistics().decoded;
  waitMain(600ms);
  EXPECT_LE(rig.cam->liveStatistics().decoded, paused + 1);
  EXPECT_EQ(rig.sim->stats().playbackPauses, 1);
  rig.cam->SetPauseOnLine(false);
  rig.togglePause();
  ASSERT_TRUE(waitUntilRunningMain([&] { return rig.cam->liveStatistics().decoded >= paused + 5; }, 30s));
  rig.rec.clearTimes();
  const auto atSeek = rig.cam->liveStatistics();
  rig.seek(80);
  ASSERT_TRUE(waitUntilRunningMain([&] { return rig.rec.count(ZO_PLAY_PLAYBACK_END) == 1; }, 30s));
  // After the seek the pictures run from the key frame at 2.4 s to the end; from before it come
  // only those the camera had sent before it took the seek and the client had not yet shown or
  // dropped (a few; on a slow machine, such as under a sanitizer, some more; without the seek some
  // 40 would). A machine that falls behind may drop pictures that are not key pictures (the
  // backlog rule); an idle one drops none.
  const uint64_t dropped = rig.cam->liveStatistics().dropped - atSeek.dropped;
  auto times = rig.rec.times();
  ASSERT_FALSE(times.empty());
  int before = 0, after = 0, keyShown = 0;
  for (const auto& t : times) {
    (t.ms < 2400 ? before : after) += 1;
    keyShown += t.ms == 2400;
  }
  EXPECT_EQ(keyShown, 1) << "the key picture the seek went to";
  const int underWay = rig.sim->stats().playbackPicturesAtSeek - int(atSeek.decoded + atSeek.dropped);
  EXPECT_LE(before, underWay + 1);  // one picture may stand between its count and its report
  EXPECT_LE(after, 15);
  EXPECT_GE(after + int(dropped), 15);
  if (dropped == 0) {
    EXPECT_EQ(times.back().ms, 2960);
  }
  EXPECT_LT(rig.cam->liveStatistics().decoded, 60u);
  EXPECT_EQ(rig.sim->stats().playbackSeeks, 1);
  EXPECT_EQ(rig.rec.count(ZO_PLAY_FIRST_PICTURE), 1);
}

INSTANTIATE_TEST_SUITE_P(Forms, PlaybackForms,
                         ::testing::Values(Form{1, false}, Form{1, true}, Form{0, false}, Form{0, true}),
                         [](const ::testing::TestParamInfo<Form>& i) {
                           return std::string(i.param.transport == 1 ? "Native" : "Lkcs") +
                                  (i.param.oldCommands ? "OldCommands" : "NewCommands");
                         });
INSTANTIATE_TEST_SUITE_P(Forms, PauseSeekForms, ::testing::Values(Form{1, false}, Form{0, true}),
                         [](const ::testing::TestParamInfo<Form>& i) {
                           return std::string(i.param.transport == 1 ? "NativeNewCommands"
                                                                     : "LkcsOldCommands");
                         });

// Quick stop and start always plays again from a fresh set of threads; a recording that is not on
// the card is refused by the device and starts nothing.
TEST(Playback, QuickRestartsAndRefusals) {
  if (!card().ok) GTEST_SKIP() << "ffmpeg with an H.264 encoder is needed";
  Rig rig(1, false, "PLRS");
  ASSERT_TRUE(rig.rec.waitFor(ZO_CONNECT_LOGGED_IN, 10s));
  for (int round = 1; round <= 3; ++round) {
    rig.cam->startPlayback2(kRecording);
    ASSERT_TRUE(waitUntilRunningMain([&] { return rig.rec.count(ZO_PLAY_FIRST_PICTURE) == round; }, 10s))
        << round;
    rig.cam->stopPlayback();
  }
  EXPECT_EQ(rig.sim->stats().playbackStarts, 3);
  // Stops right after their starts: on an idle machine they come before the device has answered;
  // on a loaded one a start may get as far as its first picture before its stop. Either way the
  // next start plays: its own first picture, then the recording's end.
  for (int round = 0; round < 3; ++round) {
    rig.cam->startPlayback2(kRecording);
    rig.cam->stopPlayback();
  }
  const size_t lastStart = rig.rec.playStates().size();
  rig.cam->startPlayback2(day(2024, 3, 10, 12, 0, 0));
  ASSERT_TRUE(waitUntilRunningMain([&] { return rig.rec.count(ZO_PLAY_PLAYBACK_END) == 1; }, 10s));
  EXPECT_GE(rig.rec.count(ZO_PLAY_FIRST_PICTURE), 4);
  EXPECT_LE(rig.rec.count(ZO_PLAY_FIRST_PICTURE), 7);
  {
    const std::vector<int> states = rig.rec.playStates();
    const auto from = states.begin() + std::ptrdiff_t(std::min(lastStart, states.size()));
    const auto end = std::find(from, states.end(), int(ZO_PLAY_PLAYBACK_END));
    ASSERT_NE(end, states.end());
    EXPECT_NE(std::find(from, end, int(ZO_PLAY_FIRST_PICTURE)), end)
        << "the last start showed no picture before its end";
  }
  rig.cam->stopPlayback();

  uint64_t before = rig.cam->liveStatistics().received;
  rig.cam->startPlayback2(day(2024, 3, 10, 12, 0, 1));  // no recording starts then
  ASSERT_TRUE(waitUntilRunningMain(
      [&] {
        for (auto& r : rig.rec.replies())
          if (r.type == 0x4180 && r.size == 20) return true;
        return false;
      },
      5s));
  waitMain(300ms);
  EXPECT_EQ(rig.cam->liveStatistics().received, before);
  EXPECT_FALSE(ZoCameraTestAccess::impl(*rig.cam).threadReceiveFrame->isAlive());
  rig.cam->stopPlayback();
}

// The list request's replies: entries of the recordings that start in the window, split into
// packets as the camera is set to, the last with the end flag.
TEST(Playback, RecordingListsComeInPackets) {
  if (!card().ok) GTEST_SKIP() << "ffmpeg with an H.264 encoder is needed";
  Rig rig(0, false, "PLLS", [](ZoCameraPeerConfig& c) { c.listPerPacket = 2; });
  ASSERT_TRUE(rig.rec.waitFor(ZO_CONNECT_LOGGED_IN, 10s));
  uint8_t req[24] = {};
  day(2024, 3, 10, 0, 0, 0).encode(req + 4);
  day(2024, 3, 10, 23, 59, 59).encode(req + 12);
  rig.cam->sendIOCtrl(0x4159, req, sizeof req);
  ASSERT_TRUE(waitUntilRunningMain([&] { return rig.rec.lists().size() == 2; }, 30s));
  auto lists = rig.rec.lists();
  struct Want {
    uint32_t first;
    uint8_t end, count;
  } wants[] = {{0, 0, 2}, {1, 1, 1}};
  std::vector<ZoTimeDay> starts;
  for (size_t p = 0; p < 2; ++p) {
    ASSERT_EQ(lists[p].size(), 12 + 24u * wants[p].count);
    EXPECT_EQ(zoLoad32(lists[p].data()), wants[p].first);
    EXPECT_EQ(lists[p][8], wants[p].end);
    EXPECT_EQ(lists[p][9], wants[p].count);
    for (int k = 0; k < lists[p][9]; ++k) {
      const uint8_t* e = lists[p].data() + 12 + 24 * k;
      starts.push_back(ZoTimeDay::decode(e));
      EXPECT_GT(zoLoad32(e + 16), 1000u);  // the file's size
    }
  }
  ASSERT_EQ(starts.size(), 3u);
  EXPECT_EQ(ZoSimCompareTime(starts[0], kRecording), 0);
  EXPECT_EQ(ZoSimCompareTime(starts[2], day(2024, 3, 10, 13, 0, 0)), 0);
  // An empty window: one packet, no entries, the end flag.
  day(2024, 3, 12, 0, 0, 0).encode(req + 4);
  day(2024, 3, 12, 23, 59, 59).encode(req + 12);
  rig.cam->sendIOCtrl(0x4159, req, sizeof req);
  ASSERT_TRUE(waitUntilRunningMain([&] { return rig.rec.lists().size() == 3; }, 30s));
  auto empty = rig.rec.lists()[2];
  ASSERT_EQ(empty.size(), 12u);
  EXPECT_EQ(empty[8], 1);
  EXPECT_EQ(empty[9], 0);
}

// An H.265 recording: the start reply's codec word picks the decoder, the size comes from the
// stream's parameter set.
TEST(Playback, PlaysAnH265Recording) {
  if (!card().ok) GTEST_SKIP() << "ffmpeg with H.264 and H.265 encoders is needed";
  Rig rig(1, false, "PLHE");
  ASSERT_TRUE(rig.rec.waitFor(ZO_CONNECT_LOGGED_IN, 10s));
  rig.cam->startPlayback2(day(2024, 3, 11, 14, 0, 0));
  ASSERT_TRUE(waitUntilRunningMain([&] { return rig.rec.count(ZO_PLAY_PLAYBACK_END) == 1; }, 10s));
  EXPECT_EQ(ZoCameraTestAccess::impl(*rig.cam).videoType.load(), 5);
  EXPECT_EQ(rig.rec.width_, 352);
  EXPECT_EQ(rig.rec.height_, 288);
  expectEveryPicture(rig, picturesOf({1}));
}

// The faults the camera can put into its list replies for the clients' tests: the end flag never
// comes, counts larger than the entries sent, a failed reply.
TEST(Playback, RecordingListFaults) {
  if (!card().ok) GTEST_SKIP() << "ffmpeg with an H.264 encoder is needed";
  struct Case {
    int fault;
    size_t packets;
    int end, count, status, size;
  } cases[] = {
      {1, 2, 0, 1, 0, 12 + 24},  // two packets of two and one entries, neither marked last
      {2, 2, 1, 6, 0, 12 + 24},  // the last packet claims six entries and holds one
      {3, 1, -1, -1, -1, -1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fault);
    Rig rig(1, false, "PLF" + std::to_string(c.fault), [&](ZoCameraPeerConfig& cfg) {
      cfg.listPerPacket = 2;
      cfg.listFault = c.fault;
    });
    ASSERT_TRUE(rig.rec.waitFor(ZO_CONNECT_LOGGED_IN, 10s));
    uint8_t req[24] = {};
    day(2024, 3, 10, 0, 0, 0).encode(req + 4);
    day(2024, 3, 10, 23, 59, 59).encode(req + 12);
    rig.cam->sendIOCtrl(0x4159, req, sizeof req);
    auto replies = [&] {
      std::vector<StateRecorder::Reply> out;
      for (auto& r : rig.rec.replies())
        if (r.type == 0x4159) out.push_back(r);
      return out;
    };
    ASSERT_TRUE(waitUntilRunningMain([&] { return replies().size() == c.packets; }, 30s));
    EXPECT_EQ(replies().back().status, c.status < 0 ? -1 : 0);
    EXPECT_EQ(replies().back().size, c.size);
    if (c.fault != 3) {
      auto last = rig.rec.lists().back();
      EXPECT_EQ(last[8], c.end);
      EXPECT_EQ(last[9], c.count);
    }
  }
}

// A time-range playback streams every recording that starts in the window, one after the other
// in the 16-byte form, after a stream-size frame that corrects the assumed 1920 x 1080.
TEST(Playback, TimeRangePlaysEveryRecordingInTheWindow) {
  if (!card().ok) GTEST_SKIP() << "ffmpeg with an H.264 encoder is needed";
  Rig rig(0, false, "PLTR");
  ASSERT_TRUE(rig.rec.waitFor(ZO_CONNECT_LOGGED_IN, 10s));
  ASSERT_TRUE(rig.cam->getCommandFunction(0x418A));
  rig.cam->startPlaybackNew(day(2024, 3, 10, 11, 0, 0), day(2024, 3, 10, 14, 0, 0), 0, 0, 0, 0);
  ASSERT_TRUE(waitUntilRunningMain([&] { return rig.rec.count(ZO_PLAY_PLAYBACK_END) == 1; }, 10s));
  EXPECT_EQ(rig.rec.count(ZO_PLAY_FIRST_PICTURE), 1);
  EXPECT_EQ(rig.rec.width_, 320);
  EXPECT_EQ(rig.rec.height_, 240);
  // The second recording follows on at 1000 ms (its key picture always shows).
  expectEveryPicture(rig, picturesOf({1, 1}));
  rig.cam->stopPlaybackNew();
  EXPECT_FALSE(ZoCameraTestAccess::impl(*rig.cam).threadReceiveFrame->isAlive());
  EXPECT_TRUE(waitUntilRunningMain([&] { return rig.sim->peer().commandCounts()[0x418A] == 2; }, 30s));
}

// Start replies as the device might send them: only a well-formed, accepted reply to a start that
// is awaited starts the threads, and never with a picture size the decoder cannot take.
TEST(Playback, StartRepliesAreCheckedBeforeAnyThreadStarts) {
  setenv("ALSOFT_DRIVERS", "null", 1);
  struct Case {
    const char* what;
    int command;
    std::vector<uint32_t> words;
    bool starts;
  } cases[] = {
      {"accepted", 0x4180, {640, 360, 0, 1, 4}, true},
      {"12 bytes count as accepted", 0x2003, {640, 360, 0}, true},
      {"result word 0", 0x4180, {640, 360, 0, 0, 4}, false},
      {"negative audio type", 0x415D, {640, 360, 0xFFFFFFFF, 1, 4}, false},
      {"zero size", 0x4180, {0, 0, 0, 1, 4}, false},
      {"huge size", 0x4180, {100000, 100000, 0, 1, 4}, false},
      {"short", 0x4180, {640, 360}, false},
      {"another command", 0x4181, {640, 360, 0, 1, 4}, false},
  };
  zo::dispatch::setMainThread();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ZoCamera cam("PLRP-000001-ABCDE", "admin", "123");
    auto& d = ZoCameraTestAccess::impl(cam);
    cam.startPlayback2(kRecording);
    std::vector<uint8_t> reply(c.words.size() * 4);
    for (size_t k = 0; k < c.words.size(); ++k) zoStore32(reply.data() + 4 * k, c.words[k]);
    EXPECT_FALSE(d.chechCommandPlackback(c.command, reply.data(), int(reply.size()), int(reply.size())));
    bool started = d.threadReceiveFrame && d.threadReceiveFrame->isAlive();
    EXPECT_EQ(started, c.starts);
    if (started) {
      EXPECT_EQ(d.Playbackonline.load(), c.command == 0x4180 ? 1 : 0);
      // A second reply under the same id (a pause acknowledgement) starts nothing more.
      EXPECT_FALSE(d.chechCommandPlackback(c.command, reply.data(), int(reply.size()), int(reply.size())));
    }
    cam.stopPlayback();
    EXPECT_FALSE(d.threadReceiveFrame && d.threadReceiveFrame->isAlive());
  }
}

// Pacing by the pictures' own timestamps on a monotonic clock (fake times in microseconds).
TEST(PlaybackPacer, WaitsByTimestampAndAnchorsAnewOnJumps) {
  struct Step {
    uint32_t ts;
    int64_t now, wait;
  } steps[] = {
      {1000, 0, 0},          // anchors
      {1040, 10000, 30000},  // 40 ms later in the stream, 10 ms later on the clock
      {1080, 80000, 0},      // due already (late by less than half a second)
      {1120, 500000, 0},     // 380 ms late: still on the same anchor, no wait
      {5000, 510000, 0},     // 3.9 s ahead: a jump, anchors anew
      {5040, 520000, 30000},
      {4000, 530000, 0},   // backwards: anchors anew
      {4040, 2000000, 0},  // 1.43 s late (a pause): anchors anew
      {4080, 2010000, 30000},
      {0xFFFFFFF0u, 3000000, 0},      // near the 32-bit end
      {0x00000018u, 3010000, 30000},  // 40 ms on, across the wrap
  };
  ZoPlaybackPacer p;
  for (const Step& s : steps) EXPECT_EQ(p.wait(s.ts, s.now), s.wait) << s.ts;
  p.reset();
  EXPECT_EQ(p.wait(1040, 5000000), 0);
}

// A decoder that fell behind (late start, stall) hands queued pictures on at once, anchoring anew
// on each, until few wait behind; then the pace holds from where it caught up.
TEST(PlaybackPacer, CatchesUpWhilePicturesQueueBehind) {
  struct Step {
    uint32_t ts;
    int64_t now;
    int behind;
    int64_t wait;
  } steps[] = {
      {0, 0, 0, 0},       {40, 1000, 4, 39000},   // a few behind: paced
      {80, 2000, 12, 0},                          // a backlog: at once, though 78 ms early
      {120, 3000, 5, 0},  {160, 4000, 4, 39000},  // caught up: paced from the last anchor
      {200, 83000, 0, 0},
  };
  ZoPlaybackPacer p;
  for (const Step& s : steps) EXPECT_EQ(p.wait(s.ts, s.now, s.behind), s.wait) << s.ts;
}

}  // namespace
