// What the main window's decisions ask of the window on screen. The Qt window implements it; tests
// record the calls. Every operation runs on the main thread and has a do-nothing default.
#pragma once

#include <string>

#include "app/shell/core/Pages.h"
#include "app/shell/core/UserGate.h"
#include "app/shell/core/WindowGeometry.h"

namespace zo::shell {

// The dialogs the main window opens. Each is open at most once.
enum class Dialog { Login, Logout, QuitApp, Tip };

class MainView {
 public:
  virtual ~MainView() = default;
  // Swaps the page shown below the top bar.
  virtual void transitionTo(Page) {}
  virtual void setButtonState(int /*tag*/, bool /*on*/) {}
  virtual void setUserLabel(const std::string&) {}
  virtual void setClockText(const std::string&) {}

  // Dialogs: each opens application-modal over the window (with the film) and reports its
  // closing through ViewController::windowWillClose().
  virtual void openLoginDialog(const LoginDialogSetup&) {}
  virtual void openLogoutDialog() {}
  virtual void openQuitDialog() {}
  virtual void openTipDialog(const std::string& /*message*/) {}
  virtual void closeDialog(Dialog) {}

  // Notices on the window's content (can-touch NO blocks the window).
  virtual void addProgressView(bool /*canTouch*/, const std::string&) {}
  virtual void deleteProgressView(bool /*canTouch*/) {}
  virtual void addTimedProgressView(double /*seconds*/, bool /*canTouch*/, const std::string&) {}

  // The splash (starting: YES at launch, NO while quitting) and the normal window.
  virtual void showLaunchImgV(bool /*starting*/, const RectF& /*frame*/) {}
  virtual void dismissLaunchImgV() {}
  virtual void showNormalWindow(const RectF& /*frame*/, const SizeF& /*minimum*/, const SizeF& /*maximum*/) {}
  // The window's visible area now (0 × 0 without a screen).
  virtual SizeF screenVisibleSize() const { return {}; }

  // Full screen and the chrome above the pages.
  virtual bool isWindowFullScreen() const { return false; }
  virtual void toggleFullScreen() {}
  virtual void miniaturize() {}
  virtual void showChrome(bool /*show*/) {}

  // Ends the program (the application delegate's shut-down steps then run).
  virtual void terminate() {}
};

}  // namespace zo::shell
