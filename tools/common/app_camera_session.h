// A camera session whose camera is the application's camera (MyDefCamera): it keeps the records
// the pages read and reports through the event hub on the given queue, as in the client. For the
// zo-cli commands that run a page's or screen's controller against a real camera.
#pragma once

#include <memory>

#include "app/core/CameraEvents.h"
#include "app/model/MyDefCamera.h"
#include "platform/scheduler.h"
#include "tools/common/camera_session.h"

namespace zo::tools {

class AppCameraSession : public CameraSession {
 public:
  AppCameraSession(zo::app::CameraEvents& hub, zo::Scheduler& queue) : hub_(hub), queue_(queue) {}
  std::shared_ptr<ZoCamera> makeCamera(const CameraArgs& args) override {
    camera = MyDefCamera::create(args.uid, args.user, args.pass);
    camera->attachEvents(hub_, queue_);
    return camera;
  }
  std::shared_ptr<MyDefCamera> camera;

 private:
  zo::app::CameraEvents& hub_;
  zo::Scheduler& queue_;
};

}  // namespace zo::tools
