// The settings page's menu, page switching, activation, run-log item and refresh relay, driven
// through SettingShell with recording pages and a recording view.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/settings/core/SettingShell.h"
#include "app/settings/core/SettingTexts.h"

namespace zo::settings {
namespace {

// One list shared by the view and all the pages, so a test can check the order of calls across
// them and not just within one object.
struct Log {
  std::vector<std::string> calls;
};

struct RecordingPage : SubPage {
  RecordingPage(Log& log, std::string name) : log(log), name(std::move(name)) {}
  void activate() override { log.calls.push_back("activate " + name); }
  void deactivate() override { log.calls.push_back("deactivate " + name); }
  void endEditing() override { log.calls.push_back("end editing " + name); }
  Log& log;
  std::string name;
};

struct RecordingView : SettingShell::View {
  explicit RecordingView(Log& log) : log(log) {}
  // Logs only the number of items, so call sequences stay short; the texts are kept apart in menu
  // for the test that compares them.
  void setMenu(const std::vector<MenuItem>& items) override {
    menu.clear();
    for (const MenuItem& i : items) menu.push_back(i.text);
    log.calls.push_back("menu " + std::to_string(items.size()));
  }
  void showPage(int tag) override { log.calls.push_back("show " + std::to_string(tag)); }
  Log& log;
  std::vector<std::string> menu;
};

class SettingShellTest : public ::testing::Test {
 protected:
  // Builds a shell with a page for each tag, the run log's included even when its item is not in
  // the menu. The switch is handed over as a lambda reading runLogOn, so a test can flip it later
  // and the shell sees the new value. The log is cleared last, leaving only the calls the test
  // itself causes.
  void make(bool logOn) {
    runLogOn = logOn;
    shell = std::make_unique<SettingShell>(view, [this] { return runLogOn; });
    for (int tag = kTagDevManage; tag <= kTagRunLog; ++tag)
      pages.push_back(std::make_unique<RecordingPage>(log, std::to_string(tag)));
    // Relies on the tags being consecutive: tag 102 is found at pages[2].
    for (int tag = kTagDevManage; tag <= kTagRunLog; ++tag)
      shell->setPage(tag, pages[tag - kTagDevManage].get());
    shell->setUpLeftViews();
    log.calls.clear();
  }
  // Asks only about the items now in the menu, and returns a list so that two buttons on at once,
  // or none, fail the comparison.
  std::vector<int> onButtons() const {
    std::vector<int> on;
    for (const MenuItem& i : shell->items())
      if (shell->buttonOn(i.tag)) on.push_back(i.tag);
    return on;
  }

  Log log;
  RecordingView view{log};
  bool runLogOn = false;
  // Declared before the shell, so it is destroyed after it: the shell holds plain pointers to
  // these pages.
  std::vector<std::unique_ptr<RecordingPage>> pages;
  std::unique_ptr<SettingShell> shell;
};

TEST_F(SettingShellTest, MenuHasFiveItemsAndSixWhileTheRunLogIsOn) {
  struct Case {
    bool logOn;
    std::vector<std::string> texts;
    int runLogTag;
  };
  const std::vector<std::string> five{text::kDevManage, text::kParams, text::kUsers, text::kOther,
                                      text::kVersion};
  std::vector<std::string> six = five;
  six.push_back(text::kRunLog);
  for (const Case& c : {Case{false, five, 0}, Case{true, six, kTagRunLog}}) {
    SCOPED_TRACE(c.logOn);
    // make() appends to pages, so the earlier round's pages must go first or the index by tag
    // would find those instead of the new ones.
    pages.clear();
    make(c.logOn);
    EXPECT_EQ(view.menu, c.texts);
    EXPECT_EQ(shell->runLogTag(), c.runLogTag);
    EXPECT_EQ(onButtons(), std::vector<int>{kTagDevManage});
    EXPECT_EQ(shell->currentTag(), kTagDevManage);
    EXPECT_FALSE(shell->active());  // the main window shows the live view first
  }
}

// Pages are activated only while the shell itself is on show. A switch made while it is hidden
// just changes the shown page, and that page is activated once the shell is.
TEST_F(SettingShellTest, ActivationFollowsTheMainWindowAndTheMenu) {
  make(false);
  shell->clickToPresentSetItem(kTagUsers);  // while not on show: a switch, no activation
  EXPECT_EQ(log.calls, (std::vector<std::string>{"show 102"}));
  log.calls.clear();

  shell->activate();
  shell->activate();  // a second show changes nothing
  shell->clickToPresentSetItem(kTagParams);
  shell->clickToPresentSetItem(kTagParams);  // the page on show: nothing, its button stays on
  shell->deactivate();
  shell->deactivate();
  shell->activate();  // coming back: the same page, activated again
  // Six calls remain from seven steps: the second show, the repeated click and the second hide add
  // nothing, while the one real switch adds three, with the old page deactivated before the new
  // one is shown and activated.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"activate 102", "deactivate 102", "show 101", "activate 101",
                                                 "deactivate 101", "activate 101"}));
  EXPECT_EQ(onButtons(), std::vector<int>{kTagParams});
  shell->clickToPresentSetItem(999);  // no such item
  EXPECT_EQ(shell->currentTag(), kTagParams);
}

