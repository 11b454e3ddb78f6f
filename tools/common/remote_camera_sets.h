// The remote playback page's camera sets over one application camera, for the tools that run the
// page's controller against a single camera (zo-cli remote, the remote playback benchmark): that
// camera is the only one found, none is in the live view, so nothing is handed back.
#pragma once

#include <memory>
#include <string>

#include "app/model/MyDefCamera.h"
#include "app/playback/core/remote/AppRemoteCamera.h"
#include "platform/dispatch.h"

namespace zo::tools {

class OneCameraSets : public zo::remote::RemoteCameraSets {
 public:
  explicit OneCameraSets(std::shared_ptr<MyDefCamera> camera)
      : camera_(std::make_shared<zo::remote::AppRemoteCamera>(
            camera, zo::dispatch::makeSerialQueue("remoteplay." + camera->uid()))) {}
  std::shared_ptr<zo::remote::RemoteCamera> camera(const std::string& uid) override {
    return uid == camera_->uid() ? camera_ : nullptr;
  }
  bool isInLiveView(const std::string&) override { return false; }
  void handBack(const std::string&) override {}
  void clearPlayingBack() override { camera_->camera().isOnLinePlayingBack = false; }

 private:
  std::shared_ptr<zo::remote::AppRemoteCamera> camera_;
};

}  // namespace zo::tools
