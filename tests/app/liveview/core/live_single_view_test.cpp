// The single-pane view: a double click on a live pane shows it alone and stops the other cameras'
// live video (their talk and listening marked to resume); a double click on it brings the grid back
// and live video is asked for again; panes that do not play, and the one-pane grid, ignore it.
#include <algorithm>

#include "tests/app/liveview/core/live_fixture.h"

namespace {

using namespace livetest;
using zo::liveview::LiveController;

class SingleView : public LiveFixture {
 protected:
  // Three cameras live in panes 0 to 2 of the 2 x 2 grid; the third listens.
  void startThreeLive() {
    for (int i = 0; i < 3; ++i) addDevice(uidOf(i), true, i);
    start();
    for (int i = 0; i < 3; ++i) {
      report(uidOf(i), ZO_CONNECT_LOGGED_IN);
      reply(uidOf(i), 0x1001, startReply());
      play(uidOf(i), ZO_PLAY_FIRST_PICTURE);
    }
    cam(uidOf(2))->isListening = true;
    controller->setListeningCam(cam(uidOf(2)));
    commands->clear();
  }
};

TEST_F(SingleView, ALivePaneAloneStopsTheOthersAndTheGridComesBackWithThemStartedAgain) {
  startThreeLive();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(cam(uidOf(i))->isNowLiveShow) << i;
  controller->paneDoubleClicked(1);
  EXPECT_EQ(controller->grid().alonePosition(), 1);
  EXPECT_EQ(controller->grid().mode(), 0);
  EXPECT_EQ(controller->grid().selectedPosition(), 1);
  EXPECT_TRUE(controller->grid().isVisible(1));
  EXPECT_FALSE(controller->grid().isVisible(0));
  EXPECT_EQ(controller->singleViewCam(), cam(uidOf(1)));
  commands->drainQueues();
  for (int i : {0, 2}) {
    EXPECT_EQ(commands->count("stopLiveShow " + uidOf(i)), 1u) << i;
    EXPECT_EQ(commands->count("decode0 " + uidOf(i)), 1u) << i;
    EXPECT_FALSE(cam(uidOf(i))->isLiveShow) << i;
  }
  EXPECT_EQ(commands->count("stopLiveShow " + uidOf(1)), 0u);
  EXPECT_EQ(commands->count("stopListening " + uidOf(2)), 1u);
  EXPECT_TRUE(cam(uidOf(2))->needForCameraNextTimeToListening);
  EXPECT_EQ(controller->listeningCam(), nullptr);
  EXPECT_EQ(controller->grid().pane(2)->listenIcon, zo::liveview::icons::kListenOff);
  // The stopped cameras' pictures go nowhere.
  EXPECT_EQ(view.binds.back(), uidOf(2) + "@-1");
  EXPECT_NE(std::find(view.binds.begin(), view.binds.end(), uidOf(0) + "@-1"), view.binds.end());

  // The stopped cameras answer their stops.
  for (int i : {0, 2}) reply(uidOf(i), 0x1002, {});
  commands->clear();
  controller->paneDoubleClicked(1);
  EXPECT_EQ(controller->grid().alonePosition(), -1);
  EXPECT_EQ(controller->grid().mode(), 1);
  EXPECT_EQ(controller->singleViewCam(), nullptr);
  queue.advance(LiveController::kRestartDelayMs);
  for (int i : {0, 2}) EXPECT_EQ(commands->count("startLiveShow1 " + uidOf(i)), 1u) << i;
  EXPECT_EQ(commands->count("startLiveShow1 " + uidOf(1)), 0u);
  EXPECT_EQ(defaults->integer("Saved_Local_Picture_Number_Mode"), 1);
}

// Listening that the single-pane view stopped comes back with its camera's live video, unless the
// sound output has gone meanwhile: then the camera stays quiet and holds nothing.
TEST_F(SingleView, ListeningComesBackWithTheGridUnlessTheSoundOutputHasGone) {
  startThreeLive();
  // Pane 1 alone and back; the third camera's live video starts again.
  auto aloneAndBack = [&] {
    controller->paneDoubleClicked(1);
    for (int i : {0, 2}) reply(uidOf(i), 0x1002, {});
    controller->paneDoubleClicked(1);
    queue.advance(LiveController::kRestartDelayMs);
    reply(uidOf(2), 0x1001, startReply());
  };
  commands->noSoundOutput = true;
  aloneAndBack();
  EXPECT_EQ(commands->count("startListening " + uidOf(2)), 1u);
  EXPECT_FALSE(cam(uidOf(2))->needForCameraNextTimeToListening);
  EXPECT_FALSE(cam(uidOf(2))->isListening);
  EXPECT_EQ(controller->listeningCam(), nullptr);

  // The output is back and the operator listens again, as the bar does: the next round resumes it.
  commands->noSoundOutput = false;
  play(uidOf(2), ZO_PLAY_FIRST_PICTURE);
  cam(uidOf(2))->isListening = true;
  controller->setListeningCam(cam(uidOf(2)));
  aloneAndBack();
  EXPECT_EQ(commands->count("startListening " + uidOf(2)), 2u);
  EXPECT_TRUE(cam(uidOf(2))->isListening);
  EXPECT_EQ(controller->listeningCam(), cam(uidOf(2)));
}

TEST_F(SingleView, PanesThatDoNotPlayAndTheOnePaneGridIgnoreADoubleClick) {
  startThreeLive();
  cam(uidOf(0))->isNowLiveShow = false;  // asked for, no picture yet
  controller->paneDoubleClicked(0);
  controller->paneDoubleClicked(3);  // empty
  controller->paneDoubleClicked(99);
  EXPECT_EQ(controller->grid().alonePosition(), -1);
  controller->showGridMode(0);
  controller->setRememberedMode(0);
  controller->paneDoubleClicked(0);
  EXPECT_EQ(controller->grid().alonePosition(), -1);
  commands->drainQueues();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(commands->count("stopLiveShow " + uidOf(i)), 0u) << i;
}

}  // namespace

