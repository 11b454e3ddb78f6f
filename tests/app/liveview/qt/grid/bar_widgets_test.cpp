// The control bar and the grid-size chooser as widgets, offscreen: clicks reach the bar's decisions
// and the icons follow them, the slider settles before it is reported, and the chooser's buttons
// sit in rows of four and report their mode.
#include <gtest/gtest.h>

#include <QHelpEvent>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <filesystem>

#include "app/liveview/core/geometry/ScreenLayout.h"
#include "app/liveview/qt/grid/ChoseWindowNumModeView.h"
#include "app/liveview/qt/grid/LiveControlBarView.h"
#include "platform/manual_scheduler.h"
#include "tests/app/liveview/core/bar/bar_fakes.h"
#include "tests/app/qt_test_app.h"

namespace {

using namespace zo::liveview;
using namespace zo::liveview::test;
using zo::liveview::qt::ChoseWindowNumModeView;
using zo::liveview::qt::LiveControlBarView;

QString iconOf(QWidget* w) { return w->property("iconName").toString(); }

struct BarFixture {
  BarFixture()
      : defaults((std::filesystem::path(::testing::TempDir()) / "bar_widgets.json").string()),
        host(log),
        prompts(log),
        record(log),
        a(std::make_shared<FakeCamera>(log, "A")),
        presenter(scheduler, defaults, host, prompts, record) {
    defaults.set(kLiveShowVoiceNumber, 0.4);
    host.selected = a;
    bar.resize(1000, 25);
    bar.show();  // a hidden widget is told of its new size only when shown
    bar.setPresenter(&presenter);
  }
  QApplication& app = zo::test::qtTestApp();  // before any widget
  zo::ManualScheduler scheduler;
  zo::UserDefaults defaults;
  Log log;
  FakeHost host;
  FakePrompts prompts;
  FakeRecord record;
  std::shared_ptr<FakeCamera> a;
  ControlBarPresenter presenter;
  LiveControlBarView bar;
};

TEST(LiveControlBarView, ClicksReachTheDecisionsAndTheIconsFollow) {
  BarFixture f;
  QToolButton* talk = f.bar.findChild<QToolButton*>("liveBarTalk");
  QToolButton* listen = f.bar.findChild<QToolButton*>("liveBarListen");
  ASSERT_TRUE(talk && listen);
  EXPECT_EQ(iconOf(talk), "talkback_nor");
  QTest::mouseClick(talk, Qt::LeftButton);
  EXPECT_EQ(iconOf(talk), "talkback_sel");
  EXPECT_EQ(f.log, (Log{"A startTalk", "talker A", "pane talk on"}));

  // A second camera may not talk while A does: the button goes back off.
  auto b = std::make_shared<FakeCamera>(f.log, "B");
  f.host.selected = b;
  f.presenter.refresh();
  f.log.clear();
  QTest::mouseClick(talk, Qt::LeftButton);
  EXPECT_EQ(iconOf(talk), "talkback_nor");
  EXPECT_EQ(f.log, (Log{"notice \"A\"已打开对讲！请先关闭对讲再开启！"}));

  // Without a user, listen asks for a login and stays off.
  f.prompts.logged = false;
  f.log.clear();
  QTest::mouseClick(listen, Qt::LeftButton);
  EXPECT_EQ(iconOf(listen), "barV_Voice_close");
  EXPECT_EQ(f.log, Log{"login"});
}

TEST(LiveControlBarView, SliderStartsAtTheStoredLevelAndReportsOnceItSettles) {
  BarFixture f;
  f.host.listener = f.a;
  QSlider* slider = f.bar.findChild<QSlider*>("liveBarVolume");
  ASSERT_TRUE(slider);
  EXPECT_EQ(slider->value(), 40);
  slider->setValue(70);
  slider->setValue(55);
  for (BarButton b : {BarButton::kTalk, BarButton::kRecord, BarButton::kGridSize})
    EXPECT_FALSE(f.bar.button(b)->isEnabled());
  f.scheduler.advance(999);
  EXPECT_EQ(f.log, Log{});
  EXPECT_FALSE(f.bar.button(BarButton::kSnapshot)->isEnabled());
  f.scheduler.advance(1);
  EXPECT_EQ(f.log, Log{"A gain 0.55"});
  EXPECT_NEAR(storedLiveVolume(f.defaults), 0.55, 1e-6);
  for (int i = 1; i <= kBarButtonCount; ++i) EXPECT_TRUE(f.bar.button(BarButton(i))->isEnabled());
}

// The buttons show only an icon (a letter where the picture is missing): the pointer resting on
// each control brings up a tip that says what it does.
TEST(LiveControlBarView, EachControlSaysWhatItDoesWhenThePointerRestsOnIt) {
  BarFixture f;
  const struct {
    const char* objectName;
    const char* tip;
  } controls[] = {
      {"liveBarTalk", "对讲"},   {"liveBarListen", "监听"},   {"liveBarVolume", "音量"},
      {"liveBarRecord", "录像"}, {"liveBarSnapshot", "抓拍"}, {"liveBarGridSize", "画面分割"},
  };
  for (const auto& c : controls) {
    SCOPED_TRACE(c.objectName);
    auto* w = f.bar.findChild<QWidget*>(c.objectName);
    ASSERT_TRUE(w);
    const QPoint at = w->rect().center();
    QHelpEvent hover(QEvent::ToolTip, at, w->mapToGlobal(at));
    QApplication::sendEvent(w, &hover);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), QString::fromUtf8(c.tip));
    QToolTip::hideText();
  }
}

