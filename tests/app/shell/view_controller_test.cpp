/*
 * Drives the main window's controller through launch, page changes, login, logout, quitting and
 * full screen, and checks what it shows on a recording view and asks of fake pages. A test first
 * prepares settings, users and fakes, then calls makeController, because launch already reads and
 * resets some of that state. Clicks act at once or leave work with the scheduler, which runs when
 * the test calls runDue or advance. Delays are therefore checked to the millisecond, usually one
 * step before the limit and again on it.
 */
#include <gtest/gtest.h>

#include "app/shell/core/GeneralSetsSingleClass.h"
#include "app/shell/core/Texts.h"
#include "app/shell/core/ViewController.h"
#include "shell_fixture.h"
#include "tests/app/scoped_tz.h"

namespace zo::shell::testing {
namespace {

const std::string kNobodyLabel = std::string(text::kUserPrefix) + text::kNobody;

TEST_F(ShellFixture, LaunchStartsLoggedOutWithSplashThenNormalWindow) {
  defaults->set(kUserHasLogined, true);  // left over from a crashed run
  makeController();
  EXPECT_FALSE(defaults->boolean(kUserHasLogined));
  EXPECT_EQ(view.userLabel, kNobodyLabel);
  EXPECT_EQ(controller->selectLineBtn(), kTagPreview);
  EXPECT_TRUE(controller->buttonOn(kTagPreview));
  EXPECT_EQ(controller->currentVC(), Page::LiveShow);

  controller->viewWillAppear();
  EXPECT_TRUE(view.splash);
  EXPECT_TRUE(view.splashStarting);
  // The expected rectangles fit a usable screen of 1440 × 875. The splash is centred on it: 480 +
  // 480 / 2 = 720 and 293.5 + 288 / 2 = 437.5. The normal window is 0.95 of it, 1368 × 831.25, and
  // the largest is 100 more each way, 1540 × 975.
  EXPECT_EQ(view.splashRect, (RectF{480, 293.5, 480, 288}));
  // The splash must last exactly 5000 ms. The live page is told that the launch is over at the
  // same moment, not earlier.
  scheduler.advance(4999);
  EXPECT_TRUE(view.splash);
  EXPECT_FALSE(live.notInLaunch);
  scheduler.advance(1);
  EXPECT_FALSE(view.splash);
  EXPECT_TRUE(live.notInLaunch);
  EXPECT_DOUBLE_EQ(view.normalRect.width, 1368);
  EXPECT_NEAR(view.normalRect.height, 831.25, 1e-3);
  EXPECT_EQ(view.minSize, (SizeF{1200, 800}));
  EXPECT_EQ(view.maxSize, (SizeF{1540, 975}));

  controller->viewWillAppear();  // a later appearance does not set the window up again
  EXPECT_FALSE(view.splash);
}

// Starts one second before a new year, so a single tick has to change every field of the text.
TEST_F(ShellFixture, ClockTicksEverySecondInLocalTime) {
  clock.setWallMs(1'704'067'199'000);  // 2023-12-31 23:59:59 UTC
  makeController();
  scheduler.runDue();
  EXPECT_EQ(view.clock, "2023-12-31 23:59:59");
  scheduler.advance(1000);
  EXPECT_EQ(view.clock, "2024-01-01 00:00:00");
}

TEST_F(ShellFixture, ClockFollowsATimeZoneSetWhileTheWindowIsOpen) {
  zo::test::ScopedTz zone("UTC");      // the zone the process started with; put back at the end
  clock.setWallMs(1'704'067'199'000);  // 2023-12-31 23:59:59 UTC
  makeController();
  scheduler.runDue();
  EXPECT_EQ(view.clock, "2023-12-31 23:59:59");
  // The machine's zone changed by someone else: nothing in this process says so.
  ::setenv("TZ", "JST-9", 1);
  // One second later it is midnight UTC. "JST-9" means nine hours ahead of UTC, as POSIX writes
  // the sign the other way round, hence 09:00:00. The test does not call tzset after the change,
  // so the controller's clock has to notice the new zone by itself.
  scheduler.advance(1000);
  EXPECT_EQ(view.clock, "2024-01-01 09:00:00");
}

struct GateCase {
  int tag;
  Page page;
};

// The three passes share one user table. The first finds it empty and creates "admin"; the later
// ones check the empty password against that stored user, which is why the same login works each
// time.
TEST_F(ShellFixture, GatedButtonsAskForLoginAndGoOnToTheChosenPage) {
  for (GateCase c :
       {GateCase{kTagLocalPlayBack, Page::LocalPlayBack}, GateCase{kTagOnlinePlayBack, Page::OnlinePlayBack},
        GateCase{kTagSetting, Page::Setting}}) {
    SCOPED_TRACE(pageName(c.page));
    // The previous pass left "admin" remembered; without this line the later passes would start
    // from a different state than the first.
    defaults->remove(kDefaultUserInformation);
    makeController();
    // The view is kept between passes, so transitions recorded earlier would hide whether this
    // click caused one.
    view.transitions.clear();
    controller->clickTheButton(c.tag);
    // Selected before the login is asked; nothing shown yet.
    EXPECT_TRUE(controller->buttonOn(c.tag));
    EXPECT_FALSE(controller->buttonOn(kTagPreview));
    EXPECT_TRUE(view.loginOpen);
    // The chosen page waits here while the login is open, and the page on show does not change. A
    // successful login moves to it and empties the slot.
    EXPECT_EQ(controller->ptesentToVC(), c.page);
    EXPECT_EQ(controller->currentVC(), Page::LiveShow);
    EXPECT_TRUE(view.transitions.empty());

    controller->clickForUserToLogin(view.lastLogin.chosen, "");
    EXPECT_FALSE(view.loginOpen);
    EXPECT_TRUE(defaults->boolean(kUserHasLogined));
    EXPECT_EQ(controller->currentVC(), c.page);
    EXPECT_FALSE(controller->ptesentToVC());

    // Logged in now: the next click goes straight through.
    controller->clickTheButton(kTagPreview);
    controller->clickTheButton(c.tag);
    EXPECT_FALSE(view.loginOpen);
    EXPECT_EQ(controller->currentVC(), c.page);
  }
}

TEST_F(ShellFixture, FirstRunLogsInTheDefaultUserAndTheHeaderNamesIt) {
  makeController();
  controller->clickTheButton(kTagSetting);
  EXPECT_TRUE(view.lastLogin.firstRun);
  EXPECT_FALSE(view.lastLogin.passwordEnabled);
  EXPECT_EQ(view.lastLogin.userNames, std::vector<std::string>{"admin"});
  // On a first run the typed text is not used: the stored user gets an empty password, as
  // verifyPassword confirms below.
  controller->clickForUserToLogin("admin", "typed but ignored");
  EXPECT_EQ(defaults->string(kDefaultUserInformation), "admin");
  ASSERT_EQ(users.allUsers().size(), 1u);
  EXPECT_EQ(users.allUsers()[0].rights, "admin");
  EXPECT_TRUE(users.verifyPassword("admin", ""));
  EXPECT_EQ(view.userLabel, std::string(text::kUserPrefix) + "admin");
  // Logging out names nobody again; the next login (now checked against the stored user) names it.
  controller->clickTheButton(kTagLogout);
  controller->clickForUserToLogout();
  EXPECT_EQ(view.userLabel, kNobodyLabel);
  login("admin", "");
  EXPECT_EQ(view.userLabel, std::string(text::kUserPrefix) + "admin");
}

// The button is selected before the login is answered, so a cancel has to undo that selection as
// well as drop the waiting page. A page left waiting could be opened by a later, unrelated login.
TEST_F(ShellFixture, CancelReselectsPreviewAndForgetsThePage) {
  makeController();
  controller->clickTheButton(kTagLocalPlayBack);
  controller->clickCancelForUserLogin();
  EXPECT_FALSE(view.loginOpen);
  EXPECT_TRUE(controller->buttonOn(kTagPreview));
  EXPECT_FALSE(controller->buttonOn(kTagLocalPlayBack));
  EXPECT_FALSE(controller->ptesentToVC());
  EXPECT_EQ(controller->currentVC(), Page::LiveShow);
  EXPECT_FALSE(defaults->boolean(kUserHasLogined));
}

TEST_F(ShellFixture, WrongPasswordShowsTheNoticeAndKeepsTheLoginOpen) {
  users.insertUser({"boss", "admin", 1}, "Secret");
  defaults->set(kDefaultUserInformation, "boss");
  makeController();
  controller->clickTheButton(kTagOnlinePlayBack);
  EXPECT_TRUE(view.lastLogin.passwordEnabled);
  EXPECT_EQ(view.lastLogin.chosen, "boss");

  // Passwords are compared with case. A failed try keeps both the login dialog and the waiting
  // page, so the correct password further down still leads to remote playback.
  controller->clickForUserToLogin("boss", "secret");  // case differs
  EXPECT_TRUE(view.tipOpen);
  EXPECT_EQ(view.lastTip, text::kWrongPassword);
  EXPECT_TRUE(view.loginOpen);
  EXPECT_TRUE(controller->dialogOpen(Dialog::Login));
  EXPECT_FALSE(defaults->boolean(kUserHasLogined));
  EXPECT_EQ(controller->currentVC(), Page::LiveShow);

  // The notice and the login are tracked as separate dialogs; closing the notice must not mark the
  // login as closed.
  controller->windowWillClose(Dialog::Tip);  // the notice's OK
  EXPECT_TRUE(controller->dialogOpen(Dialog::Login));
  controller->clickForUserToLogin("boss", "Secret");
  EXPECT_FALSE(view.loginOpen);
  EXPECT_EQ(view.userLabel, std::string(text::kUserPrefix) + "boss");
  EXPECT_EQ(controller->currentVC(), Page::OnlinePlayBack);
}

// While nobody is logged in, these two buttons lead to the login and neither takes the selection.
// Neither has a page to go on to, so the window stays on the live view after the login.
TEST_F(ShellFixture, LogoutAndAutoAddButtonsOpenTheLoginWhenLoggedOut) {
  makeController();
  controller->clickTheButton(kTagLogout);
  EXPECT_TRUE(view.loginOpen);
  EXPECT_FALSE(view.logoutOpen);
  EXPECT_FALSE(controller->buttonOn(kTagLogout));
  EXPECT_FALSE(controller->ptesentToVC());
  // Closes the first login so that the open dialog seen next can be due to the auto-add click
  // alone.
  controller->clickCancelForUserLogin();

  controller->clickTheButton(kTagAutoAdd);
  EXPECT_TRUE(view.loginOpen);
  EXPECT_FALSE(controller->buttonOn(kTagAutoAdd));
  controller->clickForUserToLogin("admin", "");
  EXPECT_EQ(controller->currentVC(), Page::LiveShow);  // no page, and no add started by itself
  EXPECT_FALSE(live.oneKeyAdding);
}

TEST_F(ShellFixture, LogoutFromSettingsReturnsToPreview) {
  makeController();
  login();
  controller->clickTheButton(kTagSetting);
  ASSERT_EQ(controller->currentVC(), Page::Setting);
  controller->clickTheButton(kTagLogout);
  EXPECT_TRUE(view.logoutOpen);
  EXPECT_TRUE(controller->buttonOn(kTagSetting));  // 1005 does not take the selection
  // Lets the fake live page read the login flag at the moment it is told of the logout. The single
  // recorded false below proves that the flag was cleared before the call.
  live.loggedIn = [this] { return defaults->boolean(kUserHasLogined); };
  controller->clickForUserToLogout();
  EXPECT_FALSE(view.logoutOpen);
  EXPECT_FALSE(defaults->boolean(kUserHasLogined));
  // The live page hears of it once, with the user already gone (it ends talk and listening).
  EXPECT_EQ(live.logOuts, std::vector<bool>{false});
  // Logging out clears the login flag but keeps the remembered name, from which the next login
  // dialog takes its preselected user.
  EXPECT_EQ(defaults->string(kDefaultUserInformation), "admin");
  EXPECT_EQ(controller->currentVC(), Page::LiveShow);
  EXPECT_TRUE(controller->buttonOn(kTagPreview));
  EXPECT_FALSE(controller->buttonOn(kTagSetting));
  EXPECT_EQ(view.userLabel, kNobodyLabel);
}

struct QuitCase {
  std::vector<int> states;
  int64_t delayMs;
};

// The wait depends on the cameras' states. With no cameras, or with states 1, 0 and 5, the end
// comes after 1500 ms; a single camera in state 4 makes it 50 ms.
TEST_F(ShellFixture, QuitShowsTheSplashAndEndsAfterTheRightDelay) {
  for (QuitCase c : {QuitCase{{}, 1500}, QuitCase{{1, 0, 5}, 1500}, QuitCase{{1, 4}, 50}}) {
    // A fresh view, because terminated would otherwise still be set from the previous pass.
    view = RecordingView();
    cameras.states = c.states;
    makeController();
    controller->clickTheButton(kTagQuit);
    EXPECT_EQ(setting.resigns > 0, true);
    EXPECT_TRUE(view.quitOpen);
    EXPECT_FALSE(controller->buttonOn(kTagQuit));
    controller->clickForQuitApp();
    EXPECT_FALSE(view.quitOpen);
    // The splash is put up by scheduled work, not inside the click. runDue runs it without moving
    // time, so the delay below still counts in full from the confirmation.
    scheduler.runDue();
    EXPECT_TRUE(view.splash);
    EXPECT_FALSE(view.splashStarting);
    scheduler.advance(c.delayMs - 1);
    EXPECT_FALSE(view.terminated);
    scheduler.advance(1);
    EXPECT_TRUE(view.terminated);
  }
}

// The window stays while a recording is still being saved, however long the quit's own wait.
TEST_F(ShellFixture, QuitWaitsForTheRecordingsToBeSaved) {
  // Makes the fake keep the completion callback instead of calling it, as if a recording were
  // still being written.
  live.holdSaves = true;
  makeController();
  controller->quitNow();
  scheduler.advance(60'000);
  EXPECT_FALSE(view.terminated);
  ASSERT_TRUE(live.saved);
  // The wait is long over by now, so the callback itself must end the program; no further timer is
  // run.
  live.saved();
  EXPECT_TRUE(view.terminated);
}

// Leaving remote playback normally starts a hand-back and waits for it, as the next test shows. A
// quit moves to the live view at once, even with three searched cameras, and leaves no polling
// behind.
TEST_F(ShellFixture, QuitFromRemotePlaybackSkipsTheHandBack) {
  makeController();
  login();
  controller->clickTheButton(kTagOnlinePlayBack);
  online.searched = 3;
  controller->quitNow();
  EXPECT_EQ(controller->currentVC(), Page::LiveShow);
  EXPECT_EQ(online.handBacks, 0);
  EXPECT_FALSE(controller->handBackPolling());
}

// Leaving happens in two stages. The click clears, stops and starts the hand-back at once and
// notes the target page; the blocking notice then comes from scheduled work, and the page changes
// 1500 ms after the click.
TEST_F(ShellFixture, LeavingRemotePlaybackWaitsForTheHandBack) {
  makeController();
  login();
  controller->clickTheButton(kTagOnlinePlayBack);
  ASSERT_EQ(controller->currentVC(), Page::OnlinePlayBack);
  online.searched = 2;

  controller->clickTheButton(kTagSetting);
  EXPECT_EQ(online.clears, 1);
  EXPECT_EQ(online.stops, 1);
  EXPECT_EQ(online.handBacks, 1);
  EXPECT_EQ(controller->needPresentToVC(), Page::Setting);
  scheduler.runDue();
  EXPECT_TRUE(view.blockingNotice);
  EXPECT_EQ(view.noticeText, text::kStoppingPlayback);
  // Right clicks are turned off on the page while it waits, since it stays on show under the
  // notice.
  EXPECT_FALSE(online.canRightMouseDown);
  EXPECT_EQ(controller->currentVC(), Page::OnlinePlayBack);
  scheduler.advance(1499);
  EXPECT_EQ(controller->currentVC(), Page::OnlinePlayBack);
  EXPECT_TRUE(view.blockingNotice);
  scheduler.advance(1);
  EXPECT_EQ(controller->currentVC(), Page::Setting);
  EXPECT_FALSE(view.blockingNotice);
  EXPECT_FALSE(controller->needPresentToVC());
  EXPECT_FALSE(controller->handBackPolling());
  // A poll or settle timer left running would make this two.
  EXPECT_EQ(scheduler.pendingTimers(), 1u);  // only the clock

  // With nothing to hand back the switch is immediate.
  controller->clickTheButton(kTagOnlinePlayBack);
  controller->clickTheButton(kTagPreview);
  EXPECT_EQ(controller->currentVC(), Page::LiveShow);
}

// Covers two ways to disturb a running hand-back: a click on another page, which must not replace
// the first target, and a quit, which must cancel the pending switch and remove the notice.
TEST_F(ShellFixture, QuitDuringTheHandBackWaitStaysOnTheLiveView) {
  makeController();
  login();
  controller->clickTheButton(kTagOnlinePlayBack);
  online.searched = 1;
  controller->clickTheButton(kTagSetting);
  scheduler.advance(500);                         // polling done, settling
  controller->clickTheButton(kTagLocalPlayBack);  // cannot overtake the hand-back
  EXPECT_EQ(controller->needPresentToVC(), Page::Setting);
  controller->quitNow();
  EXPECT_EQ(controller->currentVC(), Page::LiveShow);
  EXPECT_FALSE(view.blockingNotice);
  // Goes past both ends: the switch would have been due 1000 ms from here, as 500 of its 1500 have
  // passed, and the quit's own wait is at most 1500. Had the switch survived the quit, it would
  // have shown by now.
  scheduler.advance(2000);
  EXPECT_EQ(controller->currentVC(), Page::LiveShow);  // the dropped switch never comes
  EXPECT_TRUE(view.terminated);
}

// The controller installs these callbacks on the pages while it loads. The settings callback
// reloads the live tree when the page's refresh flag is set and then clears the flag, so calling
// it twice for one change reloads once.
TEST_F(ShellFixture, SettingsChangesReloadTheLiveTree) {
  makeController();
  ASSERT_TRUE(setting.finalNeedLiveShowRefrenshDataBlock);
  setting.needRefresh = true;
  setting.finalNeedLiveShowRefrenshDataBlock();
  EXPECT_EQ(live.reloads, 1);
  EXPECT_FALSE(setting.needRefresh);
  setting.finalNeedLiveShowRefrenshDataBlock();  // nothing changed since
  EXPECT_EQ(live.reloads, 1);
  ASSERT_TRUE(live.loginInSuccessBlock);
  // No such user is in the table: the label takes the name it is handed, without a lookup.
  live.loginInSuccessBlock("guard");
  EXPECT_EQ(view.userLabel, std::string(text::kUserPrefix) + "guard");
}

// Pins down when the settings page is told of being shown or left. The first pair comes from
// opening it and going to local playback, the second from opening it again and confirming the
// quit. The repeated click, the minimise round trip and the quit dialog itself add nothing.
TEST_F(ShellFixture, SettingsPageHearsOnlyWhenTheWindowShowsItOrLeavesIt) {
  makeController();
  login();
  controller->clickTheButton(kTagSetting);
  controller->clickTheButton(kTagSetting);  // already on show
  controller->windowWillMiniaturize();      // a minimise round trip is no leaving
  controller->windowDidDeminiaturize();
  controller->clickTheButton(kTagLocalPlayBack);
  controller->clickTheButton(kTagSetting);
  controller->prensentToWindowForQuitApp();
  EXPECT_EQ(setting.resigns, 1);
  controller->clickForQuitApp();  // the quit goes to the live view
  EXPECT_EQ(setting.activations, (std::vector<std::string>{"show", "leave", "show", "leave"}));
}

TEST_F(ShellFixture, MiniaturiseInFullScreenLeavesItFirstAndComesBack) {
  auto& sets = GeneralSetsSingleClass::shareGeneralSetsSingleClass();
  // The settings object is shared by the whole process, so state from an earlier test would
  // otherwise leak in.
  sets.resetForTests();
  makeController();
  view.fullScreen = true;
  // The test delivers the window's own notifications by hand, here and below; setting the view's
  // flag does not tell the controller.
  controller->windowWillEnterFullScreen();
  controller->clickCustomMiniaturizeBtn();
  EXPECT_FALSE(view.fullScreen);
  // Full screen is left at once, but the minimise follows 1000 ms later. Restoring the window then
  // has to bring full screen back, so the controller must remember it across the minimise.
  scheduler.advance(999);
  EXPECT_EQ(std::count(view.calls.begin(), view.calls.end(), "miniaturize"), 0);
  scheduler.advance(1);
  EXPECT_EQ(std::count(view.calls.begin(), view.calls.end(), "miniaturize"), 1);
  controller->windowWillMiniaturize();
  EXPECT_TRUE(sets.isInMiniaturizeState);
  controller->windowDidDeminiaturize();
  EXPECT_FALSE(sets.isInMiniaturizeState);
  EXPECT_TRUE(view.fullScreen);
}

// Escape leaves full screen, however it was entered; in a normal window it does nothing.
TEST_F(ShellFixture, EscapeLeavesFullScreenOnly) {
  makeController();
  controller->cancelOperation();
  EXPECT_FALSE(view.fullScreen);
  EXPECT_EQ(std::count(view.calls.begin(), view.calls.end(), "toggle full screen"), 0);
  controller->clickCustomZoomBtn();
  ASSERT_TRUE(view.fullScreen);
  // Here full screen came from the zoom button. The controller is told of entering and later of
  // leaving, so the last Escape meets a normal window and must not toggle it again.
  controller->windowWillEnterFullScreen();
  controller->cancelOperation();
  EXPECT_FALSE(view.fullScreen);
  controller->windowWillExitFullScreen();
  controller->cancelOperation();  // a second press stays in the normal window
  EXPECT_FALSE(view.fullScreen);
}

// Answers true when no camera is logged in, so an empty list gives true. Of the states tried, 4 is
// the one that counts as logged in, and one such camera is enough to turn the answer, in line with
// the shorter quit wait tested above.
TEST(ViewControllerStatic, LoggedInCameraCheck) {
  EXPECT_TRUE(ViewController::checkIfAllCameraIsNotInLogWinithCamerasArray({}));
  EXPECT_TRUE(ViewController::checkIfAllCameraIsNotInLogWinithCamerasArray({0, 1, 3, 5, -7, -8}));
  EXPECT_FALSE(ViewController::checkIfAllCameraIsNotInLogWinithCamerasArray({1, 4}));
}

}  // namespace
}  // namespace zo::shell::testing