namespace {

// Two double clicks in quick succession, alone and back, before the stopped cameras have answered
// their stops: the grid comes back with every pane live. Whatever comes first, the restart or the
// stops' replies, each stopped camera ends with its live video asked for after its stop, and the
// camera shown alone is never stopped.
class AloneAndBack : public SingleView, public ::testing::WithParamInterface<bool> {};

TEST_P(AloneAndBack, FasterThanTheStopRepliesLeavesEveryPaneLive) {
  const bool repliesFirst = GetParam();
  startThreeLive();
  controller->paneDoubleClicked(1);
  controller->paneDoubleClicked(1);
  ASSERT_EQ(controller->grid().alonePosition(), -1);
  if (repliesFirst)
    for (int i : {0, 2}) reply(uidOf(i), 0x1002, {});
  queue.advance(LiveController::kRestartDelayMs);
  if (!repliesFirst)
    for (int i : {0, 2}) reply(uidOf(i), 0x1002, {});
  queue.advance(LiveController::kSingleViewFollowUpMs);
  commands->drainQueues();
  const auto calls = commands->calls();
  for (int i : {0, 2}) {
    SCOPED_TRACE(i);
    const auto stop = std::find(calls.begin(), calls.end(), "stopLiveShow " + uidOf(i));
    ASSERT_NE(stop, calls.end());
    EXPECT_NE(std::find(stop, calls.end(), "startLiveShow1 " + uidOf(i)), calls.end())
        << "no start after the stop: the pane stays without live video";
    reply(uidOf(i), 0x1001, startReply());
    play(uidOf(i), ZO_PLAY_FIRST_PICTURE);
    EXPECT_TRUE(cam(uidOf(i))->isNowLiveShow);
    EXPECT_TRUE(controller->grid().pane(i)->holds(uidOf(i)));
  }
  EXPECT_EQ(commands->count("stopLiveShow " + uidOf(1)), 0u);
}

INSTANTIATE_TEST_SUITE_P(SingleView, AloneAndBack, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "StopRepliesFirst" : "RestartFirst");
});

}  // namespace

