// The version page's long press and the run-log page's switch and type, over a fake run log.
#include <gtest/gtest.h>

#include "app/settings/core/RunLogSwitching.h"
#include "app/settings/core/SettingTexts.h"
#include "fake_camera.h"
#include "tests/app/settings/fakes.h"

namespace zo::settings::testing {
namespace {

// The block runs only when this press really opened the log. A log already on gives neither notice
// nor block, and a failed opening gives its notice but no block, so the caller never acts on a log
// that is off.
TEST(RunLogSwitching, LongPressOpensOnceAndAFailedCaptureStaysOff) {
  struct Case {
    const char* what;
    bool on, failOpen;
    std::vector<std::string> notices;
    int blocks;
    bool onAfter;
  };
  for (const Case& c :
       {Case{"off", false, false, {text::kLogOpened}, 1, true}, Case{"already on", true, false, {}, 0, true},
        Case{"capture cannot start", false, true, {text::kLogOpenFailed}, 0, false}}) {
    SCOPED_TRACE(c.what);
    FakeRunLog log;
    log.on = c.on;
    log.failOpen = c.failOpen;
    RecordingNotices notices;
    // The same fake is passed for both log roles, so its state and its list of calls cover
    // everything the switching does.
    RunLogSwitching switching(&log, &notices, &log);
    int blocks = 0;
    switching.checkIsOpenLogAndGoToStartLog([&] { ++blocks; });
    EXPECT_EQ(notices.messages(), c.notices);
    for (const auto& shown : notices.shown) {
      EXPECT_DOUBLE_EQ(shown.seconds, 1.0);
      EXPECT_TRUE(shown.blocking);
    }
    EXPECT_EQ(blocks, c.blocks);
    EXPECT_EQ(log.on, c.onAfter);
  }
}

TEST(RunLogSwitching, TypeChoiceAndSwitchingOff) {
  FakeRunLog log;
  RecordingNotices notices;
  RunLogSwitching switching(&log, &notices, &log);
  switching.checkIsOpenLogAndGoToStartLog({});
  EXPECT_TRUE(switching.allLogsOn());
  switching.chooseAllLogs(false);
  EXPECT_FALSE(switching.allLogsOn());
  switching.chooseAllLogs(true);
  int blocks = 0;
  // The switch must be off before the block runs, because the block's receiver reads it to decide
  // what to show.
  switching.clickTheLogSwitch([&] {
    EXPECT_FALSE(log.on);  // the shell rebuilds its menu from the switch already off
    ++blocks;
  });
  EXPECT_EQ(blocks, 1);
  // Opening leaves all logs chosen without a type call of its own; "type 2" comes from
  // chooseAllLogs(false) and "type 1" from chooseAllLogs(true).
  EXPECT_EQ(log.calls, (std::vector<std::string>{"open", "type 2", "type 1", "off"}));
  // Only the last message is compared, since the opening at the start has already recorded one.
  EXPECT_EQ(notices.messages().back(), text::kLogClosed);
}

}  // namespace
}  // namespace zo::settings::testing
