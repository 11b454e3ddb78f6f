// The local playback controller with scripted players: what reaches the players and the bar for
// the players' reports and the operator's actions, in virtual time; and, with a worker thread per
// pane as the page has, sound calls that the sound server holds up.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/playback/core/LocalPlaybackController.h"
#include "platform/dispatch.h"
#include "platform/manual_scheduler.h"

namespace zo::playback {
namespace {

// Records every call; `starts` the runs it was given.
struct ScriptedPlayer : LocalPlayer {
  void start(const std::string& path, int run) override {
    calls.push_back("start " + path);
    runs.push_back(run);
  }
  void stop() override { calls.push_back("stop"); }
  void pause() override { calls.push_back("pause"); }
  void resume() override { calls.push_back("resume"); }
  void setSpeed(int code, int interval) override {
    calls.push_back("speed " + std::to_string(code) + " " + std::to_string(interval));
  }
  void seek(int seconds) override { calls.push_back("seek " + std::to_string(seconds)); }
  // Without an output a sound on is refused and reported, as the real pane posts its report.
  void setSound(bool on) override {
    soundOn = on && !noOutput;
    if (on && noOutput) ++refused;
  }
  void setGain(double g) override { gain = g; }
  int count(const std::string& call) const {
    int n = 0;
    for (const std::string& c : calls) n += c == call;
    return n;
  }
  std::vector<std::string> calls;
  std::vector<int> runs;
  bool soundOn = false;
  double gain = -1;
  bool noOutput = false;
  int refused = 0;  // sound ons refused and not yet reported
};

struct RecordingView : LocalPlaybackView {
  void setTitle(int channel, const std::string& uid, const std::string& file) override {
    title = std::to_string(channel) + " " + uid + " " + file;
  }
  void showTimedNotice(const std::string& text, double, bool) override { notices.push_back(text); }
  void showLongNotice(const std::string& text) override { notices.push_back(text); }
  std::string title;
  std::vector<std::string> notices;
};

class Fixture {
 public:
  Fixture()
      : prefsPath_((std::filesystem::path(::testing::TempDir()) / "local-controller-defaults.json").string()),
        prefs_(init(prefsPath_)),
        bar(scheduler, ControlBarKind::local()),
        controller(
            scheduler, prefs_, bar, {&players[0], &players[1], &players[2], &players[3]},
            // The worker runs each job at once: the scripted players do not block.
            [](int, std::function<void()> job) { job(); }, view) {
    controller.aboutToShow();
  }

  static std::string init(const std::string& path) {
    std::filesystem::remove(path);
    return path;
  }

  std::shared_ptr<LocalVideoItem> item(const char* start, const char* end) {
    auto i = std::make_shared<LocalVideoItem>("SIMR-000001-ABCDE", "20240315", start, end, 0, "mp4", false);
    i->showStr = std::string("N20240315_") + start + "_" + end + ".mp4";
    return i;
  }
  // Starts a 600 s file in pane k; returns its run.
  int start(int k, const char* name = "a.mp4") {
    controller.clickPane(k);
    controller.doubleClickFile(item("100000", "101000"), name, true);
    return players[k].runs.empty() ? 0 : players[k].runs.back();
  }
  void send(int k, int run, int state, uint64_t ms = 0) {
    PlayerReport r;
    r.run = run;
    r.state = state;
    r.width = 640;
    r.height = 360;
    r.total = 600;
    r.curMs = ms;
    controller.report(k, r);
  }
  // Hands the controller pane k's reports of refused sound ons, as the main queue would.
  void reportRefused(int k) {
    for (; players[k].refused > 0; --players[k].refused) send(k, controller.pane(k).run, kNoSoundOutput);
  }
  // Starts a file in pane k and plays it to its first picture.
  int play(int k, const char* name = "a.mp4") {
    const int run = start(k, name);
    send(k, run, 0);
    send(k, run, 1);
    send(k, run, 2, 1000);
    return run;
  }

