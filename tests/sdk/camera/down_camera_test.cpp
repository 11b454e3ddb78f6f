// Downloads over the in-memory stack, both framing forms: a simulated camera with an SD card of
// an H.264 recording and an AVI recording serves them on channel 5. A raw download is the stream
// the camera sent, byte for byte; an MP4 download reads back with ffprobe and decodes cleanly; an
// AVI download is the camera's file. Faults from the camera end in a clear state.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/dispatch.h"
#include "sdk/control/ZoFraming.h"
#include "tests/sdk/camera/camera_test_util.h"
#include "tests/sdk/camera/down_util.h"
#include "tests/sdk/camera/file_util.h"

namespace {

using testfiles::readFile;
using testfiles::shell;
using testfiles::shellWord;

using namespace std::chrono_literals;
const std::string kUid = "DOWN-000001-ABCDE";

bool exists(const std::string& path) { return std::ifstream(path).good(); }

class Downloads : public StateRecorder, public TransferReports {
 public:
  void receiveDownloadState(ZoCamera*, int total, int cur, int state, const std::string& path) override {
    add({total, cur, state, path});
  }
  // Waits for a final state (2, 3 or 4) after report number `from`; returns it, or -1.
  int waitFinal(size_t from, std::chrono::milliseconds limit) {
    std::vector<Report> r = untilFinal(from, limit);
    return r.empty() ? -1 : r.back().state;
  }
};

// The SD card (made once): see makeSdCard.
struct Card {
  std::string dir;
  bool ok = false;
};

const Card& card() {
  static Card c = [] {
    Card k;
    k.dir = ::testing::TempDir() + "/down_card";
    k.ok = makeSdCard(k.dir);
    return k;
  }();
  return c;
}

// One logged-in camera in front of a simulated camera with the card.
class DownloadRig {
 public:
  DownloadRig(int transport, ZoCameraPeerConfig config) {
    config.uid = kUid;
    config.pass = "123";
    config.sdDir = card().dir;
    seedPrefix("DOWN", transport, 1);
    sim_ = std::make_unique<SimulatedCameras>(transport, config);
    cam_ = std::make_unique<ZoCamera>(kUid, "admin", "123");
    cam_->registerIOSessionDelegate(&rec);
    cam_->connect();
    loggedIn = rec.waitFor(ZO_CONNECT_LOGGED_IN, 10s);
    ZoSimSdCard sd;
    sd.load(card().dir);
    for (const ZoSimRecording& r : sd.all()) (r.avi ? aviRec : clipRec) = r;
  }
  ~DownloadRig() {
    cam_->delete_camera();
    cam_->unregisterIOSessionDelegate(&rec);
    cam_.reset();
    zo::dispatch::runMainUntil([] { return false; }, 20ms);
  }
  ZoCamera& cam() { return *cam_; }
  SimulatedCameras& sim() { return *sim_; }

  Downloads rec;
  bool loggedIn = false;
  ZoSimRecording clipRec, aviRec;

 private:
  std::unique_ptr<SimulatedCameras> sim_;
  std::unique_ptr<ZoCamera> cam_;
};

std::string outDir(const std::string& name) {
  std::string dir = ::testing::TempDir() + "/" + name;
  std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
  return dir;
}

class DownloadCamera : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    zo::dispatch::setMainThread();
    if (!card().ok) GTEST_SKIP() << "ffmpeg with an H.264 encoder is needed";
  }
};

