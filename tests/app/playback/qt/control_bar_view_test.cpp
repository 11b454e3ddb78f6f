// The control bar's widgets over its model: clicks and the operator's slider moves reach the
// model, values the page sets are shown without being reported back, and the layout follows the
// bar's height.
#include <gtest/gtest.h>

#include <QTest>
#include <map>
#include <set>
#include <vector>

#include "app/playback/qt/ControlBarView.h"
#include "platform/manual_scheduler.h"
#include "tests/app/qt_test_app.h"

namespace zo::playback {
namespace {

TEST(ControlBarView, ClicksAndDragsReachTheModelAndPageValuesDoNot) {
  zo::test::qtTestApp();
  ManualScheduler scheduler;
  ControlBarModel model(scheduler, ControlBarKind::local());
  std::vector<std::pair<int, bool>> clicks;
  std::vector<std::pair<int, double>> sliders;
  model.clickButtonBlock = [&](int index, bool flag) { clicks.emplace_back(index, flag); };
  model.sendSliderValueBlock = [&](int slider, double value) { sliders.emplace_back(slider, value); };
  ControlBarView view(model, "localBar");
  view.resize(1000, 25);
  view.show();

  QTest::mouseClick(view.button(BarButton::Sound), Qt::LeftButton);
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0], std::make_pair(6, true));
  EXPECT_EQ(view.button(BarButton::Sound)->property("image").toString(), "barV_Voice_open");

  // The page sets the progress: shown, never reported.
  model.setProgress(40);
  EXPECT_EQ(view.progressSlider()->value(), 400);
  scheduler.advance(1000);
  EXPECT_TRUE(sliders.empty());
  EXPECT_FALSE(model.isProgressSliderMoving());

  // The operator moves the volume: reported once it rests.
  view.volumeSlider()->triggerAction(QAbstractSlider::SliderPageStepAdd);
  EXPECT_TRUE(model.isVoiceSliderMoving());
  scheduler.advance(100);
  ASSERT_EQ(sliders.size(), 1u);
  EXPECT_EQ(sliders[0].first, 0);
  EXPECT_NEAR(sliders[0].second, view.volumeSlider()->value() / 1000.0, 1e-9);

  model.setTimeText("00:01:05/00:10:00");
  EXPECT_EQ(view.timeLabel()->text(), "00:01:05/00:10:00");
  // A button the page makes unavailable is shown so and takes no click.
  model.setAvailable(BarButton::Photo, false);
  EXPECT_FALSE(view.button(BarButton::Photo)->isEnabled());
  QTest::mouseClick(view.button(BarButton::Photo), Qt::LeftButton);
  EXPECT_EQ(clicks.size(), 1u);
  model.setAvailable(BarButton::Photo, true);
  EXPECT_TRUE(view.button(BarButton::Photo)->isEnabled());
  model.setSpeedIndex(3);
  EXPECT_EQ(view.speedPopUp()->currentIndex(), 3);

  // Height 25: buttons 35 by 20 from x 10, 5 apart; the read-out 5 inside the right edge.
  EXPECT_EQ(view.button(BarButton::PauseOrPlay)->geometry(), QRect(10, 3, 35, 20));
  EXPECT_EQ(view.button(BarButton::Stop)->geometry().x(), 50);
  EXPECT_EQ(view.button(BarButton::NextFrame)->geometry().size(), QSize(0, 0));
  EXPECT_EQ(view.timeLabel()->geometry().right() + 1, 1000 - 5);
}

// A refresh that leaves a button's picture as it was keeps its icon: a new icon on every refresh
// (each showing of the page) left the drawn pictures of the old ones in the pixmap cache, a client
// visiting the page all day growing by about 70 KB a visit.
TEST(ControlBarView, ARefreshKeepsTheIconsOfUnchangedPictures) {
  zo::test::qtTestApp();
  ManualScheduler scheduler;
  ControlBarModel model(scheduler, ControlBarKind::local());
  ControlBarView view(model, "localBar");
  std::map<int, qint64> keys;
  for (int i = 0; i < kBarButtonCount; ++i)
    keys[i] = view.button(static_cast<BarButton>(i))->icon().cacheKey();
  model.setSpeedIndex(2);  // a change elsewhere in the bar refreshes it
  model.setTimeText("00:00:01/00:00:10");
  for (int i = 0; i < kBarButtonCount; ++i)
    EXPECT_EQ(view.button(static_cast<BarButton>(i))->icon().cacheKey(), keys[i]) << "button " << i;
  // A changed picture still gets its new icon.
  model.setImage(BarButton::PauseOrPlay, "pausePlay");
  EXPECT_NE(view.button(BarButton::PauseOrPlay)->icon().cacheKey(), keys[int(BarButton::PauseOrPlay)]);
  EXPECT_EQ(view.button(BarButton::PauseOrPlay)->property("image").toString(), "pausePlay");
}

// The buttons show only icons: each names what a click does, and the name follows the icon when
// a click changes it.
TEST(ControlBarView, EachButtonNamesWhatAClickDoes) {
  zo::test::qtTestApp();
  ManualScheduler scheduler;
  ControlBarModel model(scheduler, ControlBarKind::local());
  ControlBarView view(model, "localBar");
  view.resize(1000, 25);
  view.show();
  const std::map<std::string, std::string> tipOfIcon = {
      {"playPlay", "播放"},
      {"pausePlay", "暂停"},
      {"stopPlay", "停止"},
      {"takePhoto", "抓拍"},
      {"scale_nor", "放大"},
      {"scale_sel", "还原"},
      {"fullScreeen", "全屏"},
      {"barV_Voice_close", "打开声音"},
      {"barV_Voice_open", "关闭声音"},
  };
  std::set<std::string> seen;
  for (BarButton b : {BarButton::PauseOrPlay, BarButton::Stop, BarButton::Photo, BarButton::ZoomScale,
                      BarButton::FullScreen, BarButton::Sound}) {
    QPushButton* button = view.button(b);
    for (int click = 0; click < 3; ++click) {
      const std::string icon = button->property("image").toString().toStdString();
      SCOPED_TRACE(icon);
      ASSERT_TRUE(tipOfIcon.count(icon));
      EXPECT_EQ(button->toolTip().toStdString(), tipOfIcon.at(icon));
      seen.insert(icon);
      QTest::mouseClick(button, Qt::LeftButton);
    }
  }
  // The enlarged pane's icon comes from the page (which knows whether a pane can be enlarged).
  model.setImage(BarButton::ZoomScale, "scale_sel");
  EXPECT_EQ(view.button(BarButton::ZoomScale)->toolTip().toStdString(), "还原");
  seen.insert("scale_sel");
  for (const auto& [icon, tip] : tipOfIcon) EXPECT_TRUE(seen.count(icon)) << icon << " never shown";
  EXPECT_EQ(view.volumeSlider()->toolTip().toStdString(), "音量");
  EXPECT_EQ(view.progressSlider()->toolTip().toStdString(), "播放进度");
}

}  // namespace
}  // namespace zo::playback
