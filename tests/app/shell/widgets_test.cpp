// The main window's widgets driven with QTest on the offscreen platform, over a ManualScheduler so
// the timed steps run without waiting.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/shell/core/MemoryStores.h"
#include "app/shell/core/OneKeyAdd.h"
#include "app/shell/core/Texts.h"
#include "app/shell/qt/Dialogs.h"
#include "app/shell/qt/MainWindow.h"
#include "app/shell/qt/Overlays.h"
#include "app/shell/qt/PlaceholderPages.h"
#include "app/shell/qt/WorkWhileDrawn.h"
#include "shell_fixture.h"
#include "tests/app/qt_test_app.h"
#include "zo_test_paths.h"

// Font configuration keeps its caches for the life of the process; not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace zo::shell::testing {
namespace {

QApplication& app() { return zo::test::qtTestApp(); }

QString qs(const char* s) { return QString::fromUtf8(s); }

// Lets deleteLater() and queued calls run.
void settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A live page whose recordings take their time to be saved at quit, when asked to.
class SavingLiveShow : public LiveShowPlaceholder {
 public:
  void finishRecordingsForQuit(std::function<void()> done) override {
    if (holdQuit)
      saved = std::move(done);
    else
      done();
  }
  bool holdQuit = false;
  std::function<void()> saved;
};

class WidgetsTest : public ShellFixture {
 protected:
  void SetUp() override {
    app();
    ShellFixture::SetUp();
    Overlays::shared().setScheduler(&scheduler);
    window = std::make_unique<MainWindow>();
    live = new SavingLiveShow;
    local = new LocalPlayBackPlaceholder;
    remote = new OnlinePlayBackPlaceholder;
    settings = new SettingPlaceholder;
    window->addPage(Page::LiveShow, live);
    window->addPage(Page::LocalPlayBack, local);
    window->addPage(Page::OnlinePlayBack, remote);
    window->addPage(Page::Setting, settings);
    window->setTerminateHandler([this] { ++terminations; });
  }
  void start() {
    controller = std::make_unique<ViewController>(ViewController::Deps{
        scheduler, clock, *defaults, users, *window, Pages{live, local, remote, settings}, &cameras});
    window->setController(controller.get());
    controller->viewDidLoad();
    controller->viewWillAppear();
    window->show();
    scheduler.advance(ViewController::kSplashMs);
    settle();
  }
  void TearDown() override {
    window->setController(nullptr);
    controller.reset();
    window.reset();
    settle();
    Overlays::shared().setScheduler(nullptr);
  }
  void click(QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
  }
  UserLoginWindowController* loginDialog() {
    return qobject_cast<UserLoginWindowController*>(window->dialog(Dialog::Login).data());
  }

