// A page of the alarm family over recorded cameras: the page's camera (logged in, its sends
// recorded), the application camera behind it, the event hub, the recorded notices and a
// hand-run scheduler.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fake_app_camera.h"
#include "platform/manual_scheduler.h"
#include "tests/app/settings/core/fake_camera.h"

namespace zo::params::testing {

template <class Page>
class PageFixture : public ::testing::Test {
 protected:
  explicit PageFixture(const std::string& uid)
      : camera(std::make_shared<zo::settings::testing::FakeCamera>(uid, 4)), app(FakeAppCamera::make(uid)) {}
  void SetUp() override {
    page = std::make_unique<Page>(
        zo::settings::ParamPage::Deps{scheduler, &hub, &notices},
        [this](const zo::app::ParamCamera& c) { return c.uid() == app->uid() ? app : nullptr; });
    page->setMyCamera(camera);
  }
  std::vector<std::string> messages() const { return notices.messages(); }

  zo::ManualScheduler scheduler;
  zo::app::CameraEvents hub;
  zo::settings::testing::RecordingNotices notices;
  std::shared_ptr<zo::settings::testing::FakeCamera> camera;
  std::shared_ptr<FakeAppCamera> app;
  std::unique_ptr<Page> page;
};

}  // namespace zo::params::testing
