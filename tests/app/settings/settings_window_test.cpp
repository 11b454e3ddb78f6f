// The settings page inside the client's own main window (the shell with its page table, offscreen):
// a minimise round trip goes through the window itself, as the title bar's button does, so the
// page sees the window state change and the hide and show events a minimise delivers.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <filesystem>

#include "app/model/DataBase.h"
#include "app/settings/core/SettingTexts.h"
#include "app/settings/qt/ParametersViewController.h"
#include "app/settings/qt/SettingViewController.h"
#include "app/shell/adapters/ShellServices.h"
#include "app/shell/core/GeneralSetsSingleClass.h"
#include "app/shell/qt/Dialogs.h"
#include "app/shell/qt/PlaceholderPages.h"
#include "app/shell/qt/ShellApp.h"
#include "fakes.h"
#include "tests/app/qt_test_app.h"
#include "tests/app/settings/widget_helpers.h"

// Font configuration keeps its caches for the life of the process; not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace zo::settings::testing {
namespace {

// Counts the hide and show events a widget receives.
class ShowCounter : public QObject {
 public:
  int hides = 0, shows = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Hide) ++hides;
    if (event->type() == QEvent::Show) ++shows;
    return false;
  }
};

class SettingsWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zo::test::qtTestApp({.bindMainQueue = true});
    const std::filesystem::path dir = ::testing::TempDir();
    std::filesystem::remove(dir / "settings_window.sqlite");
    std::filesystem::remove(dir / "settings_window.json");
    db = DataBase::openAtPath((dir / "settings_window.sqlite").string());
    ASSERT_NE(db, nullptr);
    ASSERT_TRUE(db->insertIntoDevicesListWithAnDevice(
        DevItem("", "", "", "", "", "", "", 1, "大楼", true, "区域", false)));
    ASSERT_TRUE(db->insertIntoDevicesListWithAnDevice(
        DevItem("CAM-1", "", "门口", "", "", "", "", 1, "", false, "大楼", false)));
    defaults = std::make_unique<zo::UserDefaults>((dir / "settings_window.json").string());
    services = std::make_unique<zo::shell::ShellServices>(*defaults);
    services->database = db.get();
    auto cameras = std::make_unique<NavigatorCameras>();
    cameras->byUid["CAM-1"] = camera;
    services->paramCameras = std::move(cameras);
    services->completeWithStandIns();
  }
  // The client's shell over those services, started and logged in, on the settings page.
  void start(bool runLogOption = false) {
    zo::shell::ShellOptions options;
    options.splashMs = 0;
    options.runLog = runLogOption;  // as --run-log does
    // The other screens as stand-ins: this test is about the settings page in the window.
    zo::shell::PageTable table{{zo::shell::Page::LiveShow, zo::shell::makeLiveShowPlaceholder},
                               {zo::shell::Page::LocalPlayBack, zo::shell::makeLocalPlayBackPlaceholder},
                               {zo::shell::Page::OnlinePlayBack, zo::shell::makeOnlinePlayBackPlaceholder},
                               {zo::shell::Page::Setting, makeSettingViewController},
                               {zo::shell::Page::DevLogs, zo::shell::makeDevLogsPlaceholder}};
    shell = std::make_unique<zo::shell::ShellApp>(std::move(options), *services, std::move(table));
    shell->start();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return shell->window().topButton(zo::shell::kTagSetting)->isVisible(); }));
    // The settings button, then the first run's login of the default user.
    shell->controller().clickTheButton(zo::shell::kTagSetting);
    shell->controller().clickForUserToLogin("admin", "");
    settle();
    page = dynamic_cast<SettingViewController*>(shell->window().page(zo::shell::Page::Setting));
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(shell->window().currentPage(), page);
  }
  void TearDown() override {
    shell.reset();
    settle();
    services.reset();
    db.reset();
  }
  void click(QWidget* w) {
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    settle();
  }
  void click(const char* name) { click(page->findChild<QWidget*>(name)); }
  // Minimises the main window and brings it back, checking what the controller and the page see.
  void minimiseRoundTrip() {
    ShowCounter counter;
    page->installEventFilter(&counter);
    zo::shell::MainWindow& window = shell->window();
    click(window.findChild<QWidget*>("custom_miniaturizeBtn"));  // the title strip's button
    EXPECT_TRUE(window.isMinimized());
    EXPECT_TRUE(services->generalSets->isInMiniaturizeState);
    window.showNormal();  // back from the task bar
    settle();
    EXPECT_FALSE(services->generalSets->isInMiniaturizeState);
    EXPECT_EQ(counter.hides, 1);
    EXPECT_EQ(counter.shows, 1);
    page->removeEventFilter(&counter);
    EXPECT_EQ(window.currentPage(), page);
  }

  std::shared_ptr<FakeCamera> camera = std::make_shared<FakeCamera>("CAM-1");
  std::unique_ptr<DataBase> db;
  std::unique_ptr<zo::UserDefaults> defaults;
  std::unique_ptr<zo::shell::ShellServices> services;
  std::unique_ptr<zo::shell::ShellApp> shell;
  SettingViewController* page = nullptr;
};

