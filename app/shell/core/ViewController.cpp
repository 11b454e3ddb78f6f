/*
 * Runs the main window: top-button clicks arrive as tags, pass the login check where a page needs
 * it, and become page switches. Switches go through transition(), which tells the settings page
 * when it is shown or left. Leaving online playback with stopped cameras takes longer: they are
 * handed back first, a timer polls until the page's list is empty, and after a short settling
 * delay the kept target is shown. Callbacks given to pages and delayed tasks check a shared cell,
 * so that they do nothing once the window is gone.
 */
#include "app/shell/core/ViewController.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "app/shell/core/GeneralSetsSingleClass.h"
#include "app/shell/core/OneKeyAdd.h"
#include "app/shell/core/Texts.h"
#include "platform/clock.h"
#include "sdk/control/ZoCamera.h"

namespace zo::shell {

const char* pageName(Page page) {
  switch (page) {
    case Page::LiveShow:
      return "LiveShow";
    case Page::LocalPlayBack:
      return "LocalPlayBack";
    case Page::OnlinePlayBack:
      return "OnlinePlayBack";
    case Page::Setting:
      return "Setting";
    case Page::DevLogs:
      return "DevLogs";
  }
  // Reached only by a value cast from outside the enum.
  return "?";
}

namespace {
// Needs a tag that validTag() accepts; a smaller one would wrap round to a huge index.
size_t buttonIndex(int tag) { return static_cast<size_t>(tag - kTagPreview); }
bool validTag(int tag) { return tag >= kTagPreview && tag < kTagPreview + kTopButtonCount; }
}  // namespace

// alive_ is a shared cell that holds this object's address. Callbacks keep it weakly and look
// inside before they touch the window. Without general sets in deps, the shared instance is used.
ViewController::ViewController(Deps deps)
    : scheduler_(deps.scheduler),
      clock_(deps.clock),
      defaults_(deps.defaults),
      view_(deps.view),
      pages_(deps.pages),
      cameras_(deps.cameras),
      sets_(deps.generalSets ? *deps.generalSets : GeneralSetsSingleClass::shareGeneralSetsSingleClass()),
      gate_(deps.users, deps.defaults),
      alive_(std::make_shared<ViewController*>(this)) {}

// The cell is emptied first, so callbacks still held by pages or the scheduler find no window. The
// two repeating timers capture a bare this and have to be cancelled by hand.
ViewController::~ViewController() {
  *alive_ = nullptr;
  if (clockTimer_) scheduler_.cancel(clockTimer_);
  if (handBackTimer_) scheduler_.cancel(handBackTimer_);
}

// The task is dropped if the window is destroyed before its turn, so callers may capture this in
// it.
void ViewController::post(Task task) {
  std::weak_ptr<ViewController*> weak = alive_;
  scheduler_.post([weak, task = std::move(task)] {
    if (auto self = weak.lock(); self && *self) task();
  });
}

TimerId ViewController::after(int64_t ms, Task task) {
  std::weak_ptr<ViewController*> weak = alive_;
  return scheduler_.after(ms, [weak, task = std::move(task)] {
    if (auto self = weak.lock(); self && *self) task();
  });
}

std::string ViewController::formatClock(int64_t wallMs) {
  std::time_t seconds = static_cast<std::time_t>(wallMs / 1000);
  std::tm local{};
  zo::clock::localTime(seconds, local);
  char text[80];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

std::string ViewController::userLabelFor(const std::string& name) {
  return std::string(text::kUserPrefix) + name;
}

// An empty list answers true, since no camera in it is logged in.
bool ViewController::checkIfAllCameraIsNotInLogWinithCamerasArray(const std::vector<int>& states) {
  return std::none_of(states.begin(), states.end(), [](int s) { return s == ZO_CONNECT_LOGGED_IN; });
}

bool ViewController::buttonOn(int tag) const { return validTag(tag) && buttons_[buttonIndex(tag)]; }

void ViewController::setButton(int tag, bool on) {
  if (!validTag(tag)) return;
  buttons_[buttonIndex(tag)] = on;
  view_.setButtonState(tag, on);
}

// The old button goes off before the new one goes on, so clicking the selected button again leaves
// it on.
void ViewController::selectButton(int tag) {
  setButton(selectLineBtn_, false);
  setButton(tag, true);
  selectLineBtn_ = tag;
}

void ViewController::setUserLabel(const std::string& text) {
  userLabel_ = text;
  view_.setUserLabel(text);
}

// ---------------------------------------------------------------------------------------------
// Life of the window

void ViewController::viewDidLoad() {
  gate_.setLoggedIn(false);  // every run starts logged out
  setUserLabel(userLabelFor(text::kNobody));
  installPageBlocks();
  // Set directly rather than through transition(): at load there is no earlier page whose work has
  // to end.
  currentVC_ = Page::LiveShow;
  view_.transitionTo(Page::LiveShow);
  for (int tag = kTagPreview; tag < kTagPreview + kTopButtonCount; ++tag) setButton(tag, false);
  selectLineBtn_ = kTagPreview;
  setButton(kTagPreview, true);
  // The check keeps a second load from starting another clock timer.
  if (!clockTimer_) clockTimer_ = scheduler_.every(kClockMs, true, [this] { repeatCountTime(); });
}

// The blocks live in the pages, which may outlast this window, so they hold the cell weakly
// instead of this.
void ViewController::installPageBlocks() {
  std::weak_ptr<ViewController*> weak = alive_;
  if (pages_.live) {
    pages_.live->loginInSuccessBlock = [weak](const std::string& name) {
      if (auto self = weak.lock(); self && *self) (*self)->loginInSuccess(name);
    };
    pages_.live->clickTheItemFullScreen = [weak] {
      auto self = weak.lock();
      if (!self || !*self) return;
      ViewController& vc = **self;
      LiveShowPage& live = *vc.pages_.live;
      // The page's state picks the direction. The window is toggled only when it is not yet in the
      // wanted mode, because a toggle there would undo it.
      if (live.isFullScreenItemState()) {
        live.setIsFullScreenFromItem(true);
        vc.showOrHideLiveShowViewFullScreenIsShow(false);
        live.showOrHideViewsOfLiveShowForFullScreenIsShow(false);
        if (!vc.view_.isWindowFullScreen()) vc.view_.toggleFullScreen();
      } else {
        vc.showOrHideLiveShowViewFullScreenIsShow(true);
        live.showOrHideViewsOfLiveShowForFullScreenIsShow(true);
        // A window whose full screen came from the button keeps it when a pane goes back to normal
        // size.
        if (vc.view_.isWindowFullScreen() && !vc.isFullScreenFromButton_) vc.view_.toggleFullScreen();
      }
    };
  }
  if (pages_.local) {
    pages_.local->clickTheItemFullScreen = [weak] {
      auto self = weak.lock();
      if (!self || !*self) return;
      (*self)->after(10, [vc = *self] {
        // The state is read when the delayed task runs, not at the click. The bare vc is usable
        // here because after() drops the task once the window is gone.
        LocalPlayBackPage& local = *vc->pages_.local;
        bool full = local.isFullScreenItemState();
        vc->showOrHideLiveShowViewFullScreenIsShow(!full);
        local.showOrHideViewsOfLiveShowForFullScreenIsShow(!full);
        // The two tests need opposite values of full, so at most one toggle happens per click.
        if (!vc->view_.isWindowFullScreen() && full) vc->view_.toggleFullScreen();
        if (vc->view_.isWindowFullScreen() && !full) vc->view_.toggleFullScreen();
      });
    };
  }
  if (pages_.setting) {
    pages_.setting->finalNeedLiveShowRefrenshDataBlock = [weak] {
      auto self = weak.lock();
      if (!self || !*self) return;
      ViewController& vc = **self;
      // Clearing the flag makes one change cause one reload; it is cleared even when there is no
      // live page to reload.
      if (vc.pages_.setting->isNeedLiveShowRefrenshData()) {
        if (vc.pages_.live) vc.pages_.live->getDatasFirstTime();
        vc.pages_.setting->setIsNeedLiveShowRefrenshData(false);
      }
    };
  }
}

void ViewController::viewWillAppear() {
  // Later appearances of the window return here, so the splash and the delayed first layout happen
  // once.
  if (isNotFirstTimeIntoVC_) return;
  isNotFirstTimeIntoVC_ = true;
  SizeF visible = view_.screenVisibleSize();
  showLaunchImgVIfIsStart(true);
  after(splashMs_, [this, visible] { showNormalWindow(visible); });
}

void ViewController::showLaunchImgVIfIsStart(bool starting) {
  splashShown_ = true;
  view_.showLaunchImgV(starting, splashFrame(view_.screenVisibleSize()));
}

void ViewController::showNormalWindow(SizeF visibleAtLaunch) {
  if (quitting_) return;  // the quit splash stays until the end
  splashShown_ = false;
  view_.dismissLaunchImgV();
  if (pages_.live) pages_.live->setIsNotInAppLaunchState(true);
  // The frame comes from the screen size measured at launch, but the limits use the size now,
  // which may have changed during the splash.
  const SizeF visible = view_.screenVisibleSize();
  view_.showNormalWindow(normalFrame(visibleAtLaunch), minimumWindowSize(visible),
                         maximumWindowSize(visible));
}

void ViewController::repeatCountTime() { view_.setClockText(formatClock(clock_.wallMs())); }

// ---------------------------------------------------------------------------------------------
// Top buttons and pages

void ViewController::clickTheButton(int tag) {
  if (!validTag(tag)) return;
  if (tag == kTagAutoAdd || tag == kTagLogout || tag == kTagQuit) {
    setButton(tag, false);  // these never stay selected
  } else {
    selectButton(tag);  // before the gate: the button shows selected while the login is asked
  }
  bool logged = gate_.loggedIn();
  switch (tag) {
    case kTagPreview:
      prensentToLiveShowVC();
      break;
    case kTagAutoAdd:
      if (logged) {
        // Without a one-key-add object the click does nothing.
        if (oneKeyAdd_) oneKeyAdd_->searchAllDevides();
      } else {
        prensentToWindowForUserLogin();
      }
      break;
    case kTagLocalPlayBack:
    case kTagOnlinePlayBack:
    case kTagSetting: {
      Page page = tag == kTagLocalPlayBack    ? Page::LocalPlayBack
                  : tag == kTagOnlinePlayBack ? Page::OnlinePlayBack
                                              : Page::Setting;
      if (logged) {
        if (page == Page::LocalPlayBack) prensentToLocalPlayVC();
        if (page == Page::OnlinePlayBack) prensentToOnlinePlayVC();
        if (page == Page::Setting) prensentToSettingVC();
      } else {
        // Records the wanted page before the login opens; the preview button needs no login and
        // never gets here.
        ptesentToVC_ = page;
        prensentToWindowForUserLogin();
      }
      break;
    }
    case kTagLogout:
      if (logged)
        prensentToWindowForUserLogout();
      else
        prensentToWindowForUserLogin();
      break;
    case kTagQuit:
      prensentToWindowForQuitApp();
      break;
    default:
      break;
  }
}

// The settings page hears of leaving before the view changes, and of being shown only after
// currentVC_ is updated. Going from Setting to LiveShow calls just the first; Setting to Setting
// calls neither.
void ViewController::transition(Page target) {
  bool leaving = currentVC_ == Page::Setting && target != Page::Setting;
  bool showing = target == Page::Setting && currentVC_ != Page::Setting;
  if (leaving && pages_.setting) pages_.setting->settingPageWillLeave();
  view_.transitionTo(target);
  currentVC_ = target;
  if (showing && pages_.setting) pages_.setting->settingPageDidShow();
}

void ViewController::prensentToLiveShowVC() {
  if (currentVC_ != Page::LiveShow) checkIfIsOnlineVCandChosePrensentToVC(Page::LiveShow);
}
void ViewController::prensentToLocalPlayVC() {
  if (currentVC_ != Page::LocalPlayBack) checkIfIsOnlineVCandChosePrensentToVC(Page::LocalPlayBack);
}
void ViewController::prensentToSettingVC() {
  if (currentVC_ != Page::Setting) checkIfIsOnlineVCandChosePrensentToVC(Page::Setting);
}
void ViewController::prensentToDevLogsVC() {
  if (currentVC_ != Page::DevLogs) checkIfIsOnlineVCandChosePrensentToVC(Page::DevLogs);
}
// Goes straight to transition(), since a hand-back is needed only when leaving this page. During
// one, currentVC_ is still OnlinePlayBack, so the call does nothing.
void ViewController::prensentToOnlinePlayVC() {
  if (currentVC_ != Page::OnlinePlayBack) transition(Page::OnlinePlayBack);
}

void ViewController::checkIfIsOnlineVCandChosePrensentToVC(Page target) {
  // A hand-back is under way (polling or settling): its notice blocks the window, and no second
  // switch may overtake it.
  if (handBackTimer_ || needPresentToVC_) return;
  if (currentVC_ == Page::OnlinePlayBack && pages_.online) {
    OnlinePlayBackPage& online = *pages_.online;
    online.setAllCameraIfIsOnLinePlayingBack();
    if (online.searchedCount() > 0) {
      // The notice goes through the scheduler, while the stop and hand-back below run directly in
      // this call.
      post([this] {
        view_.deleteProgressView(false);
        if (pages_.online) pages_.online->setCanRightMouseDown(false);
        view_.addProgressView(false, text::kStoppingPlayback);
      });
      online.stopNowDevicePlayBack();
      online.startAllDevicesLiveShow();
      // From here the switch belongs to the timer. The target is kept for it, and it also blocks
      // further switches until the settling delay has ended.
      setUpCouldPrensentOnlinePlayBackTimer();
      needPresentToVC_ = target;
      return;
    }
  }
  transition(target);
}

void ViewController::setUpCouldPrensentOnlinePlayBackTimer() {
  if (handBackTimer_) return;
  handBackTimer_ = scheduler_.every(kHandBackPollMs, true, [this] { repeatCouldPrensentOnlinePlayBack(); });
}

void ViewController::repeatCouldPrensentOnlinePlayBack() {
  // A missing online page counts as finished, so the switch cannot wait for ever.
  if (pages_.online && pages_.online->searchedCount() > 0) return;  // next tick
  handBackSettle_ = after(kHandBackSettleMs, [this] {
    handBackSettle_ = 0;
    view_.deleteProgressView(false);
    // The target is reset only after the transition, so a switch requested from within it is still
    // refused.
    if (needPresentToVC_) transition(*needPresentToVC_);
    needPresentToVC_.reset();
  });
  // Polling stops as soon as the delay starts; another tick would begin a second delay and a
  // second switch.
  removeTheCouldPrensentOnlinePlayBackTimer();
}

void ViewController::removeTheCouldPrensentOnlinePlayBackTimer() {
  if (handBackTimer_) scheduler_.cancel(handBackTimer_);
  // Zero means no timer, which lets the next hand-back start its own.
  handBackTimer_ = 0;
}

}  // namespace zo::shell
