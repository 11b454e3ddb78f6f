// The desktop client put together: application delegate, main window with the pages of its page
// table, the main window's decisions and the one-key LAN add, over the application's services
// (built once by app/shell/adapters/).
#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <string>

#include "app/shell/core/AppDelegate.h"
#include "app/shell/core/OneKeyAdd.h"
#include "app/shell/core/UserGate.h"
#include "app/shell/core/ViewController.h"
#include "app/shell/qt/MainWindow.h"
#include "app/shell/qt/Overlays.h"
#include "app/shell/qt/PageTable.h"

namespace zo::qt {
class DisplayAwake;
class SystemVolume;
}  // namespace zo::qt

namespace zo::shell {

struct ShellOptions {
  int64_t splashMs = ViewController::kSplashMs;
  // After the first paint of the normal window: save a picture of the window here, then quit.
  QString screenshotPath;
  // Quit right after the first paint of the normal window (start-up measurement).
  bool exitAfterFirstPaint = false;
  // Capture the run log (all logs) from the start, as the version page would switch it on.
  bool runLog = false;
  // Said in a notice once the window is up (the application database could not be opened).
  std::string startNotice;
};

class ShellApp : public QObject {
  Q_OBJECT
 public:
  // `services` outlives the shell; its notices are the main window's while the shell lives.
  ShellApp(ShellOptions options, zo::app::AppServices& services, PageTable pages);
  ~ShellApp() override;

  // applicationDidFinishLaunching, then the main window loads and appears.
  void start();
  // SIGINT/SIGTERM/SIGHUP: the quit path, without asking. With `insist`, a signal that comes while
  // the client already quits ends it at once; a hang-up never does (a session sends it right after
  // its SIGTERM).
  void quitBySignal(bool insist = true);
  // The application delegate's termination steps (run once, after the event loop ends).
  void terminate();

  MainWindow& window() { return *window_; }
  ViewController& controller() { return *controller_; }
  AppDelegate& delegate() { return *delegate_; }
  Scheduler& scheduler() { return *services_.scheduler; }

 private:
  void afterFirstNormalPaint();

  ShellOptions options_;
  zo::app::AppServices& services_;
  Overlays overlays_;
  std::unique_ptr<WindowNotices> notices_;
  std::unique_ptr<zo::qt::DisplayAwake> displayAwake_;
  std::unique_ptr<zo::qt::SystemVolume> volume_;
  std::unique_ptr<SystemServices> system_;
  std::unique_ptr<AppDelegate> delegate_;
  std::unique_ptr<zo::app::RunLogControl> runLogSwitch_;
  std::unique_ptr<MainWindow> window_;
  Pages pages_;
  LiveShowPage noLiveShow_;  // the one-key add's live view when the table has none
  std::unique_ptr<ViewController> controller_;
  std::unique_ptr<OneKeyAdd> oneKeyAdd_;
};

}  // namespace zo::shell
