// Live view started and stopped 200 times (each start first drains the channel for up to half a
// second) while another thread takes snapshots, the stream size
// changes every few frames and recordings start and stop. Runs in the ThreadSanitizer job: the
// simulated camera sends only stream-size frames, so no picture goes through FFmpeg's parser
// (which faults under the sanitizer); the picture buffer that snapshots read is still resized
// by the decode thread on every change.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "platform/dispatch.h"
#include "tests/sdk/camera/camera_test_util.h"
#include "tests/sdk/camera/file_util.h"

namespace {

// The AddressSanitizer build runs a quarter of the rounds: each costs several times more there,
// and memory errors show in fewer. The ThreadSanitizer and plain builds run all 200.
#if defined(ZO_SANITIZED) && !defined(__SANITIZE_THREAD__)
constexpr int kRounds = 50;
#else
constexpr int kRounds = 200;
#endif

using namespace std::chrono_literals;
const std::string kUid = "STRS-000001-ABCDE";

TEST(CameraLiveStress, StartStopWhileSnapshotsAndSizeChanges) {
  std::string dir = ::testing::TempDir() + "/cam_store_stress";
  std::system(("rm -rf " + testfiles::shellWord(dir) + " && mkdir -p " + testfiles::shellWord(dir)).c_str());
  zo::dispatch::setMainThread();
  seedPrefix("STRS", 1, 1);
  ZoCameraPeerConfig config;
  config.uid = kUid;
  config.pass = "123";
  config.liveFps = 200;
  config.liveSizeChangeEvery = 1;
  SimulatedCameras sim(1, config);
  StateRecorder rec;
  ZoCamera cam(kUid, "admin", "123");
  ASSERT_TRUE(connectAndWait(cam, rec));

  std::atomic<bool> done{false};
  std::mutex widthsMutex;
  std::set<int> widths;
  auto seen = [&](int w) {
    std::lock_guard<std::mutex> g(widthsMutex);
    return widths.count(w) > 0;
  };
  std::thread snapper([&] {
    while (!done) {
      if (auto s = cam.getSnapshot()) {
        EXPECT_EQ(s->rgb.size(), size_t(s->width) * size_t(s->height) * 3);
        std::lock_guard<std::mutex> g(widthsMutex);
        widths.insert(s->width);
      }
      if (auto s = cam.getSnapshot_EXT(2, 64, 36)) {
        EXPECT_EQ(s->rgb.size(), size_t(64 * 36 * 3));
      }
      std::this_thread::sleep_for(1ms);
    }
  });
  for (int round = 0; round < kRounds; ++round) {
    cam.startLiveShow(0);
    if (round % 20 == 0) cam.startRecording(dir + "/r" + std::to_string(round) + ".mp4");
    std::this_thread::sleep_for(std::chrono::milliseconds(round % 4 == 0 ? 15 : 1));
    cam.stopLiveShow();
  }
  // After all that the stream still comes back and changes size: the snapshot thread sees both.
  cam.startLiveShow(0);
  for (int i = 0; i < 1000 && !(seen(640) && seen(320)); ++i) std::this_thread::sleep_for(10ms);
  done = true;
  snapper.join();
  cam.stopLiveShow();
  EXPECT_TRUE(seen(640)) << "the configured size";
  EXPECT_TRUE(seen(320)) << "the changed size";
  cam.disconnect();
  zo::dispatch::runMainUntil([] { return false; }, 50ms);
}

}  // namespace
