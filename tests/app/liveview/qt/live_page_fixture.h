// The live page's widget tests' common ground: the one QApplication, a database and defaults in a
// folder of the test's own, and the services a LiveShowViewController takes (manual main queue,
// camera event hub, users in memory); cameras the database makes report to that hub and queue.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "app/core/AppServices.h"
#include "app/core/CameraEvents.h"
#include "app/liveview/qt/LiveShowViewController.h"
#include "app/model/DataBase.h"
#include "app/model/MyDefCamera.h"
#include "app/shell/core/GeneralSetsSingleClass.h"
#include "app/shell/core/MemoryStores.h"
#include "platform/manual_scheduler.h"
#include "platform/user_defaults.h"
#include "tests/app/qt_test_app.h"
#include "tests/app/scratch_dir.h"

namespace livetest {

// Cameras that reach no device; talk and listening start as far as the machine's microphone and
// sound output allow, answered on `answers` (the page's main queue) as the camera's queue would.
struct DeviceCommands : zo::liveview::IdleCameraCommands {
  void startTalk(MyDefCamera&, uint64_t, Started done) override {
    answers->post([done, ok = microphone] { done(ok); });
  }
  void startListening(MyDefCamera&, uint64_t, Started done) override {
    answers->post([done, ok = soundOutput] { done(ok); });
  }
  zo::Scheduler* answers = nullptr;
  bool microphone = true;
  bool soundOutput = true;
};

class LivePageFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    zo::test::qtTestApp();
    zo::shell::GeneralSetsSingleClass::shareGeneralSetsSingleClass().resetForTests();
    ASSERT_FALSE(scratch.path().empty());
    dir = scratch.path();
    db = DataBase::openAtPath((dir / "mirvane.sqlite").string());
    ASSERT_TRUE(db);
    defaults = std::make_unique<zo::UserDefaults>((dir / "defaults.json").string());
    defaults->set("IsSupportMetal", true);
    db->setCameraMadeHook([this](MyDefCamera& cam) { cam.attachEvents(hub, queue); });
    services.render.liveVideoAllowed = true;
    services.scheduler = &queue;
    services.preferences = defaults.get();
    services.database = db.get();
    services.cameraEvents = &hub;
    services.users = std::make_unique<zo::shell::MemoryUserStore>();
    commands.answers = &queue;
  }
  void TearDown() override { page.reset(); }

  zo::test::ScratchDir scratch;  // first, so that it goes last
  std::filesystem::path dir;
  zo::ManualScheduler queue;
  zo::app::CameraEvents hub;
  std::unique_ptr<DataBase> db;
  std::unique_ptr<zo::UserDefaults> defaults;
  zo::app::AppServices services;
  DeviceCommands commands;
  std::unique_ptr<zo::liveview::LiveShowViewController> page;
};

}  // namespace livetest