  std::unique_ptr<MainWindow> window;
  SavingLiveShow* live = nullptr;
  LocalPlayBackPlaceholder* local = nullptr;
  OnlinePlayBackPlaceholder* remote = nullptr;
  SettingPlaceholder* settings = nullptr;
  int terminations = 0;
};

TEST_F(WidgetsTest, SplashSwallowsClicksUntilTheNormalWindow) {
  controller = std::make_unique<ViewController>(ViewController::Deps{
      scheduler, clock, *defaults, users, *window, Pages{live, local, remote, settings}, &cameras});
  window->setController(controller.get());
  controller->viewDidLoad();
  controller->viewWillAppear();
  window->show();
  settle();
  ASSERT_TRUE(window->launchView()->isVisible());
  EXPECT_EQ(window->findChild<QLabel*>("details_Label")->text(), qs(text::kLoading));
  // Whatever the pointer is over, the click lands on the cover, not on a control.
  for (QPoint p : {QPoint(5, 5), QPoint(window->width() / 2, window->height() / 2),
                   QPoint(window->width() - 3, window->height() - 3)}) {
    QWidget* hit = window->childAt(p);
    EXPECT_EQ(hit, window->canNotButton());
    if (hit) QTest::mouseClick(hit, Qt::LeftButton);
  }
  EXPECT_FALSE(controller->dialogOpen(Dialog::Login));
  EXPECT_EQ(window->size(), window->minimumSize());  // the splash size is fixed
  scheduler.advance(ViewController::kSplashMs);
  settle();
  EXPECT_FALSE(window->launchView()->isVisible());
  EXPECT_FALSE(window->canNotButton()->isVisible());
  EXPECT_TRUE(live->notInLaunch);
  // At least its minimum, and on the screen: 1200 x 800 where there is room, less on the test
  // platform's 800 x 800 screen.
  EXPECT_GE(window->width(), Overlays::minimumWindowSize(window.get()).width());
  EXPECT_GE(window->height(), Overlays::minimumWindowSize(window.get()).height());
  EXPECT_LE(window->height(), window->screen()->availableGeometry().height());
  QPoint buttonCentre = window->topButton(kTagLocalPlayBack)->mapTo(window.get(), QPoint(30, 30));
  EXPECT_EQ(window->childAt(buttonCentre), window->topButton(kTagLocalPlayBack));
}

TEST_F(WidgetsTest, GatedButtonAsksForLoginThenShowsThePage) {
  start();
  EXPECT_EQ(window->currentPage(), live);
  click(window->topButton(kTagLocalPlayBack));
  EXPECT_TRUE(window->topButton(kTagLocalPlayBack)->isChecked());
  EXPECT_FALSE(window->topButton(kTagPreview)->isChecked());
  UserLoginWindowController* login = loginDialog();
  ASSERT_NE(login, nullptr);
  EXPECT_TRUE(login->isVisible());
  EXPECT_EQ(login->windowModality(), Qt::ApplicationModal);
  EXPECT_EQ(login->userNamePopBtn()->currentText(), "admin");
  EXPECT_FALSE(login->passwordTF()->isEnabled());  // first run
  EXPECT_EQ(login->passwordTF()->echoMode(), QLineEdit::Password);
  // The film covers the window and freezes its size.
  ASSERT_NE(Overlays::shared().film(), nullptr);
  EXPECT_EQ(window->minimumSize(), window->maximumSize());
  // A picture of the dialog for a person to look at.
  login->grab().save(QString(ZO_BINARY_DIR) + "/shell_login_dialog.png");
  // Centred over the main window.
  EXPECT_NEAR(login->geometry().center().x(), window->geometry().center().x(), 2);

  click(login->sureBtn());
  EXPECT_EQ(loginDialog(), nullptr);
  EXPECT_EQ(window->currentPage(), local);
  EXPECT_EQ(Overlays::shared().film(), nullptr);
  EXPECT_EQ(window->minimumSize(), Overlays::minimumWindowSize(window.get()));
  // The first run logs in the default user, and the header names it.
  EXPECT_EQ(window->userLabel()->text(), qs(text::kUserPrefix) + "admin");
}

TEST_F(WidgetsTest, CancelledLoginKeepsThePreview) {
  start();
  click(window->topButton(kTagSetting));
  ASSERT_NE(loginDialog(), nullptr);
  click(loginDialog()->cancelBtn());
  EXPECT_EQ(loginDialog(), nullptr);
  EXPECT_EQ(window->currentPage(), live);
  EXPECT_TRUE(window->topButton(kTagPreview)->isChecked());
  EXPECT_FALSE(window->topButton(kTagSetting)->isChecked());

  click(window->topButton(kTagSetting));  // Esc acts as Cancel
  ASSERT_NE(loginDialog(), nullptr);
  QTest::keyClick(loginDialog(), Qt::Key_Escape);
  settle();
  EXPECT_EQ(loginDialog(), nullptr);
  EXPECT_TRUE(window->topButton(kTagPreview)->isChecked());
  EXPECT_FALSE(controller->ptesentToVC());
}

TEST_F(WidgetsTest, WrongPasswordShowsTheNestedNotice) {
  users.insertUser({"boss", "admin", 1}, "Secret");
  defaults->set(kDefaultUserInformation, "boss");
  start();
  click(window->topButton(kTagOnlinePlayBack));
  UserLoginWindowController* login = loginDialog();
  ASSERT_NE(login, nullptr);
  EXPECT_TRUE(login->passwordTF()->isEnabled());
  EXPECT_EQ(login->userNamePopBtn()->currentText(), "boss");
  QTest::keyClicks(login->passwordTF(), "secret");
  click(login->sureBtn());

  auto* tip = qobject_cast<TipOfDevManageWindowController*>(window->dialog(Dialog::Tip).data());
  ASSERT_NE(tip, nullptr);
  EXPECT_TRUE(tip->isVisible());
  EXPECT_EQ(tip->tipContentLabel()->text(), qs(text::kWrongPassword));
  EXPECT_EQ(tip->titleLabel()->text(), qs(text::kTitleTip));
  EXPECT_TRUE(login->isVisible());
  click(tip->sureBtn());
  EXPECT_EQ(window->dialog(Dialog::Tip), nullptr);
  ASSERT_EQ(loginDialog(), login);  // still open and modal
  EXPECT_TRUE(login->isVisible());
  EXPECT_EQ(login->windowModality(), Qt::ApplicationModal);
  EXPECT_EQ(Overlays::shared().film(), nullptr);  // the notice's closing took the film
  EXPECT_EQ(window->currentPage(), live);

  login->passwordTF()->clear();
  QTest::keyClicks(login->passwordTF(), "Secret");
  click(login->sureBtn());
  EXPECT_EQ(loginDialog(), nullptr);
  EXPECT_EQ(window->currentPage(), remote);
  EXPECT_EQ(window->userLabel()->text(), qs(text::kUserPrefix) + "boss");
}

// The login by keyboard alone: the cursor starts in the password field, Return there goes the way
// of "确定" (a wrong password gets its notice, which Return or Escape closes, the login staying
// open), and Escape is "取消".
TEST_F(WidgetsTest, TheLoginAnswersTheKeyboardAsItsButtons) {
  users.insertUser({"boss", "admin", 1}, "Secret");
  defaults->set(kDefaultUserInformation, "boss");
  start();
  auto focused = [] { return QApplication::focusWidget(); };
  auto press = [&](Qt::Key key) {
    ASSERT_NE(focused(), nullptr);
    QTest::keyClick(focused(), key);
    settle();
  };
  for (Qt::Key closeNotice : {Qt::Key_Return, Qt::Key_Escape}) {
    click(window->topButton(kTagOnlinePlayBack));
    UserLoginWindowController* login = loginDialog();
    ASSERT_NE(login, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(login));
    EXPECT_EQ(focused(), login->passwordTF());
    QTest::keyClicks(focused(), "secret");
    press(Qt::Key_Return);
    auto* tip = window->dialog(Dialog::Tip).data();
    ASSERT_NE(tip, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(tip));
    press(closeNotice);
    EXPECT_EQ(window->dialog(Dialog::Tip), nullptr);
    ASSERT_EQ(loginDialog(), login);
    // X hands the keyboard back to the login when the notice closes; the offscreen platform
    // activates nothing by itself, so the test does it.
    login->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(login));
    EXPECT_EQ(focused(), login->passwordTF());
    press(Qt::Key_Escape);
    EXPECT_EQ(loginDialog(), nullptr);
    EXPECT_EQ(window->currentPage(), live);
    EXPECT_TRUE(window->topButton(kTagPreview)->isChecked());
  }
  click(window->topButton(kTagOnlinePlayBack));
  ASSERT_TRUE(QTest::qWaitForWindowActive(loginDialog()));
  QTest::keyClicks(focused(), "Secret");
  press(Qt::Key_Enter);
  EXPECT_EQ(loginDialog(), nullptr);
  EXPECT_EQ(window->currentPage(), remote);
  EXPECT_EQ(window->userLabel()->text(), qs(text::kUserPrefix) + "boss");
}

