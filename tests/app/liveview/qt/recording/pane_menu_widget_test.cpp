// The pane menu widget, offscreen: its actions follow the table (order, enabled, checked, names),
// a chosen item reaches its operation once, and no menu is made where the table opens none.
#include <gtest/gtest.h>

#include <QAction>
#include <QPointer>

#include "app/liveview/qt/recording/PaneMenuWidget.h"
#include "tests/app/qt_test_app.h"

namespace zo::liveview {
namespace {

TEST(PaneMenuWidget, FollowsTheTableAndReportsTheChosenItem) {
  zo::test::qtTestApp();
  PaneMenuState s;
  s.rightClick = s.loggedIn = s.afterLaunch = true;
  s.selectedNeedsLive = s.clickedHasCamera = true;  // a camera that is not live yet
  s.selectedRecording = true;
  s.fullScreen = true;
  std::vector<PaneAction> chosen;
  QPointer<QMenu> menu = makePaneMenu(buildPaneMenu(s), nullptr, [&](PaneAction a) { chosen.push_back(a); });
  ASSERT_TRUE(menu);
  EXPECT_EQ(menu->title().toStdString(), kPaneMenuTitle);
  struct Row {
    const char* text;
    const char* name;
    bool enabled, checked;
  } rows[] = {
      {"全屏", "paneMenuFullScreen", true, true},     {"自动调整", "paneMenuFit", true, false},
      {"抓拍", "paneMenuSnapshot", false, false},     {"录像", "paneMenuRecord", false, true},
      {"停止显示", "paneMenuStop", true, false},      {"显示控制面板", "paneMenuControlPanel", true, false},
      {"显示状态栏", "paneMenuStatusBar", true, true}};
  const QList<QAction*> actions = menu->actions();
  ASSERT_EQ(actions.size(), qsizetype(std::size(rows)));
  for (size_t k = 0; k < std::size(rows); ++k) {
    SCOPED_TRACE(rows[k].text);
    EXPECT_EQ(actions[k]->text().toStdString(), rows[k].text);
    EXPECT_EQ(actions[k]->objectName().toStdString(), rows[k].name);
    EXPECT_EQ(actions[k]->isEnabled(), rows[k].enabled);
    EXPECT_EQ(actions[k]->isChecked(), rows[k].checked);
  }
  actions[4]->trigger();
  EXPECT_EQ(chosen, std::vector<PaneAction>{PaneAction::StopAndRemove});
  delete menu;

  s.loggedIn = false;  // the login prompt, not a menu
  EXPECT_EQ(makePaneMenu(buildPaneMenu(s), nullptr, nullptr), nullptr);
}

}  // namespace
}  // namespace zo::liveview
