/*
 * Saves the system volume at launch and writes it back at termination; the user defaults carry the
 * value between the two. The notification center is a plain observer table that runs handlers
 * inside post(), on the caller's thread. Termination runs once, and its settings are written
 * before the cameras are closed.
 */
#include "app/shell/core/AppDelegate.h"

#include "app/shell/core/UserGate.h"
#include "sdk/control/ZoCamera.h"

namespace zo::shell {

NotificationCenter::Token NotificationCenter::addObserver(const std::string& name,
                                                          std::function<void()> handler) {
  // Tokens count up from 1, so the map's key order is also the order in which handlers run.
  Token token = next_++;
  observers_[token] = Entry{name, std::move(handler)};
  return token;
}

void NotificationCenter::removeObserver(Token token) { observers_.erase(token); }

void NotificationCenter::post(const std::string& name) {
  // The handlers are copied first, so one may add or remove observers without disturbing the loop.
  // A handler removed during a post still runs in that post.
  std::vector<std::function<void()>> handlers;
  for (auto& [token, entry] : observers_)
    if (entry.name == name) handlers.push_back(entry.handler);
  for (auto& handler : handlers) handler();
}

size_t NotificationCenter::observerCount(const std::string& name) const {
  size_t n = 0;
  for (auto& [token, entry] : observers_) n += entry.name == name;
  return n;
}

// The run log is built from deps_, not from the moved-from parameter; this relies on deps_ being
// declared before runLog_.
AppDelegate::AppDelegate(Deps deps)
    : deps_(std::move(deps)),
      runLog_(std::make_unique<RunLog>(deps_.scheduler, deps_.clock, deps_.sdkLog, deps_.runLog)) {}

AppDelegate::~AppDelegate() {}

void AppDelegate::applicationDidFinishLaunching() {
  if (deps_.sdk) deps_.sdk->initAsync([this](int result) { onInitResult(result); });
  float volume = deps_.system ? deps_.system->systemVolume() : 0.0f;
  deps_.defaults.set(kSystemVoiceNumber, static_cast<double>(volume));
  std::string home = deps_.system ? deps_.system->homeFolder() : std::string();
  deps_.sdkLog.classLog("沙盒路径：" + home + "\n", 0);
  if (deps_.system) deps_.system->preventSystemSleep();
}

void AppDelegate::applicationWillTerminate() {
  if (terminated_) return;
  terminated_ = true;
  if (deps_.system) {
    // The volume may come back as a double or as an integer, so both forms are accepted.
    std::optional<DefaultsValue> saved = deps_.defaults.object(kSystemVoiceNumber);
    double volume = 0;
    if (saved) {
      if (auto d = std::get_if<double>(&saved->value))
        volume = *d;
      else if (auto i = saved->asInteger())
        volume = static_cast<double>(*i);
    }
    deps_.system->restoreSystemVolume(static_cast<float>(volume));
  }
  deps_.defaults.set(kUserHasLogined, false);
  if (!deps_.cameras) return;
  // The cameras as they are now; they are closed one after the other.
  std::vector<ShutdownCameras::Camera> cameras = deps_.cameras->cameras();
  // The lambda borrows the local list, so closeCamerasAway must not return before it has finished.
  auto closeAll = [&cameras] {
    for (ShutdownCameras::Camera& camera : cameras) {
      if (camera.connectState != ZO_CONNECT_LOGGED_IN) continue;  // only logged-in sessions are closed
      if (camera.setManualCloseLiveShow) camera.setManualCloseLiveShow();
      if (camera.disconnect) camera.disconnect();
    }
  };
  if (deps_.closeCamerasAway)
    deps_.closeCamerasAway(closeAll);
  else
    closeAll();
}

}  // namespace zo::shell