  std::string prefsPath_;
  zo::UserDefaults prefs_;
  ManualScheduler scheduler;
  ControlBarModel bar;
  ScriptedPlayer players[4];
  RecordingView view;
  LocalPlaybackController controller;
};

TEST(LocalController, StartGate) {
  struct Case {
    const char* name;
    // What happens after the first start: the report, or -100 for no report at all.
    int state;
    int64_t waitMs;  // then this long
    bool gateOpen;
  };
  const std::vector<Case> cases = {
      {"a second double click before the first picture is ignored", 0, 0, false},
      {"the first picture opens it", 1, 0, true},
      {"a stop report opens it", 4, 0, true},
      {"an end without a first picture opens it", 3, 0, true},
      {"a failure keeps it closed while its notice shows", -1, 1400, false},
      {"a failure opens it once the notice has gone", -1, 1500, true},
      {"a start that never reports opens it after a while", -100, 5000, true},
      {"but not before", -100, 4900, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    const int run = f.start(0);
    if (c.state != -100) f.send(0, run, c.state);
    f.scheduler.advance(c.waitMs);
    EXPECT_EQ(!f.controller.isGateClosed(), c.gateOpen);
    f.controller.doubleClickFile(f.item("110000", "111000"), "b.mp4", true);
    EXPECT_EQ(f.players[0].count("start b.mp4"), c.gateOpen ? 1 : 0);
    if (c.state == -1) {
      EXPECT_EQ(f.view.notices, std::vector<std::string>{kBrokenFileNotice});
    }
  }
  // Without a way to draw video nothing starts and the gate is not touched; showing the page
  // again opens a gate left closed.
  Fixture f;
  f.controller.doubleClickFile(f.item("100000", "101000"), "a.mp4", false);
  EXPECT_EQ(f.view.notices, std::vector<std::string>{kNoRenderNotice});
  EXPECT_TRUE(f.players[0].calls.empty());
  f.start(0);
  EXPECT_TRUE(f.controller.isGateClosed());
  f.controller.aboutToHide();
  f.controller.aboutToShow();
  EXPECT_FALSE(f.controller.isGateClosed());
}

TEST(LocalController, LateFinalReportOfAReplacedFileIsIgnored) {
  Fixture f;
  const int first = f.play(0, "a.mp4");
  // A new file in the same pane: the old run's final report arrives after the new one opened.
  const int second = f.start(0, "b.mp4");
  ASSERT_NE(first, second);
  f.send(0, second, 0);
  f.send(0, first, 4);
  f.send(0, first, -1);
  f.send(0, second, 1);
  f.send(0, second, 2, 5000);
  const PaneState& p = f.controller.pane(0);
  EXPECT_TRUE(p.isPlaying);
  EXPECT_EQ(p.path, "b.mp4");
  EXPECT_EQ(f.players[0].count("stop"), 0);
  EXPECT_TRUE(f.view.notices.empty());

  // After the operator stops it, its own final report changes nothing either.
  f.controller.stopSelected();
  EXPECT_EQ(f.players[0].count("stop"), 1);
  f.send(0, second, 4);
  EXPECT_EQ(f.players[0].count("stop"), 1);
  EXPECT_FALSE(f.controller.pane(0).isPlaying);
}

TEST(LocalController, OnlyOnePaneIsHeard) {
  Fixture f;
  f.play(0);
  EXPECT_EQ(f.controller.audiblePane(), 0);
  EXPECT_TRUE(f.players[0].soundOn);
  // A newly playing file takes the sound.
  f.play(1);
  EXPECT_EQ(f.controller.audiblePane(), 1);
  EXPECT_FALSE(f.players[0].soundOn);
  EXPECT_TRUE(f.players[1].soundOn);
  // The sound button on pane 0 gives pane 0 the sound, and only pane 0.
  f.controller.clickPane(0);
  EXPECT_FALSE(f.players[1].soundOn);       // pane 0's sound was on: selecting it silences the rest
  f.bar.clickWithButton(BarButton::Sound);  // off
  EXPECT_FALSE(f.players[0].soundOn);
  EXPECT_EQ(f.controller.audiblePane(), -1);
  f.bar.clickWithButton(BarButton::Sound);  // on again
  EXPECT_TRUE(f.players[0].soundOn);
  EXPECT_FALSE(f.players[1].soundOn);
  EXPECT_EQ(f.controller.audiblePane(), 0);
  // Selecting a pane whose sound is on makes it the only one heard.
  f.controller.clickPane(1);
  EXPECT_FALSE(f.players[0].soundOn);
  EXPECT_TRUE(f.players[1].soundOn);
  EXPECT_EQ(f.controller.audiblePane(), 1);
  // Selecting one whose sound is off silences the others.
  f.bar.clickWithButton(BarButton::Sound);  // pane 1 off
  f.controller.clickPane(2);
  for (const ScriptedPlayer& p : f.players) EXPECT_FALSE(p.soundOn);

  // The volume slider sets the selected pane's gain and, while it plays, the saved volume.
  f.controller.clickPane(0);
  f.bar.moveSlider(BarSlider::Volume, 0.5);
  f.scheduler.advance(100);
  EXPECT_DOUBLE_EQ(f.players[0].gain, 0.5);
  EXPECT_DOUBLE_EQ(f.controller.pane(0).voicePerc, 0.5);
  f.bar.clickWithButton(BarButton::PauseOrPlay);  // pause
  f.bar.moveSlider(BarSlider::Volume, 0.2);
  f.scheduler.advance(100);
  EXPECT_DOUBLE_EQ(f.players[0].gain, 0.5);
  EXPECT_DOUBLE_EQ(f.controller.pane(0).voicePerc, 0.2);
  zo::UserDefaults saved(f.prefsPath_);
  ASSERT_TRUE(saved.object(kVoiceKey).has_value());
  EXPECT_EQ(saved.object(kVoiceKey)->value, DefaultsValue(0.5).value);
}

// A volume chosen while the pane is paused is the volume it plays at once resumed: the slider never
// shows one volume while another is heard, and the saved volume is the one heard.
TEST(LocalController, AVolumeChosenWhilePausedIsHeardOnResume) {
  Fixture f;
  f.play(0);
  f.bar.moveSlider(BarSlider::Volume, 0.8);
  f.scheduler.advance(100);
  f.bar.clickWithButton(BarButton::PauseOrPlay);  // pause
  f.bar.moveSlider(BarSlider::Volume, 0.1);
  f.scheduler.advance(100);
  ASSERT_DOUBLE_EQ(f.players[0].gain, 0.8);
  f.bar.clickWithButton(BarButton::PauseOrPlay);  // play
  ASSERT_FALSE(f.controller.pane(0).isPaused);
  EXPECT_DOUBLE_EQ(f.bar.volume(), 0.1);
  EXPECT_DOUBLE_EQ(f.players[0].gain, 0.1);
  zo::UserDefaults saved(f.prefsPath_);
  ASSERT_TRUE(saved.object(kVoiceKey).has_value());
  EXPECT_EQ(saved.object(kVoiceKey)->value, DefaultsValue(0.1).value);
}

TEST(LocalController, BackgroundPauseLeavesAUserPausedPanePaused) {
  Fixture f;
  f.play(0);
  f.play(1);
  f.bar.clickWithButton(BarButton::PauseOrPlay);  // pane 1 selected: the operator pauses it
  ASSERT_TRUE(f.controller.pane(1).isPaused);
  f.players[0].calls.clear();
  f.players[1].calls.clear();
  f.controller.pauseForBackground();
  f.controller.resumeFromBackground();
  EXPECT_EQ(f.players[0].calls, (std::vector<std::string>{"pause", "resume"}));
  EXPECT_TRUE(f.players[1].calls.empty());
  EXPECT_TRUE(f.controller.pane(1).isPaused);
}

TEST(LocalController, SpeedChangeResumesUnlessPausedMeanwhile) {
  struct Case {
    const char* name;
    int index;
    bool pauseMeanwhile;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"x4 resumes after a moment", 2, false, {"pause", "speed 4 15", "resume"}},
      {"normal speed seeks to the second played",
       0,
       false,
       {"pause", "speed 3 30", "resume", "pause", "speed 0 15", "seek 61", "resume"}},
      {"a pause meanwhile stays", 1, true, {"pause", "speed 3 30", "pause"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    const int run = f.play(0);
    f.send(0, run, 2, 62'000);  // 61 s played
    f.players[0].calls.clear();
    if (c.index == 0) {
      f.bar.chooseSpeed(1);
      f.scheduler.advance(100);
    }
    f.bar.chooseSpeed(c.index);
    if (c.pauseMeanwhile) f.bar.clickWithButton(BarButton::PauseOrPlay);
    f.scheduler.advance(100);
    EXPECT_EQ(f.players[0].calls, c.calls);
    EXPECT_EQ(f.controller.pane(0).speedSelectItem, c.index);
    // Choosing the speed the pane has does nothing to the player.
    f.players[0].calls.clear();
    f.bar.chooseSpeed(c.index);
    f.scheduler.advance(100);
    EXPECT_TRUE(f.players[0].calls.empty());
  }
}

// A speed chosen while the file is still opening is the speed it plays at, as the bar shows; the
// same speed chosen again once it plays changes nothing.
TEST(LocalController, ASpeedChosenWhileTheFileOpensIsTheSpeedItPlaysAt) {
  struct Case {
    const char* name;
    int before;  // the speed chosen before the double click
    int during;  // the speed chosen while the file opens
    std::string played;
  };
  const std::vector<Case> cases = {
      {"x4 chosen while opening at normal speed", 0, 2, "speed 4 15"},
      {"normal speed chosen while opening at x2", 1, 0, "speed 0 15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.bar.chooseSpeed(c.before);
    const int run = f.start(0);
    f.send(0, run, 0);
    f.bar.chooseSpeed(c.during);
    f.send(0, run, 1);
    f.send(0, run, 2, 1000);
    f.scheduler.advance(100);
    std::string lastSpeed;
    for (const std::string& call : f.players[0].calls)
      if (call.rfind("speed ", 0) == 0) lastSpeed = call;
    EXPECT_EQ(lastSpeed, c.played);
    EXPECT_EQ(f.bar.speedIndex(), c.during);
    EXPECT_EQ(f.players[0].count("pause"), 0);
    f.players[0].calls.clear();
    f.bar.chooseSpeed(c.during);
    EXPECT_TRUE(f.players[0].calls.empty());
  }
}

// While the selected pane's file is opening (handed to its player, no first picture yet) the bar
// shows pause and snapshot unavailable, and a press of either reaches nothing; they follow the
// selection, and come back with the first picture or when the file fails or is stopped.
TEST(LocalController, PauseAndSnapshotWaitForTheFilesFirstPicture) {
  Fixture f;
  std::vector<int> pressed;
  auto forward = f.bar.clickButtonBlock;
  f.bar.clickButtonBlock = [&](int index, bool flag) {
    pressed.push_back(index);
    forward(index, flag);
  };
  auto available = [&](bool on) {
    EXPECT_EQ(f.bar.isAvailable(BarButton::PauseOrPlay), on);
    EXPECT_EQ(f.bar.isAvailable(BarButton::Photo), on);
  };
  available(true);
  const int run = f.start(0);
  available(false);
  f.send(0, run, 0);
  available(false);
  f.bar.clickWithButton(BarButton::PauseOrPlay);
  f.bar.clickWithButton(BarButton::Photo);
  EXPECT_TRUE(pressed.empty());
  EXPECT_EQ(f.bar.image(BarButton::PauseOrPlay), "playPlay");
  // Another pane, idle, and back.
  f.controller.clickPane(1);
  available(true);
  f.controller.clickPane(0);
  available(false);
  f.send(0, run, 1);
  available(true);
  f.bar.clickWithButton(BarButton::PauseOrPlay);
  EXPECT_EQ(f.players[0].count("pause"), 1);
  EXPECT_TRUE(f.controller.pane(0).isPaused);

  // A file that fails to open, and one stopped while it opens.
  const int broken = f.start(1, "broken.mp4");
  available(false);
  f.send(1, broken, -1);
  available(true);
  f.scheduler.advance(LocalPlaybackController::kFailureNoticeMs);
  f.start(1, "b.mp4");
  available(false);
  f.controller.stopSelected();
  available(true);
}

TEST(LocalController, ReadoutProgressAndLengthStop) {
  Fixture f;
  const int run = f.play(0);  // 600 s recorded, first picture at 1000 ms
  f.send(0, run, 2, 66'000);
  EXPECT_EQ(f.bar.timeText(), "00:01:05/00:10:00");
  EXPECT_DOUBLE_EQ(f.bar.progress(), 65.0 / 6);
  // Seeking by the progress slider scales by the player's own length; the same second twice
  // seeks once.
  f.players[0].calls.clear();
  f.bar.moveSlider(BarSlider::Progress, 50);
  f.scheduler.advance(100);
  f.bar.moveSlider(BarSlider::Progress, 50.1);
  f.scheduler.advance(100);
  EXPECT_EQ(f.players[0].calls, std::vector<std::string>{"seek 300"});
  // Past the recorded length the selected pane stops.
  f.send(0, run, 2, 602'000);
  EXPECT_FALSE(f.controller.pane(0).isPlaying);
  EXPECT_EQ(f.players[0].count("stop"), 1);
  EXPECT_EQ(f.bar.timeText(), kZeroReadout);

  // A recording whose row has the same start and end never stops on its length.
  Fixture g;
  g.controller.doubleClickFile(g.item("100000", "100000"), "z.mp4", true);
  const int r2 = g.players[0].runs.back();
  g.send(0, r2, 0);
  g.send(0, r2, 1);
  g.send(0, r2, 2, 0);
  g.send(0, r2, 2, 900'000);
  EXPECT_TRUE(g.controller.pane(0).isPlaying);
  EXPECT_DOUBLE_EQ(g.bar.progress(), 0);
  EXPECT_EQ(g.bar.timeText(), "00:15:00/00:00:00");
}

// A seek while the pane is paused shows its second at once: the read-out and the slider stand at
// the second sought, not where the file was paused, also after another pane was selected; once
// resumed the pictures go on from there.
TEST(LocalController, ASeekWhilePausedShowsItsSecondAtOnce) {
  Fixture f;
  const int run = f.play(0);  // 600 s, first picture at 1000 ms
  f.send(0, run, 2, 66'000);  // 65 s
  f.bar.clickWithButton(BarButton::PauseOrPlay);
  ASSERT_TRUE(f.controller.pane(0).isPaused);
  f.bar.moveSlider(BarSlider::Progress, 50.05);
  f.scheduler.advance(100);
  EXPECT_EQ(f.players[0].calls.back(), "seek 300");
  EXPECT_EQ(f.bar.timeText(), "00:05:00/00:10:00");
  EXPECT_DOUBLE_EQ(f.bar.progress(), 50);
  f.controller.clickPane(1);
  f.controller.clickPane(0);
  EXPECT_EQ(f.bar.timeText(), "00:05:00/00:10:00");
  EXPECT_DOUBLE_EQ(f.bar.progress(), 50);
  EXPECT_TRUE(f.controller.pane(0).isPaused);
  f.bar.clickWithButton(BarButton::PauseOrPlay);
  f.send(0, run, 2, 302'000);
  EXPECT_EQ(f.bar.timeText(), "00:05:01/00:10:00");
  EXPECT_DOUBLE_EQ(f.bar.progress(), 301.0 / 6);
}

// A row whose start or end time cannot be read (a damaged or hand-edited index) has no recorded
// length: the read-out shows the file's own length (600 s here) and the pane stops there, where a
// length made from the one readable time was any number, and often not a stop at all.
TEST(LocalController, ARowWithAnUnreadableTimeGoesByTheFilesLength) {
  const struct {
    const char* name;
    const char* start;
    const char* end;
    const char* readout;  // 65 s into the file
  } cases[] = {
      {"both readable: the row's length", "100000", "100500", "00:01:05/00:05:00"},
      {"start unreadable", "10x000", "100500", "00:01:05/00:10:00"},
      {"end unreadable", "100000", "", "00:01:05/00:10:00"},
      {"both unreadable", "", "??????", "00:01:05/00:10:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.controller.doubleClickFile(f.item(c.start, c.end), "a.mp4", true);
    const int run = f.players[0].runs.back();
    f.send(0, run, 0);
    f.send(0, run, 1);
    f.send(0, run, 2, 1'000);
    f.send(0, run, 2, 66'000);
    EXPECT_EQ(f.bar.timeText(), c.readout);
    f.send(0, run, 2, 602'000);
    EXPECT_FALSE(f.controller.pane(0).isPlaying);
  }
}

// A drag to a second seeks there even when the last drag went to the same second, once the file
// has played on from it, and in another pane; only the same second again with no picture from
// elsewhere in between is left out.
TEST(LocalController, SliderSeeksAgainToTheSameSecondLater) {
  Fixture f;
  const int run = f.play(0);  // 600 s, first picture at 1000 ms
  auto drag = [&](double value) {
    f.bar.moveSlider(BarSlider::Progress, value);
    f.scheduler.advance(100);
  };
  using Calls = std::vector<std::string>;
  f.players[0].calls.clear();
  drag(50);
  f.send(0, run, 2, 301'000);  // the key frame of 300 s
  drag(50.1);
  EXPECT_EQ(f.players[0].calls, Calls{"seek 300"});
  f.send(0, run, 2, 361'500);  // played on a minute
  drag(50);
  EXPECT_EQ(f.players[0].calls, (Calls{"seek 300", "seek 300"}));
  EXPECT_EQ(f.controller.pane(0).playTime, 360);

  f.play(1);
  f.players[1].calls.clear();
  drag(50);
  EXPECT_EQ(f.players[1].calls, Calls{"seek 300"});
}

TEST(LocalController, LeavingStopsEveryPaneAndMutesIt) {
  Fixture f;
  f.play(0);
  f.play(3);
  f.controller.aboutToHide();
  for (int k = 0; k < kPaneCount; ++k) {
    EXPECT_FALSE(f.controller.pane(k).isPlaying);
    EXPECT_FALSE(f.players[k].soundOn);
  }
  EXPECT_EQ(f.players[0].count("stop"), 1);
  EXPECT_EQ(f.players[3].count("stop"), 1);
  EXPECT_EQ(f.bar.image(BarButton::PauseOrPlay), "playPlay");
  EXPECT_EQ(f.bar.timeText(), kZeroReadout);
  EXPECT_TRUE(f.bar.flag(BarButton::Sound));
}

// No sound output to open: the file plays on, its sound shows off with a notice, once for each
// press of the sound button, and not again for every file or every picture.
TEST(LocalController, ASoundOnWithNoOutputShowsOffAndIsToldOnce) {
  Fixture f;
  for (ScriptedPlayer& p : f.players) p.noOutput = true;
  auto soundShownOff = [&](int k) {
    EXPECT_TRUE(f.bar.flag(BarButton::Sound)) << "pane " << k << ": the bar shows sound that is not heard";
    EXPECT_EQ(f.bar.image(BarButton::Sound), "barV_Voice_close");
    EXPECT_FALSE(f.controller.pane(k).isShowOpenVoce);
    EXPECT_FALSE(f.controller.pane(k).isOpenVoce);
    EXPECT_EQ(f.controller.audiblePane(), -1);
  };
  const std::vector<std::string> once{kNoSoundOutputNotice};

  // A file starts with the sound: its first picture turns the sound on, which finds no output.
  int run = f.start(0);
  f.send(0, run, 0);
  f.reportRefused(0);  // the sound the bar wanted at the open; not yet shown on, nothing to tell
  EXPECT_TRUE(f.view.notices.empty());
  f.send(0, run, 1);
  f.reportRefused(0);
  soundShownOff(0);
  EXPECT_EQ(f.view.notices, once);
  // The pictures go on, the sound stays off, and nothing more is said.
  for (uint64_t ms = 1000; ms <= 5000; ms += 1000) {
    f.send(0, run, 2, ms);
    f.reportRefused(0);
  }
  EXPECT_TRUE(f.controller.pane(0).isPlaying);
  soundShownOff(0);
  EXPECT_EQ(f.view.notices, once);

  // Files started one after another, in this pane and another: the sound shows off, untold again.
  f.play(0, "b.mp4");
  f.reportRefused(0);
  f.play(1, "c.mp4");
  f.reportRefused(1);
  soundShownOff(1);
  EXPECT_EQ(f.view.notices, once);

  // Each press of the sound button is answered once, and the button is off again.
  for (int press = 1; press <= 2; ++press) {
    f.bar.clickWithButton(BarButton::Sound);
    f.reportRefused(1);
    soundShownOff(1);
    EXPECT_EQ(f.view.notices.size(), size_t(1 + press));
    EXPECT_EQ(f.view.notices.back(), kNoSoundOutputNotice);
  }

  // An output comes: the press gives the sound, and no notice.
  for (ScriptedPlayer& p : f.players) p.noOutput = false;
  f.bar.clickWithButton(BarButton::Sound);
  EXPECT_TRUE(f.players[1].soundOn);
  EXPECT_EQ(f.bar.image(BarButton::Sound), "barV_Voice_open");
  EXPECT_EQ(f.view.notices.size(), 3u);
  // It goes away mid-file, and is missing at the next start: both are told.
  f.send(1, f.controller.pane(1).run, 5);
  for (ScriptedPlayer& p : f.players) p.noOutput = true;
  f.play(2, "d.mp4");
  f.reportRefused(2);
  soundShownOff(2);
  EXPECT_EQ(f.view.notices,
            (std::vector<std::string>{kNoSoundOutputNotice, kNoSoundOutputNotice, kNoSoundOutputNotice,
                                      kSoundOutputLostNotice, kNoSoundOutputNotice}));

  // A refusal reported after its file was replaced changes nothing.
  const int old = f.controller.pane(2).run;
  for (ScriptedPlayer& p : f.players) p.noOutput = false;
  f.play(2, "e.mp4");
  f.send(2, old, kNoSoundOutput);
  EXPECT_TRUE(f.controller.pane(2).isShowOpenVoce);
  EXPECT_TRUE(f.players[2].soundOn);
  EXPECT_EQ(f.view.notices.size(), 5u);
}

// A player on its pane's worker thread whose next sound call can be held there, as an output
// whose sound server does not answer. It records every call that reaches it, in order.
class HeldSoundPlayer : public LocalPlayer {
 public:
  // No held call waits longer than this: a call held on the main thread returns in the end.
  static constexpr std::chrono::seconds kHoldLimit{30};

  void start(const std::string& path, int) override {
    std::lock_guard<std::mutex> lock(m_);
    recordLocked("start " + path);
    playing_ = true;
  }
  void stop() override {
    std::lock_guard<std::mutex> lock(m_);
    recordLocked("stop");
    playing_ = false;
  }
  void pause() override {}
  void resume() override {}
  void setSpeed(int, int) override {}
  void seek(int) override {}
  void setGain(double) override {}
  void setSound(bool on) override {
    std::unique_lock<std::mutex> lock(m_);
    recordLocked(on ? "sound on" : "sound off");
    soundOn_ = on;
    if (!armed_) return;
    armed_ = false;
    holding_ = true;
    released_ = false;
    zo::dispatch::onMain([] {});  // wakes a test waiting on the main queue for the hold
    if (!cv_.wait_for(lock, kHoldLimit, [this] { return released_; })) gaveUp_ = true;
    holding_ = false;
  }

  // The next sound call waits until release().
  void holdNextSound() {
    std::lock_guard<std::mutex> lock(m_);
    armed_ = true;
  }
  void release() {
    std::lock_guard<std::mutex> lock(m_);
    released_ = true;
    cv_.notify_all();
  }
  bool holding() const {
    std::lock_guard<std::mutex> lock(m_);
    return holding_;
  }
  // Playing with its sound output open.
  bool heard() const {
    std::lock_guard<std::mutex> lock(m_);
    return playing_ && soundOn_;
  }
  bool gaveUp() const {
    std::lock_guard<std::mutex> lock(m_);
    return gaveUp_;
  }
  int callsOnMain() const {
    std::lock_guard<std::mutex> lock(m_);
    return onMain_;
  }
  // The calls since the last take.
  std::vector<std::string> take() {
    std::lock_guard<std::mutex> lock(m_);
    std::vector<std::string> out;
    out.swap(calls_);
    return out;
  }

 private:
  void recordLocked(const std::string& call) {
    calls_.push_back(call);
    if (zo::dispatch::isMainThread()) ++onMain_;
  }

  mutable std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::string> calls_;
  bool playing_ = false, soundOn_ = false;
  bool armed_ = false, holding_ = false, released_ = false, gaveUp_ = false;
  int onMain_ = 0;
};

// The controller with a serial worker per pane, as the page gives it.
class WorkerFixture {
 public:
  WorkerFixture()
      : prefsPath_((std::filesystem::path(::testing::TempDir()) / "local-worker-defaults.json").string()),
        prefs_(Fixture::init(prefsPath_)),
        bar(scheduler, ControlBarKind::local()) {
    zo::dispatch::setMainThread();
    for (auto& w : workers_) w = zo::dispatch::makeSerialQueue("local-play-pane");
    controller = std::make_unique<LocalPlaybackController>(
        scheduler, prefs_, bar,
        std::array<LocalPlayer*, kPaneCount>{&players[0], &players[1], &players[2], &players[3]},
        [this](int k, std::function<void()> job) { workers_[k]->async(std::move(job)); }, view);
    controller->aboutToShow();
  }
  ~WorkerFixture() {
    for (HeldSoundPlayer& p : players) p.release();
    settle();
    controller.reset();
  }

  // Waits until every job given to the workers so far has run.
  void settle() {
    for (auto& w : workers_) w->sync([] {});
  }
  void send(int k, int state) {
    PlayerReport r;
    r.run = controller->pane(k).run;
    r.state = state;
    r.width = 640;
    r.height = 360;
    r.total = 600;
    r.curMs = 1000;
    controller->report(k, r);
  }
  void open(int k, const char* name) {
    controller->clickPane(k);
    auto item = std::make_shared<LocalVideoItem>("SIMR-000001-ABCDE", "20240315", "100000", "101000", 0,
                                                 "mp4", false);
    controller->doubleClickFile(item, name, true);
  }
  // Opens a file in pane k and plays it to its first picture; the workers have run every call.
  void play(int k, const char* name = "a.mp4") {
    open(k, name);
    send(k, 0);
    send(k, 1);
    settle();
  }

  std::string prefsPath_;
  zo::UserDefaults prefs_;
  ManualScheduler scheduler;
  ControlBarModel bar;
  HeldSoundPlayer players[4];
  RecordingView view;
  std::unique_ptr<LocalPlaybackController> controller;

 private:
  std::shared_ptr<zo::dispatch::Queue> workers_[4];
};

// Opening or closing the sound output waits for the sound server. While pane 0's sound call is held
// there, the operator's action returns, the bar shows the choice at once and the main queue runs;
// once it answers, the pane's calls have run in the order given and the right pane is heard.
TEST(LocalController, ASoundCallHeldByTheSoundServerHoldsNeitherThePageNorTheOrder) {
  struct Case {
    const char* name;
    std::function<void(WorkerFixture&)> before;  // with every call run
    std::function<void(WorkerFixture&)> held;    // the first sound call of pane 0 is held
    std::function<void(WorkerFixture&)> after;   // once it is answered
    std::vector<std::string> pane0;              // pane 0's calls from the held one on
    int heldAudible;                             // the pane heard while the call is held ...
    int audible;                                 // ... and in the end
  };
  const auto clickSound = [](WorkerFixture& f) { f.bar.clickWithButton(BarButton::Sound); };
  const auto nothing = [](WorkerFixture&) {};
  const std::vector<Case> cases = {
      {"sound off, then the pane is stopped",
       [](WorkerFixture& f) { f.play(0); },
       [&](WorkerFixture& f) {
         clickSound(f);
         f.controller->stopSelected();
       },
       nothing,
       {"sound off", "stop"},
       -1,
       -1},
      {"sound on, then the pane is stopped",
       [&](WorkerFixture& f) {
         f.play(0);
         clickSound(f);  // off
         f.settle();
       },
       [&](WorkerFixture& f) {
         clickSound(f);
         f.controller->stopSelected();
       },
       nothing,
       {"sound on", "stop"},
       -1,
       -1},
      {"sound on, then another pane is selected whose sound is on",
       [&](WorkerFixture& f) {
         f.play(0);
         f.play(1);
         f.controller->clickPane(0);
         clickSound(f);  // pane 0 off
         f.settle();
       },
       [&](WorkerFixture& f) {
         clickSound(f);
         f.controller->clickPane(1);
       },
       nothing,
       {"sound on", "sound off"},
       1,
       1},
      {"sound off, then another file is opened in the pane",
       [](WorkerFixture& f) { f.play(0); },
       [&](WorkerFixture& f) {
         clickSound(f);
         f.open(0, "b.mp4");
       },
       [](WorkerFixture& f) {
         f.send(0, 0);
         f.send(0, 1);
       },
       {"sound off", "start b.mp4", "sound off", "sound on"},
       -1,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkerFixture f;
    c.before(f);
    f.players[0].take();
    f.players[0].holdNextSound();
    c.held(f);
    ASSERT_TRUE(zo::dispatch::runMainUntil([&] { return f.players[0].holding(); }, std::chrono::seconds(10)))
        << "the sound call ran on the main thread and held it";
    // The page goes on: its state is the operator's choice already, and the main queue runs.
    EXPECT_EQ(f.controller->audiblePane(), c.heldAudible);
    // The bar's sound flag is YES while the selected pane's sound is off.
    EXPECT_EQ(f.bar.flag(BarButton::Sound), c.heldAudible != f.controller->selected());
    bool ran = false;
    zo::dispatch::onMain([&] { ran = true; });
    EXPECT_TRUE(zo::dispatch::runMainUntil([&] { return ran; }, std::chrono::seconds(10)));
    EXPECT_TRUE(f.players[0].holding());

    f.players[0].release();
    f.settle();
    c.after(f);
    f.settle();
    EXPECT_FALSE(f.players[0].gaveUp());
    EXPECT_EQ(f.players[0].take(), c.pane0);
    EXPECT_EQ(f.controller->audiblePane(), c.audible);
    for (int k = 0; k < kPaneCount; ++k) {
      EXPECT_EQ(f.players[k].heard(), k == c.audible) << "pane " << k;
      EXPECT_EQ(f.players[k].callsOnMain(), 0) << "pane " << k;
    }
  }
}

}  // namespace
}  // namespace zo::playback