// Each block reads the switch again before acting, so it does nothing unless the switch already
// has the matching value; callers must flip the switch first.
TEST_F(SettingShellTest, RunLogBlocksRebuildTheMenuAndChangeThePage) {
  make(false);
  shell->activate();
  shell->openLogBlock();  // the switch still reads off: nothing
  EXPECT_EQ(shell->items().size(), 5u);

  shell->clickToPresentSetItem(kTagVersion);
  runLogOn = true;
  shell->closeLogBlock();  // the switch reads on: nothing
  log.calls.clear();
  shell->openLogBlock();
  EXPECT_EQ(shell->items().size(), 6u);
  EXPECT_EQ(shell->currentTag(), kTagRunLog);
  EXPECT_EQ(onButtons(), std::vector<int>{kTagRunLog});
  // The menu is rebuilt before the page changes, so the run log's button exists by the time its
  // page is chosen.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"menu 6", "deactivate 104", "show 105", "activate 105"}));

  runLogOn = false;
  log.calls.clear();
  shell->closeLogBlock();
  EXPECT_EQ(shell->items().size(), 5u);
  EXPECT_EQ(shell->currentTag(), kTagDevManage);
  EXPECT_EQ(onButtons(), std::vector<int>{kTagDevManage});
  // Page 105 is still deactivated although its item has just left the menu, and the shell falls
  // back to the first page rather than to 104, the one shown before the log was opened.
  EXPECT_EQ(log.calls, (std::vector<std::string>{"menu 5", "deactivate 105", "show 100", "activate 100"}));
}

TEST_F(SettingShellTest, RefreshRelaySetsTheFlagAndRunsTheMainWindowsBlock) {
  make(false);
  shell->relayRefresh();  // no block yet: the flag stays for the main window to clear
  EXPECT_TRUE(shell->isNeedLiveShowRefrenshData);
  // Cleared by hand so that the check inside the block proves the next relay sets the flag anew,
  // and does so before running the block.
  shell->isNeedLiveShowRefrenshData = false;
  int runs = 0;
  shell->finalNeedLiveShowRefrenshDataBlock = [&] {
    EXPECT_TRUE(shell->isNeedLiveShowRefrenshData);
    ++runs;
    shell->isNeedLiveShowRefrenshData = false;
  };
  shell->relayRefresh();
  shell->relayRefresh();
  // Every relay runs the block, with no merging of two in a row.
  EXPECT_EQ(runs, 2);
  EXPECT_FALSE(shell->isNeedLiveShowRefrenshData);
}

TEST_F(SettingShellTest, EndingEditingReachesOnlyTheNavigatorAndTheUserManager) {
  // With the run log on, all six items are in the menu, so each click in the loop can really bring
  // its page on show.
  make(true);
  shell->activate();
  for (const MenuItem& item : SettingShell::allItems()) {
    SCOPED_TRACE(item.name);
    shell->clickToPresentSetItem(item.tag);
    // Drops the calls made by the switch itself, leaving only what the request to end editing
    // causes.
    log.calls.clear();
    shell->resignAllSettingVCTextFieldToBecomeInValid();
    // At most one call is expected: the request goes to the page on show, and only when that is
    // the parameter or the users page.
    bool ends = item.tag == kTagParams || item.tag == kTagUsers;
    EXPECT_EQ(log.calls.size(), ends ? 1u : 0u);
  }
}

}  // namespace
}  // namespace zo::settings
