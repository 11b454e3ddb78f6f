// Start-up and shut-down of the client: starts the camera SDK, remembers the system output volume,
// keeps the display awake, turns the application's activation changes into the shell's three
// notifications, owns the run log, and at the end forgets the logged-in state and disconnects every
// logged-in camera.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/core/Ports.h"
#include "app/shell/core/RunLog.h"
#include "app/shell/core/Scheduler.h"
#include "platform/clock.h"
#include "platform/user_defaults.h"

namespace zo::shell {

using zo::app::SdkStarter;
using zo::app::ShutdownCameras;
using zo::app::SystemServices;

// Name-only notifications of the shell, delivered on the main thread.
inline constexpr const char* kDidChangeOcclusionState = "DidChangeOcclusionState";
inline constexpr const char* kWillBecomeActive = "WillBecomeActive";
inline constexpr const char* kWillResignActive = "WillResignActive";

class NotificationCenter {
 public:
  using Token = uint64_t;
  Token addObserver(const std::string& name, std::function<void()> handler);
  void removeObserver(Token token);
  void post(const std::string& name);
  size_t observerCount(const std::string& name) const;

 private:
  struct Entry {
    std::string name;
    std::function<void()> handler;
  };
  std::map<Token, Entry> observers_;
  Token next_ = 1;
};

inline constexpr const char* kSystemVoiceNumber = "SystemVoiceNumber";

class AppDelegate {
 public:
  struct Deps {
    Scheduler& scheduler;
    const zo::clock::Source& clock;
    zo::UserDefaults& defaults;
    SdkStarter* sdk = nullptr;
    SystemServices* system = nullptr;
    ShutdownCameras* cameras = nullptr;
    SdkLogSwitches& sdkLog;
    RunLog::Options runLog;
    // Runs the termination's closing of the cameras and returns once it is done. Closing a session
    // waits for its threads, so the shell runs it on a worker while the window still draws;
    // empty, it runs in place.
    std::function<void(const std::function<void()>&)> closeCamerasAway;
  };

  explicit AppDelegate(Deps deps);
  ~AppDelegate();

  void applicationDidFinishLaunching();
  void onInitResult(int result) { initResult_ = result; }
  void applicationWillTerminate();
  // Closing the main window ends the program.
  bool applicationShouldTerminateAfterLastWindowClosed() const { return true; }

  void applicationDidChangeOcclusionState() { notifications_.post(kDidChangeOcclusionState); }
  void applicationWillBecomeActive() { notifications_.post(kWillBecomeActive); }
  void applicationWillResignActive() { notifications_.post(kWillResignActive); }

  NotificationCenter& notifications() { return notifications_; }
  RunLog& runLog() { return *runLog_; }
  int initResult() const { return initResult_; }
  bool terminated() const { return terminated_; }

 private:
  Deps deps_;
  NotificationCenter notifications_;
  std::unique_ptr<RunLog> runLog_;
  int initResult_ = -1;
  bool terminated_ = false;
};

}  // namespace zo::shell
