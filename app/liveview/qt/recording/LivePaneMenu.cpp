// The live page's pane menu "编辑直播视图": opened by a right click on a pane (or beside them),
// built from the menu's table over the page's state, its items acting on the selected pane. And
// the quit's wait for the page's recordings and PTZ stops.
#include <QCursor>
#include <QMenu>
#include <QPointer>

#include "app/liveview/qt/LiveShowViewController.h"
#include "app/liveview/qt/grid/LiveTotalView.h"
#include "app/liveview/qt/recording/PaneMenuWidget.h"
#include "app/model/MyDefCamera.h"
#include "app/shell/core/UserGate.h"

namespace zo::liveview {

namespace {
constexpr const char* kShowStatusBar = "ShowStatusBar";
}

PaneMenuState LiveShowViewController::paneMenuState(int position) const {
  PaneMenuState s;
  s.rightClick = true;
  s.loggedIn = services_.preferences->boolean(zo::shell::kUserHasLogined);
  s.afterLaunch = notInLaunch_;
  s.disconnecting = core_->disconnectLatchSize() > 0;
  s.oneKeyNotice = showingOneKeyNotice_;
  s.fullScreen = fullScreenItem_;
  s.showStatusBar = services_.preferences->boolean(kShowStatusBar);
  const LiveGrid& grid = core_->grid();
  const LivePane* selected = grid.pane(grid.selectedPosition());
  if (selected) {
    s.selectedNeedsLive = selected->isNeedLiveShow;
    if (const auto& camera = selected->camera) {
      s.selectedFit = camera->isAutoSizeModel;
      s.selectedRecording = recordingParts_->manager().isRecording(camera->uid());
    }
  }
  const LivePane* clicked = position >= 0 ? grid.pane(position) : nullptr;
  if (clicked && clicked->camera) {
    const MyDefCamera& camera = *clicked->camera;
    s.clickedHasCamera = true;
    s.clickedAlertState = core_->alertUnderWay(*clicked->camera) ? camera.isAlertState.load() : 0;
    s.clickedNowLive = camera.isNowLiveShow;
    s.clickedChangingQuality = camera.isChangeQuality;
  }
  return s;
}

void LiveShowViewController::openPaneMenu(int position) {
  const PaneMenu menu = buildPaneMenu(paneMenuState(position));
  if (menu.outcome == PaneMenu::Outcome::LoginPrompt) return presentLogin();
  // Popped up once the click's own events are through, so its release does not close it.
  QPoint at = QCursor::pos();
  if (total_ && position >= 0 && !total_->paneRect(position).isEmpty())
    at = total_->mapToGlobal(total_->paneRect(position).center());
  QPointer<QMenu> widget = makePaneMenu(menu, this, [this](PaneAction a) { paneMenuAction(a); });
  if (!widget) return;
  QMetaObject::invokeMethod(
      widget, [widget, at] { widget->popup(at); }, Qt::QueuedConnection);
}

void LiveShowViewController::paneMenuAction(PaneAction action) {
  switch (action) {
    case PaneAction::FullScreen:
      requestFullScreen();
      break;
    case PaneAction::Fit:
      core_->autoSizeForLiveShowView();
      break;
    case PaneAction::Snapshot:
      recordingParts_->barActions().takePhoto();
      break;
    case PaneAction::Record:
      recordingParts_->barActions().recordVideoForLiveShowView();
      refreshBar();
      break;
    case PaneAction::StopAndRemove:
      core_->stopAndRemoveForLiveShowView();
      break;
    case PaneAction::ControlPanel:
      ptzParts_->openControlPanel(window());
      break;
    case PaneAction::StatusBar: {
      const bool show = !services_.preferences->boolean(kShowStatusBar);
      if (total_) total_->setShowStatusBar(show);
      services_.preferences->set(kShowStatusBar, show);
      break;
    }
  }
}

void LiveShowViewController::finishRecordingsForQuit(std::function<void()> done) {
  // The quit may end the client before the volume slider settles: its value is kept first.
  if (bar_) bar_->settleNow();
  auto waiting = std::make_shared<int>(2);
  auto one = [waiting, done = std::move(done)] {
    if (--*waiting == 0 && done) done();
  };
  recordingParts_->finishAllForQuit(one);
  ptzParts_->control().whenStopsSent(one);
}

}  // namespace zo::liveview
