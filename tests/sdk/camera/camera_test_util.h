// Shared pieces of the camera tests: an in-memory stack with simulated cameras behind it, and a
// delegate that records what a camera reports.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "sdk/control/ZoCamera.h"
#include "sdk/p2p/ZoGetUid.h"
#include "sdk/p2p/ZoP2PStack.h"
#include "tests/platform/thread_wakeups.h"
#include "tools/sim/ZoCameraPeer.h"
#include "tools/sim/ZoMemoryStack.h"

// Every open is answered by a ZoCameraPeer with `config` on its own thread.
class SimulatedCameras {
 public:
  SimulatedCameras(int transport, ZoCameraPeerConfig config)
      : transport_(transport),
        stack_(transport == 1),
        config_(std::move(config)),
        peer_(stack_, config_, &stats_) {
    stack_.setAcceptHandler([this](const std::string& uid, int device) {
      std::lock_guard<std::mutex> g(mutex_);
      if (uid != config_.uid && !config_.uid.empty()) return;
      threads_.emplace_back([this, device] { peer_.serve(device, stop_); });
    });
    ZoP2P_SetStack(transport_, &stack_);
  }
  ~SimulatedCameras() {
    stop_ = true;
    ZoP2P_SetStack(transport_, nullptr);
    std::lock_guard<std::mutex> g(mutex_);
    for (auto& t : threads_) t.join();
  }
  ZoMemoryStack& stack() { return stack_; }
  ZoCameraPeerStats& stats() { return stats_; }
  ZoCameraPeer& peer() { return peer_; }

 private:
  int transport_;
  ZoMemoryStack stack_;
  ZoCameraPeerConfig config_;
  ZoCameraPeerStats stats_;
  ZoCameraPeer peer_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<std::thread> threads_;
};

// A camera `uid` with the password "123" whose live video is `frames` of `width` x `height`.
inline ZoCameraPeerConfig liveCameraConfig(const std::string& uid,
                                           const std::vector<std::vector<uint8_t>>& frames, int width,
                                           int height) {
  ZoCameraPeerConfig config;
  config.uid = uid;
  config.pass = "123";
  config.liveFrames = frames;
  config.liveWidth = width;
  config.liveHeight = height;
  return config;
}

class StateRecorder : public CameraIOSessionProtocol {
 public:
  void receiveSessionState(ZoCamera*, int status) override {
    std::lock_guard<std::mutex> g(mutex_);
    states_.push_back(status);
    cv_.notify_all();
  }
  void receiveIOCtrl(ZoCamera*, int type, const uint8_t*, int size, int status) override {
    std::lock_guard<std::mutex> g(mutex_);
    replies_.push_back({type, size, status});
    cv_.notify_all();
  }
  bool waitFor(int state, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> g(mutex_);
    return cv_.wait_for(g, timeout, [&] {
      for (int s : states_)
        if (s == state) return true;
      return false;
    });
  }
  // Waits until `state` has been reported n times.
  bool waitForCount(int state, size_t n, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> g(mutex_);
    return cv_.wait_for(g, timeout,
                        [&] { return size_t(std::count(states_.begin(), states_.end(), state)) >= n; });
  }
  std::vector<int> states() {
    std::lock_guard<std::mutex> g(mutex_);
    return states_;
  }
  struct Reply {
    int type, size, status;
  };
  std::vector<Reply> replies() {
    std::lock_guard<std::mutex> g(mutex_);
    return replies_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<int> states_;
  std::vector<Reply> replies_;
};

// Progress reports (total, current, state, path) of a download or a recorded-audio transfer, in
// the order they came; a state of 2 or more ends a transfer.
class TransferReports {
 public:
  struct Report {
    int total, cur, state;
    std::string path;
  };
  void add(Report r) {
    std::lock_guard<std::mutex> g(mutex_);
    reports_.push_back(std::move(r));
    cv_.notify_all();
  }
  // The reports after number `from` up to the first final one; empty when none came within `limit`.
  std::vector<Report> untilFinal(size_t from, std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> g(mutex_);
    std::vector<Report> out;
    cv_.wait_for(g, limit, [&] {
      for (size_t i = from; i < reports_.size(); ++i)
        if (reports_[i].state >= 2) {
          out.assign(reports_.begin() + long(from), reports_.begin() + long(i) + 1);
          return true;
        }
      return false;
    });
    return out;
  }
  std::vector<Report> reports() {
    std::lock_guard<std::mutex> g(mutex_);
    return reports_;
  }
  size_t count() {
    std::lock_guard<std::mutex> g(mutex_);
    return reports_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Report> reports_;
};

// Hands `cam`'s reports to `rec`, connects, and waits up to `timeout` for `state` (logged in unless
// told): the opening of nearly every camera test.
inline bool connectAndWait(ZoCamera& cam, StateRecorder& rec, int state = ZO_CONNECT_LOGGED_IN,
                           std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
  cam.registerIOSessionDelegate(&rec);
  cam.connect();
  return rec.waitFor(state, timeout);
}

// Points the prefix of `uid` at a test server string on `transport` with `loginKind`.
inline void seedPrefix(const std::string& prefix, int transport, int loginKind) {
  ZoGetUid().SetRow(prefix, "TESTSERVERSTRING-0000", "127.0.0.1", transport, "127.0.0.1", loginKind);
}

using zo::test::wakeupsOfThreads;
