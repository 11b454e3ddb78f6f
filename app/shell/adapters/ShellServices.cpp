/*
 * Points the service ports at objects held here or shared by the process, then fills whatever is
 * left empty. Real backends are to be set before completeWithStandIns(), which keeps a port that
 * already has an object. Network reports hop through the scheduler before they reach the pages'
 * events.
 */
#include "app/shell/adapters/ShellServices.h"

#include <cstdio>

#include "app/shell/core/GeneralSetsSingleClass.h"
#include "app/shell/core/MemoryStores.h"

namespace zo::shell {

using zo::app::CameraRoster;
using zo::app::SdkLogSwitches;
using zo::app::ShutdownCameras;

namespace {

// The SDK's log switches when the SDK is not there: class-log lines go to standard error.
class StderrSdkLog : public SdkLogSwitches {
 public:
  void setDebugFlags(bool classLog, bool, int level) override {
    classLog_ = classLog;
    level_ = level;
  }
  void classLog(const std::string& line, int level) override {
    // Nothing is printed until setDebugFlags() turns the class log on; with level 2 set, a line of
    // level 1 is dropped and one of level 2 passes.
    if (!classLog_ || level < level_) return;
    std::fprintf(stderr, "%s%s", line.c_str(), !line.empty() && line.back() == '\n' ? "" : "\n");
  }

 private:
  bool classLog_ = false;
  int level_ = 0;
};

class NoCameras : public CameraRoster, public ShutdownCameras {
 public:
  std::vector<int> connectStates() override { return {}; }
  std::vector<Camera> cameras() override { return {}; }
};

}  // namespace

ShellServices::ShellServices(zo::UserDefaults& defaults) {
  scheduler = &mainScheduler_;
  clock = &zo::clock::source();
  preferences = &defaults;
  generalSets = &GeneralSetsSingleClass::shareGeneralSetsSingleClass();
  cameraEvents = &cameraEvents_;
  network = &networkEvents_;
}

void ShellServices::watchNetwork() {
  if (netWatch_) return;
  // Weak, so that a queued report does not itself keep the flag alive.
  std::weak_ptr<bool> alive = alive_;
  netWatch_ = std::make_unique<zo::NetWatch>([this, alive] {
    scheduler->post([this, alive] {
      if (alive.lock()) networkEvents_.networkUp();
    });
  });
  // A watch that fails to start is discarded, so a later call can try again.
  if (!netWatch_->start()) netWatch_.reset();
}

// A user store set earlier, such as the unreadable one used when the database fails to open, stays
// in place.
void ShellServices::completeWithStandIns() {
  if (!users) users = std::make_unique<MemoryUserStore>();
  if (!devices) devices = std::make_unique<MemoryDeviceStore>();
  if (!recordings) recordings = std::make_unique<MemoryRecordingsIndex>();
  if (!sdkLog) sdkLog = std::make_unique<StderrSdkLog>();
  if (!cameras) cameras = std::make_unique<NoCameras>();
  if (!shutdownCameras) shutdownCameras = std::make_unique<NoCameras>();
}

}  // namespace zo::shell
