// The main window's user gate, log-out and quit, and its own window events (its buttons, full
// screen, miniaturising, activation).
#include <memory>
#include <string>
#include <vector>

#include "app/shell/core/GeneralSetsSingleClass.h"
#include "app/shell/core/Texts.h"
#include "app/shell/core/ViewController.h"

namespace zo::shell {

// ---------------------------------------------------------------------------------------------
// User gate, log-out and quit

void ViewController::prensentToWindowForUserLogin() {
  // The flag is raised before the view opens the window, so a second request while the prompt is
  // up does nothing; windowWillClose lowers it again.
  if (open_[static_cast<size_t>(Dialog::Login)]) return;
  open_[static_cast<size_t>(Dialog::Login)] = true;
  view_.openLoginDialog(gate_.prepareDialog());
}

// A refusal raises the tip and returns early: the login window stays open and ptesentToVC_ keeps
// its page, so a later successful try still leads there.
void ViewController::clickForUserToLogin(const std::string& chosenUser, const std::string& password) {
  LoginResult result = gate_.confirm(chosenUser, password);
  if (result.outcome != LoginOutcome::LoggedIn) {
    showNoticeForWrongWithNoticeString(refusalText(result.outcome));
    return;
  }
  if (result.announce) setUserLabel(userLabelFor(result.userName));
  view_.closeDialog(Dialog::Login);
  windowWillClose(Dialog::Login);
  // Copied and cleared before the switch, so that a target stored by the method called below is
  // not wiped afterwards.
  if (ptesentToVC_) {
    Page page = *ptesentToVC_;
    ptesentToVC_.reset();
    switch (page) {
      case Page::LiveShow:
        prensentToLiveShowVC();
        break;
      case Page::LocalPlayBack:
        prensentToLocalPlayVC();
        break;
      case Page::OnlinePlayBack:
        prensentToOnlinePlayVC();
        break;
      case Page::Setting:
        prensentToSettingVC();
        break;
      case Page::DevLogs:
        prensentToDevLogsVC();
        break;
    }
  }
}

void ViewController::clickCancelForUserLogin() {
  view_.closeDialog(Dialog::Login);
  windowWillClose(Dialog::Login);
  selectButton(kTagPreview);
  // Without this a later login would still jump to the page whose request was cancelled here.
  ptesentToVC_.reset();
}

void ViewController::prensentToWindowForUserLogout() {
  if (open_[static_cast<size_t>(Dialog::Logout)]) return;
  open_[static_cast<size_t>(Dialog::Logout)] = true;
  view_.openLogoutDialog();
}

void ViewController::clickForUserToLogout() {
  view_.closeDialog(Dialog::Logout);
  windowWillClose(Dialog::Logout);
  // The gate is logged out before the live page is told and before the switch, so loggedIn()
  // already answers false to whatever asks during either.
  gate_.setLoggedIn(false);
  if (pages_.live) pages_.live->userDidLogOut();
  prensentToLiveShowVC();
  setUserLabel(userLabelFor(text::kNobody));
  selectButton(kTagPreview);
}

void ViewController::prensentToWindowForQuitApp() {
  if (quitting_ || open_[static_cast<size_t>(Dialog::QuitApp)]) return;
  if (pages_.setting) pages_.setting->resignAllSettingVCTextFieldToBecomeInValid();
  open_[static_cast<size_t>(Dialog::QuitApp)] = true;
  view_.openQuitDialog();
}

void ViewController::clickForQuitApp() {
  view_.closeDialog(Dialog::QuitApp);
  windowWillClose(Dialog::QuitApp);
  quitNow();
}

// Runs once: quitting_ is never lowered here, so a second signal, or a confirmed dialog after a
// signal, returns at once.
void ViewController::quitNow() {
  if (quitting_) return;
  quitting_ = true;
  // A hand-back in progress is dropped: the quit goes straight to the live view.
  removeTheCouldPrensentOnlinePlayBackTimer();
  // A non-zero id means the wait is still pending. Its task will not run once cancelled, so the
  // progress view is taken down here.
  if (handBackSettle_) {
    scheduler_.cancel(handBackSettle_);
    handBackSettle_ = 0;
    view_.deleteProgressView(false);
  }
  needPresentToVC_.reset();
  if (currentVC_ != Page::LiveShow) transition(Page::LiveShow);  // no hand-back on this path
  post([this] { showLaunchImgVIfIsStart(false); });
  bool noneLoggedIn =
      checkIfAllCameraIsNotInLogWinithCamerasArray(cameras_ ? cameras_->connectStates() : std::vector<int>{});
  // The window goes once the quit's wait has passed and every recording is saved.
  auto pending = std::make_shared<int>(2);
  // Counts down from two, once for the recordings and once for the timer, and the later of them
  // closes the window. With recordings saved after 400 ms and a wait of 1500 ms, the count is 1 at
  // 400 and 0 at 1500. Both copies of the lambda share the count, which outlives this call.
  auto terminate = [this, pending] {
    if (--*pending == 0) view_.terminate();
  };
  // With no live page there is nothing to save, so its share is counted down at once and the timer
  // alone decides.
  if (pages_.live)
    pages_.live->finishRecordingsForQuit(terminate);
  else
    terminate();
  // The wait is a minimum, not a limit: a recording that takes longer to save holds the window
  // open past it.
  after(noneLoggedIn ? kQuitIdleMs : kQuitConnectedMs, terminate);
}

// Unlike the other dialogs there is no check for one already open, so each message reaches the
// view.
void ViewController::showNoticeForWrongWithNoticeString(const std::string& message) {
  open_[static_cast<size_t>(Dialog::Tip)] = true;
  view_.openTipDialog(message);
}

// Only lowers a flag, so it makes no difference when a closing is reported both by the click
// handler and by the window itself.
void ViewController::windowWillClose(Dialog dialog) { open_[static_cast<size_t>(dialog)] = false; }

void ViewController::loginInSuccess(const std::string& userName) { setUserLabel(userLabelFor(userName)); }

// ---------------------------------------------------------------------------------------------
// Window buttons, full screen, miniaturising, activation

void ViewController::clickCustomCloseBtn() { prensentToWindowForQuitApp(); }

void ViewController::clickCustomZoomBtn() { view_.toggleFullScreen(); }

// Asks the window itself rather than isFullScreen_, which follows the enter and exit events.
void ViewController::cancelOperation() {
  if (view_.isWindowFullScreen()) view_.toggleFullScreen();
}

void ViewController::clickCustomMiniaturizeBtn() {
  // Full screen is left first and the window miniaturised 1000 ms later. The wish to return is
  // kept in its own flag, because leaving full screen clears isFullScreen_.
  if (isFullScreen_) {
    needBecomeFullScreenWhenLeaveMiniaturize_ = true;
    view_.toggleFullScreen();
    after(kMiniaturizeAfterFullScreenMs, [this] { view_.miniaturize(); });
  } else {
    view_.miniaturize();
  }
}

void ViewController::showOrHideLiveShowViewFullScreenIsShow(bool show) {
  if (currentVC_ != Page::LiveShow && currentVC_ != Page::LocalPlayBack) return;
  view_.showChrome(show);
}

// The live page's isDealingFullScreenBlock() tells the two ways in apart. When it is set, the
// chrome and the page's views are hidden and the mark is used up; otherwise they stay and only
// isFullScreenFromButton_ is noted. Local playback just has its two flags updated.
void ViewController::windowWillEnterFullScreen() {
  isFullScreen_ = true;
  if (currentVC_ == Page::LiveShow && pages_.live) {
    LiveShowPage& live = *pages_.live;
    if (!live.isDealingFullScreenBlock()) {
      isFullScreenFromButton_ = true;
    } else {
      showOrHideLiveShowViewFullScreenIsShow(false);
      live.showOrHideViewsOfLiveShowForFullScreenIsShow(false);
      live.setIsDealingFullScreenBlock(false);
      live.setIsFullScreenItemState(true);
    }
  }
  if (currentVC_ == Page::LocalPlayBack && pages_.local && pages_.local->isDealingFullScreenBlock()) {
    pages_.local->setIsFullScreenItemState(true);
    pages_.local->setIsDealingFullScreenBlock(false);
  }
}

// Brings the chrome and the page's views back whichever way full screen was entered, so showing
// them must also be fine when they were never hidden. The page current at the exit is the one
// restored.
void ViewController::windowWillExitFullScreen() {
  isFullScreen_ = false;
  isFullScreenFromButton_ = false;
  if (currentVC_ == Page::LiveShow && pages_.live) {
    LiveShowPage& live = *pages_.live;
    if (live.isDealingFullScreenBlock()) live.setIsDealingFullScreenBlock(false);
    live.setIsFullScreenItemState(false);
    live.setIsFullScreenFromItem(false);
    live.closeControlPanelWindow();
    showOrHideLiveShowViewFullScreenIsShow(true);
    live.showOrHideViewsOfLiveShowForFullScreenIsShow(true);
  }
  if (currentVC_ == Page::LocalPlayBack && pages_.local) {
    showOrHideLiveShowViewFullScreenIsShow(true);
    pages_.local->setIsFullScreenItemState(false);
    pages_.local->setIsDealingFullScreenBlock(false);
    pages_.local->showOrHideViewsOfLiveShowForFullScreenIsShow(true);
  }
}

// Only the playback page on show is paused; the live page is not told.
void ViewController::windowWillMiniaturize() {
  sets_.isInMiniaturizeState = true;
  if (currentVC_ == Page::LocalPlayBack && pages_.local) pages_.local->pauseLocalPlayForIntoBackGround();
  if (currentVC_ == Page::OnlinePlayBack && pages_.online) pages_.online->pauseLocalPlayForIntoBackGround();
}

void ViewController::windowDidDeminiaturize() {
  sets_.isInMiniaturizeState = false;
  if (currentVC_ == Page::LocalPlayBack && pages_.local) pages_.local->resumePlayLocalPlayForBecomeActive();
  if (currentVC_ == Page::OnlinePlayBack && pages_.online)
    pages_.online->resumePlayLocalPlayForBecomeActive();
  // The wish holds for one restore: it is cleared below, so a window later miniaturised from its
  // normal size comes back at that size.
  if (needBecomeFullScreenWhenLeaveMiniaturize_) view_.toggleFullScreen();
  needBecomeFullScreenWhenLeaveMiniaturize_ = false;
}

// Activation only records the state; pausing and resuming playback belong to miniaturising.
void ViewController::appWillBecomeActive() { sets_.isInTheFrontGround = true; }

void ViewController::appWillResignActive() { sets_.isInTheFrontGround = false; }

}  // namespace zo::shell
