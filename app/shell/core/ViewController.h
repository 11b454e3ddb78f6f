// The main window's decisions: the top buttons and which page shows, the application-user gate,
// log-out and quit, the splash and the clock, full screen and miniaturising. The window on screen
// (MainView) only draws what this decides; tests drive this class with a ManualScheduler and a
// recording MainView.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shell/core/MainView.h"
#include "app/shell/core/Pages.h"
#include "app/shell/core/Scheduler.h"
#include "app/shell/core/UserGate.h"
#include "platform/clock.h"
#include "platform/user_defaults.h"

namespace zo::shell {

class GeneralSetsSingleClass;
class OneKeyAdd;

// Tags of the seven top buttons, in their order left to right.
enum MainTopButtonTag : int {
  kTagPreview = 1000,
  kTagAutoAdd = 1001,
  kTagLocalPlayBack = 1002,
  kTagOnlinePlayBack = 1003,
  kTagSetting = 1004,
  kTagLogout = 1005,
  kTagQuit = 1006,
};
inline constexpr int kTopButtonCount = 7;

using zo::app::CameraRoster;

class ViewController {
 public:
  static constexpr int64_t kSplashMs = 5000;          // launch splash
  static constexpr int64_t kClockMs = 1000;           // clock tick
  static constexpr int64_t kHandBackPollMs = 100;     // remote playback's hand-back poll
  static constexpr int64_t kHandBackSettleMs = 1500;  // after the hand-back, before the switch
  static constexpr int64_t kQuitIdleMs = 1500;        // quit with no camera logged in
  static constexpr int64_t kQuitConnectedMs = 50;     // quit with a camera logged in
  static constexpr int64_t kMiniaturizeAfterFullScreenMs = 1000;

  struct Deps {
    Scheduler& scheduler;
    const zo::clock::Source& clock;
    zo::UserDefaults& defaults;
    UserStore& users;
    MainView& view;
    Pages pages;
    CameraRoster* cameras = nullptr;                // none: nobody is logged in
    GeneralSetsSingleClass* generalSets = nullptr;  // none: the shared one
  };

  explicit ViewController(Deps deps);
  ~ViewController();
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;

  void setOneKeyAdd(OneKeyAdd* oneKeyAdd) { oneKeyAdd_ = oneKeyAdd; }
  // Splash length; the launch takes kSplashMs (tests and the screenshot run shorten it).
  void setSplashMs(int64_t ms) { splashMs_ = ms; }

  // --- Life of the window ---
  void viewDidLoad();
  void viewWillAppear();  // the first call also sets the window up and shows the splash

  // --- Top buttons and pages ---
  void clickTheButton(int tag);
  void prensentToLiveShowVC();
  void prensentToLocalPlayVC();
  void prensentToOnlinePlayVC();
  void prensentToSettingVC();
  void prensentToDevLogsVC();
  void checkIfIsOnlineVCandChosePrensentToVC(Page target);

  // --- User gate, log-out and quit ---
  void prensentToWindowForUserLogin();
  void clickForUserToLogin(const std::string& chosenUser, const std::string& password);
  void clickCancelForUserLogin();
  void prensentToWindowForUserLogout();
  void clickForUserToLogout();
  void prensentToWindowForQuitApp();
  void clickForQuitApp();
  // SIGINT/SIGTERM: the quit sequence without asking.
  void quitNow();
  void showNoticeForWrongWithNoticeString(const std::string& message);
  // A dialog's window is closing (by any of its buttons, by the window, or by us).
  void windowWillClose(Dialog dialog);
  // The live view's own login prompt succeeded.
  void loginInSuccess(const std::string& userName);

  // --- Window buttons, full screen, miniaturising, activation ---
  void clickCustomCloseBtn();
  void clickCustomZoomBtn();
  void clickCustomMiniaturizeBtn();
  // Escape, where no control took it: leaves full screen (however it was entered, the page's views
  // come back through the full-screen exit); does nothing in a normal window.
  void cancelOperation();
  void windowWillEnterFullScreen();
  void windowWillExitFullScreen();
  void windowWillMiniaturize();
  void windowDidDeminiaturize();
  void appWillBecomeActive();
  void appWillResignActive();

  // --- State, for the window and for tests ---
  Page currentVC() const { return currentVC_; }
  std::optional<Page> ptesentToVC() const { return ptesentToVC_; }
  std::optional<Page> needPresentToVC() const { return needPresentToVC_; }
  int selectLineBtn() const { return selectLineBtn_; }
  bool buttonOn(int tag) const;
  bool dialogOpen(Dialog dialog) const { return open_[static_cast<size_t>(dialog)]; }
  bool splashShown() const { return splashShown_; }
  bool quitting() const { return quitting_; }
  bool handBackPolling() const { return handBackTimer_ != 0; }
  bool isFullScreen() const { return isFullScreen_; }
  const std::string& userLabel() const { return userLabel_; }
  bool loggedIn() const { return gate_.loggedIn(); }

  static bool checkIfAllCameraIsNotInLogWinithCamerasArray(const std::vector<int>& states);
  // "yyyy-MM-dd HH:mm:ss" in local time.
  static std::string formatClock(int64_t wallMs);
  static std::string userLabelFor(const std::string& name);

 private:
  void setButton(int tag, bool on);
  void selectButton(int tag);
  void transition(Page target);
  void setUpCouldPrensentOnlinePlayBackTimer();
  void repeatCouldPrensentOnlinePlayBack();
  void removeTheCouldPrensentOnlinePlayBackTimer();
  void repeatCountTime();
  void showLaunchImgVIfIsStart(bool starting);
  void showNormalWindow(SizeF visibleAtLaunch);
  void showOrHideLiveShowViewFullScreenIsShow(bool show);
  void setUserLabel(const std::string& text);
  void installPageBlocks();
  void post(Task task);
  TimerId after(int64_t ms, Task task);

  Scheduler& scheduler_;
  const zo::clock::Source& clock_;
  zo::UserDefaults& defaults_;
  MainView& view_;
  Pages pages_;
  CameraRoster* cameras_;
  GeneralSetsSingleClass& sets_;
  UserGate gate_;
  OneKeyAdd* oneKeyAdd_ = nullptr;
  int64_t splashMs_ = kSplashMs;

  Page currentVC_ = Page::LiveShow;
  std::optional<Page> ptesentToVC_;
  std::optional<Page> needPresentToVC_;
  int selectLineBtn_ = kTagPreview;
  std::array<bool, kTopButtonCount> buttons_{};
  std::array<bool, 4> open_{};
  std::string userLabel_;
  bool isNotFirstTimeIntoVC_ = false;
  bool splashShown_ = false;
  bool quitting_ = false;
  bool isFullScreen_ = false;
  bool isFullScreenFromButton_ = false;
  bool needBecomeFullScreenWhenLeaveMiniaturize_ = false;
  TimerId clockTimer_ = 0;
  TimerId handBackTimer_ = 0;
  TimerId handBackSettle_ = 0;  // the 1.5-s wait after the hand-back, before the switch
  // Deferred work holds this token weakly, so nothing runs after the controller is gone.
  std::shared_ptr<ViewController*> alive_;
};

}  // namespace zo::shell
