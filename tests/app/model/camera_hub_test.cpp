// The application camera with the event hub attached: records are stored on the reporting thread,
// then one main-queue task per event runs the live view's step, the camera's own reaction and the
// other pages, in that order; the camera's stops run on its one serial queue, in order.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "app/core/CameraEvents.h"
#include "app/model/MyDefCamera.h"
#include "platform/dispatch.h"
#include "platform/manual_scheduler.h"
#include "tests/wait_until.h"

namespace {

using zo::app::CameraEvents;

class StopRecordingCamera : public MyDefCamera {
 public:
  static std::shared_ptr<StopRecordingCamera> make(const std::string& uid) {
    return std::shared_ptr<StopRecordingCamera>(new StopRecordingCamera(uid));
  }
  struct Stop {
    std::string what;
    std::thread::id thread;
  };
  std::vector<Stop> stops() const {
    std::lock_guard<std::mutex> g(mutex_);
    return stops_;
  }
  bool waitForStops(size_t n) const {
    return zo::test::waitUntil([&] { return stops().size() >= n; }, std::chrono::seconds(10),
                               std::chrono::milliseconds(1));
  }

 protected:
  explicit StopRecordingCamera(const std::string& uid) : MyDefCamera(uid, "admin", "pw") {}
  int sessionSend(int, const uint8_t*, int) override { return 0; }
  void sessionStopLiveShow() override { note("stopLiveShow"); }
  void sessionStopPlayback() override { note("stopPlayback"); }
  void sessionStopTalk() override { note("stopTalk"); }
  void sessionStopListening() override { note("stopListening"); }

 private:
  void note(const std::string& what) {
    std::lock_guard<std::mutex> g(mutex_);
    stops_.push_back({what, std::this_thread::get_id()});
  }
  mutable std::mutex mutex_;
  std::vector<Stop> stops_;
};

class CameraHubTest : public ::testing::Test {
 protected:
  void SetUp() override {
    camera = StopRecordingCamera::make("ZOTEST-123456-ABCDE");
    camera->attachEvents(hub, queue);
  }
  CameraEvents hub;
  zo::ManualScheduler queue;
  std::shared_ptr<StopRecordingCamera> camera;
};

TEST_F(CameraHubTest, LiveStepSeesTheFlagsBeforeTheCameraAndPagesAfter) {
  std::vector<std::string> seen;
  auto live = hub.onPlayState(
      [&](const zo::app::PlayStateEvent&) { seen.push_back(camera->isLiveShow ? "live:on" : "live:off"); },
      CameraEvents::Stage::BeforeCamera);
  auto page = hub.onPlayState(
      [&](const zo::app::PlayStateEvent&) { seen.push_back(camera->isLiveShow ? "page:on" : "page:off"); });
  camera->callbackPlayState(ZO_PLAY_FIRST_PICTURE, 640, 360);
  EXPECT_FALSE(camera->isLiveShow);  // the reaction waits for the main queue
  EXPECT_EQ(queue.runDue(), 1u);
  EXPECT_EQ(seen, (std::vector<std::string>{"live:off", "page:on"}));
  EXPECT_TRUE(camera->isNowLiveShow);
}

// A first picture marks the camera live, except one of remote playback, or one reported after the
// live page stopped the stream (the picture is decoded a moment before its report).
TEST_F(CameraHubTest, AFirstPictureMarksLiveOnlyAStreamThatWasNotStopped) {
  const struct {
    const char* what;
    bool stopped, playingBack, live;
  } cases[] = {
      {"live stream", false, false, true},
      {"stopped by the live page", true, false, false},
      {"remote playback", false, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    camera->isLiveShow = camera->isNowLiveShow = false;
    camera->isCloseOnlinePlay = c.stopped;
    camera->isOnLinePlayingBack = c.playingBack;
    camera->isBeenToDouClickToLive = true;
    camera->callbackPlayState(ZO_PLAY_FIRST_PICTURE, 640, 360);
    queue.runDue();
    EXPECT_EQ(camera->isLiveShow, c.live);
    EXPECT_EQ(camera->isNowLiveShow, c.live);
    EXPECT_FALSE(camera->isBeenToDouClickToLive);
  }
}

TEST_F(CameraHubTest, RecordsAreStoredOnTheReportingThreadAndTravelWithTheReply) {
  std::shared_ptr<TimeNTPInfo> carried;
  auto page = hub.onReply([&](const zo::app::ReplyEvent& e) {
    if (e.record.has_value()) carried = std::any_cast<std::shared_ptr<TimeNTPInfo>>(e.record);
  });
  std::vector<uint8_t> reply(512, 0);
  camera->callbackIOCtrl(0x7109, reply.data(), static_cast<int>(reply.size()), 0);
  auto stored = camera->timeInfo.get();
  ASSERT_NE(stored, nullptr);  // before any main-queue work
  queue.runDue();
  EXPECT_EQ(carried, stored);
}

TEST_F(CameraHubTest, StopsRunInOrderOnTheCamerasOneQueue) {
  camera->isTalking = true;
  camera->isListening = true;
  camera->callbackSessionState(ZO_CONNECT_STREAM_LOST);
  camera->callbackIOCtrl(0x1002, nullptr, 0, 0);  // stop-live reply: talk and listen stop
  queue.runDue();
  ASSERT_TRUE(camera->waitForStops(4));
  auto stops = camera->stops();
  std::vector<std::string> order;
  for (auto& s : stops) order.push_back(s.what);
  EXPECT_EQ(order, (std::vector<std::string>{"stopLiveShow", "stopPlayback", "stopTalk", "stopListening"}));
  for (auto& s : stops) EXPECT_EQ(s.thread, stops[0].thread);  // one serial queue, not one per event
  EXPECT_NE(stops[0].thread, std::this_thread::get_id());
  EXPECT_FALSE(camera->isTalking);
}

}  // namespace
