// Takes the sound blocks a camera decodes instead of playing them, for tests that check what was
// decoded. The sink is removed again when the capture ends.
#pragma once

#include <mutex>
#include <vector>

#include "sdk/control/ZoCameraAudio.h"
#include "sdk/control/ZoCameraImpl.h"

class SoundCapture {
 public:
  explicit SoundCapture(ZoCamera& camera) : impl_(ZoCameraTestAccess::impl(camera)) {
    std::lock_guard<std::mutex> g(impl_.soundSinkMutex);
    impl_.soundSink = [this](const ZoSoundBlock& b) {
      std::lock_guard<std::mutex> g2(mutex_);
      blocks_.push_back(b);
    };
  }
  ~SoundCapture() {
    std::lock_guard<std::mutex> g(impl_.soundSinkMutex);
    impl_.soundSink = nullptr;
  }
  SoundCapture(const SoundCapture&) = delete;
  SoundCapture& operator=(const SoundCapture&) = delete;

  std::vector<ZoSoundBlock> blocks() const {
    std::lock_guard<std::mutex> g(mutex_);
    return blocks_;
  }

 private:
  ZoCamera::Impl& impl_;
  mutable std::mutex mutex_;
  std::vector<ZoSoundBlock> blocks_;
};
