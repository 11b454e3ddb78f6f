// Talk stopped while its reply is being handled: a talk reply handled on the IO thread at the same
// moment as stopTalk never leaves talk running, and one handled after stopTalk starts nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "sdk/audio/AudioRecorder.h"
#include "sdk/control/ZoCameraImpl.h"

namespace {
const std::string kUid = "QTLK-000001-ABCDE";
}  // namespace

TEST(CameraTalkStop, ATalkReplyHandledDuringStopTalkNeverLeavesTalkRunning) {
  ZoSetCaptureSourceFactory(
      [] { return std::make_unique<ZoFileCaptureSource>(std::vector<uint8_t>(32000), true); });
  ZoCamera cam(kUid, "admin", "123");
  auto& d = ZoCameraTestAccess::impl(cam);
  auto talking = [&] {
    std::lock_guard<std::mutex> g(d.talkThreadMutex);
    return d.recorder != nullptr || (d.threadSendAudio && d.threadSendAudio->isAlive());
  };
  // A reply after stopTalk has returned starts nothing.
  cam.startTalk();
  cam.stopTalk();
  d.chechCommandTalk(0x1011, nullptr, 0, 0);
  EXPECT_FALSE(talking());
  // A reply handled on another thread at the same moment as stopTalk: whichever comes first,
  // talk is off once both are done.
  for (int round = 0; round < 400; ++round) {
    cam.startTalk();
    std::atomic<int> ready{0};
    std::thread io([&] {
      ++ready;
      while (ready < 2) {
      }
      d.chechCommandTalk(0x1011, nullptr, 0, 0);
    });
    ++ready;
    while (ready < 2) {
    }
    if (round % 2) std::this_thread::yield();
    cam.stopTalk();
    io.join();
    ASSERT_FALSE(talking()) << "round " << round;
  }
  ZoSetCaptureSourceFactory({});
}
