// The first picture of a stream the page has stopped: a camera shows its first picture a moment
// before the page hears of it, so the report of a stream stopped in that moment comes after the
// stop. It must not mark the camera live (the tree and the bar would show it playing until the
// stop's reply) nor resume its recording (which the stop's reply would end again, leaving a short
// extra file). Every way the page starts the camera again still plays at its first picture.
#include "app/liveview/core/bar/GridModeChooser.h"
#include "app/liveview/core/bar/LiveGridModeHost.h"
#include "tests/app/liveview/core/live_fixture.h"

namespace {

using namespace livetest;
using zo::liveview::LiveController;

struct RecordingStarts : zo::liveview::LiveRecording {
  void startRecordWithTheCamera(const std::shared_ptr<MyDefCamera>& camera, int64_t) override {
    starts.push_back(camera->uid());
  }
  std::vector<std::string> starts;
};

enum class Way {
  PaneShownAlone,
  QualitySwitch,
  PaneMenuStop,
  SinglePaneReturn,
  GridSizeChosen,
  DoubleClick,
  Reconnect
};

struct Case {
  const char* name;
  Way way;
  bool resumesRecording = false;  // a start: the recording the stop kept for it comes back
};

std::string caseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class StoppedCamera : public LiveFixture, public ::testing::WithParamInterface<Case> {
 protected:
  // Cameras 0 and 1 play in panes 0 and 1 of the 2 x 2 grid; camera 0 records.
  void startTwoLive() {
    defaults->set("UserHasLogined", true);
    for (int i = 0; i < 2; ++i) addDevice(uidOf(i), true, i);
    start();
    controller->setRecording(&recording);
    for (int i = 0; i < 2; ++i) {
      report(uidOf(i), ZO_CONNECT_LOGGED_IN);
      reply(uidOf(i), 0x1001, startReply());
      play(uidOf(i), ZO_PLAY_FIRST_PICTURE);
      ASSERT_TRUE(cam(uidOf(i))->isNowLiveShow) << i;
    }
    cam(uidOf(0))->isRecording = true;
    commands->clear();
  }
  // The page stops camera 0 the way of `way`.
  void stop(Way way) {
    switch (way) {
      case Way::PaneShownAlone:
        controller->paneDoubleClicked(1);
        break;
      case Way::QualitySwitch:
        controller->changeQuality(*controller->nodeOf(uidOf(0)), true);
        break;
      case Way::PaneMenuStop:
        ASSERT_TRUE(controller->grid().select(0));
        controller->stopAndRemoveForLiveShowView();
        break;
      default:
        FAIL() << "not a stop";
    }
  }
  RecordingStarts recording;
};

using LateFirstPicture = StoppedCamera;

TEST_P(LateFirstPicture, OfAStoppedCameraLeavesItStoppedAndRecordsNothing) {
  startTwoLive();
  // The camera's queue holds what follows the stop (its reply, a disconnect's state 0): the first
  // picture's report is the page's next word from the camera.
  commands->blockStops(true);
  stop(GetParam().way);
  auto c = cam(uidOf(0));
  const bool live = c->isLiveShow, playing = c->isNowLiveShow;
  recording.starts.clear();

  play(uidOf(0), ZO_PLAY_FIRST_PICTURE);
  EXPECT_EQ(c->isLiveShow, live) << "the tree shows it playing";
  EXPECT_EQ(c->isNowLiveShow, playing) << "the bar shows it playing";
  EXPECT_TRUE(recording.starts.empty()) << "a recording resumed for the stop's reply to end";
  // The camera shown alone plays on.
  EXPECT_TRUE(cam(uidOf(1))->isNowLiveShow);
}

INSTANTIATE_TEST_SUITE_P(Stops, LateFirstPicture,
                         ::testing::Values(Case{"PaneShownAlone", Way::PaneShownAlone},
                                           Case{"QualitySwitch", Way::QualitySwitch},
                                           Case{"PaneMenuStop", Way::PaneMenuStop}),
                         caseName);

using StartAfterStop = StoppedCamera;

// Each way the page starts a camera it stopped before: the start's first picture plays it.
TEST_P(StartAfterStop, PlaysAtItsFirstPicture) {
  startTwoLive();
  const std::string uid = uidOf(0);
  auto answerStop = [&] {
    commands->drainQueues();
    reply(uid, 0x1002, {});
  };
  std::string startCall = "startLiveShow1 " + uid;
  switch (GetParam().way) {
    case Way::SinglePaneReturn:
      stop(Way::PaneShownAlone);
      answerStop();
      controller->paneDoubleClicked(1);
      queue.advance(LiveController::kRestartDelayMs);
      break;
    case Way::GridSizeChosen: {
      stop(Way::PaneShownAlone);
      answerStop();
      zo::liveview::LiveGridModeHost host(*controller);
      zo::liveview::applyGridMode(host, 1);
      queue.advance(LiveController::kRestartDelayMs);
      break;
    }
    case Way::DoubleClick:
      stop(Way::PaneMenuStop);
      answerStop();
      controller->doubleClickToStartPlayDevice(uid);
      queue.advance(LiveController::kDoubleClickStartMs);
      break;
    case Way::Reconnect:
      report(uid, ZO_CONNECT_DISCONNECTED);
      ASSERT_TRUE(cam(uid)->isCloseOnlinePlay);
      report(uid, ZO_CONNECT_CONNECTING);
      report(uid, ZO_CONNECT_LOGGED_IN);
      break;
    case Way::QualitySwitch:
      stop(Way::QualitySwitch);
      commands->drainQueues();
      queue.runDue();  // the disconnect's state 0
      queue.advance(LiveController::kReconnectDelayMs);
      report(uid, ZO_CONNECT_CONNECTING);
      report(uid, ZO_CONNECT_LOGGED_IN);
      startCall = "startLiveShow0 " + uid;
      break;
    default:
      FAIL() << "not a start";
  }
  ASSERT_EQ(commands->count(startCall), 1u);
  recording.starts.clear();
  reply(uid, 0x1001, startReply());
  play(uid, ZO_PLAY_FIRST_PICTURE);
  auto c = cam(uid);
  EXPECT_TRUE(c->isLiveShow);
  EXPECT_TRUE(c->isNowLiveShow);
  const auto* pane = controller->grid().paneOf(uid);
  ASSERT_NE(pane, nullptr);
  EXPECT_TRUE(pane->isNeedLiveShow);
  EXPECT_FALSE(pane->pictureHidden);
  EXPECT_EQ(recording.starts,
            GetParam().resumesRecording ? std::vector<std::string>{uid} : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Starts, StartAfterStop,
                         ::testing::Values(Case{"SinglePaneReturn", Way::SinglePaneReturn, true},
                                           Case{"GridSizeChosen", Way::GridSizeChosen, true},
                                           // The pane menu's stop saves the recording for good.
                                           Case{"DoubleClickIntoAPane", Way::DoubleClick, false},
                                           Case{"Reconnect", Way::Reconnect, true},
                                           Case{"QualitySwitch", Way::QualitySwitch, true}),
                         caseName);

}  // namespace
