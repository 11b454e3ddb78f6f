// The cameras port of device management over the registry's camera sets.
#pragma once

#include <memory>

#include "app/core/Ports.h"
#include "platform/scheduler.h"

class DataBase;

namespace zo::app {
class CameraEvents;
}

namespace zo::shell {

// Cameras made here for new devices report through `hub` on `mainQueue` like the registry's own
// (both may be null: no events).
std::unique_ptr<zo::app::DeviceCameras> makeDeviceCameras(::DataBase& db, zo::app::CameraEvents* hub,
                                                          zo::Scheduler* mainQueue);

}  // namespace zo::shell
