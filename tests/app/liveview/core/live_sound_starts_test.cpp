// Talk and listening show on at once, while the camera's queue opens the microphone or the sound
// output; a start that could not open its device goes back off when its answer comes, with the
// notice saying why, unless the operator stopped it, or started it again, meanwhile.
#include "app/liveview/core/bar/ControlBarPresenter.h"
#include "app/liveview/core/bar/LiveBarHost.h"
#include "tests/app/liveview/core/live_fixture.h"

namespace {

using namespace livetest;
using zo::liveview::LiveBarCamera;
namespace icons = zo::liveview::icons;

struct Kind {
  const char* name;
  bool talk;
};
const Kind kKinds[] = {{"talk", true}, {"listen", false}};

class SoundStarts : public LiveFixture {
 protected:
  void SetUp() override {
    LiveFixture::SetUp();
    addDevice(uidOf(0), true, 0);
    start();
    report(uidOf(0), ZO_CONNECT_LOGGED_IN);
    reply(uidOf(0), 0x1001, startReply());
    play(uidOf(0), ZO_PLAY_FIRST_PICTURE);
    camera = cam(uidOf(0));
  }
  // What the bar does: the start, the holder and the selected pane's icon.
  void turnOn(const Kind& k, bool deviceThere) {
    (k.talk ? commands->noMicrophone : commands->noSoundOutput) = !deviceThere;
    LiveBarCamera bar(camera, *controller);
    if (k.talk) {
      bar.startTalk();
      controller->setSelectedPaneIcons(icons::kTalkOn, nullptr);
    } else {
      bar.startListening();
      controller->setSelectedPaneIcons(nullptr, icons::kListenOn);
    }
  }
  void turnOff(const Kind& k) {
    LiveBarCamera bar(camera, *controller);
    k.talk ? bar.stopTalk() : bar.stopListening();
    if (k.talk) controller->setTalkingCam(nullptr);
    if (!k.talk) controller->setListeningCam(nullptr);
  }
  // The camera's session and stream come back and it plays.
  void playAgain() {
    report(uidOf(0), ZO_CONNECT_LOGGED_IN);
    reply(uidOf(0), 0x1001, startReply());
    play(uidOf(0), ZO_PLAY_FIRST_PICTURE);
  }
  bool on(const Kind& k) const { return k.talk ? camera->isTalking : camera->isListening; }
  std::shared_ptr<MyDefCamera> holder(const Kind& k) const {
    return k.talk ? controller->talkingCam() : controller->listeningCam();
  }
  std::string icon(const Kind& k) const {
    const auto* pane = controller->grid().pane(0);
    return k.talk ? pane->talkIcon : pane->listenIcon;
  }
  std::shared_ptr<MyDefCamera> camera;
};

TEST_F(SoundStarts, AStartWithoutItsDeviceGoesBackOffWhenTheAnswerComes) {
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    notices.up = false;
    const int refreshes = view.barRefreshes;
    turnOn(k, false);
    // Shown on at once: the device is still being opened.
    EXPECT_TRUE(on(k));
    EXPECT_EQ(holder(k), camera);
    EXPECT_FALSE(notices.up);
    queue.runDue();  // the camera's answer
    EXPECT_FALSE(on(k));
    EXPECT_EQ(holder(k), nullptr);
    EXPECT_EQ(icon(k), k.talk ? icons::kTalkOff : icons::kListenOff);
    EXPECT_TRUE(notices.up);
    EXPECT_EQ(notices.text, k.talk ? zo::liveview::kNoMicrophoneNotice : zo::liveview::kNoSoundOutputNotice);
    EXPECT_EQ(view.barRefreshes, refreshes + 1);
  }
}

// An answer undoes only the last start of its kind, and only while it is still on.
TEST_F(SoundStarts, AnAnswerChangesNothingAfterAStopOrALaterStart) {
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    notices.up = false;
    // Stopped before the answer: it stays off, without a notice.
    turnOn(k, false);
    turnOff(k);
    queue.runDue();
    EXPECT_FALSE(on(k));
    EXPECT_FALSE(notices.up);
    // Started again, with its device back, before the first answer: the second start stands.
    turnOn(k, false);
    turnOff(k);
    turnOn(k, true);
    queue.runDue();
    EXPECT_TRUE(on(k));
    EXPECT_EQ(holder(k), camera);
    EXPECT_EQ(icon(k), k.talk ? icons::kTalkOn : icons::kListenOn);
    EXPECT_FALSE(notices.up);
    turnOff(k);
    queue.runDue();
  }
}

