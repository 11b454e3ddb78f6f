// The control bar and the search bar in virtual time: what reaches the page's handlers, and what
// the bars show, for the operator's clicks, drags and calendar picks.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "app/playback/core/ControlBarModel.h"
#include "app/playback/core/SearchBarModel.h"
#include "platform/manual_scheduler.h"

namespace zo::playback {
namespace {

// One slider callback together with the virtual time it arrived at, so a test can check when a
// value was reported as well as what it was. Equality is memberwise and exact, doubles included,
// so the expected values must be the very numbers handed to moveSlider.
struct SliderReport {
  int slider;
  double value;
  int64_t atMs;
  bool operator==(const SliderReport&) const = default;
};

// Records what one bar sends to its handlers. The scheduler is declared before the bar because
// members are built in declaration order and the bar is constructed from it. Both blocks capture
// this, so a fixture must stay where it was built.
struct BarFixture {
  explicit BarFixture(ControlBarKind kind) : bar(scheduler, kind) {
    bar.sendSliderValueBlock = [this](int slider, double value) {
      reports.push_back({slider, value, scheduler.nowMs()});
    };
    bar.clickButtonBlock = [this](int index, bool flag) { clicks.emplace_back(index, flag); };
  }
  ManualScheduler scheduler;
  ControlBarModel bar;
  std::vector<SliderReport> reports;
  std::vector<std::pair<int, bool>> clicks;
};

// A move is not reported at once: it waits until no slider has moved for the quiet time, 100 ms on
// the local bar and 1000 ms on the remote one, and a new move starts the wait again. The expected
// times are therefore the last move of a burst plus that wait.
TEST(ControlBar, DragsAreReportedOnceTheyRestForTheQuietTime) {
  struct Case {
    const char* name;
    ControlBarKind kind;
    // (time of the move in ms, slider, value); the drag is then left to rest.
    std::vector<std::tuple<int64_t, BarSlider, double>> moves;
    std::vector<SliderReport> expected;
  };
  const ControlBarKind local = ControlBarKind::local();
  const ControlBarKind remote = ControlBarKind::remote();
  // In the steady drag the gaps are 50 and 90 ms, both under 100, so only 30 is reported, at 140 +
  // 100 = 240. In the paused drag 10 goes out at 100, before the move at 150; the move at 200 then
  // replaces 40, and 55 goes out at 300. In the last case both sliders share one wait: the volume
  // move at 50 drops the pending progress value and is reported at 150.
  const std::vector<Case> cases = {
      {"one click on the volume slider", local, {{0, BarSlider::Volume, 0.4}}, {{0, 0.4, 100}}},
      {"a steady drag reports its last value once",
       local,
       {{0, BarSlider::Progress, 10}, {50, BarSlider::Progress, 20}, {140, BarSlider::Progress, 30}},
       {{1, 30, 240}}},
      {"a drag that pauses past the quiet time reports twice",
       local,
       {{0, BarSlider::Progress, 10}, {150, BarSlider::Progress, 40}, {200, BarSlider::Progress, 55}},
       {{1, 10, 100}, {1, 55, 300}}},
      {"the remote bar waits a whole second",
       remote,
       {{0, BarSlider::Progress, 10}, {900, BarSlider::Progress, 20}},
       {{1, 20, 1900}}},
      {"the last slider moved is the one reported",
       local,
       {{0, BarSlider::Progress, 10}, {50, BarSlider::Volume, 0.75}},
       {{0, 0.75, 150}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BarFixture f(c.kind);
    for (const auto& [at, slider, value] : c.moves) {
      // Move times are absolute, so the clock advances by the difference. A report falling due on
      // the way is delivered here, before the next move is made.
      f.scheduler.advance(at - f.scheduler.nowMs());
      f.bar.moveSlider(slider, value);
      EXPECT_TRUE(slider == BarSlider::Volume ? f.bar.isVoiceSliderMoving() : f.bar.isProgressSliderMoving());
    }
    // Longer than either quiet time, so a report still waiting is delivered. Both moving flags
    // must then be clear, also that of a slider whose value was dropped in favour of the other's.
    f.scheduler.advance(5000);
    EXPECT_EQ(f.reports, c.expected);
    EXPECT_FALSE(f.bar.isVoiceSliderMoving());
    EXPECT_FALSE(f.bar.isProgressSliderMoving());
    EXPECT_EQ(f.scheduler.pendingTimers(), 0u);
  }
}

// The order inside a click matters: the block is called with the old flag, then the image is
// chosen from the flag as the block left it, and last the flag is inverted. A handler can thus
// correct the image by setting the flag during the call.
TEST(ControlBar, ClickReportsTheFlagBeforeTheClickThenShowsAndInvertsIt) {
  BarFixture f(ControlBarKind::local());
  // Sound starts off (flag YES): the first click reports YES, shows sound on, leaves the flag NO.
  EXPECT_TRUE(f.bar.flag(BarButton::Sound));
  EXPECT_EQ(f.bar.image(BarButton::Sound), "barV_Voice_close");
  f.bar.clickWithButton(BarButton::Sound);
  EXPECT_EQ(f.clicks.back(), std::make_pair(6, true));
  EXPECT_EQ(f.bar.image(BarButton::Sound), "barV_Voice_open");
  EXPECT_FALSE(f.bar.flag(BarButton::Sound));

  // A block that sets the flag decides the image; the flag is then inverted.
  f.bar.clickButtonBlock = [&](int, bool) { f.bar.setFlag(BarButton::PauseOrPlay, true); };
  // The block sets the flag to true, which selects "playPlay", and the inversion leaves false. The
  // next click, with no block to change it, draws "pausePlay" from that false and leaves true.
  f.bar.clickWithButton(BarButton::PauseOrPlay);
  EXPECT_EQ(f.bar.image(BarButton::PauseOrPlay), "playPlay");
  EXPECT_FALSE(f.bar.flag(BarButton::PauseOrPlay));
  // The block may be empty: the click still changes the image and the flag.
  f.bar.clickButtonBlock = nullptr;
  f.bar.clickWithButton(BarButton::PauseOrPlay);
  EXPECT_EQ(f.bar.image(BarButton::PauseOrPlay), "pausePlay");
  EXPECT_TRUE(f.bar.flag(BarButton::PauseOrPlay));

  // Indexes follow the bar's own numbering.
  struct Index {
    BarButton button;
    int local;
    int remote;
  };
  // The remote bar has no next-frame button, hence -1, and each button after it is numbered one
  // lower than on the local bar. A handler must read an index by the kind of bar that sent it.
  ControlBarModel remote(f.scheduler, ControlBarKind::remote());
  for (const Index& i : std::vector<Index>{{BarButton::PauseOrPlay, 0, 0},
                                           {BarButton::Stop, 1, 1},
                                           {BarButton::NextFrame, 2, -1},
                                           {BarButton::Photo, 3, 2},
                                           {BarButton::ZoomScale, 4, 3},
                                           {BarButton::FullScreen, 5, 4},
                                           {BarButton::Sound, 6, 5}}) {
    EXPECT_EQ(f.bar.indexOf(i.button), i.local);
    EXPECT_EQ(remote.indexOf(i.button), i.remote);
  }
}

TEST(ControlBar, RemoteGuardsIgnoreClicksAltogether) {
  BarFixture f(ControlBarKind::remote());
  // While a progress drag waits for its quiet time every click is ignored.
  f.bar.moveSlider(BarSlider::Progress, 30);
  // An ignored click is dropped before anything happens: no report, and the sound flag keeps its
  // initial true.
  f.bar.clickWithButton(BarButton::Stop);
  f.bar.clickWithButton(BarButton::Sound);
  EXPECT_TRUE(f.clicks.empty());
  EXPECT_TRUE(f.bar.flag(BarButton::Sound));
  // Exactly the remote quiet time: the drag is reported and clicks count again.
  f.scheduler.advance(1000);
  f.bar.clickWithButton(BarButton::Stop);
  EXPECT_EQ(f.clicks.size(), 1u);

  // With pause/play locked only that button is ignored, image and flag included.
  f.bar.canNotClickPauseOrPlayBtn = true;
  f.bar.clickWithButton(BarButton::PauseOrPlay);
  EXPECT_EQ(f.clicks.size(), 1u);
  EXPECT_EQ(f.bar.image(BarButton::PauseOrPlay), "playPlay");
  EXPECT_FALSE(f.bar.flag(BarButton::PauseOrPlay));
  f.bar.clickWithButton(BarButton::Sound);
  // Sound is 5 on this bar, and the flag is still true because the earlier click on it was dropped
  // without inverting it.
  EXPECT_EQ(f.clicks.back(), std::make_pair(5, true));

  // The local bar has neither guard.
  BarFixture l(ControlBarKind::local());
  l.bar.moveSlider(BarSlider::Progress, 30);
  l.bar.canNotClickPauseOrPlayBtn = true;
  l.bar.clickWithButton(BarButton::PauseOrPlay);
  EXPECT_EQ(l.clicks.size(), 1u);
}

// The block is given whatever index was chosen, even the current one or one outside the menu,
// while speedIndex() moves only to an item that exists. After 2, 2 and 7 the handler has seen all
// three and the selection is still 2.
TEST(ControlBar, SpeedChoiceIsReportedEvenWhenUnchanged) {
  BarFixture f(ControlBarKind::local());
  std::vector<int> chosen;
  f.bar.selectMenuItemBlock = [&](int index) { chosen.push_back(index); };
  f.bar.chooseSpeed(2);
  f.bar.chooseSpeed(2);
  f.bar.chooseSpeed(7);  // no such item: the selection stays
  EXPECT_EQ(chosen, (std::vector<int>{2, 2, 7}));
  EXPECT_EQ(f.bar.speedIndex(), 2);
}

// 2024-03-15 10:00:00 UTC.
constexpr int64_t kNowMs = 1710496800000;

// A search bar on a fixed clock, declared first because the bar is built from it. Two devices
// share a name and one has none, so the tests can tell a row's index from its name and see what
// stands in for an empty name.
struct SearchFixture {
  explicit SearchFixture(SearchTextForm form = SearchTextForm::Compact)
      : clock(0, kNowMs),
        bar(clock, form, {"全部录像", "手动录像", "下载录像"},
            {{"AAAA-000001-AAAAA", "front"}, {"BBBB-000002-BBBBB", ""}, {"CCCC-000003-CCCCC", "front"}}) {
    bar.ClickToSearchBlock = [this](const SearchChoice& c) { searches.push_back(c); };
  }
  zo::clock::FakeSource clock;
  SearchBarModel bar;
  std::vector<SearchChoice> searches;
};

TEST(SearchBar, CalendarConfirmsADayByASecondPick) {
  // The zone is pinned because the calendar day of an instant depends on it: 10:00 UTC on 15 March
  // is already the 16th at UTC+14. tzset makes the C library take up the new TZ, which stays set
  // for the rest of the process.
  setenv("TZ", "UTC", 1);
  tzset();
  SearchFixture f;
  const CalendarDay today{2024, 3, 15}, x{2024, 3, 2}, y{2024, 3, 9};
  EXPECT_EQ(f.bar.currentDate(), today);

  f.bar.showDateChoseView();
  EXPECT_TRUE(f.bar.isShowCalendar());
  EXPECT_FALSE(f.bar.controlsEnabled());
  // Picking x and then y only moves the shown day, since the two differ. It is the second y in a
  // row that confirms: it closes the calendar, enables the controls and is kept as lastDate().
  f.bar.choseTheDateOfCalendar(x);
  f.bar.choseTheDateOfCalendar(y);
  EXPECT_TRUE(f.bar.isShowCalendar());
  EXPECT_EQ(f.bar.currentDate(), y);
  f.bar.choseTheDateOfCalendar(y);
  EXPECT_FALSE(f.bar.isShowCalendar());
  EXPECT_TRUE(f.bar.controlsEnabled());
  EXPECT_EQ(f.bar.currentDate(), y);
  EXPECT_EQ(f.bar.lastDate(), y);

  // From now on a pick of Y is ignored, even while the chooser shows another day.
  f.bar.showDateChoseView();
  f.bar.choseTheDateOfCalendar(x);
  f.bar.choseTheDateOfCalendar(y);
  EXPECT_TRUE(f.bar.isShowCalendar());
  EXPECT_EQ(f.bar.currentDate(), x);

  // The today button closes the calendar on today, whatever was picked.
  f.bar.clickToReturnToday();
  EXPECT_FALSE(f.bar.isShowCalendar());
  EXPECT_TRUE(f.bar.controlsEnabled());
  EXPECT_EQ(f.bar.currentDate(), today);

  // A click on the bar itself closes it too.
  f.bar.showDateChoseView();
  f.bar.mouseDownOnBar();
  EXPECT_FALSE(f.bar.isShowCalendar());
}

TEST(SearchBar, SearchHandsOnTheChoicesInTheBarsFormats) {
  setenv("TZ", "UTC", 1);
  tzset();
  struct Case {
    SearchTextForm form;
    const char* day;
    const char* start;
    const char* end;
  };
  // An untouched bar searches the whole of today, with the first type and the first device. The
  // form changes the separators of the day and of both times together.
  for (const Case& c : std::vector<Case>{{SearchTextForm::Compact, "20240315", "000000", "235959"},
                                         {SearchTextForm::Separated, "2024-03-15", "00:00:00", "23:59:59"}}) {
    SearchFixture f(c.form);
    f.bar.clickToSearchTheVideo();
    ASSERT_EQ(f.searches.size(), 1u);
    EXPECT_EQ(f.searches[0].day, c.day);
    EXPECT_EQ(f.searches[0].start, c.start);
    EXPECT_EQ(f.searches[0].end, c.end);
    EXPECT_EQ(f.searches[0].typeIndex, 0);
    EXPECT_EQ(f.searches[0].deviceIndex, 0);
  }

  // A start later than the end is passed on unchanged; indexes are the pop-ups' own.
  SearchFixture f;
  // Each field is padded to two digits, so 18:05:00 becomes "180500" and 7:00:09 becomes "070009".
  f.bar.setStartTime({18, 5, 0});
  f.bar.setEndTime({7, 0, 9});
  f.bar.setTypeIndex(2);
  f.bar.setDeviceIndex(2);
  f.bar.setCurrentDate({2023, 12, 31});
  f.bar.clickToSearchTheVideo();
  EXPECT_EQ(f.searches.back().day, "20231231");
  EXPECT_EQ(f.searches.back().start, "180500");
  EXPECT_EQ(f.searches.back().end, "070009");
  EXPECT_EQ(f.searches.back().typeIndex, 2);
  EXPECT_EQ(f.searches.back().deviceIndex, 2);

  // Its first state again.
  f.bar.becomeOrigialState();
  // choice() reads the bar's state without a search. The day is today again, not the 31 December
  // set above, so the reset covers the date as well as the times and the pop-ups.
  EXPECT_EQ(f.bar.choice().day, "20240315");
  EXPECT_EQ(f.bar.choice().start, "000000");
  EXPECT_EQ(f.bar.choice().end, "235959");
  EXPECT_EQ(f.bar.typeIndex(), 0);
  EXPECT_EQ(f.bar.deviceIndex(), 0);
}

// Rows with equal names are not merged, which keeps names and UIDs in step: index 2 is the second
// "front" and belongs to the CCCC device. Looking a device up by name would find the first one
// instead.
TEST(SearchBar, OneDeviceEntryPerRowNamedByItsUidWhenUnnamed) {
  SearchFixture f;
  EXPECT_EQ(f.bar.devNameArr(), (std::vector<std::string>{"front", "BBBB-000002-BBBBB", "front"}));
  EXPECT_EQ(f.bar.deviceUIDArr()[2], "CCCC-000003-CCCCC");
  // With no devices the index becomes -1 and a search is still handed on, so a handler has to
  // check the index before using it to pick a device.
  f.bar.setDevices({});
  EXPECT_EQ(f.bar.deviceIndex(), -1);
  f.bar.clickToSearchTheVideo();
  EXPECT_EQ(f.searches.back().deviceIndex, -1);
}

}  // namespace
}  // namespace zo::playback