// A camera page on show keeps its place, its camera and its quiet: nothing is sent again.
TEST_F(SettingsWindowTest, MinimiseRoundTripLeavesTheCameraPageAsItWas) {
  ASSERT_NO_FATAL_FAILURE(start());
  click("params");
  auto* params = dynamic_cast<ParametersViewController*>(page->subPage(kTagParams));
  ASSERT_NE(params, nullptr);
  auto* tree = params->outLineV();
  QModelIndex building = tree->model()->index(0, 0, tree->model()->index(0, 0));
  QModelIndex door = tree->model()->index(0, 0, building);
  ASSERT_EQ(door.data().toString(), qs("门口"));
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(door).center());
  settle();
  click(params->itemButton(kItemSDCard));
  QWidget* shown = params->rightV()->currentWidget();
  ASSERT_EQ(shown->objectName(), "sdCardSetVC");
  camera->sent.clear();

  minimiseRoundTrip();
  EXPECT_TRUE(camera->sent.empty());
  EXPECT_EQ(params->rightV()->currentWidget(), shown);
  ASSERT_NE(params->navigator().nowHighLightItem(), nullptr);
  EXPECT_EQ(params->navigator().nowHighLightItem()->dev_uid, "CAM-1");
  EXPECT_EQ(params->navigator().selectCam(), camera);
  EXPECT_TRUE(params->itemButton(kItemSDCard)->isChecked());
}

// Typing a new password on the users page: the round trip keeps the text and the open edit; the
// quit dialog then ends the editing.
TEST_F(SettingsWindowTest, MinimiseRoundTripKeepsTheTextTypedOnTheUsersPage) {
  ASSERT_NO_FATAL_FAILURE(start());
  click("users");
  QWidget* users = page->pageWidget(kTagUsers);  // the device manager has a table of that name too
  ASSERT_NE(users, nullptr);
  auto* table = users->findChild<QTableView*>("LeftSearchDevTabV");
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->model()->rowCount(), 1);  // the default user the login stored
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                    table->visualRect(table->model()->index(0, 0)).center());
  settle();
  click(users->findChild<QWidget*>("modifyDeviceBtn"));
  auto* password = users->findChild<QLineEdit*>("passwordTF");
  auto* sure = users->findChild<QLineEdit*>("surePwdTF");
  ASSERT_TRUE(password && sure);
  ASSERT_TRUE(password->isEnabled());
  QTest::keyClicks(password, "fresh");
  QTest::keyClicks(sure, "fresh");

  minimiseRoundTrip();
  EXPECT_EQ(password->text(), "fresh");
  EXPECT_EQ(sure->text(), "fresh");
  EXPECT_TRUE(password->isEnabled());
  EXPECT_TRUE(users->findChild<QWidget*>("saveBtn")->isEnabled());

  // The close button asks whether to quit; before its dialog shows, editing in the page ends and
  // the typed text stays.
  password->setFocus();
  ASSERT_EQ(shell->window().focusWidget(), password);
  click(shell->window().findChild<QWidget*>("custom_closeBtn"));
  QPointer<zo::shell::DialogWindowTemplate> quit = shell->window().dialog(zo::shell::Dialog::QuitApp);
  ASSERT_NE(quit, nullptr);
  EXPECT_NE(shell->window().focusWidget(), password);
  EXPECT_EQ(password->text(), "fresh");
  click(quit->findChild<QWidget*>("cancelBtn"));
  EXPECT_FALSE(shell->controller().quitting());
}

// Started with --run-log the menu lists the run log from the first showing, as a sixth item; the
// run log switched off there leaves five.
TEST_F(SettingsWindowTest, RunLogOptionListsTheRunLogInTheMenu) {
  ASSERT_NO_FATAL_FAILURE(start(true));
  auto menu = [&] {
    QStringList texts;
    for (const MenuItem& item : SettingShell::allItems())
      if (auto* b = page->menuButton(item.tag); b && b->isVisible()) texts << b->text();
    return texts;
  };
  const QStringList five{qs(text::kDevManage), qs(text::kParams), qs(text::kUsers), qs(text::kOther),
                         qs(text::kVersion)};
  EXPECT_EQ(menu(), five + QStringList{qs(text::kRunLog)});
  click("runlog");
  click(page->pageWidget(kTagRunLog)->findChild<QWidget*>("_runLogIsOn_Btn"));
  EXPECT_FALSE(services->runLog->isOn());
  EXPECT_EQ(menu(), five);
}

}  // namespace
}  // namespace zo::settings::testing
