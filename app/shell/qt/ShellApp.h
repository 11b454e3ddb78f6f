// The desktop client put together: application delegate, main window with its pages, the main
// window's decisions and the one-key LAN add, over the backends it is given (the application
// database and the SDK when they are there, in-memory stand-ins otherwise).
#pragma once

#include <QObject>
#include <QString>
#include <memory>

#include "app/shell/core/AppDelegate.h"
#include "app/shell/core/OneKeyAdd.h"
#include "app/shell/core/UserGate.h"
#include "app/shell/core/ViewController.h"
#include "app/shell/qt/MainWindow.h"
#include "app/shell/qt/PlaceholderPages.h"
#include "app/shell/qt/QtScheduler.h"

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
};

struct ShellBackends {
  std::unique_ptr<UserStore> users;
  std::unique_ptr<DeviceStore> devices;
  LanSearchFactory lanSearch;
  std::unique_ptr<SdkStarter> sdk;
  std::unique_ptr<SdkLogSwitches> sdkLog;
  std::unique_ptr<CameraRoster> cameras;
  std::unique_ptr<ShutdownCameras> shutdownCameras;
  // Fills what is missing with stand-ins (in-memory stores, no search, no SDK, log to stderr).
  void completeWithStandIns();
};

class ShellApp : public QObject {
  Q_OBJECT
 public:
  ShellApp(ShellOptions options, ShellBackends backends, zo::UserDefaults& defaults);
  ~ShellApp() override;

  // applicationDidFinishLaunching, then the main window loads and appears.
  void start();
  // SIGINT/SIGTERM: the quit path, without asking.
  void quitBySignal();
  // The application delegate's termination steps (run once, after the event loop ends).
  void terminate();

  MainWindow& window() { return *window_; }
  ViewController& controller() { return *controller_; }
  AppDelegate& delegate() { return *delegate_; }
  QtScheduler& scheduler() { return scheduler_; }

 private:
  void afterFirstNormalPaint();

  ShellOptions options_;
  ShellBackends backends_;
  zo::UserDefaults& defaults_;
  QtScheduler scheduler_;
  std::unique_ptr<zo::qt::DisplayAwake> displayAwake_;
  std::unique_ptr<zo::qt::SystemVolume> volume_;
  std::unique_ptr<SystemServices> system_;
  std::unique_ptr<AppDelegate> delegate_;
  std::unique_ptr<MainWindow> window_;
  LiveShowPlaceholder* live_ = nullptr;
  LocalPlayBackPlaceholder* local_ = nullptr;
  OnlinePlayBackPlaceholder* online_ = nullptr;
  SettingPlaceholder* setting_ = nullptr;
  std::unique_ptr<ViewController> controller_;
  std::unique_ptr<OneKeyAdd> oneKeyAdd_;
};

}  // namespace zo::shell
