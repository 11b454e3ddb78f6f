// The parameter page frame: the order of a visit, replies only during a visit and only of the
// bound camera, deferred work that dies with its visit or its page, and the not-connected answer.
#include <gtest/gtest.h>

#include "app/settings/core/ParamPage.h"
#include "app/settings/core/SettingTexts.h"
#include "fake_camera.h"
#include "platform/manual_scheduler.h"

namespace zo::settings::testing {
namespace {

using zo::app::ReplyEvent;

// A page that records its frame calls and defers work from its replies.
class RecordingPage : public ParamPage {
 public:
  using ParamPage::ParamPage;
  std::vector<std::string> calls;
  int deferredRuns = 0;
  bool action() {
    if (!checkConnected()) return false;
    send(0x5555);
    return true;
  }
  using ParamPage::after;
  using ParamPage::post;
  using ParamPage::send;

 protected:
  void buildViews() override { calls.push_back("build"); }
  void sendRequests() override {
    calls.push_back("request");
    send(0x4117);
  }
  void dropViews() override { calls.push_back("drop"); }
  void handleReply(const ReplyEvent& reply) override {
    calls.push_back("reply " + std::to_string(reply.command));
    post([this] { ++deferredRuns; });
    after(1000, [this] { ++deferredRuns; });
  }
};

ReplyEvent reply(const std::string& uid, int command) { return ReplyEvent{uid, command, 0, 0, {}, {}}; }

class ParamPageTest : public ::testing::Test {
 protected:
  std::unique_ptr<RecordingPage> make() {
    return std::make_unique<RecordingPage>(ParamPage::Deps{scheduler, &hub, &notices});
  }
  void publish(const ReplyEvent& e) { hub.publish(e, zo::app::CameraEvents::Stage::AfterCamera); }

  zo::ManualScheduler scheduler;
  zo::app::CameraEvents hub;
  RecordingNotices notices;
  std::shared_ptr<FakeCamera> camera = std::make_shared<FakeCamera>("CAM-A");
};

TEST_F(ParamPageTest, AVisitBuildsSubscribesThenRequestsAndHearsOnlyItsCamera) {
  auto page = make();
  page->setMyCamera(camera);
  publish(reply("CAM-A", 1));  // before the visit: not heard
  page->activate();
  page->activate();  // already on show
  EXPECT_EQ(camera->sentIds(), std::vector<int>{0x4117});
  publish(reply("CAM-B", 2));  // another camera's reply
  publish(reply("CAM-A", 3));
  page->deactivate();
  page->deactivate();
  publish(reply("CAM-A", 4));  // after the visit
  EXPECT_EQ(page->calls, (std::vector<std::string>{"build", "request", "reply 3", "drop"}));
  EXPECT_EQ(hub.subscriberCount(), 0u);
}

TEST_F(ParamPageTest, WorkDeferredInOneVisitNeverRunsInTheNextOrAfterThePageIsGone) {
  auto page = make();
  page->setMyCamera(camera);
  page->activate();
  publish(reply("CAM-A", 1));
  page->deactivate();
  page->activate();  // a new visit before the main queue ran
  scheduler.advance(2000);
  EXPECT_EQ(page->deferredRuns, 0);
  EXPECT_EQ(scheduler.pendingTimers(), 0u);

  publish(reply("CAM-A", 2));  // this visit's own work runs
  scheduler.advance(2000);
  EXPECT_EQ(page->deferredRuns, 2);

  publish(reply("CAM-A", 3));
  page.reset();  // the navigator drops the page with work pending
  scheduler.advance(2000);
  EXPECT_EQ(hub.subscriberCount(), 0u);
}

TEST_F(ParamPageTest, ActionsWithoutALoggedInCameraShowNotConnectedAndSendNothing) {
  struct Case {
    const char* what;
    bool bound;
    int state;
    bool sends;
  };
  for (Case c : {Case{"no camera", false, 0, false}, Case{"disconnected", true, 0, false},
                 Case{"connecting", true, 1, false}, Case{"wrong password", true, 3, false},
                 Case{"stream lost", true, 5, false}, Case{"logged in", true, 4, true}}) {
    SCOPED_TRACE(c.what);
    notices.shown.clear();
    camera->sent.clear();
    camera->state = c.state;
    auto page = make();
    if (c.bound) page->setMyCamera(camera);
    page->activate();
    // Requests are queued whatever the state (the camera sends them once logged in).
    EXPECT_EQ(camera->sentIds().size(), c.bound ? 1u : 0u);
    camera->sent.clear();
    EXPECT_EQ(page->action(), c.sends);
    EXPECT_EQ(camera->sent.size(), c.sends ? 1u : 0u);
    if (!c.sends) {
      ASSERT_EQ(notices.shown.size(), 1u);
      EXPECT_EQ(notices.shown[0].message, text::kNotConnected);
      EXPECT_DOUBLE_EQ(notices.shown[0].seconds, 1.0);
      EXPECT_TRUE(notices.shown[0].blocking);
      EXPECT_EQ(notices.shown[0].owner, page.get());
    } else {
      EXPECT_TRUE(notices.shown.empty());
    }
  }
}

// A page that waits for a reply must know when none will come: the session's refusal is handed on.
TEST_F(ParamPageTest, SendAnswersWhatTheCameraMadeOfTheCommand) {
  auto page = make();
  EXPECT_EQ(page->send(0x7109), -1);  // no camera
  page->setMyCamera(camera);
  EXPECT_EQ(page->send(0x7109), 0);
  camera->sendResult = -1;
  EXPECT_EQ(page->send(0x7109), -1);
  EXPECT_EQ(camera->sentIds(), (std::vector<int>{0x7109, 0x7109}));
}

}  // namespace
}  // namespace zo::settings::testing
