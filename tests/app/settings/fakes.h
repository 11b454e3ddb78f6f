// Stand-ins for what the settings pages use of the application: the run-log switch.
#pragma once

#include <string>
#include <vector>

#include "app/core/Ports.h"

namespace zo::settings::testing {

class FakeRunLog : public zo::app::RunLogControl {
 public:
  bool on = false;
  int logType = 0;
  bool failOpen = false;  // the capture cannot start
  std::string folder = "/tmp/MirvaneCacheLogToDoc";
  std::vector<std::string> calls;

  bool isOn() const override { return on; }
  int type() const override { return logType; }
  OpenResult openFromVersionPage() override {
    calls.push_back("open");
    if (on) return OpenResult::AlreadyOn;
    if (failOpen) return OpenResult::Failed;
    on = true;
    logType = 1;
    return OpenResult::Opened;
  }
  void chooseType(int t) override {
    calls.push_back("type " + std::to_string(t));
    logType = t;
  }
  void switchOff() override {
    calls.push_back("off");
    on = false;
    logType = 0;
  }
  std::string folderPath() const override { return folder; }
};

}  // namespace zo::settings::testing
