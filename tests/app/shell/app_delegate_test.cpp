/*
 * Runs AppDelegate's start-up and termination against in-memory doubles and checks what those
 * doubles recorded. The delegate gets references and pointers to them, so each test declares the
 * doubles first and lets them outlive it. Start-up hands the SDK double a callback, which the test
 * calls itself to finish the initialisation. Termination clears the login flag and restores the
 * volume before the cameras are closed, either directly or through a runner passed as the last
 * constructor argument. The last test covers NotificationCenter alone.
 */
#include <gtest/gtest.h>

#include "app/shell/core/AppDelegate.h"
#include "app/shell/core/ManualScheduler.h"
#include "app/shell/core/UserGate.h"
#include "shell_fixture.h"

namespace zo::shell::testing {
namespace {

class QuietLog : public SdkLogSwitches {
 public:
  void setDebugFlags(bool, bool, int) override {}
  void classLog(const std::string& line, int level) override { lines.emplace_back(line, level); }
  std::vector<std::pair<std::string, int>> lines;
};

class FakeSystem : public SystemServices {
 public:
  float volume = 0.6f;
  std::vector<float> restored;
  int sleepPrevented = 0;
  float systemVolume() override { return volume; }
  void restoreSystemVolume(float saved) override { restored.push_back(saved); }
  void preventSystemSleep() override { ++sleepPrevented; }
  std::string homeFolder() override { return "/home/op"; }
};

class FakeSdk : public SdkStarter {
 public:
  // Kept rather than called, so initialisation stays pending until the test passes a result code;
  // empty until initAsync() has run.
  std::function<void(int)> callback;
  void initAsync(std::function<void(int)> onInitResult) override { callback = std::move(onInitResult); }
};

class FakeShutdownCameras : public ShutdownCameras {
 public:
  struct Record {
    int state;
    bool manual = false, disconnected = false;
  };
  std::vector<Record> records;
  std::vector<Camera> cameras() override {
    std::vector<Camera> out;
    // The two closures hold a reference into records, so the vector must not grow or shrink while
    // a returned Camera may still be called.
    for (Record& r : records)
      out.push_back(Camera{r.state, [&r] { r.manual = true; }, [&r] { r.disconnected = true; }});
    return out;
  }
};

TEST(AppDelegateTest, StartUpAndShutDown) {
  ManualScheduler scheduler;
  zo::clock::FakeSource clock;
  zo::UserDefaults defaults(freshPath("app_delegate.json"));
  QuietLog log;
  FakeSystem system;
  FakeSdk sdk;
  FakeShutdownCameras cameras;
  // One entry per camera, state only, the flags starting false. State 4 appears at both ends of
  // the run, so closing only the first match or stopping at a mismatch would fail.
  cameras.records = {{4}, {1}, {0}, {4}, {5}};
  AppDelegate delegate(
      {scheduler, clock, defaults, &sdk, &system, &cameras, log, {"/tmp", "Mirvane", {}}, {}});

  delegate.applicationDidFinishLaunching();
  // Checked before the call because invoking an empty std::function throws.
  ASSERT_TRUE(sdk.callback);
  sdk.callback(0);
  EXPECT_EQ(delegate.initResult(), 0);
  // The volume is a float stored as a double: 0.6f widens to about 0.60000002, which differs from
  // the double 0.6, so the comparison needs a tolerance.
  EXPECT_NEAR(std::get<double>(defaults.object(kSystemVoiceNumber)->value), 0.6, 1e-6);
  EXPECT_EQ(system.sleepPrevented, 1);
  ASSERT_FALSE(log.lines.empty());
  EXPECT_EQ(log.lines[0].first, "沙盒路径：/home/op\n");
  EXPECT_EQ(log.lines[0].second, 0);

  // Set by hand because nothing in this test logs in; without it the check after termination could
  // pass on a flag that was never true.
  defaults.set(kUserHasLogined, true);
  delegate.applicationWillTerminate();
  EXPECT_FALSE(defaults.boolean(kUserHasLogined));
  ASSERT_EQ(system.restored.size(), 1u);
  EXPECT_NEAR(system.restored[0], 0.6f, 1e-6);
  // Only logged-in cameras are closed, marked as closed by the operator first.
  const bool expected[] = {true, false, false, true, false};
  for (size_t i = 0; i < cameras.records.size(); ++i) {
    EXPECT_EQ(cameras.records[i].disconnected, expected[i]) << i;
    EXPECT_EQ(cameras.records[i].manual, expected[i]) << i;
  }
  EXPECT_TRUE(delegate.applicationShouldTerminateAfterLastWindowClosed());
}

// Closing the sessions waits for their threads: the termination hands that work to the shell's
// runner (a worker while the window still draws) after its quick steps, and the runner closes the
// logged-in cameras one after the other, in the set's order.
TEST(AppDelegateTest, TheCamerasAreClosedThroughTheRunnerOneAfterTheOther) {
  ManualScheduler scheduler;
  zo::clock::FakeSource clock;
  zo::UserDefaults defaults(freshPath("app_delegate_runner.json"));
  QuietLog log;
  FakeSystem system;
  std::vector<std::string> steps;
  // Writes to the same list as the runner below, so one comparison covers the order between the
  // runner and the cameras as well as among the cameras.
  class OrderedCameras : public ShutdownCameras {
   public:
    explicit OrderedCameras(std::vector<std::string>& steps) : steps_(steps) {}
    std::vector<Camera> cameras() override {
      std::vector<Camera> out;
      for (int i = 0; i < 3; ++i) {
        const std::string n = std::to_string(i);
        // Camera 1 gets state 0 and the others 4, so the expected steps go from 0 straight to 2.
        // The number is captured by value because the closures run after the loop has ended.
        out.push_back(Camera{i == 1 ? 0 : 4, [this, n] { steps_.push_back("manual " + n); },
                             [this, n] { steps_.push_back("disconnect " + n); }});
      }
      return out;
    }

   private:
    std::vector<std::string>& steps_;
  } cameras(steps);
  // Filled only by the runner; the assertion after termination thus proves the runner was called,
  // since the expectations inside it would be skipped silently otherwise.
  std::function<void()> handed;
  AppDelegate delegate({scheduler,
                        clock,
                        defaults,
                        nullptr,
                        &system,
                        &cameras,
                        log,
                        {"/tmp", "Mirvane", {}},
                        [&](const std::function<void()>& work) {
                          steps.push_back("runner");
                          handed = work;
                          // The window's side: the quick steps are done, no camera is closed yet.
                          EXPECT_FALSE(defaults.boolean(kUserHasLogined));
                          EXPECT_EQ(system.restored.size(), 1u);
                          EXPECT_EQ(steps, std::vector<std::string>{"runner"});
                          // Run on the spot instead of on a worker, which keeps the order of steps
                          // fixed and lets the test compare them without waiting.
                          work();
                        }});
  defaults.set(kUserHasLogined, true);
  delegate.applicationWillTerminate();
  ASSERT_TRUE(handed);
  EXPECT_EQ(steps,
            (std::vector<std::string>{"runner", "manual 0", "disconnect 0", "manual 2", "disconnect 2"}));
}

TEST(AppDelegateTest, NotificationsReachTheirObserversOnly) {
  NotificationCenter center;
  int active = 0, resign = 0;
  auto a = center.addObserver(kWillBecomeActive, [&] { ++active; });
  center.addObserver(kWillResignActive, [&] { ++resign; });
  center.post(kWillBecomeActive);
  // Posting a name without observers must reach neither counter.
  center.post(kDidChangeOcclusionState);
  EXPECT_EQ(active, 1);
  EXPECT_EQ(resign, 0);
  // Removal goes by the token addObserver() returned, so the count stays at 1 after the next post.
  center.removeObserver(a);
  center.post(kWillBecomeActive);
  EXPECT_EQ(active, 1);
  EXPECT_EQ(center.observerCount(kWillBecomeActive), 0u);
}

}  // namespace
}  // namespace zo::shell::testing