// A camera that loses its session or its stream while talked or listened to: both end on the
// camera (its microphone or sound output closes), nothing holds them, and the pane shows them off,
// also once the camera is back and plays again. Held on, the pane showed them on again over a
// camera that sends and plays nothing, and the bar refused them on every other camera.
TEST_F(SoundStarts, ASessionOrStreamLostEndsTalkAndListening) {
  const struct {
    const char* name;
    int state;
  } drops[] = {{"session lost", ZO_CONNECT_DISCONNECTED}, {"stream lost", ZO_CONNECT_STREAM_LOST}};
  for (const auto& drop : drops) {
    for (const Kind& k : kKinds) {
      SCOPED_TRACE(std::string(drop.name) + ", " + k.name);
      turnOn(k, true);
      queue.runDue();
      ASSERT_EQ(holder(k), camera);
      commands->clear();
      const int refreshes = view.barRefreshes;
      report(uidOf(0), drop.state);
      EXPECT_EQ(commands->count((k.talk ? "stopTalk " : "stopListening ") + uidOf(0)), 1u);
      EXPECT_FALSE(on(k));
      EXPECT_EQ(holder(k), nullptr);
      EXPECT_EQ(icon(k), k.talk ? icons::kTalkOff : icons::kListenOff);
      EXPECT_GT(view.barRefreshes, refreshes);
      // Back again: it plays, with talk and listening still off until asked for.
      playAgain();
      EXPECT_TRUE(camera->isNowLiveShow);
      EXPECT_FALSE(on(k));
      EXPECT_EQ(holder(k), nullptr);
      EXPECT_EQ(icon(k), k.talk ? icons::kTalkOff : icons::kListenOff);
      EXPECT_EQ(commands->count((k.talk ? "startTalk " : "startListening ") + uidOf(0)), 0u);
    }
  }
}

// The computer's microphone or sound output going away while talked or listened through: the
// camera's report ends it on the camera, the pane and bar show it off with the notice saying so,
// and asking again once the device is back starts it afresh. Left on, the bar showed talk or
// listening over a microphone or output that no longer existed, and the first press only turned
// it off. A report for one stopped meanwhile, or for the other kind, changes nothing.
TEST_F(SoundStarts, ADeviceLostWhileInUseEndsItWithANoticeAndItStartsAgain) {
  auto lost = [&](bool talk) {
    std::thread([c = camera, talk] { c->callbackSoundDeviceLost(talk); }).join();
    queue.runDue();
  };
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    const Kind& other = k.talk ? kKinds[1] : kKinds[0];
    turnOn(k, true);
    turnOn(other, true);
    queue.runDue();
    ASSERT_TRUE(on(k));
    commands->clear();
    notices.up = false;
    const int refreshes = view.barRefreshes;
    lost(k.talk);
    EXPECT_EQ(commands->count((k.talk ? "stopTalk " : "stopListening ") + uidOf(0)), 1u);
    EXPECT_EQ(commands->count((other.talk ? "stopTalk " : "stopListening ") + uidOf(0)), 0u);
    EXPECT_FALSE(on(k));
    EXPECT_EQ(holder(k), nullptr);
    EXPECT_EQ(icon(k), k.talk ? icons::kTalkOff : icons::kListenOff);
    EXPECT_TRUE(on(other));
    EXPECT_EQ(icon(other), other.talk ? icons::kTalkOn : icons::kListenOn);
    EXPECT_TRUE(notices.up);
    EXPECT_EQ(notices.text,
              k.talk ? zo::liveview::kMicrophoneLostNotice : zo::liveview::kSoundOutputLostNotice);
    EXPECT_EQ(view.barRefreshes, refreshes + 1);
    // A second report of the same loss, or one after a stop: nothing more.
    commands->clear();
    notices.up = false;
    lost(k.talk);
    EXPECT_TRUE(commands->calls().empty());
    EXPECT_FALSE(notices.up);
    // The device is back: one press starts it again.
    turnOn(k, true);
    queue.runDue();
    EXPECT_TRUE(on(k));
    EXPECT_EQ(holder(k), camera);
    EXPECT_EQ(commands->count((k.talk ? "startTalk " : "startListening ") + uidOf(0)), 1u);
    turnOff(k);
    turnOff(other);
    queue.runDue();
  }
}

// A loss reported by the talk or listening the operator has since stopped and started again (the
// microphone or the sound output back meanwhile) ends nothing: the report, still queued for the
// main thread at the restart, is of a stream of sound that is gone. It used to end the new one,
// with the notice, although it worked.
TEST_F(SoundStarts, ALossReportedBeforeARestartLeavesTheNewOneOn) {
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    turnOn(k, true);
    queue.runDue();
    std::thread([c = camera, talk = k.talk] { c->callbackSoundDeviceLost(talk); }).join();
    turnOff(k);
    turnOn(k, true);
    commands->clear();
    notices.up = false;
    queue.runDue();  // the old report, then the new start's answer
    EXPECT_TRUE(on(k));
    EXPECT_EQ(holder(k), camera);
    EXPECT_EQ(icon(k), k.talk ? icons::kTalkOn : icons::kListenOn);
    EXPECT_EQ(commands->count((k.talk ? "stopTalk " : "stopListening ") + uidOf(0)), 0u);
    EXPECT_FALSE(notices.up);
    // A loss of the new one still ends it.
    std::thread([c = camera, talk = k.talk] { c->callbackSoundDeviceLost(talk); }).join();
    queue.runDue();
    EXPECT_FALSE(on(k));
    EXPECT_TRUE(notices.up);
  }
}

