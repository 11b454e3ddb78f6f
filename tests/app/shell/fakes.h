// Test doubles for the shell's decisions: a MainView that records what it is asked, and pages
// that record their calls.
#pragma once

#include <string>
#include <vector>

#include "app/shell/core/MainView.h"
#include "app/shell/core/Pages.h"
#include "app/shell/core/ViewController.h"

namespace zo::shell::testing {

// Requests are kept in two ways: calls holds an ordered text log, the other fields the latest
// state. Closing a dialog, removing a notice, dismissing the splash and showing the normal window
// change state only, so they cannot be checked through calls.
class RecordingView : public MainView {
 public:
  std::vector<std::string> calls;
  std::vector<Page> transitions;
  std::string userLabel, clock, lastTip;
  LoginDialogSetup lastLogin;
  // One flag per dialog, so several can be open at once; opening one does not close another here.
  bool loginOpen = false, logoutOpen = false, quitOpen = false, tipOpen = false;
  bool blockingNotice = false;
  std::string noticeText;
  bool splash = false, splashStarting = false, terminated = false;
  RectF splashRect, normalRect;
  // The screen size is a plain field, so a test can set another before the code under test asks
  // for it.
  SizeF minSize, maxSize, visible{1440, 875};
  bool fullScreen = false;

  void transitionTo(Page p) override {
    transitions.push_back(p);
    calls.push_back(std::string("show ") + pageName(p));
  }
  void setUserLabel(const std::string& t) override { userLabel = t; }
  void setClockText(const std::string& t) override { clock = t; }
  void openLoginDialog(const LoginDialogSetup& s) override {
    lastLogin = s;
    loginOpen = true;
    calls.push_back("open login");
  }
  void openLogoutDialog() override {
    logoutOpen = true;
    calls.push_back("open logout");
  }
  void openQuitDialog() override {
    quitOpen = true;
    calls.push_back("open quit");
  }
  void openTipDialog(const std::string& m) override {
    tipOpen = true;
    lastTip = m;
    calls.push_back("tip " + m);
  }
  void closeDialog(Dialog d) override {
    // Only the named dialog's flag is cleared. lastLogin and lastTip keep their values and can
    // still be examined after closing.
    if (d == Dialog::Login) loginOpen = false;
    if (d == Dialog::Logout) logoutOpen = false;
    if (d == Dialog::QuitApp) quitOpen = false;
    if (d == Dialog::Tip) tipOpen = false;
  }
  void addProgressView(bool canTouch, const std::string& t) override {
    // A notice that lets touches through is recorded as not blocking, and replaces an earlier
    // blocking one.
    blockingNotice = !canTouch;
    noticeText = t;
    calls.push_back("notice " + t);
  }
  // The argument is ignored: the notice goes at once either way.
  void deleteProgressView(bool) override {
    blockingNotice = false;
    noticeText.clear();
  }
  // No timer runs, so the text stays until it is replaced or removed, and blockingNotice keeps its
  // former value. The log holds whole milliseconds, any fraction cut off: 1.5 seconds gives "timed
  // 1500 " and the text.
  void addTimedProgressView(double s, bool, const std::string& t) override {
    noticeText = t;
    calls.push_back("timed " + std::to_string(static_cast<int>(s * 1000)) + " " + t);
  }
  void showLaunchImgV(bool starting, const RectF& frame) override {
    splash = true;
    splashStarting = starting;
    splashRect = frame;
    calls.push_back(starting ? "splash start" : "splash quit");
  }
  // splashStarting and splashRect are left as they were, so the last splash can be checked after
  // it is gone.
  void dismissLaunchImgV() override { splash = false; }
  void showNormalWindow(const RectF& f, const SizeF& mn, const SizeF& mx) override {
    normalRect = f;
    minSize = mn;
    maxSize = mx;
  }
  SizeF screenVisibleSize() const override { return visible; }
  bool isWindowFullScreen() const override { return fullScreen; }
  void toggleFullScreen() override {
    // Flips immediately, so isWindowFullScreen() gives the new answer as soon as this returns.
    fullScreen = !fullScreen;
    calls.push_back("toggle full screen");
  }
  void miniaturize() override { calls.push_back("miniaturize"); }
  // Only recorded; the test process goes on and can check what happened before and after.
  void terminate() override {
    terminated = true;
    calls.push_back("terminate");
  }
};

class FakeLive : public LiveShowPage {
 public:
  bool notInLaunch = false, noticeOfOneKeyAdd = false, oneKeyAdding = false, needRefresh = false;
  // One entry per request, holding its argument, so both the number of refreshes and their kind
  // can be checked.
  std::vector<bool> refreshes;
  int reloads = 0;
  void setIsNotInAppLaunchState(bool on) override { notInLaunch = on; }
  void setIsShowingNoticeOfOnekeyAdd(bool on) override { noticeOfOneKeyAdd = on; }
  void setIsOneKeyAdding(bool on) override { oneKeyAdding = on; }
  void setIsNeedToRefrenshViews(bool on) override { needRefresh = on; }
  void viewRefrenshAllViewByAddingAllDevicesIsInLiveShowVC(bool now) override { refreshes.push_back(now); }
  void getDatasFirstTime() override { ++reloads; }
  // The login flag each log-out found, in order.
  std::vector<bool> logOuts;
  std::function<bool()> loggedIn;
  // The flag is read at the moment of the call, which shows whether the login was cleared before
  // or after the page was told. With no loggedIn function set, false is stored and nothing is
  // called.
  void userDidLogOut() override { logOuts.push_back(loggedIn && loggedIn()); }
  // The quit's saves: finished at once unless held, then finished by calling `saved`.
  bool holdSaves = false;
  std::function<void()> saved;
  // With holdSaves the quit stays waiting until the test calls saved, so the state in between can
  // be examined. A second held request overwrites the first, whose callback is then lost.
  void finishRecordingsForQuit(std::function<void()> done) override {
    if (holdSaves)
      saved = std::move(done);
    else
      done();
  }
};

class FakeOnline : public OnlinePlayBackPage {
 public:
  size_t searched = 0;
  int clears = 0, stops = 0, handBacks = 0;
  bool canRightMouseDown = true;
  size_t searchedCount() const override { return searched; }
  void setAllCameraIfIsOnLinePlayingBack() override { ++clears; }
  void stopNowDevicePlayBack() override { ++stops; }
  // Handing the devices back also empties the search, so searchedCount() answers 0 from then on,
  // as a caller that checks it again would see.
  void startAllDevicesLiveShow() override {
    ++handBacks;
    searched = 0;
  }
  void setCanRightMouseDown(bool on) override { canRightMouseDown = on; }
};

// resigns counts calls, while activations keeps the order, so a leave before the matching show is
// visible.
class FakeSetting : public SettingPage {
 public:
  int resigns = 0;
  bool needRefresh = false;
  std::vector<std::string> activations;  // "show" and "leave", in order
  void resignAllSettingVCTextFieldToBecomeInValid() override { ++resigns; }
  void settingPageDidShow() override { activations.push_back("show"); }
  void settingPageWillLeave() override { activations.push_back("leave"); }
  bool isNeedLiveShowRefrenshData() const override { return needRefresh; }
  void setIsNeedLiveShowRefrenshData(bool on) override { needRefresh = on; }
};

class FakeCameras : public CameraRoster {
 public:
  std::vector<int> states;
  // Returns a copy, so a test may change states between two calls without touching a list already
  // handed out.
  std::vector<int> connectStates() override { return states; }
};

}  // namespace zo::shell::testing
