// A main-window controller over fakes, driven by a ManualScheduler and a fake clock.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/shell/core/ManualScheduler.h"
#include "app/shell/core/MemoryStores.h"
#include "app/shell/core/ViewController.h"
#include "fakes.h"
#include "platform/clock.h"
#include "platform/user_defaults.h"

namespace zo::shell::testing {

// Gives a path whose parent folder exists but where nothing is left from an earlier run. Whatever
// was there is deleted, folders included, so asking twice for the same name in one test wipes what
// the first caller wrote.
inline std::string freshPath(const std::string& name) {
  const char* home = std::getenv("ZO_HOME");
  std::filesystem::path dir = home ? home : ::testing::TempDir();
  std::filesystem::create_directories(dir);
  std::filesystem::path p = dir / name;
  std::filesystem::remove_all(p);
  return p.string();
}

// The controller is declared last and so is destroyed first, while the scheduler, settings and
// fakes it was given still exist. Keep that order when adding members.
class ShellFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC", 1);
    tzset();
    // With the clock attached, scheduler.advance moves the displayed time as well as the timers.
    scheduler.attachClock(&clock);
    defaults = std::make_unique<zo::UserDefaults>(freshPath(
        std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".defaults.json"));
  }
  // May be called again within a test: the new controller starts over the same settings, users and
  // fakes, so their contents carry over.
  void makeController() {
    controller = std::make_unique<ViewController>(ViewController::Deps{
        scheduler, clock, *defaults, users, view, Pages{&live, nullptr, &online, &setting}, &cameras});
    controller->viewDidLoad();
  }
  // The defaults suit an empty user table, where the first login creates "admin" with an empty
  // password.
  void login(const std::string& user = "admin", const std::string& password = "") {
    controller->prensentToWindowForUserLogin();
    controller->clickForUserToLogin(user, password);
    scheduler.runDue();
  }

  zo::clock::FakeSource clock{0, 1'700'000'000'000};
  ManualScheduler scheduler;
  std::unique_ptr<zo::UserDefaults> defaults;
  MemoryUserStore users;
  RecordingView view;
  FakeLive live;
  FakeOnline online;
  FakeSetting setting;
  FakeCameras cameras;
  std::unique_ptr<ViewController> controller;
};

}  // namespace zo::shell::testing