// Logging out ends talk and listening on the camera and shows both off: nobody logged in may
// start either, and kept on, the microphone stayed open and the camera stayed heard until someone
// logged in to turn them off. Talk and listening marked to come back with the camera's stream (as
// a single-pane choice leaves them) do not come back by themselves either.
TEST_F(SoundStarts, LoggingOutEndsTalkAndListeningAndNeitherComesBackByItself) {
  for (const Kind& k : kKinds) turnOn(k, true);
  queue.runDue();
  ASSERT_TRUE(on(kKinds[0]) && on(kKinds[1]));
  camera->needForCameraNextTimeToTalking = camera->needForCameraNextTimeToListening = true;
  commands->clear();
  const int refreshes = view.barRefreshes;
  controller->userLoggedOut();
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(commands->count((k.talk ? "stopTalk " : "stopListening ") + uidOf(0)), 1u);
    EXPECT_FALSE(on(k));
    EXPECT_EQ(holder(k), nullptr);
    EXPECT_EQ(icon(k), k.talk ? icons::kTalkOff : icons::kListenOff);
  }
  EXPECT_GT(view.barRefreshes, refreshes);
  // The stream breaks and comes back: it plays, silent.
  report(uidOf(0), ZO_CONNECT_STREAM_LOST);
  playAgain();
  queue.runDue();
  EXPECT_TRUE(camera->isNowLiveShow);
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(commands->count((k.talk ? "startTalk " : "startListening ") + uidOf(0)), 0u);
    EXPECT_FALSE(on(k));
  }
  // With nothing on, a log-out sends nothing.
  commands->clear();
  controller->userLoggedOut();
  EXPECT_TRUE(commands->calls().empty());
}

// A page that has gone before the answer came is not touched by it.
TEST_F(SoundStarts, AnAnswerAfterThePageHasGoneIsDropped) {
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.name);
    turnOn(k, false);
  }
  controller.reset();
  queue.runDue();
  EXPECT_FALSE(notices.up);
}

// A smaller grid hides the pane of the camera talked or listened through: talk and listening end
// on that camera and show off, since no pane or bar button would show them or turn them off. A
// camera still shown keeps them.
class HiddenSound : public LiveFixture {};

TEST_F(HiddenSound, ASmallerGridEndsTalkAndListeningOfTheCamerasItHides) {
  for (int i : {0, 3}) addDevice(uidOf(i), true, i);
  start();
  for (int i : {0, 3}) {
    report(uidOf(i), ZO_CONNECT_LOGGED_IN);
    reply(uidOf(i), 0x1001, startReply());
    play(uidOf(i), ZO_PLAY_FIRST_PICTURE);
  }
  ASSERT_TRUE(controller->grid().pane(3)->holds(uidOf(3)));
  for (const Kind& k : kKinds) {
    for (const int shown : {0, 3}) {
      SCOPED_TRACE(std::string(k.name) + (shown ? ", hidden pane" : ", pane still shown"));
      auto camera = cam(uidOf(shown));
      controller->showGridMode(1);
      ASSERT_TRUE(controller->grid().select(shown));
      LiveBarCamera bar(camera, *controller);
      k.talk ? bar.startTalk() : bar.startListening();
      controller->setSelectedPaneIcons(k.talk ? icons::kTalkOn : nullptr,
                                       k.talk ? nullptr : icons::kListenOn);
      queue.runDue();
      commands->clear();
      controller->showGridMode(0);
      commands->drainQueues();
      const bool hidden = shown == 3;
      const auto& holder = k.talk ? controller->talkingCam() : controller->listeningCam();
      const auto* pane = controller->grid().pane(shown);
      EXPECT_EQ(commands->count((k.talk ? "stopTalk " : "stopListening ") + uidOf(shown)), hidden ? 1u : 0u);
      EXPECT_EQ(bool(k.talk ? camera->isTalking : camera->isListening), !hidden);
      EXPECT_EQ(holder, hidden ? nullptr : camera);
      EXPECT_EQ(k.talk ? pane->talkIcon : pane->listenIcon,
                hidden ? (k.talk ? icons::kTalkOff : icons::kListenOff)
                       : (k.talk ? icons::kTalkOn : icons::kListenOn));
      k.talk ? bar.stopTalk() : bar.stopListening();
      controller->setTalkingCam(nullptr);
      controller->setListeningCam(nullptr);
    }
  }
}

}  // namespace