namespace {

// Alone, back and alone again before the restarted cameras have answered their starts: the cameras
// not shown end stopped, a stop after their last start, and the one shown alone plays; back in the
// grid, they start again (their late start replies did not count as live video).
TEST_F(SingleView, AloneAgainBeforeTheRestartsAreAnsweredStopsTheHiddenCameras) {
  startThreeLive();
  controller->paneDoubleClicked(1);
  for (int i : {0, 2}) reply(uidOf(i), 0x1002, {});
  controller->paneDoubleClicked(1);
  queue.advance(LiveController::kRestartDelayMs);
  commands->drainQueues();
  for (int i : {0, 2}) ASSERT_EQ(commands->count("startLiveShow1 " + uidOf(i)), 1u) << i;
  controller->paneDoubleClicked(1);
  ASSERT_EQ(controller->grid().alonePosition(), 1);
  for (int i : {0, 2}) reply(uidOf(i), 0x1001, startReply());
  queue.advance(LiveController::kSingleViewFollowUpMs);
  commands->drainQueues();
  const auto calls = commands->calls();
  for (int i : {0, 2}) {
    SCOPED_TRACE(i);
    const auto start = std::find(calls.rbegin(), calls.rend(), "startLiveShow1 " + uidOf(i));
    ASSERT_NE(start, calls.rend());
    EXPECT_NE(std::find(calls.rbegin(), start, "stopLiveShow " + uidOf(i)), start)
        << "no stop after the last start: the hidden camera streams";
  }
  EXPECT_EQ(commands->count("stopLiveShow " + uidOf(1)), 0u);
  EXPECT_TRUE(cam(uidOf(1))->isNowLiveShow);

  // The stops are answered, and the grid comes back once more: every pane is asked for live video
  // again after its camera's last stop.
  for (int i : {0, 2}) reply(uidOf(i), 0x1002, {});
  commands->clear();
  controller->paneDoubleClicked(1);
  queue.advance(LiveController::kRestartDelayMs);
  commands->drainQueues();
  for (int i : {0, 2}) EXPECT_EQ(commands->count("startLiveShow1 " + uidOf(i)), 1u) << i;
}

// A camera the pane shown alone stopped loses its session and logs in again (a reboot, a network
// drop) meanwhile: it stays stopped, neither playing nor decoding for its hidden pane, and starts
// with the grid's return like the others.
TEST_F(SingleView, AHiddenCameraLoggingInAgainWaitsForTheGrid) {
  startThreeLive();
  controller->paneDoubleClicked(1);
  for (int i : {0, 2}) reply(uidOf(i), 0x1002, {});
  queue.advance(LiveController::kSingleViewFollowUpMs);
  commands->drainQueues();
  commands->clear();
  report(uidOf(0), ZO_CONNECT_DISCONNECTED);
  report(uidOf(0), ZO_CONNECT_LOGGED_IN);
  queue.advance(LiveController::kRestartDelayMs);
  commands->drainQueues();
  EXPECT_EQ(commands->count("startLiveShow1 " + uidOf(0)), 0u);
  EXPECT_EQ(commands->count("decode1 " + uidOf(0)), 0u);
  EXPECT_EQ(std::count(view.binds.begin(), view.binds.end(), uidOf(0) + "@0"), 1);  // at the start only

  controller->paneDoubleClicked(1);
  queue.advance(LiveController::kRestartDelayMs);
  EXPECT_EQ(commands->count("startLiveShow1 " + uidOf(0)), 1u);
  EXPECT_EQ(view.binds.back(), uidOf(2) + "@2");
  EXPECT_EQ(std::count(view.binds.begin(), view.binds.end(), uidOf(0) + "@0"), 2);
}

}  // namespace