// The log-out and quit confirmations: Escape is "取消", Return is "确定".
TEST_F(WidgetsTest, ConfirmationsTakeReturnAndEscape) {
  start();
  login();
  auto press = [&](Dialog kind, Qt::Key key) {
    QWidget* d = window->dialog(kind).data();
    ASSERT_NE(d, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(d));
    QTest::keyClick(QApplication::focusWidget(), key);
    settle();
  };
  click(window->topButton(kTagLogout));
  press(Dialog::Logout, Qt::Key_Escape);
  EXPECT_EQ(window->dialog(Dialog::Logout), nullptr);
  EXPECT_TRUE(defaults->boolean(kUserHasLogined));
  click(window->topButton(kTagLogout));
  press(Dialog::Logout, Qt::Key_Return);
  EXPECT_EQ(window->dialog(Dialog::Logout), nullptr);
  EXPECT_FALSE(defaults->boolean(kUserHasLogined));

  click(window->topButton(kTagQuit));
  press(Dialog::QuitApp, Qt::Key_Escape);
  EXPECT_EQ(window->dialog(Dialog::QuitApp), nullptr);
  EXPECT_FALSE(controller->quitting());
  click(window->topButton(kTagQuit));
  press(Dialog::QuitApp, Qt::Key_Return);
  scheduler.runDue();
  settle();
  EXPECT_TRUE(controller->quitting());
}

