// The control bar's decisions, click by click: the login gate, an empty pane, a camera without live
// video or rebooting, one talker and one listener at a time, and the volume reported once after the
// slider settles. Camera "A" is in the selected pane; "B" is another camera.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/liveview/core/bar/ControlBarPresenter.h"
#include "platform/manual_scheduler.h"
#include "tests/app/liveview/core/bar/bar_fakes.h"

namespace {

using namespace zo::liveview;
using namespace zo::liveview::test;

class ControlBarTest : public ::testing::Test {
 protected:
  ControlBarTest()
      : defaults((std::filesystem::path(::testing::TempDir()) /
                  (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".json"))
                     .string()),
        host(log),
        prompts(log),
        record(log),
        a(std::make_shared<FakeCamera>(log, "A")),
        b(std::make_shared<FakeCamera>(log, "B")),
        bar(scheduler, defaults, host, prompts, record) {
    defaults.remove(kLiveShowVoiceNumber);
    bar.attach(&view);
    host.selected = a;
  }

  zo::ManualScheduler scheduler;
  zo::UserDefaults defaults;
  Log log;
  FakeHost host;
  FakePrompts prompts;
  FakeRecord record;
  FakeBarView view;
  std::shared_ptr<FakeCamera> a, b;
  ControlBarPresenter bar;
};

// What the bar finds when the button is clicked.
struct Situation {
  bool logged = true;
  bool hasCamera = true;       // the selected pane has a camera ("A")
  bool live = true;            // "A" plays live video
  const char* holder = "";     // "" none, "A" or "B": the camera holding talk (talk) or listening (listen)
  bool holderStillOn = false;  // the holder still talks or listens
  bool restarting = false;     // "A" is rebooting or being reset
  bool recording = false;      // "A" records
};
constexpr Situation kLive{};
constexpr Situation kNoLogin{false};
constexpr Situation kEmptyPane{true, false};
constexpr Situation kNotLive{true, true, false};
constexpr Situation kNothing{false, false, false};  // no login and no camera
constexpr Situation restarting(bool recording = false) {
  return {true, true, true, "", false, true, recording};
}
constexpr Situation heldBy(const char* uid, bool stillOn = true, bool live = true, bool logged = true) {
  return {logged, true, live, uid, stillOn};
}

struct Case {
  const char* name;
  BarButton button;
  bool selectedBefore;  // the button's flag before the click
  Situation at;
  Log want;
  bool selectedAfter;
};

const std::string kNotConnected = "toast 设备未连接！ 1.5";
const Case kCases[] = {
    // Talk on.
    {"talk: no login", BarButton::kTalk, false, kNoLogin, {"login"}, false},
    {"talk: empty pane", BarButton::kTalk, false, kEmptyPane, {}, false},
    {"talk: not live", BarButton::kTalk, false, kNotLive, {kNotConnected}, false},
    {"talk: second talker refused",
     BarButton::kTalk,
     false,
     heldBy("B"),
     {"notice \"B\"已打开对讲！请先关闭对讲再开启！"},
     false},
    {"talk: the same camera again refused",
     BarButton::kTalk,
     false,
     heldBy("A"),
     {"notice \"A\"已打开对讲！请先关闭对讲再开启！"},
     false},
    {"talk: starts", BarButton::kTalk, false, kLive, {"A startTalk", "talker A", "pane talk on"}, true},
    // Talk off: no live video needed; only the recorded talker is released.
    {"talk off: no login", BarButton::kTalk, true, heldBy("A", true, true, false), {"login"}, true},
    {"talk off: empty pane", BarButton::kTalk, true, kEmptyPane, {}, false},
    {"talk off: stops",
     BarButton::kTalk,
     true,
     heldBy("A", true, false),
     {"A stopTalk", "talker none", "pane talk off"},
     false},
    {"talk off: another talker stays",
     BarButton::kTalk,
     true,
     heldBy("B"),
     {"A stopTalk", "pane talk off"},
     false},
    // Listen on.
    {"listen: no login", BarButton::kListen, false, kNoLogin, {"login"}, false},
    {"listen: empty pane", BarButton::kListen, false, kEmptyPane, {}, false},
    {"listen: not live", BarButton::kListen, false, kNotLive, {kNotConnected}, false},
    {"listen: second listener refused",
     BarButton::kListen,
     false,
     heldBy("B"),
     {"notice \"B\"已打开监听！请先关闭监听再开启！"},
     false},
    {"listen: stale listener released",
     BarButton::kListen,
     false,
     heldBy("B", false),
     {"listener none", "A gain 1.00", "A startListening", "listener A", "pane listen on"},
     true},
    {"listen: starts",
     BarButton::kListen,
     false,
     kLive,
     {"A gain 1.00", "A startListening", "listener A", "pane listen on"},
     true},
    {"listen off: no login", BarButton::kListen, true, heldBy("A", true, true, false), {"login"}, true},
    {"listen off: stops",
     BarButton::kListen,
     true,
     heldBy("A"),
     {"A stopListening", "listener none", "pane listen off"},
     false},
    // Record.
    {"record: no login", BarButton::kRecord, false, kNoLogin, {"login"}, false},
    {"record: empty pane", BarButton::kRecord, false, kEmptyPane, {}, false},
    {"record: not live", BarButton::kRecord, false, kNotLive, {kNotConnected}, false},
    {"record: starts", BarButton::kRecord, false, kLive, {"record"}, true},
    {"record off: no login", BarButton::kRecord, true, kNoLogin, {"login"}, true},
    {"record off: empty pane", BarButton::kRecord, true, kEmptyPane, {}, false},
    {"record off: not live still stops", BarButton::kRecord, true, kNotLive, {"record"}, false},
    // A camera rebooting or being reset starts no recording, as its pane menu offers none; the
    // click toggles, so neither flag may start one. A running one still stops.
    {"record: restarting", BarButton::kRecord, false, restarting(), {kNotConnected}, false},
    {"record off: restarting, not recording", BarButton::kRecord, true, restarting(), {kNotConnected}, false},
    {"record off: restarting still stops", BarButton::kRecord, true, restarting(true), {"record"}, false},
    // Snapshot: both clicks take one; only the first checks for live video.
    {"snapshot: no login", BarButton::kSnapshot, false, kNoLogin, {"login"}, true},
    {"snapshot: empty pane", BarButton::kSnapshot, false, kEmptyPane, {}, true},
    {"snapshot: not live", BarButton::kSnapshot, false, kNotLive, {kNotConnected}, true},
    {"snapshot: takes", BarButton::kSnapshot, false, kLive, {"photo"}, true},
    {"snapshot second click: not live", BarButton::kSnapshot, true, kNotLive, {"photo"}, false},
    {"snapshot: restarting", BarButton::kSnapshot, false, restarting(), {kNotConnected}, true},
    {"snapshot second click: restarting", BarButton::kSnapshot, true, restarting(), {kNotConnected}, false},
    // Grid size: no login needed.
    {"grid size: opens", BarButton::kGridSize, false, kNothing, {"chooser 5"}, true},
    {"grid size: closes", BarButton::kGridSize, true, kNothing, {"chooser closed"}, false},
};

TEST_F(ControlBarTest, DecisionTable) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    log.clear();
    host.selected = a;
    host.talker = host.listener = nullptr;
    a->resetState();
    b->resetState();
    // Bring the button's flag to where the case starts.
    if (bar.isSelected(c.button) != c.selectedBefore) {
      prompts.logged = false;  // a refused click only flips the flag back and forth
      if (c.button == BarButton::kSnapshot || c.button == BarButton::kGridSize) {
        bar.click(c.button);
      } else {
        a->talking = a->listening = a->recording = c.selectedBefore;
        bar.refresh();
      }
      ASSERT_EQ(bar.isSelected(c.button), c.selectedBefore);
    }
    log.clear();
    prompts.logged = c.at.logged;
    a->live = c.at.live;
    a->talking = a->listening = false;
    a->recording = c.at.recording;
    a->restarting = c.at.restarting;
    if (std::string(c.at.holder) == "A" || std::string(c.at.holder) == "B") {
      auto holder = std::string(c.at.holder) == "A" ? a : b;
      holder->talking = holder->listening = c.at.holderStillOn;
      (c.button == BarButton::kTalk ? host.talker : host.listener) = holder;
    }
    if (!c.at.hasCamera) host.selected = nullptr;