TEST_P(DownloadCamera, RawMp4AndAviDownloadsKeepWhatTheCameraSent) {
  ZoCameraPeerConfig config;
  config.downloadChunk = 6000;  // many packets, frames across their borders
  std::vector<uint8_t> sound(8000);
  for (size_t i = 0; i < sound.size(); ++i) sound[i] = uint8_t(0xD5 ^ (i & 0x3F));
  config.liveAudio = sound;
  DownloadRig rig(GetParam(), config);
  ASSERT_TRUE(rig.loggedIn);
  std::string dir = outDir("down_cam_" + std::to_string(GetParam()));

  // Raw: the stream information and the frame stream, as sent.
  size_t mark = rig.rec.count();
  rig.cam().startDownloadRecording3(rig.clipRec.start, dir, "raw", 2);
  ASSERT_EQ(rig.rec.waitFinal(mark, 20s), ZO_DOWNLOAD_FINISHED);
  std::vector<uint8_t> raw = readFile(dir + "/raw.h264");
  std::vector<uint8_t> stream = rig.sim().peer().downloadStream(rig.clipRec);
  ASSERT_GT(stream.size(), 16000u);
  ASSERT_EQ(raw.size(), stream.size() + 16);
  EXPECT_TRUE(std::equal(stream.begin(), stream.end(), raw.begin() + 16));
  EXPECT_EQ(zoLoad32(raw.data() + 4), 640u);
  EXPECT_EQ(zoLoad32(raw.data() + 8), 360u);
  auto reports = rig.rec.reports();
  EXPECT_EQ(reports[mark].state, ZO_DOWNLOAD_STARTED);
  EXPECT_EQ(reports[mark].total, 1048576);
  int last = 0;
  for (size_t i = mark + 1; i + 1 < reports.size(); ++i) {
    EXPECT_EQ(reports[i].state, ZO_DOWNLOAD_PROGRESS);
    EXPECT_GE(reports[i].cur, last);
    last = reports[i].cur;
  }
  EXPECT_EQ(reports.back().cur, int(raw.size()));
  EXPECT_EQ(reports.back().path, dir + "/raw.h264");

  // MP4: H.264 and AAC, every picture, decodable.
  mark = rig.rec.count();
  rig.cam().startDownloadRecording2(rig.clipRec.start, dir, "conv");
  ASSERT_EQ(rig.rec.waitFinal(mark, 20s), ZO_DOWNLOAD_FINISHED);
  std::string mp4 = dir + "/conv.mp4";
  EXPECT_EQ(shell("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + shellWord(mp4)),
            "h264\naac");
  EXPECT_EQ(shell("ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of "
                  "csv=p=0 " +
                  shellWord(mp4)),
            "50");
  EXPECT_EQ(shell("ffmpeg -v error -i " + shellWord(mp4) + " -f null - 2>&1"), "");

  // AVI: the camera's file, the last part's bytes included.
  mark = rig.rec.count();
  rig.cam().startDownloadRecording(&rig.aviRec.start, dir, "rec");
  ASSERT_EQ(rig.rec.waitFinal(mark, 20s), ZO_DOWNLOAD_FINISHED);
  EXPECT_EQ(readFile(dir + "/rec.avi"), readFile(rig.aviRec.path));

  // The same name again: refused (state 3), the first download stays as it was.
  mark = rig.rec.count();
  rig.cam().startDownloadRecording3(rig.clipRec.start, dir, "raw", 2);
  ASSERT_EQ(rig.rec.waitFinal(mark, 10s), ZO_DOWNLOAD_FAILED);
  EXPECT_EQ(readFile(dir + "/raw.h264"), raw);
  rig.cam().stopDownloadRecording();

  // Quick stop and restart: the new download always runs to its end.
  for (int round = 0; round < 3; ++round) {
    rig.cam().startDownloadRecording3(rig.clipRec.start, dir, "cut" + std::to_string(round), 2);
    rig.cam().stopDownloadRecording();
  }
  mark = rig.rec.count();
  rig.cam().startDownloadRecording3(rig.clipRec.start, dir, "again", 2);
  ASSERT_EQ(rig.rec.waitFinal(mark, 20s), ZO_DOWNLOAD_FINISHED);
  EXPECT_EQ(readFile(dir + "/again.h264"), raw);
  EXPECT_GE(rig.sim().stats().downloadStops.load(), 3);

  // A start time the card does not have: the refusal reaches the delegates, no download starts.
  mark = rig.rec.count();
  ZoTimeDay none = rig.clipRec.start;
  none.year = 2001;
  rig.cam().startDownloadRecording2(none, dir, "none");
  EXPECT_EQ(rig.rec.waitFinal(mark, 1500ms), -1);
  EXPECT_FALSE(exists(dir + "/none.mp4"));
  bool refused = false;
  for (auto& r : rig.rec.replies()) refused |= r.type == 0x4131 && r.size == -1000;
  EXPECT_TRUE(refused);
}

TEST_P(DownloadCamera, FaultsFromTheCameraEndInAClearState) {
  struct Case {
    const char* name;
    int corruptAfter, closeAfter;
    int64_t sizeMiB;
    int state, total;
    bool file;
  } cases[] = {
      {"foreign magic on channel 5", 2, -1, -1, ZO_DOWNLOAD_FAILED_DATA, 1048576, true},
      {"session lost mid-way", -1, 2, -1, ZO_DOWNLOAD_FAILED_DATA, 1048576, true},
      {"size of 2048 MiB", -1, -1, 2048, ZO_DOWNLOAD_FAILED_DATA, 0, false},
      {"size of 0 MiB", -1, -1, 0, ZO_DOWNLOAD_FINISHED, 1048576, true},
  };
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZoCameraPeerConfig config;
    config.downloadChunk = 4000;
    config.downloadCorruptAfter = c.corruptAfter;
    config.downloadCloseAfter = c.closeAfter;
    config.downloadSizeMiB = c.sizeMiB;
    DownloadRig rig(GetParam(), config);
    ASSERT_TRUE(rig.loggedIn);
    std::string dir = outDir("down_fault_" + std::to_string(GetParam()) + "_" + std::to_string(i++));
    rig.cam().startDownloadRecording3(rig.clipRec.start, dir, "f", 2);
    EXPECT_EQ(rig.rec.waitFinal(0, 20s), c.state);
    auto reports = rig.rec.reports();
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().total, c.total);
    EXPECT_EQ(exists(dir + "/f.h264"), c.file);
    rig.cam().stopDownloadRecording();
  }
}

