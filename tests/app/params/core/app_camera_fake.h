// A parameter camera with a real application camera behind it whose session is a recorder: the
// page's own sends and the camera wrappers' sends land in one list, and the camera offers the
// commands it is given.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/core/Ports.h"
#include "app/model/MyDefCamera.h"

namespace zo::params::testing {

class RecordingAppCamera : public MyDefCamera {
 public:
  static std::shared_ptr<RecordingAppCamera> make(const std::string& uid) {
    return std::shared_ptr<RecordingAppCamera>(new RecordingAppCamera(uid));
  }
  std::vector<std::pair<int, std::vector<uint8_t>>> sent;
  std::set<int> offered;
  int sendResult = 0;
  std::vector<int> sentIds() const {
    std::vector<int> ids;
    for (const auto& s : sent) ids.push_back(s.first);
    return ids;
  }

 protected:
  explicit RecordingAppCamera(const std::string& uid) : MyDefCamera(uid, "admin", "pw") {}
  int sessionSend(int command, const uint8_t* data, int size) override {
    sent.emplace_back(command, data ? std::vector<uint8_t>(data, data + size) : std::vector<uint8_t>());
    return sendResult;
  }
  bool sessionOffers(int command) const override { return offered.count(command) > 0; }
};

class AppParamCamera : public zo::app::ParamCamera {
 public:
  explicit AppParamCamera(const std::string& uid) : app(RecordingAppCamera::make(uid)) {}
  std::string uid() const override { return app->uid(); }
  int connectState() const override { return state; }
  int sendIOCtrl(int command, const std::vector<uint8_t>& payload) override {
    return app->requestWithCommand(command, payload.empty() ? nullptr : payload.data(), int(payload.size()));
  }
  bool hasCommand(int command) const override { return app->offered.count(command) > 0; }
  std::shared_ptr<MyDefCamera> appCamera() const override { return app; }

  std::shared_ptr<RecordingAppCamera> app;
  int state = 4;
};

}  // namespace zo::params::testing
