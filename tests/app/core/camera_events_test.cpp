// The camera event hub on one thread: the order of the live view's step, the camera's reaction
// and the other pages; subscriptions that end mid fan-out; payloads copied; play times merged;
// posted events of an adapter that is gone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/CameraEventAdapter.h"
#include "app/core/CameraEvents.h"
#include "platform/manual_scheduler.h"

namespace zo::app {
namespace {

using Stage = CameraEvents::Stage;

// Writes into a log owned by the fixture. The pointer starts null, so a test must set it before a
// connect state or reply reaches this reaction.
struct RecordingReaction : CameraReaction {
  std::vector<std::string>* log = nullptr;
  // The record holds just the reply's size, enough to show that it travelled with its own event.
  // Other commands give an empty std::any, which a subscriber sees as has_value() == false.
  std::any storeReplyRecord(int command, const uint8_t*, int size, int) override {
    if (command == 0x7109) return std::make_shared<int>(size);
    return {};
  }
  void reactToConnectState(const ConnectStateEvent& e) override {
    log->push_back("camera:" + std::to_string(e.state));
  }
  void reactToReply(const ReplyEvent& e) override {
    log->push_back("camera:reply " + std::to_string(e.command));
  }
};

class CameraEventsTest : public ::testing::Test {
 protected:
  ZoCamera camera{"ZOTEST-000001-ABCDE", "admin", ""};
  CameraEvents hub;
  // Posted tasks wait here until a test calls runDue(), whose return value is the number of tasks
  // run. That makes both the moment of delivery and the count of posts checkable.
  zo::ManualScheduler queue;
  std::vector<std::string> log;
  std::shared_ptr<RecordingReaction> reaction = std::make_shared<RecordingReaction>();
};

TEST_F(CameraEventsTest, LiveStepThenCameraThenPagesInOneTaskPerEvent) {
  reaction->log = &log;
  CameraEventAdapter adapter(camera, hub, queue, reaction);
  adapter.attach();
  // Subscribed ahead of the live step on purpose: the log can then show "live" first only because
  // of the stage, not because of the order of subscribing.
  auto page = hub.onConnectState(
      [&](const ConnectStateEvent& e) { log.push_back("page:" + std::to_string(e.state)); });
  auto live = hub.onConnectState(
      [&](const ConnectStateEvent& e) {
        EXPECT_EQ(e.uid, "ZOTEST-000001-ABCDE");
        log.push_back("live:" + std::to_string(e.state));
      },
      Stage::BeforeCamera);
  camera.callbackSessionState(ZO_CONNECT_CONNECTING);
  camera.callbackSessionState(ZO_CONNECT_LOGGED_IN);
  EXPECT_TRUE(log.empty());  // nothing runs on the reporting thread
  // Two states give two tasks, although each is seen by three receivers: the fan-out happens
  // inside the task.
  EXPECT_EQ(queue.runDue(), 2u);
  EXPECT_EQ(log, (std::vector<std::string>{"live:1", "camera:1", "page:1", "live:4", "camera:4", "page:4"}));
}

TEST_F(CameraEventsTest, ReplyPayloadIsCopiedWithTheParsedRecord) {
  CameraEventAdapter adapter(camera, hub, queue, reaction);
  reaction->log = &log;
  adapter.attach();
  std::vector<ReplyEvent> got;
  auto sub = hub.onReply([&](const ReplyEvent& e) { got.push_back(e); });
  std::vector<uint8_t> buffer{1, 2, 3, 4, 5};
  camera.callbackIOCtrl(0x7109, buffer.data(), 5, 0);
  camera.callbackIOCtrl(0x1002, nullptr, -1000, -1);  // a failed reply: no bytes
  // Overwritten before the queue runs, so an event that merely pointed at the buffer would show
  // 0xEE instead of 1 to 5.
  buffer.assign(5, 0xEE);                             // the SDK reuses its buffer
  queue.runDue();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].payload, (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  ASSERT_TRUE(got[0].record.has_value());
  // any_cast needs the exact stored type, here the shared_ptr made by storeReplyRecord; another
  // type would throw.
  EXPECT_EQ(*std::any_cast<std::shared_ptr<int>>(got[0].record), 5);
  EXPECT_TRUE(got[1].payload.empty());
  // The negative size reaches subscribers unchanged, so they can tell a failed reply from one that
  // is merely empty.
  EXPECT_EQ(got[1].size, -1000);
  EXPECT_FALSE(got[1].record.has_value());
}

TEST_F(CameraEventsTest, ASubscriberDroppedDuringTheFanOutIsNotCalled) {
  CameraEventAdapter adapter(camera, hub, queue);
  adapter.attach();
  // Held through a pointer because the first handler has to name this subscription before it
  // exists. It is filled in below, after the first one, so the first handler runs while the second
  // is still due in the same fan-out.
  auto second = std::make_unique<CameraEvents::Subscription>();
  int firstCalls = 0, secondCalls = 0;
  auto first = hub.onPlayState([&](const PlayStateEvent&) {
    ++firstCalls;
    second.reset();  // the page that owns the second subscription closes
  });
  *second = hub.onPlayState([&](const PlayStateEvent&) { ++secondCalls; });
  camera.callbackPlayState(ZO_PLAY_FIRST_PICTURE, 640, 360);
  queue.runDue();
  EXPECT_EQ(firstCalls, 1);
  EXPECT_EQ(secondCalls, 0);
  first.reset();
  EXPECT_EQ(hub.subscriberCount(), 0u);
}

TEST_F(CameraEventsTest, PlayTimesAreMergedToTheNewest) {
  CameraEventAdapter adapter(camera, hub, queue);
  adapter.attach();
  std::vector<int> times;
  auto sub = hub.onPlayTime([&](const PlayTimeEvent& e) { times.push_back(e.timeMs); });
  // 40 to 4000 in steps of 40 makes 100 reports with no run in between. They share one task, which
  // delivers only the last value, 4000.
  for (int t = 40; t <= 4000; t += 40) camera.callbackUTCTime(t);
  EXPECT_EQ(queue.runDue(), 1u);  // one post for the hundred
  // Reported after that task has run, so it needs a post of its own; a merge that never re-armed
  // would lose 4040.
  camera.callbackUTCTime(4040);
  queue.runDue();
  EXPECT_EQ(times, (std::vector<int>{4000, 4040}));
}

TEST_F(CameraEventsTest, EveryKindArrivesTyped) {
  CameraEventAdapter adapter(camera, hub, queue);
  adapter.attach();
  std::vector<std::string> seen;
  auto a = hub.onDownloadState([&](const DownloadStateEvent& e) {
    seen.push_back("download " + std::to_string(e.state) + " " + e.path);
  });
  auto b = hub.onAudioSendState(
      [&](const AudioSendStateEvent& e) { seen.push_back("audio " + std::to_string(e.current)); });
  auto c = hub.onVideoInfo(
      [&](const VideoInfoEvent& e) { seen.push_back("info " + std::to_string(e.frameBits)); });
  auto d =
      hub.onPlayState([&](const PlayStateEvent& e) { seen.push_back("play " + std::to_string(e.state)); });
  camera.callbackDownloadState(100, 50, ZO_DOWNLOAD_PROGRESS, "/tmp/a.mp4");
  camera.callbackAudioSendState(10, 3, 1, "/tmp/b.g711");
  camera.CallVideoInfo(25, 800000);
  camera.callbackPlayState(ZO_PLAY_H265_DECODER_FAILED, 0, 0);
  queue.runDue();
  // One run delivers the four kinds in the order they were reported, so they are not regrouped by
  // type.
  EXPECT_EQ(seen, (std::vector<std::string>{"download 1 /tmp/a.mp4", "audio 3", "info 800000", "play -5"}));
}

TEST_F(CameraEventsTest, PostedEventsOfAnAdapterThatIsGoneAreDropped) {
  int calls = 0;
  auto sub = hub.onConnectState([&](const ConnectStateEvent&) { ++calls; });
  {
    // The inner scope destroys the adapter while its event is still queued. Hub, subscription and
    // reaction all outlive it, so zero calls and an empty log mean that the queued task itself
    // gave up.
    CameraEventAdapter adapter(camera, hub, queue, reaction);
    reaction->log = &log;
    adapter.attach();
    camera.callbackSessionState(ZO_CONNECT_DISCONNECTED);
  }
  camera.callbackSessionState(ZO_CONNECT_CONNECTING);  // no longer registered
  queue.runDue();
  EXPECT_EQ(calls, 0);
  EXPECT_TRUE(log.empty());
  // No explicit detach was made: destroying the adapter is what took it off the camera's delegate
  // list.
  EXPECT_TRUE(camera.delegates().empty());
}

// A subscription may be released after its hub, as happens when a page is torn down last, so
// releasing it must not reach into the destroyed hub.
TEST_F(CameraEventsTest, TokensOutliveTheHub) {
  auto hub2 = std::make_unique<CameraEvents>();
  auto sub = hub2->onReply([](const ReplyEvent&) {});
  hub2.reset();
  sub.reset();  // nothing to remove from any more
  SUCCEED();
}

}  // namespace
}  // namespace zo::app