    bar.click(c.button);
    EXPECT_EQ(log, c.want);
    EXPECT_EQ(bar.isSelected(c.button), c.selectedAfter);
    if (c.button != BarButton::kSnapshot) {
      EXPECT_EQ(view.shown[c.button], c.selectedAfter);
    }
  }
}

TEST_F(ControlBarTest, RefreshFollowsTheSelectedCamera) {
  a->listening = true;
  a->recording = true;
  bar.refresh();
  EXPECT_TRUE(bar.isSelected(BarButton::kListen));
  EXPECT_FALSE(bar.isSelected(BarButton::kTalk));
  EXPECT_TRUE(bar.isSelected(BarButton::kRecord));
  EXPECT_TRUE(view.shown[BarButton::kRecord]);
  host.selected = nullptr;
  bar.refresh();
  EXPECT_FALSE(bar.isSelected(BarButton::kListen));
  EXPECT_FALSE(bar.isSelected(BarButton::kRecord));
  EXPECT_FALSE(view.shown[BarButton::kListen]);
}

TEST_F(ControlBarTest, SliderReportsOnceASecondAfterTheLastMoveWithButtonsDisabledMeanwhile) {
  host.listener = a;
  EXPECT_FLOAT_EQ(view.slider, 1.0f);  // nothing stored: full level
  bar.sliderMoved(0.8f);
  scheduler.advance(600);
  bar.sliderMoved(0.6f);
  scheduler.advance(900);
  bar.sliderMoved(0.5f);
  EXPECT_FALSE(view.enabled);
  scheduler.advance(999);
  EXPECT_FALSE(view.enabled);
  EXPECT_EQ(log, Log{});
  EXPECT_FALSE(defaults.contains(kLiveShowVoiceNumber));
  scheduler.advance(1);
  EXPECT_TRUE(view.enabled);
  EXPECT_EQ(log, Log{"A gain 0.50"});
  EXPECT_FLOAT_EQ(storedLiveVolume(defaults), 0.5f);
  scheduler.advance(5000);
  EXPECT_EQ(log.size(), 1u);
  EXPECT_FALSE(bar.sliderPending());

  // A new listener starts at the stored level; a bar made again shows it.
  log.clear();
  host.listener = nullptr;
  host.selected = b;
  bar.click(BarButton::kListen);
  EXPECT_FLOAT_EQ(b->gain, 0.5f);
  FakeBarView again;
  bar.attach(&again);
  EXPECT_FLOAT_EQ(again.slider, 0.5f);
}