TEST_F(WidgetsTest, LogOutThenQuit) {
  start();
  login();
  click(window->topButton(kTagSetting));
  ASSERT_EQ(window->currentPage(), settings);

  click(window->topButton(kTagLogout));
  auto* logout = qobject_cast<UserLogoutWindowController*>(window->dialog(Dialog::Logout).data());
  ASSERT_NE(logout, nullptr);
  EXPECT_EQ(logout->tipContentLabel()->text(), qs(text::kConfirmLogout));
  EXPECT_EQ(logout->tipContentLabel()->objectName(), "noticeLabel");
  click(logout->sureBtn());
  EXPECT_EQ(window->dialog(Dialog::Logout), nullptr);
  EXPECT_EQ(window->currentPage(), live);
  EXPECT_TRUE(window->topButton(kTagPreview)->isChecked());
  EXPECT_FALSE(defaults->boolean(kUserHasLogined));

  click(window->topButton(kTagQuit));
  auto* quit = qobject_cast<QuitAppNoitceWindowController*>(window->dialog(Dialog::QuitApp).data());
  ASSERT_NE(quit, nullptr);
  click(quit->cancelBtn());
  EXPECT_EQ(window->dialog(Dialog::QuitApp), nullptr);
  EXPECT_FALSE(controller->quitting());

  click(window->findChild<QPushButton*>("custom_closeBtn"));  // the title strip's close asks too
  quit = qobject_cast<QuitAppNoitceWindowController*>(window->dialog(Dialog::QuitApp).data());
  ASSERT_NE(quit, nullptr);
  EXPECT_EQ(quit->tipContentLabel()->text(), qs(text::kConfirmQuit));
  click(quit->sureBtn());
  scheduler.runDue();
  settle();
  EXPECT_TRUE(window->launchView()->isVisible());
  EXPECT_EQ(window->findChild<QLabel*>("details_Label")->text(), qs(text::kQuitting));
  scheduler.advance(ViewController::kQuitIdleMs - 1);
  EXPECT_EQ(terminations, 0);
  scheduler.advance(1);
  EXPECT_EQ(terminations, 1);
}

// Closing the window from outside (the window manager, a session ending) while the quit waits for
// recordings to be saved does not cut the wait short: the window goes once they are saved.
TEST_F(WidgetsTest, ClosingTheWindowDuringTheQuitWaitsForTheRecordings) {
  start();
  live->holdQuit = true;
  click(window->topButton(kTagQuit));
  auto* quit = qobject_cast<QuitAppNoitceWindowController*>(window->dialog(Dialog::QuitApp).data());
  ASSERT_NE(quit, nullptr);
  click(quit->sureBtn());
  scheduler.advance(ViewController::kQuitIdleMs);
  settle();
  ASSERT_TRUE(controller->quitting());
  EXPECT_FALSE(window->close());
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(terminations, 0);
  ASSERT_TRUE(live->saved);
  live->saved();
  EXPECT_EQ(terminations, 1);
  EXPECT_TRUE(window->close());  // once the quit ends the window, it closes
}

