// What the camera commands of zo-cli share: their command line (UID USER PASS, then options) and
// a session that starts the SDK, logs a ZoCamera in, prints every connection and play state the
// camera reports ("state 4", "play_state 3 640x360") and closes it all again. Header-only: these
// need the camera SDK, which only the camera commands link.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "platform/dispatch.h"
#include "sdk/control/ZoCamera.h"
#include "sdk/p2p/VarnexSDK.h"
#include "tools/common/camera_args.h"

namespace zo::tools {

// One logged-in camera for the length of a command. Reports come on SDK threads; the waits run
// the main queue in short slices and look at what has arrived.
class CameraSession : public CameraIOSessionProtocol, public VarnexInitCallback {
 public:
  ~CameraSession() override { close(); }

  // Starts the SDK and connects; true once the camera reports state 4 within the time-out.
  bool open(const CameraArgs& args) {
    zo::dispatch::setMainThread();
    VarnexSDK::initAsync(this);
    sdkStarted_ = true;
    zo::dispatch::runMainUntil([&] { return initDone_.load(); }, toMs(args.timeout));
    camera_ = makeCamera(args);
    camera_->registerIOSessionDelegate(this);
    camera_->connect();
    waitFor([&] { return loggedIn_ || wrongPassword_; }, args.timeout);
    return loggedIn_;
  }

  // Disconnects and stops the SDK (once).
  void close() {
    if (camera_) {
      camera_->unregisterIOSessionDelegate(this);
      camera_->delete_camera();
      camera_.reset();
    }
    if (sdkStarted_) {
      zo::dispatch::runMainUntil([] { return false; }, std::chrono::milliseconds(50));
      VarnexSDK::uninit();
      sdkStarted_ = false;
    }
  }

  ZoCamera& camera() { return *camera_; }

  // The camera the session logs in; a subclass may make a camera of its own class.
  virtual std::shared_ptr<ZoCamera> makeCamera(const CameraArgs& args) {
    return std::make_shared<ZoCamera>(args.uid, args.user, args.pass);
  }
  bool wrongPassword() const { return wrongPassword_; }

  // Runs the main queue until `done` holds or `seconds` have passed; returns `done()`.
  bool waitFor(const std::function<bool()>& done, double seconds) {
    auto end = std::chrono::steady_clock::now() + toMs(seconds);
    while (!done() && std::chrono::steady_clock::now() < end)
      zo::dispatch::runMainUntil([] { return false; }, std::chrono::milliseconds(20));
    return done();
  }
  void idle(double seconds) {
    waitFor([] { return false; }, seconds);
  }

  // Whether the camera has reported this play state since the session opened.
  bool sawPlayState(int state) const {
    std::lock_guard<std::mutex> g(mutex_);
    return playStates_.count(state) != 0;
  }

  // Whether a reply to this command has arrived since the session opened.
  bool sawReply(int command) const {
    std::lock_guard<std::mutex> g(mutex_);
    return replies_.count(command) != 0;
  }

  void onInitResult(int) override { initDone_ = true; }
  void receiveIOCtrl(ZoCamera*, int type, const uint8_t*, int, int) override {
    std::lock_guard<std::mutex> g(mutex_);
    replies_.insert(type);
  }
  void receiveSessionState(ZoCamera*, int status) override {
    std::printf("state %d\n", status);
    std::fflush(stdout);
    if (status == ZO_CONNECT_LOGGED_IN) loggedIn_ = true;
    if (status == ZO_CONNECT_WRONG_PASSWORD) wrongPassword_ = true;
    zo::dispatch::onMain([] {});  // wakes the main loop so it looks at the flags
  }
  void receivePlayState(ZoCamera*, int state, int width, int height) override {
    std::printf("play_state %d %dx%d\n", state, width, height);
    std::fflush(stdout);
    std::lock_guard<std::mutex> g(mutex_);
    playStates_.insert(state);
  }

 private:
  std::shared_ptr<ZoCamera> camera_;
  bool sdkStarted_ = false;
  std::atomic<bool> initDone_{false}, loggedIn_{false}, wrongPassword_{false};
  mutable std::mutex mutex_;
  std::set<int> playStates_;
  std::set<int> replies_;
};

}  // namespace zo::tools