TEST_F(ControlBarTest, SliderWithoutLoginAsksForItAndChangesNothing) {
  prompts.logged = false;
  host.listener = a;
  bar.sliderMoved(0.3f);
  scheduler.advance(1000);
  EXPECT_EQ(log, Log{"login"});
  EXPECT_FALSE(defaults.contains(kLiveShowVoiceNumber));
  EXPECT_FLOAT_EQ(a->gain, -1);
  EXPECT_TRUE(view.enabled);
}

// The client quits before the slider settles: the value is reported at once and only once; without
// a login nothing is stored and no login prompt opens on the way out.
TEST_F(ControlBarTest, SliderStillSettlingIsReportedAtOnceWhenTheClientQuits) {
  host.listener = a;
  bar.settleNow();  // nothing waits
  EXPECT_EQ(log, Log{});
  bar.sliderMoved(0.3f);
  scheduler.advance(200);
  bar.settleNow();
  EXPECT_EQ(log, Log{"A gain 0.30"});
  EXPECT_FLOAT_EQ(storedLiveVolume(defaults), 0.3f);
  EXPECT_TRUE(view.enabled);
  EXPECT_FALSE(bar.sliderPending());
  scheduler.advance(5000);
  EXPECT_EQ(log.size(), 1u);

  log.clear();
  prompts.logged = false;
  bar.sliderMoved(0.7f);
  bar.settleNow();
  EXPECT_EQ(log, Log{});
  EXPECT_FLOAT_EQ(storedLiveVolume(defaults), 0.3f);
  EXPECT_TRUE(view.enabled);
}

TEST(StoredLiveVolume, MissingOrOddValuesReadAsALevelInRange) {
  zo::UserDefaults d((std::filesystem::path(::testing::TempDir()) / "volume.json").string());
  d.remove(kLiveShowVoiceNumber);
  EXPECT_FLOAT_EQ(storedLiveVolume(d), 1.0f);
  const struct {
    zo::DefaultsValue value;
    float want;
  } cases[] = {{0.25, 0.25f}, {int64_t(0), 0.0f}, {2.5, 1.0f}, {-1.0, 0.0f}, {std::string("loud"), 1.0f}};
  for (const auto& c : cases) {
    d.set(kLiveShowVoiceNumber, c.value);
    EXPECT_FLOAT_EQ(storedLiveVolume(d), c.want);
  }
}

}  // namespace