TEST_F(WidgetsTest, LeavingRemotePlaybackShowsTheHandBackWait) {
  start();
  login();
  click(window->topButton(kTagOnlinePlayBack));
  ASSERT_EQ(window->currentPage(), remote);
  remote->searched = 2;
  click(window->topButton(kTagSetting));
  scheduler.runDue();
  settle();
  ASSERT_NE(Overlays::shared().notice(), nullptr);
  EXPECT_EQ(Overlays::shared().noticeLabel()->text(), qs(text::kStoppingPlayback));
  EXPECT_NE(Overlays::shared().cover(), nullptr);  // blocking
  EXPECT_EQ(Overlays::shared().notice()->size(), QSize(360, 100));
  EXPECT_EQ(window->currentPage(), remote);
  EXPECT_EQ(remote->handedBack, 2u);
  scheduler.advance(ViewController::kHandBackSettleMs);
  settle();
  EXPECT_EQ(window->currentPage(), settings);
  EXPECT_EQ(Overlays::shared().notice(), nullptr);
  EXPECT_EQ(Overlays::shared().cover(), nullptr);
}

TEST_F(WidgetsTest, OneKeyAddShowsItsNoticeAndIgnoresASecondClick) {
  start();
  login();
  MemoryDeviceStore devices;
  int searches = 0;
  struct NoSearch : LanSearch {
    void start(std::function<void(const SearchAnswer&)>) override {}
    void stop() override {}
  };
  OneKeyAdd::Hooks hooks;
  hooks.liveIsCurrent = [this] { return controller->currentVC() == Page::LiveShow; };
  hooks.timedNotice = [this](double s, bool canTouch, const std::string& t) {
    window->addTimedProgressView(s, canTouch, t);
  };
  OneKeyAdd add(
      scheduler,
      [&] {
        ++searches;
        return std::make_unique<NoSearch>();
      },
      devices, *live, hooks);
  controller->setOneKeyAdd(&add);

  click(window->topButton(kTagAutoAdd));
  scheduler.runDue();
  EXPECT_FALSE(window->topButton(kTagAutoAdd)->isChecked());
  ASSERT_NE(Overlays::shared().notice(), nullptr);
  EXPECT_EQ(Overlays::shared().noticeLabel()->text(), qs(text::kOneKeyAdding));
  EXPECT_NE(Overlays::shared().cover(), nullptr);
  EXPECT_TRUE(live->oneKeyAdding);
  EXPECT_EQ(searches, 1);
  controller->clickTheButton(kTagAutoAdd);  // under way: nothing, not even a notice
  scheduler.runDue();
  EXPECT_EQ(searches, 1);
  EXPECT_EQ(window->findChildren<QWidget*>("NoticeBox").size(), 1);

  scheduler.advance(OneKeyAdd::kSearchMs);
  settle();
  EXPECT_EQ(Overlays::shared().notice(), nullptr);
  EXPECT_FALSE(live->oneKeyAdding);
  EXPECT_EQ(live->refreshes, 1);
  EXPECT_TRUE(live->lastRefreshNow);
  controller->setOneKeyAdd(nullptr);
}

TEST_F(WidgetsTest, TimedNoticesReplaceEachOther) {
  start();
  Overlays& o = Overlays::shared();
  o.addTimedProgressView(window.get(), 1.0, false, qs("设置成功!"));
  ASSERT_NE(o.notice(), nullptr);
  EXPECT_EQ(o.noticeLabel()->text(), qs("设置成功!"));
  EXPECT_NE(o.film(), nullptr);
  QPoint centre = o.notice()->geometry().center();
  EXPECT_NEAR(centre.x(), window->width() / 2, 1);
  EXPECT_NEAR(centre.y(), window->height() / 2, 1);

  scheduler.advance(500);
  o.addTimedProgressView(window.get(), 1.0, false, qs("设置失败!"));
  settle();
  EXPECT_EQ(o.noticeLabel()->text(), qs("设置失败!"));  // replaced at once
  EXPECT_EQ(window->findChildren<QWidget*>("NoticeBox").size(), 1);
  scheduler.advance(500);  // the first notice's removal belongs to it alone: the second stays
  settle();
  ASSERT_NE(o.notice(), nullptr);
  EXPECT_EQ(o.noticeLabel()->text(), qs("设置失败!"));
  EXPECT_NE(o.film(), nullptr);
  scheduler.advance(500);  // the second's full second is up
  settle();
  EXPECT_EQ(o.notice(), nullptr);
  EXPECT_EQ(o.film(), nullptr);
  EXPECT_EQ(window->minimumSize(), Overlays::minimumWindowSize(window.get()));

  // A notice that lets clicks through leaves the film and the window limits alone.
  o.addTimedProgressView(window.get(), 1.5, true, qs("设备未连接！"));
  EXPECT_EQ(o.film(), nullptr);
  EXPECT_EQ(o.cover(), nullptr);
  scheduler.advance(1500);
  settle();
  EXPECT_EQ(o.notice(), nullptr);
}

