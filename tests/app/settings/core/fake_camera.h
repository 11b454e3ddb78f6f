// A camera for the parameter pages' tests: records what it is sent, answers the state and the
// capability list it is given. And notices that record what they show.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/core/CameraEvents.h"
#include "app/core/Notices.h"
#include "app/core/Ports.h"

namespace zo::settings::testing {

class FakeCamera : public zo::app::ParamCamera {
 public:
  explicit FakeCamera(std::string uid, int state = 4) : uid_(std::move(uid)), state(state) {}
  std::string uid() const override { return uid_; }
  int connectState() const override { return state; }
  int sendIOCtrl(int command, const std::vector<uint8_t>& payload) override {
    sent.emplace_back(command, payload);
    return sendResult;
  }
  bool hasCommand(int command) const override { return commands.count(command) > 0; }
  std::vector<int> sentIds() const {
    std::vector<int> ids;
    for (const auto& s : sent) ids.push_back(s.first);
    return ids;
  }

  std::string uid_;
  int state;
  int sendResult = 0;  // what every send answers
  std::set<int> commands;
  std::vector<std::pair<int, std::vector<uint8_t>>> sent;
};

class RecordingNotices : public zo::app::Notices {
 public:
  struct Shown {
    Owner owner;
    double seconds;
    bool blocking;
    std::string message;
  };
  void show(Owner owner, bool blocking, const std::string& message) override {
    shown.push_back({owner, 0, blocking, message});
  }
  void showFor(Owner owner, double seconds, bool blocking, const std::string& message) override {
    shown.push_back({owner, seconds, blocking, message});
  }
  void remove(Owner owner) override { removed.push_back(owner); }
  std::vector<std::string> messages() const {
    std::vector<std::string> m;
    for (const Shown& s : shown) m.push_back(s.message);
    return m;
  }
  std::vector<Shown> shown;
  std::vector<Owner> removed;
};

// A camera's new state reaching the pages through the hub, as the client's cameras report it.
inline void publishState(zo::app::CameraEvents& hub, const std::string& uid, ZoConnectState state) {
  hub.publish(zo::app::ConnectStateEvent{uid, state}, zo::app::CameraEvents::Stage::AfterCamera);
}

}  // namespace zo::settings::testing
