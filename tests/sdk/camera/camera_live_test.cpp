// Live view over the in-memory stack: a simulated camera streams an H.264 clip made with ffmpeg
// at test time; the camera decodes it, the first picture matches ffmpeg's own decoding, and a
// quick stop and start always restarts the stream.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/dispatch.h"
#include "sdk/data/DecodeJPG.h"
#include "sdk/data/ZoAnnexB.h"
#include "tests/sdk/camera/camera_test_util.h"
#include "tests/sdk/camera/file_util.h"

namespace {

using namespace std::chrono_literals;
const std::string kUid = "LIVE-000001-ABCDE";

class PictureRecorder : public StateRecorder {
 public:
  void GetYUVData(ZoCamera*, const uint8_t* yuv, int length) override {
    std::lock_guard<std::mutex> g(m_);
    if (first_.empty()) first_.assign(yuv, yuv + length);
    last_.assign(yuv, yuv + length);
    ++pictures_;
  }
  void receivePlayState(ZoCamera*, int state, int, int) override {
    std::lock_guard<std::mutex> g(m_);
    playStates_.push_back(state);
  }
  std::vector<uint8_t> first() {
    std::lock_guard<std::mutex> g(m_);
    return first_;
  }
  std::vector<uint8_t> last() {
    std::lock_guard<std::mutex> g(m_);
    return last_;
  }
  std::vector<int> playStates() {
    std::lock_guard<std::mutex> g(m_);
    return playStates_;
  }
  std::atomic<int> pictures_{0};

 private:
  std::mutex m_;
  std::vector<uint8_t> first_, last_;
  std::vector<int> playStates_;
};

double psnr(const uint8_t* a, const uint8_t* b, size_t n) {
  double se = 0;
  for (size_t i = 0; i < n; ++i) se += double(int(a[i]) - int(b[i])) * double(int(a[i]) - int(b[i]));
  if (se == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 * double(n) / se);
}

TEST(CameraLive, DecodesTheStreamAndRestartsAfterAQuickStop) {
  std::string dir = ::testing::TempDir() + "/cam_live";
  std::system(("mkdir -p " + testfiles::shellWord(dir)).c_str());
  std::string clip = dir + "/clip.h264", raw = dir + "/first.yuv";
  if (!testfiles::makeH264Clip(clip, 2)) GTEST_SKIP() << "ffmpeg with an H.264 encoder is needed";
  ASSERT_EQ(std::system(("ffmpeg -v error -y -i " + testfiles::shellWord(clip) +
                         " -frames:v 1 -pix_fmt yuv420p -f rawvideo " + testfiles::shellWord(raw))
                            .c_str()),
            0);
  std::vector<std::vector<uint8_t>> frames;
  ASSERT_TRUE(ZoReadAccessUnits(clip.c_str(), 4, &frames));
  ASSERT_GE(frames.size(), 40u);

  zo::dispatch::setMainThread();
  seedPrefix("LIVE", 1, 1);
  ZoCameraPeerConfig config;
  config.uid = kUid;
  config.pass = "123";
  config.liveFrames = frames;
  SimulatedCameras sim(1, config);
  PictureRecorder rec;
  ZoCamera cam(kUid, "admin", "123");
  ASSERT_TRUE(connectAndWait(cam, rec));
  cam.SetCallBackYUV(true);
  cam.startLiveShow(0);
  for (int i = 0; i < 200 && cam.liveStatistics().decoded < 40; ++i)
    zo::dispatch::runMainUntil([] { return false; }, 20ms);
  ZoCamera::LiveStatistics stats = cam.liveStatistics();
  EXPECT_GE(stats.decoded, 40u);
  // A decoder that falls behind by a whole backlog (a stall on a loaded machine, as under ASan in
  // CI) drops the rest of that group of pictures, up to the next key frame: at most 24 here. More
  // is a receiver dropping pictures it had room for.
  EXPECT_LE(stats.dropped, 24u);
  auto playStates = rec.playStates();
  ASSERT_FALSE(playStates.empty());
  EXPECT_EQ(playStates.front(), ZO_PLAY_FIRST_PICTURE);

  std::ifstream in(raw, std::ios::binary);
  std::vector<uint8_t> expect((std::istreambuf_iterator<char>(in)), {});
  std::vector<uint8_t> first = rec.first();
  ASSERT_EQ(first.size(), size_t(640 * 360 * 3 / 2));
  ASSERT_EQ(expect.size(), first.size());
  // YV12 and I420 share the luma plane; the chroma planes are swapped.
  EXPECT_GE(psnr(first.data(), expect.data(), 640 * 360), 40.0);
  size_t q = 640 * 360 / 4;
  EXPECT_GE(psnr(first.data() + 640 * 360, expect.data() + 640 * 360 + q, q), 40.0) << "Cr";

  // Snapshots of the current picture: full size, kept when smaller than a type-1 target,
  // scaled by type 2.
  auto full = cam.getSnapshot();
  ASSERT_TRUE(full);
  EXPECT_EQ(full->width, 640);
  EXPECT_EQ(full->rgb.size(), size_t(640 * 360 * 3));
  auto kept = cam.getSnapshot_EXT(1, 1280, 720);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->width, 640);
  auto scaled = cam.getSnapshot_EXT(2, 320, 180);
  ASSERT_TRUE(scaled);
  EXPECT_EQ(scaled->height, 180);
  EXPECT_EQ(scaled->rgb.size(), size_t(320 * 180 * 3));

  // Stop and start at once: the stream always comes back.
  for (int round = 0; round < 3; ++round) {
    cam.stopLiveShow();
    uint64_t before = cam.liveStatistics().decoded;
    cam.startLiveShow(0);
    const auto until = std::chrono::steady_clock::now() + 30s;
    while (cam.liveStatistics().decoded < before + 10 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(20ms);
    EXPECT_GE(cam.liveStatistics().decoded, before + 10) << "round " << round;
  }
  cam.stopLiveShow();
  // With the live video stopped, a snapshot is still the last picture decoded.
  const std::vector<uint8_t> last = rec.last();
  ASSERT_EQ(last.size(), size_t(640 * 360 * 3 / 2));
  uint8_t* rgb = sws_scaleYUVToRGB24(last.data(), 640, 360, 640, 360);
  ASSERT_NE(rgb, nullptr);
  const std::vector<uint8_t> lastRgb(rgb, rgb + 640 * 360 * 3);
  std::free(rgb);
  auto after = cam.getSnapshot();
  ASSERT_TRUE(after);
  EXPECT_TRUE(after->rgb == lastRgb);
  cam.disconnect();
  zo::dispatch::runMainUntil([] { return false; }, 50ms);
}

}  // namespace
