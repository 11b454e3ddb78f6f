// The QoS thread of a camera: one interval at a time against set counters (what is sent, and
// when), and live against a simulated camera over the in-memory stack whose link degrades and
// recovers, run four times faster than real time (device timestamps keep their pace, so the
// decisions are those of a real 2 s interval).
#include <gtest/gtest.h>

#include <array>
#include <atomic>

#include "sdk/control/ZoCameraImpl.h"
#include "sdk/control/ZoQosParam.h"
#include "tests/sdk/camera/camera_test_util.h"
#include "tests/wait_until.h"

namespace {

using namespace std::chrono_literals;
using zo::test::waitUntil;
const std::string kUid = "QOSL-000001-ABCDE";

class VideoInfoCounter : public CameraIOSessionProtocol {
 public:
  void CallBackVideoInfo(ZoCamera*, int frameCount, int) override {
    ++reports;
    if (frameCount > 0) ++withFrames;
  }
  std::atomic<int> reports{0}, withFrames{0};
};

// 256 kbit/s at 5 fps (the P2P preset of quality 0) on a 640x360 stream.
ZoVideoParam preset() {
  ZoVideoParam p;
  ZoQosParam::getParamWithQuality(0, 0, &p, 0);
  return p;
}

}  // namespace

TEST(CameraQosInterval, SendsOnlyStepsDecidedFromTheIntervalJustEnded) {
  struct Pass {
    int frames;
    uint32_t deviceTime;  // of the interval's last frame
    bool sent;
    uint32_t bitRate;  // in force after the pass
  };
  struct Case {
    const char* name;
    std::vector<Pass> passes;
  };
  // At 5 fps a good interval has 10 frames over 2000 device ms, and 9 frames over 1800 ms is
  // neither good nor bad; the step up goes to 288 kbit/s at 8 fps, where 17 frames over 2125 ms is
  // neither, and 3 frames is a link falling behind.
  const Case cases[] = {
      {"first interval never sends", {{10, 2000, false, 256}, {10, 4000, true, 288}}},
      {"a step found in the first interval is not sent later",
       {{10, 2000, false, 256}, {9, 3800, false, 256}}},
      {"up, then nothing, then down",
       {{10, 2000, false, 256}, {10, 4000, true, 288}, {17, 6125, false, 288}, {3, 8125, true, 256}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ZoCamera cam(kUid, "admin", "123");
    auto& d = ZoCameraTestAccess::impl(cam);
    {
      std::lock_guard<std::mutex> g(d.mediaMutex);
      preset().encode(d.videoParam);
      d.hasVideoParam = true;
    }
    d.videoWidth = 640;
    d.videoHeight = 360;
    d.connectMode = 0;
    auto run = d.qosBegin();
    for (size_t i = 0; i < c.passes.size(); ++i) {
      const Pass& p = c.passes[i];
      SCOPED_TRACE(i);
      d.qosFrameCountInInterval = p.frames;
      d.qosRecvBitCount = p.frames * 1000;
      d.qosSaveFrameTime = p.deviceTime;
      uint64_t before = d.qosParamsSent;
      EXPECT_EQ(d.qosInterval(run, nullptr), p.sent);
      EXPECT_EQ(d.qosParamsSent - before, p.sent ? 1u : 0u);
      EXPECT_EQ(run.P.words[4], p.bitRate);
      EXPECT_EQ(d.qosFrameCountInInterval, 0) << "counters start afresh";
    }
  }
}

TEST(CameraQosLive, StepsDownWhenTheLinkDegradesAndUpWhenItRecovers) {
  constexpr int kSpeed = 4;
  seedPrefix("QOSL", 1, 1);
  // Tiny stand-in pictures (never decoded: the picture is paused): a key frame every 10.
  std::vector<std::vector<uint8_t>> frames;
  for (int i = 0; i < 10; ++i) {
    std::vector<uint8_t> au = {0, 0, 0, 1, uint8_t(i == 0 ? 0x65 : 0x41)};
    au.resize(600, uint8_t(i));
    frames.push_back(au);
  }
  std::atomic<bool> degraded{false};
  std::atomic<uint64_t> sent{0};
  ZoCameraPeerConfig config = liveCameraConfig(kUid, frames, 640, 360);
  config.liveFps = 5;
  config.liveSpeed = kSpeed;
  config.followVideoParam = true;
  // A degraded link loses three frames of every five.
  config.liveDrop = [&] { return degraded && sent++ % 5 < 3; };
  SimulatedCameras sim(1, config);
  StateRecorder rec;
  VideoInfoCounter info;
  ZoCamera cam(kUid, "admin", "123");
  auto& d = ZoCameraTestAccess::impl(cam);
  d.qosIntervalMs = 2000 / kSpeed;
  cam.registerIOSessionDelegate(&rec);
  cam.registerIOSessionDelegate(&info);
  cam.connect();
  ASSERT_TRUE(rec.waitFor(ZO_CONNECT_LOGGED_IN, 10s));
  cam.PauseLiveShow();
  cam.startLiveShow(0);

  // Every parameter after the preset must be a ladder step from the one before it: the step up
  // or the step down the camera's link allows.
  enum Step { Up, Down };
  auto steps = [&] {
    auto params = sim.peer().videoParams();
    std::vector<Step> out;
    ZoQosParam::Link link;
    link.connectMode = cam.connectMode();
    link.height = 360;
    link.width = 640;
    link.chipType = cam.getChipVersion();
    auto info = cam.getDeviceInfo();
    link.maxBitLimit = info ? info->isLimitMaxBitRate() : false;
    for (size_t i = 1; i < params.size(); ++i) {
      ZoVideoParam prev, next;
      for (int k = 0; k < 7; ++k)
        prev.words[k] = params[i - 1][size_t(k)], next.words[k] = params[i][size_t(k)];
      ZoVideoParam up = prev, down = prev;
      ZoQosParam::improve(&prev, link.connectMode, 360, 640, link.chipType, link.maxBitLimit, &up, 0, 0, 0);
      ZoQosParam::reduce(&prev, 0, 0, 360, 640, link.chipType, &down, 0);
      auto same = [](const ZoVideoParam& a, const ZoVideoParam& b) {
        for (int k : {1, 3, 4, 5, 6})
          if (a.words[k] != b.words[k]) return false;
        return true;
      };
      if (same(next, up) && !same(up, prev))
        out.push_back(Up);
      else if (same(next, down) && !same(down, prev))
        out.push_back(Down);
      else
        ADD_FAILURE() << "not a ladder step: " << prev.words[4] << " kbit/s " << prev.words[3] << " fps -> "
                      << next.words[4] << " kbit/s " << next.words[3] << " fps";
    }
    return out;
  };
  auto count = [&](Step s, size_t from) {
    auto all = steps();
    size_t n = 0;
    for (size_t i = from; i < all.size(); ++i) n += all[i] == s;
    return n;
  };

  ASSERT_TRUE(waitUntil([&] { return !sim.peer().videoParams().empty(); }, 30s));
  {
    ZoVideoParam first;
    if (cam.getDevtype35m() != 0)
      ZoQosParam::getParamWithQuality3_5M(0, cam.connectMode(), cam.getDevtype35m(), &first, 0);
    else
      ZoQosParam::getParamWithQuality(0, cam.connectMode(), &first, 0);
    EXPECT_EQ(sim.peer().videoParams()[0][4], first.words[4]) << "the preset comes first";
  }
  // A healthy link: the bit rate goes up.
  ASSERT_TRUE(waitUntil([&] { return count(Up, 0) >= 1; }, 20s)) << "no step up on a healthy link";
  // Losing frames: steps down, and none up while it lasts.
  size_t mark = steps().size();
  degraded = true;
  ASSERT_TRUE(waitUntil([&] { return count(Down, mark) >= 2; }, 20s)) << "no steps down on a degraded link";
  size_t firstDown = mark;
  for (auto all = steps(); all[firstDown] != Down;) ++firstDown;
  std::this_thread::sleep_for(std::chrono::milliseconds(3 * 2000 / kSpeed));
  EXPECT_EQ(count(Up, firstDown), 0u) << "a step up while frames were being lost";
  // Recovered: up again.
  mark = steps().size();
  degraded = false;
  EXPECT_TRUE(waitUntil([&] { return count(Up, mark) >= 1; }, 20s)) << "no step up after the link recovered";
  EXPECT_GT(info.withFrames.load(), 3) << "intervals are reported to the delegates";
  cam.stopLiveShow();
  cam.unregisterIOSessionDelegate(&info);
  cam.unregisterIOSessionDelegate(&rec);
  cam.disconnect();
}