namespace {

// A camera shown alone while another pane's start is half answered: that camera's start reply, or
// its first picture, comes only after its stop has gone out. Back in the grid before the stop is
// answered, the camera is asked for live video again after the stop: the late word of the stopped
// start did not count as live video.
struct LateWord {
  const char* name;
  bool startAnswered;  // before the pane is shown alone; the first picture then comes late
};

class LateWordOfAStoppedStart : public SingleView, public ::testing::WithParamInterface<LateWord> {};

TEST_P(LateWordOfAStoppedStart, DoesNotKeepTheGridFromStartingTheCameraAgain) {
  const bool answered = GetParam().startAnswered;
  for (int i = 0; i < 2; ++i) addDevice(uidOf(i), true, i);
  start();
  for (int i = 0; i < 2; ++i) report(uidOf(i), ZO_CONNECT_LOGGED_IN);
  reply(uidOf(1), 0x1001, startReply());
  play(uidOf(1), ZO_PLAY_FIRST_PICTURE);
  if (answered) reply(uidOf(0), 0x1001, startReply());
  controller->paneDoubleClicked(1);
  ASSERT_EQ(controller->grid().alonePosition(), 1);
  if (answered)
    play(uidOf(0), ZO_PLAY_FIRST_PICTURE);
  else
    reply(uidOf(0), 0x1001, startReply());
  controller->paneDoubleClicked(1);
  queue.advance(LiveController::kRestartDelayMs);
  reply(uidOf(0), 0x1002, {});
  queue.advance(LiveController::kSingleViewFollowUpMs);
  commands->drainQueues();
  const auto calls = commands->calls();
  const auto stop = std::find(calls.begin(), calls.end(), "stopLiveShow " + uidOf(0));
  ASSERT_NE(stop, calls.end());
  EXPECT_NE(std::find(stop, calls.end(), "startLiveShow1 " + uidOf(0)), calls.end())
      << "no start after the stop: the pane stays without live video";
  reply(uidOf(0), 0x1001, startReply());
  play(uidOf(0), ZO_PLAY_FIRST_PICTURE);
  EXPECT_TRUE(cam(uidOf(0))->isNowLiveShow);
  EXPECT_TRUE(controller->grid().pane(0)->holds(uidOf(0)));
  EXPECT_EQ(commands->count("stopLiveShow " + uidOf(1)), 0u);
}

INSTANTIATE_TEST_SUITE_P(SingleView, LateWordOfAStoppedStart,
                         ::testing::Values(LateWord{"FirstPicture", true}, LateWord{"StartReply", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

namespace {

// Listening to a camera, then its pane's neighbour alone, back, and alone again before the restart
// is answered: the late reply to the stopped start does not bring the listening back behind the
// pane shown alone, and it comes back with the grid's next return.
TEST_F(SingleView, ALateStartReplyWhileAloneDoesNotBringListeningBack) {
  startThreeLive();
  controller->paneDoubleClicked(1);
  for (int i : {0, 2}) reply(uidOf(i), 0x1002, {});
  controller->paneDoubleClicked(1);
  queue.advance(LiveController::kRestartDelayMs);
  controller->paneDoubleClicked(1);
  ASSERT_EQ(controller->grid().alonePosition(), 1);
  for (int i : {0, 2}) reply(uidOf(i), 0x1001, startReply());
  commands->drainQueues();
  EXPECT_EQ(commands->count("startListening " + uidOf(2)), 0u) << "listening to a camera not shown";
  EXPECT_EQ(controller->listeningCam(), nullptr);

  for (int i : {0, 2}) reply(uidOf(i), 0x1002, {});
  controller->paneDoubleClicked(1);
  queue.advance(LiveController::kRestartDelayMs);
  for (int i : {0, 2}) reply(uidOf(i), 0x1001, startReply());
  commands->drainQueues();
  EXPECT_EQ(commands->count("startListening " + uidOf(2)), 1u);
  EXPECT_EQ(controller->listeningCam(), cam(uidOf(2)));
}

}  // namespace