TEST(LiveControlBarView, ItemsArePlacedFromTheBarsLayoutWithYFlipped) {
  BarFixture f;
  // Talk at (15, 2.5) from the bottom, 35 x 20: its top edge is 2.5 below the bar's top.
  EXPECT_EQ(f.bar.button(BarButton::kTalk)->geometry(), QRect(15, 3, 35, 20));
  EXPECT_EQ(f.bar.button(BarButton::kGridSize)->geometry().right() + 1, 995);
  f.bar.resize(1600, 25);
  EXPECT_EQ(f.bar.button(BarButton::kRecord)->geometry().center().x(), 780);
  EXPECT_EQ(f.bar.button(BarButton::kGridSize)->geometry().right() + 1, 1595);
}

TEST(ChoseWindowNumModeView, FiveModesInRowsOfFourAndOneReportTheirMode) {
  zo::test::qtTestApp();
  ChoseWindowNumModeView chooser(chooserChoiceCount(4));
  std::vector<int> chosen;
  chooser.choseWinNumModeBlock = [&](int mode) { chosen.push_back(mode); };
  ASSERT_EQ(chooser.count(), 5);
  const QRect first = chooser.modeButton(0)->geometry();
  for (int i = 1; i < 4; ++i) {
    EXPECT_EQ(chooser.modeButton(i)->geometry().top(), first.top()) << i;
    EXPECT_GT(chooser.modeButton(i)->geometry().left(), chooser.modeButton(i - 1)->geometry().right()) << i;
  }
  EXPECT_GT(chooser.modeButton(4)->geometry().top(), first.bottom());
  EXPECT_EQ(chooser.modeButton(4)->geometry().left(), first.left());
  EXPECT_EQ(chooser.modeButton(4)->property("iconName").toString(), "choseWinModeIMG_5");
  EXPECT_EQ(chooser.modeButton(5), nullptr);

  QTest::mouseClick(chooser.modeButton(4), Qt::LeftButton);
  QTest::mouseClick(chooser.modeButton(1), Qt::LeftButton);
  // Between two buttons the background takes the click.
  const QPoint gap((chooser.modeButton(0)->geometry().right() + chooser.modeButton(1)->geometry().left()) / 2,
                   first.center().y());
  QWidget* under = chooser.childAt(gap);
  ASSERT_TRUE(under);
  EXPECT_EQ(under->objectName(), "liveGridChooserBackground");
  QTest::mouseClick(under, Qt::LeftButton);
  EXPECT_EQ(chosen, (std::vector<int>{4, 1}));
  EXPECT_EQ(ChoseWindowNumModeView(99).count(), 8);
}

}  // namespace
