// The remote page's controller against scripted cameras, on a hand-driven main queue: the order
// of the search steps, refusals, the list packets, the time-out, playback and its control replies,
// lost connections, other cameras' reports and the hand-back to the live view.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/core/CameraEvents.h"
#include "app/playback/core/remote/RemotePlaybackController.h"
#include "platform/manual_scheduler.h"
#include "tests/app/playback/core/remote/remote_fakes.h"
#include "tests/app/playback/core/remote/remote_test_util.h"

namespace zo::remote {
namespace {

using namespace zo::remote::test;
using Stage = zo::app::CameraEvents::Stage;
using Strings = std::vector<std::string>;

constexpr const char* kA = "SIMR-000001-AAAAA";
constexpr const char* kB = "SIMR-000002-BBBBB";

Entry minuteAt(int minute, int8_t type = 1) {
  return {timeDay(2026, 5, 3, 10, minute, 0), timeDay(2026, 5, 3, 10, minute + 1, 0), 100u, type};
}

class RemoteControllerTest : public ::testing::Test {
 protected:
  RemoteControllerTest() {
    a = sets.add(kA, &log);
    b = sets.add(kB, &log);
    RemotePlaybackController::Deps deps;
    deps.scheduler = &queue;
    deps.events = &hub;
    deps.cameras = &sets;
    deps.networkReachable = [this] { return network; };
    deps.videoSupported = [] { return true; };
    controller = std::make_unique<RemotePlaybackController>(deps, view);
    controller->appear();
    log.clear();
  }

  RemotePlaybackController::Search searchOf(const std::string& uid, bool alarmOnly = false) {
    return {true, uid, "2026-05-03", "00:00:00", "23:59:59", alarmOnly};
  }
  void reply(const std::string& uid, int command, const Bytes& payload, int status = 0,
             int size = INT32_MIN) {
    zo::app::ReplyEvent e;
    e.uid = uid;
    e.command = command;
    e.size = size == INT32_MIN ? int(payload.size()) : size;
    e.status = status;
    e.payload = payload;
    hub.publish(e, Stage::AfterCamera);
  }
  void playState(const std::string& uid, ZoPlayState s) {
    hub.publish(zo::app::PlayStateEvent{uid, s, 0, 0}, Stage::AfterCamera);
  }
  void playTime(const std::string& uid, int ms) {
    hub.publish(zo::app::PlayTimeEvent{uid, ms}, Stage::AfterCamera);
  }
  void connectState(const std::string& uid, ZoConnectState s) {
    hub.publish(zo::app::ConnectStateEvent{uid, s}, Stage::AfterCamera);
  }
  // A picture and a play time of A that come after its playback ended start nothing on the page.
  void expectALatePictureStartsNothing() {
    playState(kA, ZO_PLAY_FIRST_PICTURE);
    playTime(kA, 30000);
    EXPECT_FALSE(controller->isPlaying());
    EXPECT_EQ(view.readout, text::kReadoutIdle);
  }
  // A search of A answered with one packet of recordings at minutes 0 and 2.
  void listTwo() {
    controller->search(searchOf(kA));
    reply(kA, 0x4159, listPacket(true, true, {minuteAt(0), minuteAt(2, 2)}));
    ASSERT_EQ(controller->items().size(), 2u);
  }
  void playFirst() {
    listTwo();
    controller->doubleClickRow(0, 0);
    playState(kA, ZO_PLAY_FIRST_PICTURE);
  }