// H.265 with open GOPs: the later key pictures are CRA pictures, which the conversion takes as
// key frames like IDR ones; the raw form is stored as .h265.
TEST_P(DownloadCamera, H265DownloadsConvertEveryPicture) {
  std::string sd = ::testing::TempDir() + "/down_card_h265_" + std::to_string(GetParam());
  std::system(("rm -rf '" + sd + "' && mkdir -p '" + sd + "'").c_str());
  if (std::system(("ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -t 3 -c:v libx265 "
                   "-x265-params keyint=25:min-keyint=25:bframes=0:log-level=error -f hevc '" +
                   sd + "/20240316080000.h265'")
                      .c_str()) != 0)
    GTEST_SKIP() << "ffmpeg with an H.265 encoder is needed";
  ZoCameraPeerConfig config;
  config.uid = kUid;
  config.pass = "123";
  config.sdDir = sd;
  seedPrefix("DOWN", GetParam(), 1);
  SimulatedCameras sim(GetParam(), config);
  Downloads rec;
  ZoCamera cam(kUid, "admin", "123");
  ASSERT_TRUE(connectAndWait(cam, rec));
  ZoSimSdCard card;
  ASSERT_TRUE(card.load(sd));
  ASSERT_EQ(card.all().size(), 1u);
  const ZoSimRecording& r = card.all()[0];
  std::string dir = outDir("down_h265_" + std::to_string(GetParam()));
  cam.startDownloadRecording2(r.start, dir, "h");
  ASSERT_EQ(rec.waitFinal(0, 20s), ZO_DOWNLOAD_FINISHED);
  std::string mp4 = dir + "/h.mp4";
  EXPECT_EQ(shell("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + shellWord(mp4)), "hevc");
  EXPECT_EQ(shell("ffprobe -v error -count_frames -select_streams v -show_entries stream=nb_read_frames -of "
                  "csv=p=0 " +
                  shellWord(mp4)),
            "75");
  EXPECT_EQ(shell("ffmpeg -v error -i " + shellWord(mp4) + " -f null - 2>&1"), "");
  size_t mark = rec.count();
  cam.startDownloadRecording3(r.start, dir, "h", 2);
  ASSERT_EQ(rec.waitFinal(mark, 20s), ZO_DOWNLOAD_FINISHED);
  std::vector<uint8_t> raw = readFile(dir + "/h.h265"), stream = sim.peer().downloadStream(r);
  ASSERT_EQ(raw.size(), stream.size() + 16);
  EXPECT_TRUE(std::equal(stream.begin(), stream.end(), raw.begin() + 16));
  EXPECT_EQ(zoLoad32(raw.data()), 5u);
  cam.delete_camera();
  cam.unregisterIOSessionDelegate(&rec);
}

INSTANTIATE_TEST_SUITE_P(Forms, DownloadCamera, ::testing::Values(1, 0),
                         [](const auto& info) { return info.param == 1 ? "native" : "lkcs"; });

}  // namespace
