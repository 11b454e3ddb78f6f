// A camera's own serial queue, for the tests of the commands that go there.
#pragma once

#include <chrono>
#include <future>
#include <memory>

#include "app/model/MyDefCamera.h"

namespace zo::liveview {

// Runs after everything the camera's own queue holds now; false when that took over 30 s.
inline bool drainOwnQueue(MyDefCamera& camera) {
  auto done = std::make_shared<std::promise<void>>();
  auto f = done->get_future();
  camera.onOwnQueue([done](MyDefCamera&) { done->set_value(); });
  return f.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
}

// Holds the camera's own queue, as a slow stop does, until release() or the end of its life.
class HeldQueue {
 public:
  explicit HeldQueue(MyDefCamera& camera) {
    std::shared_future<void> released = release_.get_future().share();
    camera.onOwnQueue([released](MyDefCamera&) { released.wait(); });
  }
  ~HeldQueue() { release(); }
  void release() {
    if (!released_) release_.set_value(), released_ = true;
  }

 private:
  std::promise<void> release_;
  bool released_ = false;
};

}  // namespace zo::liveview