// A notice stays centred when the window changes size under it (one shown while the window is
// still coming up, or one that lets the window be resized), and a message longer than the box's
// lines (a file's path) makes the box taller instead of being cut off.
TEST_F(WidgetsTest, NoticesFollowTheWindowAndHoldTheirWholeMessage) {
  start();
  Overlays& o = Overlays::shared();
  const QString path =
      qs("/home/operator/.local/share/a-rather-long-folder/and-another-one-below-it/"
         "and-a-third-one-below-that/Config/defaults.json.corrupt-1797310440");
  o.addTimedProgressView(window.get(), 15.0, true,
                         qs("设置文件无法读取，本次使用默认设置；原文件已另存为：") + path);
  ASSERT_NE(o.notice(), nullptr);
  EXPECT_GT(o.notice()->height(), 100);
  EXPECT_TRUE(o.notice()->rect().contains(o.noticeLabel()->geometry()));
  EXPECT_GE(o.noticeLabel()->height(), o.noticeLabel()->heightForWidth(o.noticeLabel()->width()));
  for (const QSize size : {window->size() + QSize(300, 200), window->minimumSize()}) {
    window->resize(size);
    settle();
    const QRect box = o.notice()->geometry();
    EXPECT_NEAR(box.center().x(), window->width() / 2, 1) << size.width();
    EXPECT_NEAR(box.center().y(), window->height() / 2, 1) << size.height();
    EXPECT_TRUE(window->rect().contains(box));
  }
}

// Two pages' notices through the notices port: the first page's timed removal leaves the second
// page's notice up; a second blocking notice takes the first one's cover with it, so one removal
// leaves nothing that swallows clicks.
TEST_F(WidgetsTest, NoticesHaveOwners) {
  start();
  WindowNotices notices(Overlays::shared(), window.get());
  int pageA = 0, pageB = 0;
  notices.showFor(&pageA, 1.0, false, "A");
  scheduler.advance(500);
  notices.showFor(&pageB, 2.0, false, "B");
  scheduler.advance(500);  // A's time is up: B's notice stays
  settle();
  ASSERT_NE(Overlays::shared().notice(), nullptr);
  EXPECT_EQ(Overlays::shared().noticeLabel()->text(), qs("B"));
  notices.remove(&pageA);  // not A's any more: nothing
  EXPECT_NE(Overlays::shared().notice(), nullptr);
  scheduler.advance(1500);
  settle();
  EXPECT_EQ(Overlays::shared().notice(), nullptr);
  EXPECT_EQ(Overlays::shared().cover(), nullptr);

  notices.show(&pageA, true, "first");
  notices.show(&pageB, true, "second");
  settle();
  EXPECT_EQ(window->findChildren<QPushButton*>("TouchCover").size(), 1);
  EXPECT_EQ(window->findChildren<QWidget*>("NoticeBox").size(), 1);
  notices.remove(&pageB);
  settle();
  EXPECT_TRUE(window->findChildren<QPushButton*>("TouchCover").isEmpty());
  EXPECT_EQ(Overlays::shared().film(), nullptr);
  EXPECT_EQ(window->minimumSize(), Overlays::minimumWindowSize(window.get()));
}

struct DialogCase {
  std::function<DialogWindowTemplate*()> make;
  QSize window;
  QRect ok;
  QRect cancel;  // empty: none
  QRect label;
};