  ScopedTz tz{"UTC0"};
  zo::ManualScheduler queue;
  zo::app::CameraEvents hub;
  ScriptedSets sets;
  Strings log;
  RecordingView view{&log};
  std::shared_ptr<ScriptedCamera> a, b;
  bool network = true;
  std::unique_ptr<RemotePlaybackController> controller;
};

TEST_F(RemoteControllerTest, SearchStepsRunInOrder) {
  a->liveShow = a->recording = true;
  sets.liveView = {kA};
  controller->search(searchOf(kA));
  EXPECT_EQ(log, (Strings{"rows 0", "SIMR-000001-AAAAA: finishRecording", "SIMR-000001-AAAAA: stopLiveShow",
                          "SIMR-000001-AAAAA: searching on", "SIMR-000001-AAAAA: send 0x4159", "search off",
                          "busy 搜索中……"}));
  ASSERT_EQ(a->sent.size(), 1u);
  Bytes want(24, 0);
  timeDay(2026, 5, 3, 0, 0, 0).encode(want.data() + 4);
  timeDay(2026, 5, 3, 23, 59, 59).encode(want.data() + 12);
  want[4 + 7] = want[12 + 7] = 1;  // Sunday
  want[22] = 24;                   // UTC
  EXPECT_EQ(a->sent[0].payload, want);
  EXPECT_EQ(controller->searched(), Strings{kA});
  // Searched again: still once.
  controller->search(searchOf(kA));
  EXPECT_EQ(controller->searched(), Strings{kA});
}

TEST_F(RemoteControllerTest, RefusalsComeAfterTheStop) {
  struct Case {
    const char* name;
    std::function<void()> setUp;
    RemotePlaybackController::Search search;
    std::string notice;
    bool stoppedFirst;
    bool liveStopped;
  };
  auto base = searchOf(kA);
  auto noDevices = base;
  noDevices.anyDevice = false;
  auto backwards = base;
  backwards.start = "10:00:00", backwards.end = "09:59:59";
  auto unknown = searchOf("SIMR-000009-ZZZZZ");
  std::vector<Case> cases = {
      {"no device listed", [] {}, noDevices, text::kNoDevice, false, false},
      {"end before start", [] {}, backwards, text::kEndBeforeStart, true, false},
      {"no camera for the device", [] {}, unknown, text::kNotConnected, true, false},
      {"camera offline, no network", [&] { a->state = 0, network = false; }, base, text::kNoNetwork, true,
       false},
      {"camera offline", [&] { a->state = 1; }, base, text::kNotConnected, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    a->state = 4, a->liveShow = true, network = true, a->sent.clear();
    view.rows = {"stale"};
    c.setUp();
    log.clear();
    view.notices.clear();
    controller->search(c.search);
    EXPECT_EQ(view.notices, Strings{c.notice});
    EXPECT_TRUE(a->sent.empty());
    EXPECT_EQ(view.rows.empty(), c.stoppedFirst);  // the list was emptied before the refusal
    EXPECT_EQ(!a->liveShow, c.liveStopped);
    EXPECT_FALSE(view.busy);
  }
  // A logged-in camera is searched without a network route (an isolated LAN).
  network = false, a->state = 4;
  controller->search(base);
  EXPECT_EQ(a->sent.size(), 1u);
}

TEST_F(RemoteControllerTest, OlderCamerasGetTheFallbackCommand) {
  a->offered = {};
  controller->search(searchOf(kA));
  ASSERT_EQ(a->sent.size(), 1u);
  EXPECT_EQ(a->sent[0].command, 0x2001);
  EXPECT_EQ(a->sent[0].payload.size(), 24u);
}

TEST_F(RemoteControllerTest, PacketsAreShownAtTheLastOne) {
  controller->search(searchOf(kA, true));
  reply(kA, 0x4159, listPacket(true, false, {minuteAt(0, 2)}));
  EXPECT_TRUE(view.rows.empty());
  EXPECT_TRUE(view.busy);
  reply(kA, 0x4159, listPacket(false, false, {minuteAt(2, 1), minuteAt(4, 2)}));
  EXPECT_TRUE(view.rows.empty());
  reply(kA, 0x4159, listPacket(false, true, {minuteAt(6, 3)}));
  EXPECT_EQ(view.rows, (Strings{"A20260503_100000_100100", "A20260503_100400_100500"}));
  EXPECT_FALSE(view.busy);
  EXPECT_TRUE(view.searchEnabled);
  EXPECT_FALSE(a->searching);
  EXPECT_TRUE(view.notices.empty());
  EXPECT_EQ(queue.pendingTimers(), 0u);
}

TEST_F(RemoteControllerTest, EmptyFailedAndShortListReplies) {
  controller->search(searchOf(kA));
  reply(kA, 0x4159, listPacket(true, true, {}));
  EXPECT_EQ(view.notices, Strings{text::kNoRecordings});

  view.notices.clear();
  controller->search(searchOf(kA));
  reply(kA, 0x4159, Bytes(11, 0));  // not a packet: nothing read
  EXPECT_TRUE(view.busy);
  reply(kA, 0x4159, {}, -1, -1000);
  EXPECT_EQ(view.notices, Strings{text::kListFailed});
  EXPECT_FALSE(view.busy);
  EXPECT_FALSE(a->searching);
}

TEST_F(RemoteControllerTest, ASilentCameraTimesOut) {
  controller->search(searchOf(kA));
  queue.advance(10000);
  reply(kA, 0x4159, listPacket(true, false, {minuteAt(0)}));  // the time-out runs from here
  queue.advance(RemotePlaybackController::kListTimeoutMs - 1);
  EXPECT_TRUE(view.busy);
  EXPECT_TRUE(view.notices.empty());
  queue.advance(1);
  EXPECT_EQ(view.notices, Strings{text::kNoAnswer});
  EXPECT_FALSE(view.busy);
  EXPECT_TRUE(view.searchEnabled);
  EXPECT_FALSE(a->searching);
  // A last packet that comes after the time-out shows nothing.
  reply(kA, 0x4159, listPacket(false, true, {minuteAt(2)}));
  EXPECT_TRUE(view.rows.empty());
}

TEST_F(RemoteControllerTest, OtherCamerasReportsAreIgnored) {
  controller->search(searchOf(kA));
  reply(kA, 0x4159, listPacket(true, true, {minuteAt(0), minuteAt(2)}));
  controller->doubleClickRow(0, 0);
  playState(kA, ZO_PLAY_FIRST_PICTURE);
  playTime(kA, 1000000);
  playTime(kA, 1030000);
  ASSERT_EQ(view.readout, "00:00:30/00:01:00");
  // B answers, ends, times and drops: none of it touches A's list or playback.
  reply(kB, 0x4159, listPacket(true, true, {}));
  reply(kB, 0x4180, {}, -1, -1000);
  playState(kB, ZO_PLAY_PLAYBACK_END);
  playTime(kB, 1059000);
  connectState(kB, ZO_CONNECT_DISCONNECTED);
  queue.advance(100);
  EXPECT_TRUE(controller->isPlaying());
  EXPECT_EQ(view.readout, "00:00:30/00:01:00");
  EXPECT_EQ(controller->items().size(), 2u);
  EXPECT_TRUE(view.notices.empty());
}

TEST_F(RemoteControllerTest, PlaybackReadoutPauseSeekAndEnd) {
  listTwo();
  controller->doubleClickRow(5, -1);  // the selection is outside the list: the first recording
  EXPECT_TRUE(controller->isStarting());
  EXPECT_EQ(a->lastStart.minute, 0);
  EXPECT_EQ(view.readout, "00:00:00/00:01:00");
  EXPECT_EQ(view.paneUid, kA);
  a->sent.clear();
  controller->doubleClickRow(1, 1);  // a start is under way
  EXPECT_EQ(a->lastStart.minute, 0);

  playState(kA, ZO_PLAY_FIRST_PICTURE);
  EXPECT_TRUE(controller->isPlaying());
  EXPECT_TRUE(view.paneVisible);
  playTime(kA, 1000000);
  playTime(kA, 1030000);
  EXPECT_EQ(view.readout, "00:00:30/00:01:00");
  EXPECT_DOUBLE_EQ(view.progress, 50.0);
  EXPECT_FALSE(controller->isStarting());
  playTime(kA, 999000);   // earlier than the first: nothing
  playTime(kA, 1061000);  // past the end: nothing
  EXPECT_EQ(view.readout, "00:00:30/00:01:00");

  controller->pauseButton(true);
  EXPECT_TRUE(controller->isPaused());
  controller->pauseButton(false);
  EXPECT_FALSE(controller->isPaused());
  ASSERT_EQ(a->sent.size(), 2u);
  EXPECT_EQ(a->sent[0].command, 0x4180);
  EXPECT_EQ(a->sent[0].payload, a->sent[1].payload);
  EXPECT_EQ(a->sent[0].payload[4], 3);

  controller->progressRested(37.8);
  ASSERT_EQ(a->sent.size(), 3u);
  EXPECT_EQ(a->sent[2].command, 0x4181);
  EXPECT_EQ(a->sent[2].payload[4], 37);
  log.clear();
  controller->progressRested(0.6);
  EXPECT_EQ(log, (Strings{"SIMR-000001-AAAAA: stopPlayback", "SIMR-000001-AAAAA: startPlayback",
                          "SIMR-000001-AAAAA: sound on"}));
  EXPECT_TRUE(view.pauseBlocked);
  reply(kA, 0x4180, controlReply(1));
  queue.advance(RemotePlaybackController::kControlReplyDelayMs);
  EXPECT_FALSE(view.pauseBlocked);

  playState(kA, ZO_PLAY_FIRST_PICTURE);
  playState(kA, ZO_PLAY_PLAYBACK_END);
  EXPECT_FALSE(controller->isPlaying());
  EXPECT_FALSE(controller->playing());
  EXPECT_EQ(view.readout, text::kReadoutIdle);
  EXPECT_EQ(controller->items().size(), 2u);
}

// The camera stamps pictures with its own 32-bit millisecond clock, handed on as an int: the
// read-out and the bar keep moving when that clock passes 2^31 (a negative int from then on) or
// starts again from 0 after 2^32, and a picture from before the first is still left out.
TEST_F(RemoteControllerTest, PlayTimesAcrossTheCamerasClockWrap) {
  struct Case {
    const char* name;
    uint32_t firstMs;
  };
  const std::vector<Case> cases = {
      {"an ordinary clock", 1'000'000},
      {"past 2^31", (1u << 31) - 10'000},
      {"past 2^32", 0u - 10'000u},
  };
  playFirst();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    playState(kA, ZO_PLAY_FIRST_PICTURE);
    playTime(kA, int(c.firstMs));
    EXPECT_EQ(view.readout, "00:00:00/00:01:00");
    playTime(kA, int(c.firstMs + 30'000));
    EXPECT_EQ(view.readout, "00:00:30/00:01:00");
    EXPECT_DOUBLE_EQ(view.progress, 50.0);
    playTime(kA, int(c.firstMs - 1'000));  // earlier than the first: nothing
    EXPECT_EQ(view.readout, "00:00:30/00:01:00");
    playTime(kA, int(c.firstMs + 45'000));
    EXPECT_EQ(view.readout, "00:00:45/00:01:00");
    EXPECT_DOUBLE_EQ(view.progress, 75.0);
  }
}

TEST_F(RemoteControllerTest, TheVolumeStartsAtTheSavedValueAndFollowsTheSlider) {
  auto dir = std::filesystem::path(::testing::TempDir()) / "volume";
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  zo::UserDefaults prefs((dir / "defaults.json").string());
  int started = 0;
  RemotePlaybackController::Deps deps;
  deps.scheduler = &queue;
  deps.events = &hub;
  deps.cameras = &sets;
  deps.preferences = &prefs;
  deps.playbackStarted = [&] { ++started; };
  RemotePlaybackController page(deps, view);
  page.appear();
  EXPECT_FLOAT_EQ(page.volume(), 1.0f);  // missing
  prefs.set(kVolumeKey, 7.5);
  EXPECT_FLOAT_EQ(page.volume(), 1.0f);  // not a volume
  prefs.set(kVolumeKey, 0.25);
  page.search(searchOf(kA));
  reply(kA, 0x4159, listPacket(true, true, {minuteAt(0)}));
  page.doubleClickRow(0, 0);
  EXPECT_FLOAT_EQ(a->gain, 0.25f);
  EXPECT_EQ(started, 1);
  page.volumeRested(0.6);
  EXPECT_FLOAT_EQ(a->gain, 0.6f);
  EXPECT_FLOAT_EQ(page.volume(), 0.6f);
  zo::UserDefaults reread((dir / "defaults.json").string());
  auto saved = reread.object(kVolumeKey);
  ASSERT_TRUE(saved && std::get_if<double>(&saved->value));
  EXPECT_NEAR(*std::get_if<double>(&saved->value), 0.6, 1e-6);
}

// The camera let go of a sound output that went away: only a listening loss of the page's own
// camera, while it plays a recording with the sound on, turns the sound off with a notice; the
// recording plays on, and the sound button turns the sound on again.
TEST_F(RemoteControllerTest, ALostSoundOutputTurnsThePlayingRecordingsSoundOff) {
  struct Case {
    const char* name;
    const char* uid;
    bool talk;
    bool soundOff;  // the operator had turned the sound off already
    bool playing;
    Strings log;
  };
  const Strings told{"SIMR-000001-AAAAA: sound off", "sound button off",
                     std::string("notice ") + text::kSoundOutputLost};
  const Case cases[] = {
      {"own camera, sound on", kA, false, false, true, told},
      {"own camera, sound already off", kA, false, true, true, {"SIMR-000001-AAAAA: sound off"}},
      {"the microphone", kA, true, false, true, {}},
      {"another camera", kB, false, false, true, {}},
      {"nothing played", kA, false, false, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    controller->stopPlayback(true, true);
    view.soundOff = c.soundOff;
    if (c.playing)
      playFirst();
    else
      listTwo();
    view.notices.clear();
    log.clear();
    hub.publish(zo::app::SoundDeviceLostEvent{c.uid, c.talk}, Stage::AfterCamera);
    EXPECT_EQ(log, c.log);
    EXPECT_EQ(controller->isPlaying(), c.playing);
  }
  // The operator turns the sound on again: the camera opens the output there is now.
  log.clear();
  controller->stopPlayback(true, true);
  view.soundOff = false;
  playFirst();
  hub.publish(zo::app::SoundDeviceLostEvent{kA, false}, Stage::AfterCamera);
  ASSERT_TRUE(view.soundOff);
  log.clear();
  controller->soundButton(true);
  EXPECT_EQ(log, Strings{"SIMR-000001-AAAAA: sound on"});
}

TEST_F(RemoteControllerTest, AFailedControlReplyUnblocksAfter10msAndStops) {
  listTwo();
  controller->doubleClickRow(0, 0);
  reply(kA, 0x4180, controlReply(1, 15));  // under 16 bytes: nothing
  queue.advance(100);
  EXPECT_TRUE(controller->isStarting());
  reply(kA, 0x4180, {}, -1, -1000);
  queue.advance(RemotePlaybackController::kControlReplyDelayMs - 1);
  EXPECT_TRUE(controller->isStarting());
  log.clear();
  queue.advance(1);
  EXPECT_FALSE(controller->isStarting());
  EXPECT_EQ(log, Strings{"SIMR-000001-AAAAA: stopPlayback"});
  EXPECT_EQ(view.readout, text::kReadoutIdle);
  // The list is kept and the recording let go: a double click starts it again.
  EXPECT_FALSE(controller->playing());
  controller->doubleClickRow(0, 0);
  EXPECT_TRUE(controller->isStarting());
}

TEST_F(RemoteControllerTest, AStartTheDeviceNeverAnswersIsGivenUp) {
  listTwo();
  controller->doubleClickRow(0, 0);
  queue.advance(RemotePlaybackController::kStartTimeoutMs - 1);
  EXPECT_TRUE(controller->isStarting());
  EXPECT_TRUE(view.notices.empty());
  log.clear();
  queue.advance(1);
  EXPECT_FALSE(controller->isStarting());
  EXPECT_EQ(view.notices, Strings{text::kStartNoAnswer});
  EXPECT_EQ(log, (Strings{"SIMR-000001-AAAAA: stopPlayback", "notice " + std::string(text::kStartNoAnswer)}));
  EXPECT_EQ(view.readout, text::kReadoutIdle);
  EXPECT_TRUE(view.paneUid.empty());
  // The recording is let go and a double click tries again; an answer in time keeps it playing.
  ASSERT_FALSE(controller->playing());
  controller->doubleClickRow(1, 1);
  EXPECT_EQ(a->lastStart.minute, 2);
  playState(kA, ZO_PLAY_FIRST_PICTURE);
  playTime(kA, 4000);
  EXPECT_FALSE(controller->isStarting());
  EXPECT_EQ(queue.pendingTimers(), 1u);  // the picture watch of the playing recording only
}

// A start given up (the device never answered it, or refused it) and a control request the device
// refused leave nothing playing: the recording is let go, so that the page shows none and a
// download of it may open, and a picture that still comes brings nothing back. A double click on
// the list starts a recording again.
TEST_F(RemoteControllerTest, NothingPlaysAfterAFailedStartOrARefusedRequest) {
  const int64_t replyDelay = RemotePlaybackController::kControlReplyDelayMs;
  auto playing = [&] {
    controller->doubleClickRow(0, 0);
    playState(kA, ZO_PLAY_FIRST_PICTURE);
    playTime(kA, 1000);
  };
  const struct {
    const char* name;
    std::function<void()> fail;
  } cases[] = {
      {"the device never answers the start",
       [&] {
         controller->doubleClickRow(0, 0);
         queue.advance(RemotePlaybackController::kStartTimeoutMs);
       }},
      {"the device refuses the start",
       [&] {
         controller->doubleClickRow(0, 0);
         reply(kA, 0x4180, {}, -1, -1000);
         queue.advance(replyDelay);
       }},
      {"the device refuses a pause",
       [&] {
         playing();
         controller->pauseButton(true);
         reply(kA, 0x4180, {}, -1, -1000);
         queue.advance(replyDelay);
       }},
      {"a restart from the beginning the device never answers",
       [&] {
         playing();
         controller->progressRested(0.2);
         queue.advance(RemotePlaybackController::kStartTimeoutMs);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    a->state = 4;
    listTwo();
    c.fail();
    EXPECT_FALSE(controller->isStarting());
    EXPECT_FALSE(controller->isPlaying());
    EXPECT_FALSE(controller->isPaused());
    EXPECT_FALSE(controller->playing());
    EXPECT_FALSE(view.pauseImage);
    EXPECT_EQ(view.readout, text::kReadoutIdle);
    EXPECT_TRUE(view.paneUid.empty());
    expectALatePictureStartsNothing();
    EXPECT_FALSE(controller->playing());
    controller->doubleClickRow(1, 1);
    EXPECT_TRUE(controller->isStarting());
    EXPECT_EQ(a->lastStart.minute, 2);
    controller->stopPlayback(false, true);
  }
}

// From the double click (or a restart from the beginning) to the first picture the recording is
// opening: the page shows pause and snapshot unavailable, also once the device has taken the start,
// and available again with the first picture or whatever ends the start.
TEST_F(RemoteControllerTest, PauseAndSnapshotWaitForTheFirstPicture) {
  auto taken = [&] {
    reply(kA, 0x4180, controlReply(1));
    queue.advance(RemotePlaybackController::kControlReplyDelayMs);
  };
  const struct {
    const char* name;
    std::function<void()> then;
    bool opening;
  } steps[] = {
      {"double click", [&] { controller->doubleClickRow(0, 0); }, true},
      {"the device takes the start", taken, true},
      {"its first picture", [&] { playState(kA, ZO_PLAY_FIRST_PICTURE), playTime(kA, 1000); }, false},
      {"a restart from the beginning", [&] { controller->progressRested(0.2); }, true},
      {"the device takes the restart", taken, true},
      {"the restart's first picture", [&] { playState(kA, ZO_PLAY_FIRST_PICTURE); }, false},
      {"another recording", [&] { controller->doubleClickRow(1, 1); }, true},
      {"the stop button", [&] { controller->stopButton(); }, false},
      {"a start again", [&] { controller->doubleClickRow(0, 0); }, true},
      {"a start never answered", [&] { queue.advance(RemotePlaybackController::kStartTimeoutMs); }, false},
  };
  listTwo();
  EXPECT_FALSE(view.opening);
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    s.then();
    EXPECT_EQ(view.opening, s.opening);
  }
}

TEST_F(RemoteControllerTest, WhatSettlesAStartBeforeItsTimeOut) {
  struct Case {
    const char* name;
    std::function<void()> after;  // what happens once the start is under way
    bool playing;
    std::string readout;
  };
  std::vector<Case> cases = {
      {"the first picture and a time", [&] { playState(kA, ZO_PLAY_FIRST_PICTURE), playTime(kA, 9000); },
       true, "00:00:00/00:01:00"},
      {"the device takes the start", [&] { reply(kA, 0x4180, controlReply(1)); }, false, "00:00:00/00:01:00"},
      {"a new search", [&] { controller->search(searchOf(kA)); }, false, text::kReadoutIdle},
      {"the camera drops", [&] { connectState(kA, ZO_CONNECT_DISCONNECTED); }, false, text::kReadoutIdle},
      // Restarted from the beginning and showing pictures, though the device never answered.
      {"a restart that shows pictures",
       [&] {
         playState(kA, ZO_PLAY_FIRST_PICTURE), playTime(kA, 9000);
         controller->progressRested(0.2);
         playState(kA, ZO_PLAY_FIRST_PICTURE);
       },
       true, "00:00:00/00:01:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    a->state = 4;
    listTwo();
    controller->doubleClickRow(0, 0);
    view.notices.clear();
    c.after();
    queue.advance(RemotePlaybackController::kStartTimeoutMs);
    EXPECT_FALSE(controller->isStarting());
    EXPECT_FALSE(view.pauseBlocked);
    EXPECT_EQ(controller->isPlaying(), c.playing);
    EXPECT_EQ(view.readout, c.readout);
    for (const std::string& n : view.notices) EXPECT_NE(n, text::kStartNoAnswer);
    controller->stopPlayback(false, true);
  }
}

// The stop button ends a recording that has not shown its first picture yet: a start the device
// is slow to answer, one it answered without pictures, or a restart from the beginning. The camera
// stops, the page shows nothing playing, and a picture that still comes brings nothing back.
TEST_F(RemoteControllerTest, StopEndsAStartThatShowsNoPictureYet) {
  struct Case {
    const char* name;
    std::function<void()> after;  // what happens once the start is under way
  };
  std::vector<Case> cases = {
      {"the device has not answered", [] {}},
      {"the device took the start", [&] { reply(kA, 0x4180, controlReply(1)); }},
      {"a restart from the beginning",
       [&] {
         playState(kA, ZO_PLAY_FIRST_PICTURE), playTime(kA, 9000), playTime(kA, 19000);
         controller->progressRested(0.2);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    listTwo();
    controller->doubleClickRow(0, 0);
    view.notices.clear();
    c.after();
    log.clear();
    controller->stopButton();
    EXPECT_EQ(log, Strings{"SIMR-000001-AAAAA: stopPlayback"});
    EXPECT_FALSE(controller->isStarting());
    EXPECT_FALSE(controller->playing());
    EXPECT_FALSE(view.pauseBlocked);
    EXPECT_EQ(view.readout, text::kReadoutIdle);
    EXPECT_TRUE(view.paneUid.empty());
    expectALatePictureStartsNothing();
    EXPECT_FALSE(view.paneVisible);
    queue.advance(RemotePlaybackController::kStartTimeoutMs);
    EXPECT_TRUE(view.notices.empty());
    EXPECT_EQ(queue.pendingTimers(), 0u);
    // The list takes a double click again.
    controller->doubleClickRow(1, 1);
    EXPECT_TRUE(controller->isStarting());
    EXPECT_EQ(a->lastStart.minute, 2);
    controller->stopPlayback(false, true);
  }
}

// A recording whose pictures stop while it plays (the session still up) says "无视频" over its last
// picture 5 s after the last one, and no longer once pictures come again; paused, or with the
// window in the background, a still picture is what the operator asked for and nothing is said.
TEST_F(RemoteControllerTest, PicturesThatStopWhilePlayingShowNoVideo) {
  const int64_t stall = RemotePlaybackController::kStallMs;
  const struct {
    const char* name;
    std::function<void()> then;
    bool said;
  } cases[] = {
      {"playing", [] {}, true},
      {"paused", [&] { controller->pauseButton(true); }, false},
      {"in the background", [&] { controller->pauseForBackground(); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    playFirst();
    playTime(kA, 1000);
    c.then();
    queue.advance(stall - 1);
    EXPECT_EQ(view.paneNotice, "");
    queue.advance(1);
    EXPECT_EQ(view.paneNotice, c.said ? text::kNoVideo : "");
    EXPECT_EQ(controller->isStalled(), c.said);
    queue.advance(3 * stall);
    EXPECT_EQ(controller->isStalled(), c.said);
    controller->resumeForActive();
    controller->stopPlayback(false, true);
    EXPECT_EQ(view.paneNotice, "");
    EXPECT_EQ(queue.pendingTimers(), 0u);
  }

  // Said, gone with the next picture, said again; a pause takes it away, playing on brings it back.
  playFirst();
  queue.advance(stall);
  ASSERT_EQ(view.paneNotice, text::kNoVideo);
  playTime(kA, 1000);
  EXPECT_EQ(view.paneNotice, "");
  EXPECT_TRUE(controller->isPlaying());
  queue.advance(stall);
  EXPECT_EQ(view.paneNotice, text::kNoVideo);
  controller->pauseButton(true);
  EXPECT_EQ(view.paneNotice, "");
  queue.advance(2 * stall);
  EXPECT_EQ(view.paneNotice, "");
  controller->pauseButton(false);
  queue.advance(stall);
  EXPECT_EQ(view.paneNotice, text::kNoVideo);
  // A drop ends the playback: the notice goes with it.
  connectState(kA, ZO_CONNECT_DISCONNECTED);
  EXPECT_EQ(view.paneNotice, "");
  EXPECT_EQ(queue.pendingTimers(), 0u);
}

// The pause button changes its image at the click. A pause the camera does not take (a reply with
// result 0, or none) leaves the recording playing: once its pictures have gone on for 5 s the
// button shows it playing again, and its next click pauses. A pause the camera takes lets the
// pictures already under way through and stays paused.
TEST_F(RemoteControllerTest, APauseWhosePicturesGoOnIsShownPlaying) {
  const int64_t stall = RemotePlaybackController::kStallMs;
  const int64_t check = RemotePlaybackController::kPictureCheckMs;
  const struct {
    const char* name;
    int result;          // of the reply; negative: none
    int64_t picturesMs;  // pictures keep coming this long after the click
    bool shownPlaying;
  } cases[] = {
      {"not taken", 0, 3 * stall, true},
      {"never answered", -1, 3 * stall, true},
      {"taken", 1, check, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    playFirst();
    playTime(kA, 1000);
    controller->pauseButton(true);
    view.pauseImage = false;  // the bar shows the play image at the click
    if (c.result >= 0) reply(kA, 0x4180, controlReply(uint32_t(c.result)));
    for (int64_t t = 0; t < 2 * stall; t += check) {
      if (t < c.picturesMs) playTime(kA, int(2000 + t));
      queue.advance(check);
      if (t + check < stall) {
        EXPECT_TRUE(controller->isPaused()) << t;  // pictures may still be under way
      }
    }
    EXPECT_EQ(controller->isPaused(), !c.shownPlaying);
    EXPECT_EQ(view.pauseImage, c.shownPlaying);
    EXPECT_EQ(view.paneNotice, "");
    if (c.shownPlaying) {
      a->sent.clear();
      controller->pauseButton(true);  // the next click pauses
      EXPECT_TRUE(controller->isPaused());
      EXPECT_EQ(a->sent.size(), 1u);
    }
    controller->stopPlayback(false, true);
  }
}

TEST_F(RemoteControllerTest, DropsMidSearchAndMidPlayback) {
  controller->search(searchOf(kA));
  connectState(kA, ZO_CONNECT_STREAM_LOST);
  EXPECT_EQ(view.notices, Strings{text::kNotConnected});
  EXPECT_FALSE(view.busy);
  EXPECT_TRUE(view.searchEnabled);
  EXPECT_EQ(queue.pendingTimers(), 0u);

  view.notices.clear();
  playFirst();
  playTime(kA, 5000);
  connectState(kA, ZO_CONNECT_DISCONNECTED);
  EXPECT_EQ(view.notices, Strings{text::kDroppedWhilePlaying});
  EXPECT_FALSE(controller->isPlaying());
  EXPECT_FALSE(view.paneVisible);  // the last picture does not stand as if it still played
  EXPECT_EQ(view.readout, text::kReadoutIdle);
  EXPECT_FALSE(controller->canDownload());
  connectState(kA, ZO_CONNECT_LOGGED_IN);
  EXPECT_TRUE(controller->canDownload());
  controller->doubleClickRow(0, 0);
  EXPECT_TRUE(controller->isStarting());
}

TEST_F(RemoteControllerTest, LeavingHandsEachSearchedLiveCameraBackOnce) {
  sets.liveView = {kA, kB};
  a->liveShow = b->liveShow = true;
  controller->search(searchOf(kA));
  controller->search(searchOf(kB));
  controller->search(searchOf(kA));
  EXPECT_EQ(controller->searched(), (Strings{kA, kB}));
  // The main window's leaving sequence.
  controller->setAllCameraIfIsOnLinePlayingBack();
  ASSERT_EQ(controller->searchedCount(), 2u);
  controller->setCanRightMouseDown(false);
  controller->stopNowDevicePlayBack();
  controller->startAllDevicesLiveShow();
  EXPECT_EQ(sets.handedBack, (Strings{kA, kB}));
  EXPECT_EQ(controller->searchedCount(), 0u);
  EXPECT_EQ(sets.playingBackCleared, 1);
  EXPECT_FALSE(view.busy);
}

// The live view adds a camera to its set with its first picture. A search between the live
// start and that picture takes the camera all the same, and leaving gives it back; a camera the
// live view neither shows nor starts is left alone.
TEST_F(RemoteControllerTest, ACameraTakenBeforeItsFirstLivePictureIsGivenBack) {
  a->liveShow = true;  // asked for, not shown: not in the live view's set
  controller->search(searchOf(kA));
  controller->search(searchOf(kB));
  EXPECT_FALSE(a->liveShow);
  EXPECT_EQ(controller->searched(), Strings{kA});
  controller->setCanRightMouseDown(false);
  controller->stopNowDevicePlayBack();
  controller->startAllDevicesLiveShow();
  EXPECT_EQ(sets.handedBack, Strings{kA});

  // Given back once, on the next visit nothing is left over.
  controller->appear();
  controller->search(searchOf(kA));
  controller->startAllDevicesLiveShow();
  EXPECT_EQ(sets.handedBack, Strings{kA});
}

TEST_F(RemoteControllerTest, ALiveStartOrADropWhileLeavingForgetsTheCamera) {
  sets.liveView = {kA, kB};
  controller->search(searchOf(kA));
  controller->search(searchOf(kB));
  reply(kA, 0x1001, Bytes(12, 0));
  EXPECT_EQ(controller->searched(), Strings{kB});
  connectState(kB, ZO_CONNECT_DISCONNECTED);  // the page is shown: kept
  EXPECT_EQ(controller->searched(), Strings{kB});
  controller->setCanRightMouseDown(false);
  connectState(kB, ZO_CONNECT_DISCONNECTED);
  EXPECT_EQ(controller->searchedCount(), 0u);
}

// A live start the live view asked for before the search (just after the camera logged in), or
// after a reconnect, is answered while the page holds the camera. The page takes the camera again
// and gives it back on leaving; before, the live view kept a live stream under the SD card's
// recording, the live pane showed the recording and stayed frozen after the page was left.
TEST_F(RemoteControllerTest, ALiveStartAnsweredUnderThePageIsTakenAndGivenBack) {
  enum class When { Searching, Playing, Listed };
  struct Case {
    const char* what;
    When when;
    int status;  // of the live start's reply
    bool taken;
  };
  for (const Case& c : {Case{"while the list comes", When::Searching, 0, true},
                        Case{"while a recording plays", When::Playing, 0, true},
                        Case{"with the list shown", When::Listed, 0, true},
                        Case{"a refused start", When::Searching, -1, false}}) {
    SCOPED_TRACE(c.what);
    controller->appear();
    sets.handedBack.clear();
    a->liveShow = false;  // asked for, not yet answered: neither live nor in the live view's set
    if (c.when == When::Searching)
      controller->search(searchOf(kA));
    else
      listTwo();
    if (c.when == When::Playing) controller->doubleClickRow(0, 0), playState(kA, ZO_PLAY_FIRST_PICTURE);
    ASSERT_EQ(controller->searchedCount(), 0u);
    log.clear();
    a->liveShow = c.status >= 0;  // the live view's side of the reply
    reply(kA, 0x1001, Bytes(12, 0), c.status);
    EXPECT_FALSE(a->liveShow);
    EXPECT_EQ(log, c.taken ? Strings{"SIMR-000001-AAAAA: stopLiveShow"} : Strings{});
    reply(kA, 0x1001, Bytes(12, 0), c.status);  // a second answer changes nothing more
    EXPECT_EQ(controller->searched(), c.taken ? Strings{kA} : Strings{});
    controller->setCanRightMouseDown(false);
    controller->stopNowDevicePlayBack();
    controller->startAllDevicesLiveShow();
    EXPECT_EQ(sets.handedBack, c.taken ? Strings{kA} : Strings{});
    controller->disappear();
  }
}

TEST_F(RemoteControllerTest, AFirstPictureWhileInactiveIsHeldUntilActive) {
  listTwo();
  controller->pauseForBackground();
  controller->doubleClickRow(0, 0);
  a->sent.clear();
  log.clear();
  playState(kA, ZO_PLAY_FIRST_PICTURE);
  EXPECT_EQ(log, (Strings{"SIMR-000001-AAAAA: send 0x4180", "SIMR-000001-AAAAA: decoding off"}));
  controller->resumeForActive();
  EXPECT_EQ(a->sent.size(), 2u);
  // A recording the operator paused stays paused across deactivation.
  controller->pauseButton(true);
  a->sent.clear();
  controller->pauseForBackground();
  controller->resumeForActive();
  EXPECT_TRUE(a->sent.empty());
}

}  // namespace
}  // namespace zo::remote
