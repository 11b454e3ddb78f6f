// Decoding recovers from pictures it cannot decode: frames are put straight into a camera's video
// queue (no session: the receive thread idles) and the decode thread's counts are watched. After a
// failed decode the frames up to the next key picture are skipped; several failures in a row make
// the decoder afresh; a failure is logged at most once a second.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/dispatch.h"
#include "sdk/control/ZoCameraImpl.h"
#include "sdk/control/ZoFraming.h"
#include "sdk/data/ZoAnnexB.h"
#include "sdk/tools/Zo_Log.h"
#include "tests/sdk/camera/file_util.h"

namespace {

using namespace std::chrono_literals;
using Frames = std::vector<std::vector<uint8_t>>;

// A P slice whose picture-parameter-set number is out of range: no decoder takes it.
const std::vector<uint8_t> kBadSlice = {0, 0, 0, 1, 0x41, 0xC0, 0x00, 0x03, 0x00, 0x02, 0xFF, 0xFF, 0xFF};

class DecodeRecovery : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's own scratch folder, which the build makes (ZO_HOME is only named, not made: the
    // clip was never written there and every case skipped).
    const std::string clip = ::testing::TempDir() + "/recovery.h264";
    // 20 pictures of 320 x 240, a key picture every 5 (0, 5, 10, 15).
    ASSERT_EQ(
        std::system(("ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 20 -c:v libx264 "
                     "-g 5 -keyint_min 5 -sc_threshold 0 -bf 0 -pix_fmt yuv420p -f h264 " +
                     testfiles::shellWord(clip))
                        .c_str()),
        0)
        << "ffmpeg with an H.264 encoder is needed (scripts/install-deps)";
    ASSERT_TRUE(ZoReadAccessUnits(clip.c_str(), 4, &clip_));
    ASSERT_EQ(clip_.size(), 20u);
    zo::dispatch::setMainThread();
    d_.videoWidth = 320;
    d_.videoHeight = 240;
    d_.videoType = 4;
    d_.startLiveShowThread();
  }
  void TearDown() override {
    d_.stopLiveShowThread();
    zo::dispatch::runMainUntil([] { return false; }, 30ms);  // the first-picture report
  }
  // Queues frame `i` of the clip (key for 0, 5, 10, 15), or the bad slice marked key or not.
  void put(int i) { queue(clip_[size_t(i)], i % 5 == 0); }
  void putBad(bool key) { queue(kBadSlice, key); }
  void queue(const std::vector<uint8_t>& payload, bool key) {
    ZoFrameHeader h;
    h.length = uint32_t(payload.size());
    h.timestamp = uint32_t(40 * sent_);
    h.keyFrame = key ? 1 : 0;
    std::vector<uint8_t> frame(kZoFrameHeaderSize);
    h.encode(frame.data());
    frame.insert(frame.end(), payload.begin(), payload.end());
    std::shared_ptr<ZoFrameQueue> q;
    {
      std::lock_guard<std::mutex> g(d_.mediaMutex);
      q = d_.queueFrameVideo;
    }
    ASSERT_TRUE(q);
    ASSERT_EQ(q->addCtrl(frame.data(), int32_t(frame.size())), 0);
    ++sent_;
  }
  // Waits until every queued frame was decoded, dropped or failed.
  ZoCamera::LiveStatistics settled() {
    auto until = std::chrono::steady_clock::now() + 20s;
    ZoCamera::LiveStatistics s;
    do {
      s = cam_.liveStatistics();
      if (s.decoded + s.dropped + s.decodeFailures >= sent_) break;
      std::this_thread::sleep_for(2ms);
    } while (std::chrono::steady_clock::now() < until);
    return s;
  }

  ZoCamera cam_{"RCVR-000001-ABCDE", "admin", "123"};
  ZoCamera::Impl& d_ = ZoCameraTestAccess::impl(cam_);
  Frames clip_;
  uint64_t sent_ = 0;
};

TEST_F(DecodeRecovery, AFailedPictureSkipsToTheNextKeyPicture) {
  for (int i : {0, 1, 2}) put(i);
  putBad(false);
  for (int i = 3; i < 10; ++i) put(i);  // 3 and 4 refer to what failed; 5 is a key picture
  auto s = settled();
  EXPECT_EQ(s.decodeFailures, 1u);
  EXPECT_EQ(s.decoded, 8u) << "0..2 and 5..9";
  EXPECT_EQ(s.dropped, 2u) << "3 and 4";
  EXPECT_EQ(s.decoderResets, 0u);
}

TEST_F(DecodeRecovery, FailuresInARowMakeTheDecoderAfresh) {
  put(0);
  for (int k = 0; k < 3; ++k) putBad(true);  // key pictures that fail too
  put(1);                                    // skipped: still waiting for a key picture
  for (int i = 5; i < 10; ++i) put(i);
  auto s = settled();
  EXPECT_EQ(s.decodeFailures, 3u);
  EXPECT_EQ(s.decoderResets, 1u);
  EXPECT_EQ(s.dropped, 1u);
  EXPECT_EQ(s.decoded, 6u) << "0, then 5..9 from the new decoder";
}

// While nobody sees the pictures they are not decoded; once they are seen again, decoding starts at
// the next key picture (the pictures before it would refer to pictures the decoder never had).
TEST_F(DecodeRecovery, DecodingSwitchedBackOnStartsAtTheNextKeyPicture) {
  for (int i : {0, 1, 2}) put(i);
  settled();
  cam_.SetDecode_Ing(0);
  for (int i = 3; i < 7; ++i) put(i);  // 5 is a key picture, not decoded either
  auto off = settled();
  EXPECT_EQ(off.decoded, 3u);
  EXPECT_EQ(off.dropped, 4u);
  cam_.SetDecode_Ing(1);
  for (int i = 7; i < 13; ++i) put(i);  // 7..9 refer to 5 and 6; 10 is a key picture
  auto s = settled();
  EXPECT_EQ(s.decodeFailures, 0u);
  EXPECT_EQ(s.dropped, 7u) << "3..6 while off, then 7..9";
  EXPECT_EQ(s.decoded, 6u) << "0..2 and 10..12";
}

TEST_F(DecodeRecovery, FailuresAreLoggedAtMostOnceASecond) {
  std::mutex m;
  int lines = 0;
  ZoLogSetSink([&](ZoLogStream, const std::string& line) {
    if (line.find("decode failed") == std::string::npos) return;
    std::lock_guard<std::mutex> g(m);
    ++lines;
  });
  ZoNSLog::Zo_SetDebugFlag(1, 0);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 1; i <= 200; ++i) d_.noteDecodeFailure(-1, i);
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
  ZoNSLog::Zo_SetDebugFlag(0, 0);
  ZoLogSetSink({});
  std::lock_guard<std::mutex> g(m);
  EXPECT_GE(lines, 1);
  EXPECT_LE(lines, 1 + int(seconds.count()));
  EXPECT_EQ(cam_.liveStatistics().decodeFailures, 200u);
}

}  // namespace
