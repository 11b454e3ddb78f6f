/*
 * Computes the pane menu from a snapshot of the page's state. Early returns settle the cases
 * without a menu, then the items are appended in display order.
 */
#include "app/liveview/core/recording/PaneMenu.h"

namespace zo::liveview {

PaneMenu buildPaneMenu(const PaneMenuState& s) {
  PaneMenu menu;
  if (!s.rightClick) return menu;
  if (!s.loggedIn) {
    // Before that the outcome stays Nothing, so no prompt opens.
    if (s.afterLaunch) menu.outcome = PaneMenu::Outcome::LoginPrompt;
    return menu;
  }
  if (s.disconnecting || s.oneKeyNotice) return menu;
  const bool busy = s.clickedHasCamera &&
                    (s.clickedAlertState == 101 || s.clickedAlertState == 102 || s.clickedAlertState == 103);
  // Snapshot and record are enabled by the clicked pane's camera, while the check marks come from
  // the selected pane.
  const bool live = s.clickedHasCamera && s.clickedNowLive && !busy;
  menu.outcome = PaneMenu::Outcome::Menu;
  auto& items = menu.items;
  items.push_back({"全屏", PaneAction::FullScreen, true, s.fullScreen});
  if (s.selectedNeedsLive) {
    items.push_back({"自动调整", PaneAction::Fit, true, s.selectedFit});
    items.push_back({"抓拍", PaneAction::Snapshot, live, false});
    items.push_back({"录像", PaneAction::Record, live, s.selectedRecording});
    // Stopping is blocked just in full screen, while the clicked camera changes quality.
    const bool stopBlocked = s.fullScreen && s.clickedHasCamera && s.clickedChangingQuality;
    items.push_back({"停止显示", PaneAction::StopAndRemove, !stopBlocked, false});
  }
  if (s.fullScreen) items.push_back({"显示控制面板", PaneAction::ControlPanel, true, false});
  items.push_back({"显示状态栏", PaneAction::StatusBar, true, s.showStatusBar});
  return menu;
}

}  // namespace zo::liveview
