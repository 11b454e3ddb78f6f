// An application camera for the alarm and recording pages' tests: its session sends are recorded
// instead of reaching a device, the capability list is the test's, and a reply is stored the way
// the real camera stores it before the page hears it through the event hub.
#pragma once

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/core/CameraEvents.h"
#include "app/model/MyDefCamera.h"
#include "platform/user_defaults.h"
#include "tests/app/scratch_dir.h"

namespace zo::params::testing {

using Bytes = std::vector<uint8_t>;

inline Bytes words(std::initializer_list<uint32_t> ws) {
  Bytes b;
  for (uint32_t w : ws)
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(w >> (8 * i)));
  return b;
}

inline uint32_t wordAt(const Bytes& b, size_t offset) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4 && offset + i < b.size(); ++i) v |= uint32_t(b[offset + i]) << (8 * i);
  return v;
}

class FakeAppCamera : public MyDefCamera {
 public:
  static std::shared_ptr<FakeAppCamera> make(const std::string& uid) {
    auto camera = std::shared_ptr<FakeAppCamera>(new FakeAppCamera(uid));
    camera->setUserDefaults(&camera->ownDefaults);
    return camera;
  }
  struct Sent {
    int command;
    Bytes payload;
  };
  std::vector<Sent> sent() const {
    std::lock_guard<std::mutex> g(mutex_);
    return sent_;
  }
  std::vector<int> sentIds() const {
    std::vector<int> ids;
    for (const Sent& s : sent()) ids.push_back(s.command);
    return ids;
  }
  void clearSent() {
    std::lock_guard<std::mutex> g(mutex_);
    sent_.clear();
  }
  // Stores the reply's record as the camera does, then hands the reply to the pages.
  void answer(zo::app::CameraEvents& hub, int command, const Bytes& payload, int status = 0) {
    const int size = status < 0 ? -1000 : static_cast<int>(payload.size());
    std::any record = storeReplyRecord(command, status < 0 ? nullptr : payload.data(), size, status);
    hub.publish(zo::app::ReplyEvent{uid(), command, size, status, status < 0 ? Bytes{} : payload, record},
                zo::app::CameraEvents::Stage::AfterCamera);
  }
  void markFishEye() {
    ownDefaults.set(fishDeviceDefaultsKey(uid()), true);
    isFishDevice = true;
  }

  std::set<int> offered;
  int sendResult = 0;            // what the session makes of a send
  zo::test::ScratchDir scratch;  // before the store: it goes after it
  zo::UserDefaults ownDefaults{(std::filesystem::path(scratch.path()) / "defaults.json").string()};

 protected:
  explicit FakeAppCamera(const std::string& uid) : MyDefCamera(uid, "admin", "pw") {}
  int sessionSend(int command, const uint8_t* data, int size) override {
    std::lock_guard<std::mutex> g(mutex_);
    sent_.push_back({command, data ? Bytes(data, data + size) : Bytes()});
    return sendResult;
  }
  bool sessionOffers(int command) const override { return offered.count(command) > 0; }

 private:
  mutable std::mutex mutex_;  // guards sent_
  std::vector<Sent> sent_;
};

}  // namespace zo::params::testing
