// The application's services as the desktop client builds them, once, at start-up: the main
// queue's scheduler, the installed clock, the user defaults and the shared run-time state, and the
// ports over the database and the SDK (ModelBackends.h) or, where those are missing, stand-ins.
#pragma once

#include "app/core/AppServices.h"
#include "app/core/CameraEvents.h"
#include "platform/main_queue_scheduler.h"

namespace zo::shell {

class ShellServices : public zo::app::AppServices {
 public:
  explicit ShellServices(zo::UserDefaults& defaults);
  ShellServices(const ShellServices&) = delete;
  ShellServices& operator=(const ShellServices&) = delete;

  // Fills the ports still missing with stand-ins: in-memory stores and recordings index, no LAN search, no
  // SDK, no cameras, the SDK's class log on standard error.
  void completeWithStandIns();

 private:
  zo::MainQueueScheduler mainScheduler_;
  zo::app::CameraEvents cameraEvents_;
};

}  // namespace zo::shell
