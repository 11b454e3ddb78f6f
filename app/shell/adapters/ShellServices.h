// The application's services as the desktop client builds them, once, at start-up: the main
// queue's scheduler, the installed clock, the user defaults and the shared run-time state, and the
// ports over the database and the SDK (ModelBackends.h) or, where those are missing, stand-ins.
#pragma once

#include <memory>

#include "app/core/AppServices.h"
#include "app/core/CameraEvents.h"
#include "app/core/NetworkEvents.h"
#include "platform/main_queue_scheduler.h"
#include "platform/net_watch.h"

namespace zo::shell {

class ShellServices : public zo::app::AppServices {
 public:
  explicit ShellServices(zo::UserDefaults& defaults);
  ShellServices(const ShellServices&) = delete;
  ShellServices& operator=(const ShellServices&) = delete;

  // Fills the ports still missing with stand-ins: in-memory stores and recordings index, no LAN search, no
  // SDK, no cameras, the SDK's class log on standard error.
  void completeWithStandIns();

  // Starts watching the host's network: its reports reach `network` on the main queue.
  void watchNetwork();

 private:
  zo::MainQueueScheduler mainScheduler_;
  zo::app::CameraEvents cameraEvents_;
  zo::app::NetworkEvents networkEvents_;
  // A report still on the main queue when these services are gone is dropped.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // Last: stopped (its thread joined) before the rest goes.
  std::unique_ptr<zo::NetWatch> netWatch_;
};

}  // namespace zo::shell
