// The pane menu's table: what a click opens, the items in order, enabled and checked.
#include <gtest/gtest.h>

#include "app/liveview/core/recording/PaneMenu.h"

namespace zo::liveview {
namespace {

// Flattens a menu into one line, so a single string comparison covers the titles, their order and
// both marks. A disabled first item A and a checked second item B read "A (off) | B ✓".
std::string describe(const PaneMenu& m) {
  // The two outcomes without a menu return before the items are read; a menu that opened with no
  // items gives an empty string, which differs from both words.
  if (m.outcome == PaneMenu::Outcome::Nothing) return "nothing";
  if (m.outcome == PaneMenu::Outcome::LoginPrompt) return "login";
  std::string out;
  for (const auto& i : m.items) {
    if (!out.empty()) out += " | ";
    out += i.title;
    if (!i.enabled) out += " (off)";
    if (i.checked) out += " ✓";
  }
  return out;
}

TEST(PaneMenu, CasesOfTheMenu) {
  PaneMenuState base;
  base.rightClick = base.loggedIn = base.afterLaunch = true;
  // Changes a copy, so no case sees another's flags and each row states just its difference from
  // `base`.
  auto with = [&](auto change) {
    PaneMenuState s = base;
    change(s);
    return s;
  };
  // The "assigned, not playing" case sets the first two flags without `clickedNowLive`, and there
  // 抓拍 and 录像 are expected off.
  auto livePane = [](PaneMenuState& s) {
    s.selectedNeedsLive = s.clickedHasCamera = s.clickedNowLive = true;
  };
  struct Case {
    const char* what;
    PaneMenuState state;
    // The exact text `describe` must give, so a new, renamed or reordered item has to be changed
    // in each row that shows it.
    const char* menu;
  } cases[] = {
      {"left click", with([](auto& s) { s.rightClick = false; }), "nothing"},
      {"not logged in after the splash", with([](auto& s) { s.loggedIn = false; }), "login"},
      {"not logged in during the splash", with([](auto& s) { s.loggedIn = s.afterLaunch = false; }),
       "nothing"},
      {"disconnecting", with([](auto& s) { s.disconnecting = true; }), "nothing"},
      {"one-key notice", with([](auto& s) { s.oneKeyNotice = true; }), "nothing"},
      {"empty pane", base, "全屏 | 显示状态栏 ✓"},
      {"empty pane, full screen", with([](auto& s) { s.fullScreen = true, s.showStatusBar = false; }),
       "全屏 ✓ | 显示控制面板 | 显示状态栏"},
      {"assigned, not playing", with([](auto& s) { s.selectedNeedsLive = s.clickedHasCamera = true; }),
       "全屏 | 自动调整 | 抓拍 (off) | 录像 (off) | 停止显示 | 显示状态栏 ✓"},
      {"live, fit, recording",
       with([&](auto& s) { livePane(s), s.selectedFit = s.selectedRecording = true; }),
       "全屏 | 自动调整 ✓ | 抓拍 | 录像 ✓ | 停止显示 | 显示状态栏 ✓"},
      {"live but rebooting", with([&](auto& s) { livePane(s), s.clickedAlertState = 101; }),
       "全屏 | 自动调整 | 抓拍 (off) | 录像 (off) | 停止显示 | 显示状态栏 ✓"},
      {"full screen, switching quality",
       with([&](auto& s) { livePane(s), s.fullScreen = true, s.clickedChangingQuality = true; }),
       "全屏 ✓ | 自动调整 | 抓拍 | 录像 | 停止显示 (off) | 显示控制面板 | 显示状态栏 ✓"},
      {"outside every pane, selection assigned", with([](auto& s) { s.selectedNeedsLive = true; }),
       "全屏 | 自动调整 | 抓拍 (off) | 录像 (off) | 停止显示 | 显示状态栏 ✓"},
  };
  // EXPECT rather than ASSERT lets the remaining cases run after a mismatch, and `what` names the
  // one that failed.
  for (const auto& c : cases) EXPECT_EQ(describe(buildPaneMenu(c.state)), c.menu) << c.what;
}

}  // namespace
}  // namespace zo::liveview
