// What every page is made from: the application's ports and shared services, built once at
// start-up (app/shell/adapters/) and handed to each page's maker. Pages take what they need from
// here and never reach for a process-wide instance themselves. Main thread only, except where a
// port says otherwise.
#pragma once

#include <memory>
#include <string>

#include "app/core/Notices.h"
#include "app/core/Ports.h"
#include "app/core/ZoRenderObjects.h"
#include "platform/clock.h"
#include "platform/scheduler.h"
#include "platform/user_defaults.h"

class DataBase;

namespace zo::shell {
class GeneralSetsSingleClass;
}

namespace zo::app {

class CameraEvents;
class NetworkEvents;

// The display answers of the run, fixed once at start-up before any page is made (the client also
// stores them under "IsSupportMetal" and "IsSupportRetina"). Pages read them; none makes them.
struct RenderSupport {
  ZoRenderObjects objects;        // the shared GL objects every video pane draws with
  bool liveVideoAllowed = false;  // the shared objects were made, so panes can draw live video
  bool highDensity = false;       // the screen has more than one device pixel per pixel
};

struct AppServices {
  // The main queue's scheduler: posted work and timers of every page, in one FIFO.
  zo::Scheduler* scheduler = nullptr;
  const zo::clock::Source* clock = nullptr;
  zo::UserDefaults* preferences = nullptr;
  // The run-time state the window and the pages share.
  zo::shell::GeneralSetsSingleClass* generalSets = nullptr;
  // Set once the main window exists (before any page is made).
  Notices* notices = nullptr;

  // The application database with its camera registry, for the pages whose core keeps the
  // registry's cameras (the live view); none without the database.
  ::DataBase* database = nullptr;
  std::unique_ptr<UserStore> users;
  std::unique_ptr<DeviceStore> devices;
  std::unique_ptr<DeviceCameras> deviceCameras;  // none without the database
  LanSearchFactory lanSearch;
  std::unique_ptr<CameraRoster> cameras;
  std::unique_ptr<ParamCameras> paramCameras;
  std::unique_ptr<ShutdownCameras> shutdownCameras;
  std::unique_ptr<SdkStarter> sdk;  // none: the SDK's transports are not started
  std::unique_ptr<SdkLogSwitches> sdkLog;
  // The run-log switch, set by the shell before the pages are made.
  RunLogControl* runLog = nullptr;
  // The cameras' events on the main queue, typed (none without the SDK).
  CameraEvents* cameraEvents = nullptr;
  // The host's network coming up (none: not watched).
  NetworkEvents* network = nullptr;
  // The rows of the recording files kept on this computer.
  std::unique_ptr<RecordingsIndex> recordings;
  // The length of a live recording's segment in seconds (--record-segment-seconds; tests shorten it).
  int64_t recordSegmentSeconds = 300;
  RenderSupport render;
  // What the client told at start of the data it cannot keep (a database or data folder it cannot
  // use); the stand-in page shown in place of the live view keeps saying it.
  std::string startNotice;
};

}  // namespace zo::app
