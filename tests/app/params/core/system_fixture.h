// A system page under test: the widget's draw calls recorded, the warnings it was asked to open,
// replies published on a hub, a ManualScheduler for its waits and a camera that records sends.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "app/model/MyDefCamera.h"
#include "app/params/core/system/SystemSettings.h"
#include "platform/clock.h"
#include "platform/manual_scheduler.h"
#include "tests/app/settings/core/fake_camera.h"

namespace zo::params::testing {

using Bytes = std::vector<uint8_t>;
using zo::settings::testing::publishState;
using zo::settings::testing::RecordingNotices;

inline Bytes words(std::initializer_list<uint32_t> ws) {
  Bytes b;
  for (uint32_t w : ws)
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(w >> (8 * i)));
  return b;
}

// The parameter camera with an application camera behind it (its alert state, NTP record and
// reconnect wait are the ones the page changes).
class AppBackedCamera : public zo::settings::testing::FakeCamera {
 public:
  explicit AppBackedCamera(std::string uid) : FakeCamera(uid), app(MyDefCamera::create(uid, "admin", "pw")) {}
  std::shared_ptr<MyDefCamera> appCamera() const override { return app; }
  std::shared_ptr<MyDefCamera> app;
};

class TestSystemPage : public SystemSettings {
 public:
  using SystemSettings::SystemSettings;
  std::vector<Ask> asked;
  int formShows = 0;
  TimeForm shownForm;
  DeviceFields shownFields;

 protected:
  void showTimeForm(const TimeForm& form) override {
    ++formShows;
    shownForm = form;
  }
  void showDeviceFields(const DeviceFields& fields) override { shownFields = fields; }
  void askToConfirm(Ask which) override { asked.push_back(which); }
};

class SystemPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TZ", "UTC", 1);
    ::tzset();
    zo::clock::setSource(&clock);
    page = std::make_unique<TestSystemPage>(zo::settings::ParamPage::Deps{scheduler, &hub, &notices});
    page->setMyCamera(camera);
  }
  void TearDown() override {
    page.reset();
    zo::clock::setSource(nullptr);
  }
  // Shows the page and forgets what the visit sent and showed so far.
  void open() {
    page->activate();
    camera->sent.clear();
    notices.shown.clear();
  }
  void reply(int command, const Bytes& payload, int status = 0, int size = -2) {
    if (size == -2) size = int(payload.size());
    hub.publish(zo::app::ReplyEvent{camera->uid(), command, size, status, payload, {}},
                zo::app::CameraEvents::Stage::AfterCamera);
  }
  Bytes ntpRecord(uint32_t channel, uint32_t enable, uint32_t interval, const std::string& server) {
    Bytes b = words({channel, enable, interval});
    b.resize(76, 0);
    std::copy(server.begin(), server.end(), b.begin() + 12);
    return b;
  }
  std::vector<std::string> messages() const { return notices.messages(); }

  zo::clock::FakeSource clock{0, 1'614'780'309'000};  // 2021-03-03 14:05:09 UTC
  zo::ManualScheduler scheduler;
  zo::app::CameraEvents hub;
  RecordingNotices notices;
  std::shared_ptr<AppBackedCamera> camera = std::make_shared<AppBackedCamera>("CAM-SYS");
  std::unique_ptr<TestSystemPage> page;
};

}  // namespace zo::params::testing