TEST_F(WidgetsTest, DialogLayoutsAtTheirWidths) {
  // Rectangles in widget coordinates (origin top-left).
  const DialogCase cases[] = {
      {[] { return new TipOfDevManageWindowController; },
       {280, 120},
       {90, 80, 100, 30},
       {},
       {0, 39, 280, 30}},
      {[] { return new UserLogoutWindowController; },
       {340, 130},
       {20, 79, 140, 36},
       {180, 79, 140, 36},
       {0, 37, 340, 32}},
      {[] { return new QuitAppNoitceWindowController; },
       {340, 130},
       {20, 79, 140, 36},
       {180, 79, 140, 36},
       {0, 37, 340, 32}},
      {[] { return new ChoseAndTipWindowController; },
       {340, 140},
       {20, 89, 140, 36},
       {180, 89, 140, 36},
       {0, 40, 340, 39}},
  };
  for (const DialogCase& c : cases) {
    std::unique_ptr<DialogWindowTemplate> d(c.make());
    SCOPED_TRACE(d->objectName().toStdString());
    EXPECT_EQ(d->size(), c.window);
    EXPECT_EQ(d->sureBtn()->geometry(), c.ok);
    if (c.cancel.isEmpty())
      EXPECT_EQ(d->cancelBtn(), nullptr);
    else
      EXPECT_EQ(d->cancelBtn()->geometry(), c.cancel);
    EXPECT_EQ(d->tipContentLabel()->geometry(), c.label);
    EXPECT_EQ(d->sureBtn()->text(), qs(text::kOk));
  }
  UserLoginWindowController login;
  EXPECT_EQ(login.size(), QSize(350, 170));
  EXPECT_EQ(login.sureBtn()->geometry(), QRect(65, 128, 100, 27));
  EXPECT_EQ(login.cancelBtn()->geometry(), QRect(185, 130, 100, 27));
  EXPECT_EQ(login.userNamePopBtn()->geometry(), QRect(130, 41, 120, 23));
  EXPECT_EQ(login.passwordTF()->geometry(), QRect(130, 87, 120, 20));
  EXPECT_EQ(login.titleLabel()->text(), qs(text::kTitleLogin));

  // An unwired OK of a confirmation does nothing; Cancel still closes it.
  auto* warn = new WarnOfDevManageWindowController;
  bool closed = false;
  presentModal(warn, window.get(), [&] { closed = true; });
  QTest::mouseClick(warn->sureBtn(), Qt::LeftButton);
  settle();
  EXPECT_FALSE(closed);
  QTest::mouseClick(warn->cancelBtn(), Qt::LeftButton);
  settle();
  EXPECT_TRUE(closed);
  EXPECT_EQ(Overlays::shared().film(), nullptr);
}

TEST_F(WidgetsTest, LongNoticeIsSizedToItsTextAtMostTwoLines) {
  LongTipOfDevManageWindowController tip;
  tip.setLongMessage(qs("短"));
  int oneLine = tip.tipContentLabel()->height();
  tip.setLongMessage(QString(qs("很长的提示文字")).repeated(40));
  int many = tip.tipContentLabel()->height();
  EXPECT_GT(many, oneLine);
  EXPECT_LE(many, 2 * QFontMetrics(tip.tipContentLabel()->font()).lineSpacing() + 1);
  EXPECT_EQ(tip.tipContentLabel()->width(), tip.width());
}

// The termination's blocking work (closing the cameras) runs on a thread of its own while the main
// thread goes on with its events: work that waits for a timer of the main thread gets it. Run in
// place, the work would wait for a timer that cannot fire.
TEST(WorkWhileDrawn, TheMainThreadKeepsHandlingItsEventsUntilTheWorkIsDone) {
  app();
  std::mutex m;
  std::condition_variable cv;
  bool ticked = false, sawTick = false;
  std::thread::id workThread;
  QTimer::singleShot(0, &app(), [&] {
    std::lock_guard lock(m);
    ticked = true;
    cv.notify_all();
  });
  workWhileDrawn([&] {
    workThread = std::this_thread::get_id();
    std::unique_lock lock(m);
    // Bounded only so that a wrong runner fails instead of hanging the test.
    sawTick = cv.wait_for(lock, std::chrono::seconds(60), [&] { return ticked; });
  });
  EXPECT_TRUE(sawTick);
  EXPECT_NE(workThread, std::this_thread::get_id());
}

}  // namespace
}  // namespace zo::shell::testing
