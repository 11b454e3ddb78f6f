// The settings page's widgets driven with QTest on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPaintEngine>
#include <QPainter>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTest>
#include <climits>
#include <filesystem>
#include <map>
#include <string>

#include "app/core/CameraEvents.h"
#include "app/model/DataBase.h"
#include "app/settings/core/Preferences.h"
#include "app/settings/core/SettingTexts.h"
#include "app/settings/qt/OtherManageViewController.h"
#include "app/settings/qt/ParametersViewController.h"
#include "app/settings/qt/SettingViewController.h"
#include "app/settings/qt/UserManageViewController.h"
#include "app/settings/qt/VersionViewController.h"
#include "app/shell/core/GeneralSetsSingleClass.h"
#include "app/shell/qt/CommonWidgets.h"
#include "app/shell/qt/Dialogs.h"
#include "app/shell/qt/Theme.h"
#include "fakes.h"
#include "platform/manual_scheduler.h"
#include "platform/qt/file_manager.h"
#include "tests/app/qt_test_app.h"
#include "tests/app/settings/core/fake_camera.h"
#include "tests/app/settings/widget_helpers.h"
#include "tests/sdk/camera/file_util.h"

// Font configuration keeps its caches for the life of the process; not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace zo::settings::testing {
namespace {

// The pages of this build, with a stand-in for the device manager (whose own tests are its folder's):
// the stand-in counts its activations.
SettingPageMakers testMakers() {
  SettingPageMakers makers = SettingPageMakers::standard();
  makers.devManage = nullptr;
  return makers;
}

class SettingsWidgetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zo::test::qtTestApp();
    services.scheduler = &scheduler;
    services.runLog = &runLog;
    defaultsPath = (std::filesystem::path(::testing::TempDir()) /
                    (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".json"))
                       .string();
    std::filesystem::remove(defaultsPath);
    defaults = std::make_unique<zo::UserDefaults>(defaultsPath);
    services.preferences = defaults.get();
    zo::shell::GeneralSetsSingleClass::shareGeneralSetsSingleClass().resetForTests();
  }
  void make(SettingPageMakers makers = testMakers()) {
    page = std::make_unique<SettingViewController>(services, std::move(makers));
    page->resize(1200, 700);
    page->show();
    settle();
  }
  void TearDown() override {
    page.reset();
    settle();
  }
  QStringList menuTexts() const {
    QStringList texts;
    for (const MenuItem& item : SettingShell::allItems())
      if (auto* b = page->findChild<QPushButton*>(item.name); b && b->isVisible()) texts << b->text();
    return texts;
  }
  void click(const char* name) {
    auto* button = page->findChild<QAbstractButton*>(name);
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
  }
  StandInPage* standIn(int tag) const { return dynamic_cast<StandInPage*>(page->subPage(tag)); }
  // The settings page on its parameter navigator, over a database file of the test's own: a region
  // "大楼" with two devices, CAM-1 named "门口" (logged in) and CAM-2 (not).
  void openParams() {
    const std::string dbPath = (std::filesystem::path(::testing::TempDir()) / "navigator.sqlite").string();
    std::filesystem::remove(dbPath);
    db = DataBase::openAtPath(dbPath);
    ASSERT_NE(db, nullptr);
    ASSERT_TRUE(db->insertIntoDevicesListWithAnDevice(
        DevItem("", "", "", "", "", "", "", 1, "大楼", true, "区域", false)));
    ASSERT_TRUE(db->insertIntoDevicesListWithAnDevice(
        DevItem("CAM-1", "", "门口", "", "", "", "", 1, "", false, "大楼", false)));
    ASSERT_TRUE(db->insertIntoDevicesListWithAnDevice(
        DevItem("CAM-2", "", "", "", "", "", "", 1, "", false, "大楼", false)));
    services.database = db.get();
    auto cameras = std::make_unique<NavigatorCameras>();
    doorCamera = std::make_shared<FakeCamera>("CAM-1");
    cameras->byUid["CAM-1"] = doorCamera;
    cameras->byUid["CAM-2"] = std::make_shared<FakeCamera>("CAM-2", 0);
    services.paramCameras = std::move(cameras);
    services.cameraEvents = &hub;
    make();
    page->settingPageDidShow();
    click("params");
    params = dynamic_cast<ParametersViewController*>(page->subPage(kTagParams));
    ASSERT_NE(params, nullptr);
  }
  // The parameter page of the door camera (its alarm page) in the parameter pages' area.
  void openAlarmPage(QWidget*& alarm) {
    ASSERT_NO_FATAL_FAILURE(openParams());
    auto* tree = params->outLineV();
    const QModelIndex door =
        tree->model()->index(0, 0, tree->model()->index(0, 0, tree->model()->index(0, 0)));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(door).center());
    settle();
    alarm = params->rightV()->currentWidget();
    ASSERT_NE(alarm, nullptr);
    ASSERT_EQ(alarm->objectName(), "alertSetVC");
  }
  // Whether the area's viewport shows all of `w`.
  static bool shownWhole(PageScrollArea* area, QWidget* w) {
    const QRect at(w->mapTo(area->viewport(), QPoint(0, 0)), w->size());
    return area->viewport()->rect().contains(at);
  }

  std::string defaultsPath;
  std::unique_ptr<zo::UserDefaults> defaults;
  zo::ManualScheduler scheduler;
  FakeRunLog runLog;
  RecordingNotices notices;
  zo::app::AppServices services;
  zo::app::CameraEvents hub;
  std::unique_ptr<DataBase> db;
  std::shared_ptr<FakeCamera> doorCamera;
  std::unique_ptr<SettingViewController> page;
  ParametersViewController* params = nullptr;
};

TEST_F(SettingsWidgetsTest, MenuShowsFiveItemsAndSixWithTheRunLogOn) {
  struct Case {
    bool on;
    QStringList texts;
  };
  QStringList five{qs(text::kDevManage), qs(text::kParams), qs(text::kUsers), qs(text::kOther),
                   qs(text::kVersion)};
  for (const Case& c : {Case{false, five}, Case{true, five + QStringList{qs(text::kRunLog)}}}) {
    SCOPED_TRACE(c.on);
    runLog.on = c.on;
    make();
    EXPECT_EQ(menuTexts(), c.texts);
    EXPECT_TRUE(page->menuButton(kTagDevManage)->isChecked());
    EXPECT_EQ(page->rightV()->currentWidget()->objectName(), "devManageVC");
    // The two pages no item leads to exist, off screen.
    ASSERT_NE(page->videoManageVC(), nullptr);
    ASSERT_NE(page->alarmLinkageVC(), nullptr);
    EXPECT_FALSE(page->videoManageVC()->isVisible());
    EXPECT_FALSE(page->alarmLinkageVC()->isVisible());
    // The menu column is 200 px wide, the page area takes the rest.
    EXPECT_EQ(page->leftV()->geometry(), QRect(0, 0, 200, 700));
    EXPECT_EQ(page->rightV()->geometry(), QRect(200, 0, 1000, 700));
  }
}

TEST_F(SettingsWidgetsTest, ChoosingPagesActivatesOnlyWhileTheSettingsPageIsOnShow) {
  SettingPageMakers makers = testMakers();
  makers.users = nullptr;  // a stand-in that counts its activations
  make(makers);
  StandInPage* devices = standIn(kTagDevManage);
  StandInPage* users = standIn(kTagUsers);
  ASSERT_TRUE(devices && users);
  EXPECT_EQ(devices->activations, 0);  // the live view shows first

  page->settingPageDidShow();
  EXPECT_EQ(devices->activations, 1);
  click("devices");  // the page on show: nothing again, its button stays on
  EXPECT_EQ(devices->activations, 1);
  EXPECT_TRUE(page->menuButton(kTagDevManage)->isChecked());

  click("users");
  EXPECT_EQ(devices->deactivations, 1);
  EXPECT_EQ(users->activations, 1);
  EXPECT_EQ(page->rightV()->currentWidget(), users);
  EXPECT_TRUE(page->menuButton(kTagUsers)->isChecked());
  EXPECT_FALSE(page->menuButton(kTagDevManage)->isChecked());

  // A minimise round trip hides and shows the widgets but is no leaving.
  page->hide();
  page->show();
  settle();
  EXPECT_EQ(users->deactivations, 0);
  page->settingPageWillLeave();
  page->settingPageDidShow();
  EXPECT_EQ(users->deactivations, 1);
  EXPECT_EQ(users->activations, 2);
}

TEST_F(SettingsWidgetsTest, RefreshRelayFromAPageReachesTheMainWindowsBlock) {
  std::function<void()> relay;
  SettingPageMakers makers;
  makers.users = [&](const SettingContext& context) {
    relay = context.refresh;
    return MadeSubPage{};
  };
  make(makers);
  int runs = 0;
  page->finalNeedLiveShowRefrenshDataBlock = [&] {
    ++runs;
    EXPECT_TRUE(page->isNeedLiveShowRefrenshData());
    page->setIsNeedLiveShowRefrenshData(false);
  };
  ASSERT_TRUE(relay);
  relay();
  EXPECT_EQ(runs, 1);
  EXPECT_FALSE(page->isNeedLiveShowRefrenshData());
}

TEST_F(SettingsWidgetsTest, RunLogBlocksRebuildTheMenuButtons) {
  std::function<void()> openLog, closeLog;
  SettingPageMakers makers;
  makers.version = [&](const SettingContext& context) {
    openLog = context.openLog;
    return MadeSubPage{};
  };
  makers.runLog = [&](const SettingContext& context) {
    closeLog = context.closeLog;
    return MadeSubPage{};
  };
  make(makers);
  page->settingPageDidShow();
  click("version");
  runLog.on = true;
  openLog();
  settle();
  EXPECT_EQ(menuTexts().size(), 6);
  EXPECT_TRUE(page->menuButton(kTagRunLog)->isChecked());
  EXPECT_FALSE(page->menuButton(kTagVersion)->isChecked());
  EXPECT_EQ(page->rightV()->currentWidget()->objectName(), "runLogVC");
  runLog.on = false;
  closeLog();
  settle();
  EXPECT_EQ(menuTexts().size(), 5);
  EXPECT_EQ(page->findChild<QPushButton*>("runlog"), nullptr);
  EXPECT_TRUE(page->menuButton(kTagDevManage)->isChecked());
  EXPECT_EQ(page->rightV()->currentWidget()->objectName(), "devManageVC");
}

TEST_F(SettingsWidgetsTest, VersionPageShowsTheVersionsAndItsLongPressSwitchesTheRunLogOn) {
  QCoreApplication::setApplicationVersion(ZO_APP_VERSION);
  QGuiApplication::setApplicationDisplayName("Mirvane");
  make();
  page->settingPageDidShow();
  auto* version = dynamic_cast<VersionViewController*>(page->subPage(kTagVersion));
  ASSERT_NE(version, nullptr);
  version->setPressMs(30);
  click("version");
  auto* title = page->findChild<QLabel*>("appNameLabel");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), "Mirvane");
  EXPECT_EQ(page->findChild<QLabel*>("versionLabel")->text(), ZO_APP_VERSION);
  EXPECT_EQ(page->findChild<QLabel*>("sdkVersionLabel")->text(), "1.0.1");

  // A press released early does nothing; a press on another field does nothing.
  QTest::mousePress(title, Qt::LeftButton);
  QTest::mouseRelease(title, Qt::LeftButton);
  QTest::mousePress(page->findChild<QLabel*>("versionLabel"), Qt::LeftButton);
  settle();
  EXPECT_FALSE(runLog.on);
  QTest::mouseRelease(page->findChild<QLabel*>("versionLabel"), Qt::LeftButton);

  QTest::mousePress(title, Qt::LeftButton);
  ASSERT_TRUE(QTest::qWaitFor([&] { return runLog.on; }, 5000));
  settle();
  EXPECT_EQ(menuTexts().size(), 6);
  EXPECT_TRUE(page->menuButton(kTagRunLog)->isChecked());
  EXPECT_EQ(page->rightV()->currentWidget()->objectName(), "runLogVC");
  auto* all = page->findChild<QRadioButton*>("_allLogOn_Btn");
  auto* errors = page->findChild<QRadioButton*>("_errorLogOn_Btn");
  ASSERT_TRUE(all && errors);
  EXPECT_TRUE(all->isChecked());
  EXPECT_EQ(page->findChild<QLineEdit*>("_runLog_Path_Label")->text(), QString::fromStdString(runLog.folder));

  QTest::mouseClick(errors, Qt::LeftButton);
  settle();
  EXPECT_EQ(runLog.logType, 2);
  EXPECT_FALSE(all->isChecked());
  click("devices");
  click("runlog");  // shown anew: the chosen type is on
  ASSERT_NE(page->findChild<QRadioButton*>("_errorLogOn_Btn"), nullptr);
  EXPECT_TRUE(page->findChild<QRadioButton*>("_errorLogOn_Btn")->isChecked());

  click("_runLogIsOn_Btn");
  EXPECT_FALSE(runLog.on);
  EXPECT_EQ(menuTexts().size(), 5);
  EXPECT_TRUE(page->menuButton(kTagDevManage)->isChecked());
  EXPECT_EQ(page->rightV()->currentWidget()->objectName(), "devManageVC");
  EXPECT_EQ(runLog.calls, (std::vector<std::string>{"open", "type 2", "off"}));
}

TEST_F(SettingsWidgetsTest, UsersPageChangesAPasswordWithoutShowingOneAndRelaysEveryStoreCall) {
  auto store = std::make_unique<FakeUserStore>();
  FakeUserStore* users = store.get();
  users->put("admin", "admin", "");
  users->put("guard", "user", "old");
  services.users = std::move(store);
  defaults->set("DefaultUserInformation", "admin");
  make();  // the menu's own users page
  int relays = 0;
  page->finalNeedLiveShowRefrenshDataBlock = [&] {
    ++relays;
    page->setIsNeedLiveShowRefrenshData(false);
  };
  page->settingPageDidShow();
  click("users");
  auto* table = page->findChild<QTableView*>("LeftSearchDevTabV");
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->model()->rowCount(), 2);
  EXPECT_EQ(table->model()->index(1, 0).data().toString(), "guard");
  EXPECT_EQ(table->model()->index(1, 1).data().toString(), "user");
  EXPECT_FALSE(page->findChild<QWidget*>("addDeviceBtn")->isVisible());
  EXPECT_FALSE(page->findChild<QWidget*>("deleteDeviceBtn")->isVisible());

  QRect row = table->visualRect(table->model()->index(1, 0));
  QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, row.center());
  settle();
  auto* name = page->findChild<QLineEdit*>("userNameTF");
  auto* password = page->findChild<QLineEdit*>("passwordTF");
  auto* sure = page->findChild<QLineEdit*>("surePwdTF");
  EXPECT_EQ(name->text(), "guard");
  EXPECT_EQ(password->text(), "");
  click("modifyDeviceBtn");
  EXPECT_TRUE(name->isReadOnly());
  EXPECT_TRUE(password->isEnabled());
  QTest::keyClicks(password, "fresh");
  QTest::keyClicks(sure, "fresh");
  // A minimise round trip while typing: the hide and show it brings leave the page as it was.
  auto& sets = zo::shell::GeneralSetsSingleClass::shareGeneralSetsSingleClass();
  sets.isInMiniaturizeState = true;
  page->hide();
  settle();
  page->show();
  settle();
  sets.isInMiniaturizeState = false;
  EXPECT_EQ(password->text(), "fresh");
  EXPECT_EQ(sure->text(), "fresh");
  EXPECT_TRUE(page->findChild<QWidget*>("saveBtn")->isEnabled());
  EXPECT_EQ(relays, 0);
  // What the quit dialog does first: editing in the page on show ends, the typed text stays.
  password->setFocus();
  ASSERT_EQ(page->window()->focusWidget(), password);
  page->resignAllSettingVCTextFieldToBecomeInValid();
  EXPECT_NE(page->window()->focusWidget(), password);
  EXPECT_EQ(password->text(), "fresh");
  click("saveBtn");
  EXPECT_TRUE(users->verifyPassword("guard", "fresh"));
  EXPECT_EQ(relays, 1);
  EXPECT_FALSE(password->isEnabled());
  EXPECT_EQ(password->text(), "");

  // A store that refuses: the relay runs all the same.
  click("modifyDeviceBtn");
  users->rows[1].user.rights = "guest";  // changed since it was read
  QTest::keyClicks(password, "other");
  QTest::keyClicks(sure, "other");
  click("saveBtn");
  EXPECT_EQ(relays, 2);
  EXPECT_TRUE(users->verifyPassword("guard", "fresh"));
  bool failedShown = false;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<zo::shell::TipOfDevManageWindowController*>(w); d && d->isVisible()) {
      failedShown |= d->tipContentLabel()->text() == qs(text::kUserEditFailed);
      d->close();
    }
  EXPECT_TRUE(failedShown);
  settle();
}

// A user whose stored rights are none of the pop-up's words (an older or damaged file): the pop-up
// shows them as stored (never "admin" in their place), and a password change, which never offers
// the rights, keeps them as stored.
TEST_F(SettingsWidgetsTest, UsersPagePasswordChangeKeepsRightsThePopUpHasNoItemFor) {
  for (const std::string rights : {"visitor", "", "Admin", "user"}) {
    SCOPED_TRACE("rights \"" + rights + "\"");
    auto store = std::make_unique<FakeUserStore>();
    FakeUserStore* users = store.get();
    users->put("admin", "admin", "");
    users->put("guard", rights, "old");
    services.users = std::move(store);
    defaults->set("DefaultUserInformation", "admin");
    make();
    page->settingPageDidShow();
    click("users");
    auto* table = page->findChild<QTableView*>("LeftSearchDevTabV");
    ASSERT_NE(table, nullptr);
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {},
                      table->visualRect(table->model()->index(1, 0)).center());
    settle();
    auto* pop = page->findChild<QComboBox*>("rootPopBtn");
    ASSERT_NE(pop, nullptr);
    EXPECT_EQ(pop->currentText().toStdString(), rights);
    click("modifyDeviceBtn");
    EXPECT_FALSE(page->findChild<QWidget*>("rootPopBtn")->isEnabled());
    EXPECT_EQ(pop->currentText().toStdString(), rights);
    QTest::keyClicks(page->findChild<QLineEdit*>("passwordTF"), "fresh");
    QTest::keyClicks(page->findChild<QLineEdit*>("surePwdTF"), "fresh");
    click("saveBtn");
    EXPECT_TRUE(users->verifyPassword("guard", "fresh"));
    EXPECT_EQ(users->rows[1].user.rights, rights);
    EXPECT_EQ(users->rows[0].user.rights, "admin");
    page.reset();
    settle();
  }
}

// The name field keeps the first 15 UTF-16 units of what is typed or pasted, and never half of a
// character outside the Basic Multilingual Plane.
TEST_F(SettingsWidgetsTest, UsersPageCutsNamesToFifteenUnits) {
  make();
  page->settingPageDidShow();
  click("users");
  auto* name = page->findChild<QLineEdit*>("userNameTF");
  ASSERT_NE(name, nullptr);
  name->setEnabled(true);  // as adding leaves it
  name->setReadOnly(false);
  struct Case {
    const char* pasted;
    const char* kept;
  };
  const Case cases[] = {
      {"abcdefghijklmnopqrst", "abcdefghijklmno"},
      {"一二三四五六七八九十一二三四五六七", "一二三四五六七八九十一二三四五"},
      {"abcdefghijklmn😀", "abcdefghijklmn"},  // the pair would end past 15: left out whole
      {"abcdefghijklm😀x", "abcdefghijklm😀"},
      {"abcdefghijklmno", "abcdefghijklmno"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pasted);
    name->clear();
    QApplication::clipboard()->setText(qs(c.pasted));
    name->setFocus();
    QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(name->text(), qs(c.kept));
  }
  name->clear();
  QTest::keyClicks(name, "0123456789abcdefghij");
  EXPECT_EQ(name->text(), "0123456789abcde");
}

TEST_F(SettingsWidgetsTest, NavigatorRowsBindTheirCameraToAFreshAlarmPage) {
  ASSERT_NO_FATAL_FAILURE(openParams());
  auto* tree = params->outLineV();
  ASSERT_EQ(tree->model()->rowCount(), 1);  // "区域"
  QModelIndex building = tree->model()->index(0, 0, tree->model()->index(0, 0));
  EXPECT_EQ(building.data().toString(), qs("大楼"));
  QModelIndex first = tree->model()->index(0, 0, building), second = tree->model()->index(1, 0, building);
  EXPECT_EQ(first.data().toString(), qs("门口"));
  EXPECT_EQ(second.data().toString(), "CAM-2");  // no name: its UID
  EXPECT_TRUE(tree->isExpanded(building));
  // Below the indent of its depth, a device row still has room for its whole text.
  QFont rowFont = zo::shell::theme::font(15);
  rowFont.setWeight(QFont::Light);
  EXPECT_GE(tree->visualRect(first).width() - 35,
            QFontMetrics(rowFont).horizontalAdvance(first.data().toString()));

  auto alarmCamera = [&] {
    auto* alarm = dynamic_cast<BoundPage*>(params->rightV()->currentWidget());
    return alarm && alarm->myCamera() ? alarm->myCamera()->uid() : std::string("-");
  };
  EXPECT_EQ(alarmCamera(), "-");
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(first).center());
  settle();
  QWidget* firstAlarm = params->rightV()->currentWidget();
  EXPECT_EQ(firstAlarm->objectName(), "alertSetVC");
  EXPECT_EQ(alarmCamera(), "CAM-1");
  // The chosen device with its camera's state, logged in when chosen, then as the camera changes.
  EXPECT_EQ(params->chosenDeviceLabel()->text(), qs("门口  [ 在线 ]"));
  doorCamera->state = ZO_CONNECT_DISCONNECTED;
  hub.publish(zo::app::ConnectStateEvent{"CAM-1", ZO_CONNECT_DISCONNECTED},
              zo::app::CameraEvents::Stage::AfterCamera);
  EXPECT_EQ(params->chosenDeviceLabel()->text(), qs("门口  [ 未连接 ]"));
  doorCamera->state = ZO_CONNECT_LOGGED_IN;
  hub.publish(zo::app::ConnectStateEvent{"CAM-1", ZO_CONNECT_LOGGED_IN},
              zo::app::CameraEvents::Stage::AfterCamera);
  EXPECT_EQ(params->chosenDeviceLabel()->text(), qs("门口  [ 在线 ]"));
  // The pages no item leads to, put on show by the test hook with the chosen camera logged in: each
  // is made and shown, and none sends anything.
  doorCamera->sent.clear();
  const std::pair<ParamPageKind, const char*> layoutOnly[] = {
      {ParamPageKind::Video, "videoSetVC"},
      {ParamPageKind::Picture, "pictureSetVC"},
      {ParamPageKind::Audio, "audioSetVC"},
      {ParamPageKind::Network, "networkSetVC"},
      {ParamPageKind::TimingPhoto, "timinphotoSetVC"},
      {ParamPageKind::CloudDeck, "cloudDeckSetVC"},
      {ParamPageKind::MoveDetection, "moveDetetionSetVC"}};
  for (const auto& [kind, name] : layoutOnly) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(params->showPageForTests(qs(name)));
    settle();
    EXPECT_EQ(params->navigator().currentKind(), kind);
    QWidget* shown = params->rightV()->currentWidget();
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->objectName(), name);
    EXPECT_TRUE(shown->isVisible());
    for (const ParamItem& item : ParamNavigator::items())
      EXPECT_FALSE(params->itemButton(item.tag)->isChecked());
  }
  EXPECT_TRUE(doorCamera->sent.empty());
  EXPECT_FALSE(params->showPageForTests("noSuchPage"));
  // A right click on another row chooses it as a left click does: a fresh alarm page, its camera.
  QPoint at = tree->visualRect(second).center();
  QTest::mouseClick(tree->viewport(), Qt::RightButton, {}, at);
  settle();
  EXPECT_EQ(alarmCamera(), "CAM-2");
  EXPECT_NE(params->rightV()->currentWidget(), firstAlarm);
  // Leaving the settings page and coming back: the tree from the store, nothing chosen.
  page->settingPageWillLeave();
  page->settingPageDidShow();
  EXPECT_EQ(alarmCamera(), "-");
  EXPECT_TRUE(params->chosenDeviceLabel()->text().isEmpty());
}

// Records the texts a painter draws, in order, as they reach the device.
class DrawnTexts : public QPaintDevice {
 public:
  DrawnTexts(const QWidget* like) : dpiX_(like->logicalDpiX()), dpiY_(like->logicalDpiY()) {}
  QPaintEngine* paintEngine() const override { return &engine_; }
  QString text() const { return engine_.texts.join(QString()); }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth:
      case PdmHeight:
        return 2000;
      case PdmWidthMM:
      case PdmHeightMM:
        return 500;
      case PdmDpiX:
      case PdmPhysicalDpiX:
        return dpiX_;
      case PdmDpiY:
      case PdmPhysicalDpiY:
        return dpiY_;
      case PdmDepth:
        return 32;
      case PdmNumColors:
        return INT_MAX;
      case PdmDevicePixelRatio:
        return 1;
      case PdmDevicePixelRatioScaled:
        return int(devicePixelRatioFScale());
      default:
        return 0;
    }
  }

 private:
  struct Engine : QPaintEngine {
    Engine() : QPaintEngine(AllFeatures) {}
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath&) override {}
    void drawTextItem(const QPointF&, const QTextItem& item) override { texts << item.text(); }
    Type type() const override { return User; }
    QStringList texts;
  };
  int dpiX_, dpiY_;
  mutable Engine engine_;
};

// A device name longer than its row ends in "…" where the row runs out, as the live view's tree
// shows it, instead of being cut off mid-letter; a name that fits is drawn whole.
TEST_F(SettingsWidgetsTest, NavigatorRowsElideLongNames) {
  ASSERT_NO_FATAL_FAILURE(openParams());
  const QString longName = qs("大门东侧停车场入口摄像机一号大门东侧停车场入口摄像机二号");
  ASSERT_TRUE(db->insertIntoDevicesListWithAnDevice(
      DevItem("CAM-3", "", longName.toStdString(), "", "", "", "", 1, "", false, "大楼", false)));
  page->settingPageWillLeave();
  page->settingPageDidShow();
  settle();
  auto* tree = params->outLineV();
  const QModelIndex building = tree->model()->index(0, 0, tree->model()->index(0, 0));
  QFont rowFont = zo::shell::theme::font(15);
  rowFont.setWeight(QFont::Light);
  const QFontMetrics metrics(rowFont, tree);
  const struct {
    int row;
    QString name;
    bool cut;
  } cases[] = {{0, qs("门口"), false}, {2, longName, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.toStdString());
    const QModelIndex index = tree->model()->index(c.row, 0, building);
    ASSERT_EQ(index.data().toString(), c.name);
    QStyleOptionViewItem option;
    option.initFrom(tree->viewport());
    option.rect = tree->visualRect(index);
    option.textElideMode = tree->textElideMode();
    const int room = option.rect.width() - 35;
    ASSERT_GT(room, 0);
    DrawnTexts drawn(tree);
    {
      QPainter painter(&drawn);
      tree->itemDelegateForIndex(index)->paint(&painter, option, index);
    }
    const QString text = drawn.text();
    if (!c.cut) {
      EXPECT_EQ(text, c.name);
      continue;
    }
    ASSERT_GT(metrics.horizontalAdvance(c.name), room);
    ASSERT_TRUE(text.endsWith(QChar(0x2026))) << text.toStdString();
    EXPECT_TRUE(c.name.startsWith(text.chopped(1))) << text.toStdString();
    EXPECT_GT(text.size(), 2);
    EXPECT_LE(metrics.horizontalAdvance(text), room);
  }
}

// On a window too short for a parameter page, the page keeps its height and the area scrolls: its
// lowest control can be brought into view. Where the page fits, nothing scrolls and the page is
// exactly as tall as the area, as before.
TEST_F(SettingsWidgetsTest, AParameterPageTallerThanItsAreaScrollsToItsLowestControl) {
  QWidget* alarm = nullptr;
  ASSERT_NO_FATAL_FAILURE(openAlarmPage(alarm));
  PageScrollArea* area = params->pageArea();
  // The lowest visible control of the page, and whether the area's viewport shows all of it.
  auto lowest = [&] {
    QWidget* low = nullptr;
    for (QWidget* w : alarm->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
      if (w->isVisible() && (!low || w->geometry().bottom() > low->geometry().bottom())) low = w;
    return low;
  };
  auto inView = [&](QWidget* w) { return shownWhole(area, w); };

  page->resize(1200, 1000);
  settle();
  EXPECT_EQ(area->verticalScrollBar()->maximum(), 0);
  EXPECT_EQ(alarm->height(), area->viewport()->height());
  ASSERT_NE(lowest(), nullptr);
  EXPECT_TRUE(inView(lowest()));

  page->resize(1200, 420);
  settle();
  QWidget* low = lowest();
  ASSERT_NE(low, nullptr);
  EXPECT_GT(alarm->height(), area->viewport()->height());
  EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
  EXPECT_FALSE(inView(low)) << low->objectName().toStdString() << " was shown without scrolling";
  area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
  settle();
  EXPECT_TRUE(inView(low)) << low->objectName().toStdString();
  // No part of the page is hidden sideways.
  EXPECT_LE(alarm->width(), area->viewport()->width());
}

// On a window too narrow or too short for a parameter page (a 1366 x 768 screen scaled by 1.25
// leaves a settings page about 1040 x 450), every control of the page can be scrolled into view,
// sideways as well as down; where the page fits, nothing scrolls.
TEST_F(SettingsWidgetsTest, EveryControlOfAParameterPageCanBeScrolledIntoView) {
  QWidget* alarm = nullptr;
  ASSERT_NO_FATAL_FAILURE(openAlarmPage(alarm));
  PageScrollArea* area = params->pageArea();
  auto inView = [&](QWidget* w) { return shownWhole(area, w); };
  const struct {
    int width, height;
    bool sideways, down;  // whether the area scrolls that way
  } kSizes[] = {
      {1200, 1000, false, false},
      {1200, 420, false, true},
      {1000, 1000, true, false},
      {1000, 420, true, true},
  };
  for (const auto& size : kSizes) {
    SCOPED_TRACE(std::to_string(size.width) + " x " + std::to_string(size.height));
    page->resize(size.width, size.height);
    settle();
    EXPECT_EQ(area->horizontalScrollBar()->maximum() > 0, size.sideways);
    EXPECT_EQ(area->verticalScrollBar()->maximum() > 0, size.down);
    // Every visible control of the page comes into view with the area scrolled to it.
    for (QWidget* w : alarm->findChildren<QWidget*>()) {
      if (!w->isVisible()) continue;
      if (!qobject_cast<QAbstractButton*>(w) && !qobject_cast<QComboBox*>(w) && !qobject_cast<QLineEdit*>(w))
        continue;
      area->ensureWidgetVisible(w, 0, 0);
      settle();
      EXPECT_TRUE(inView(w)) << w->objectName().toStdString() << " at " << w->mapTo(alarm, QPoint(0, 0)).x()
                             << "," << w->mapTo(alarm, QPoint(0, 0)).y() << " cannot be brought into view";
    }
  }
}

// Every caption of the menu is drawn with real glyphs: it differs from what the same font draws for
// code points it lacks (one box each).
TEST_F(SettingsWidgetsTest, MenuCaptionsHaveTheirGlyphs) {
  make();
  for (const MenuItem& item : SettingShell::allItems()) {
    SCOPED_TRACE(item.name);
    QFont font = page->menuButton(kTagDevManage)->font();
    QString caption = qs(item.text);
    QString boxes;
    for (int i = 0; i < caption.size(); ++i) boxes += QChar(0xE000 + i);  // private use: no glyph
    auto draw = [&](const QString& text) {
      QImage image(200, 40, QImage::Format_RGB32);
      image.fill(Qt::white);
      QPainter p(&image);
      p.setFont(font);
      p.setPen(Qt::black);
      p.drawText(image.rect(), Qt::AlignCenter, text);
      return image;
    };
    EXPECT_NE(draw(caption), draw(boxes));
  }
}

TEST_F(SettingsWidgetsTest, PreferencesShowTheStoredValuesAndSaveThemAsChosen) {
  defaults->set(kTotalPictureNumberMode, int64_t(7));
  defaults->set(kSavedLocalPictureNumberMode, int64_t(6));
  make();
  page->settingPageDidShow();
  click("other");
  auto* prefs = dynamic_cast<OtherManageViewController*>(page->subPage(kTagOther));
  ASSERT_NE(prefs, nullptr);
  QComboBox* grid = page->findChild<QComboBox*>("_picNum_PopBtn");
  QCheckBox* autoConnect = page->findChild<QCheckBox*>("_luanchAutoConnectAllDev_Btn");
  ASSERT_TRUE(grid && autoConnect);
  EXPECT_EQ(grid->currentText(), qs("三十六画面"));
  EXPECT_FALSE(autoConnect->isChecked());

  grid->setCurrentIndex(0);
  autoConnect->setChecked(true);
  click("saveBtn");
  EXPECT_EQ(zo::UserDefaults(defaultsPath).integer(kTotalPictureNumberMode), 4);
  EXPECT_EQ(zo::UserDefaults(defaultsPath).integer(kSavedLocalPictureNumberMode), 4);
  EXPECT_TRUE(zo::UserDefaults(defaultsPath).boolean(kAutoConnectAtLaunch));
  EXPECT_TRUE(zo::shell::GeneralSetsSingleClass::shareGeneralSetsSingleClass().hasSettedTotalPicNumStyle);
  bool shown = false;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<zo::shell::LongTipOfDevManageWindowController*>(w); d && d->isVisible()) {
      shown = true;
      EXPECT_EQ(d->tipContentLabel()->text(), qs("设置成功，需要重启软件才能生效"));
      d->close();
    }
  EXPECT_TRUE(shown);

  // An unsaved choice is gone when the page comes back.
  grid = page->findChild<QComboBox*>("_picNum_PopBtn");
  grid->setCurrentIndex(2);
  click("version");
  click("other");
  grid = page->findChild<QComboBox*>("_picNum_PopBtn");
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->currentText(), qs("九画面"));
}

// A save the disk has no room for says so, and the page shows what is stored again rather than the
// choice that was not kept.
TEST_F(SettingsWidgetsTest, PreferencesThatCannotBeWrittenAreReportedNotPromised) {
  defaults->set(kTotalPictureNumberMode, int64_t(5));
  defaults->set(kAutoConnectAtLaunch, false);
  make();
  page->settingPageDidShow();
  click("other");
  QComboBox* grid = page->findChild<QComboBox*>("_picNum_PopBtn");
  QCheckBox* autoConnect = page->findChild<QCheckBox*>("_luanchAutoConnectAllDev_Btn");
  ASSERT_TRUE(grid && autoConnect);
  grid->setCurrentIndex(3);
  autoConnect->setChecked(true);
  {
    testfiles::FileSizeLimit full(16);
    click("saveBtn");
  }
  QStringList notices;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<zo::shell::LongTipOfDevManageWindowController*>(w); d && d->isVisible()) {
      notices << d->tipContentLabel()->text();
      d->close();
    }
  EXPECT_EQ(notices, QStringList{qs(text::kSettingsNotSaved)});
  EXPECT_EQ(grid->currentText(), qs("十六画面"));
  EXPECT_FALSE(autoConnect->isChecked());
  EXPECT_EQ(zo::UserDefaults(defaultsPath).integer(kTotalPictureNumberMode), 5);
  EXPECT_FALSE(zo::UserDefaults(defaultsPath).boolean(kAutoConnectAtLaunch));
}

// The preferences box has no title: its blue border runs unbroken along the top, with no empty
// title patch in the page's colour over its leading part.
TEST_F(SettingsWidgetsTest, PreferencesBoxBorderIsUnbrokenAlongItsTop) {
  make();
  page->settingPageDidShow();
  click("other");
  auto* box = page->findChild<zo::shell::CircleBorderView*>("_border_Paths_V");
  ASSERT_NE(box, nullptr);
  const QImage image = box->grab().toImage();
  const QRect border = box->borderView()->geometry();
  ASSERT_FALSE(border.isEmpty());
  // The top edge's first pixel row, clear of the rounded corners.
  QStringList gaps;
  for (int x = border.left() + 12; x < border.right() - 12; ++x) {
    QColor c = image.pixelColor(x, border.top());
    if (std::abs(c.red() - 58) > 40 || std::abs(c.green() - 130) > 40 || std::abs(c.blue() - 205) > 40)
      gaps << QString::number(x);
  }
  EXPECT_TRUE(gaps.isEmpty()) << "border missing at x " << gaps.join(' ').toStdString();
}

TEST_F(SettingsWidgetsTest, RightClickOnAPathFieldOffersItsFolderInTheFileManager) {
  struct StandInFileManager {  // in place for this test only, however it ends
    zo::qt::RecordingFileManager calls;
    StandInFileManager() { zo::qt::setFileManager(&calls); }
    ~StandInFileManager() { zo::qt::setFileManager(nullptr); }
  } standIn;
  zo::qt::RecordingFileManager& files = standIn.calls;
  services.notices = &notices;
  make();
  page->settingPageDidShow();
  click("other");
  auto* prefs = dynamic_cast<OtherManageViewController*>(page->subPage(kTagOther));
  ASSERT_NE(prefs, nullptr);
  std::vector<StorageRow> rows = Preferences::storageRows();
  for (const StorageRow& row : rows) {
    SCOPED_TRACE(row.field);
    auto* field = page->findChild<QLineEdit*>(row.field);
    ASSERT_NE(field, nullptr);
    EXPECT_TRUE(field->isVisible());
    std::filesystem::remove_all(row.path);
    QContextMenuEvent event(QContextMenuEvent::Mouse, field->rect().center(),
                            field->mapToGlobal(field->rect().center()));
    QApplication::sendEvent(field, &event);
    settle();
    QMenu* menu = prefs->folderMenu().openMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->text(), qs(kShowInFileManager));
    menu->actions()[0]->trigger();
    menu->close();
    settle();
    ASSERT_FALSE(files.openedFolders.empty());
    EXPECT_EQ(files.openedFolders.back(), row.path);
    EXPECT_TRUE(std::filesystem::is_directory(row.path));  // made before it was opened
  }
  EXPECT_EQ(files.openedFolders.size(), 5u);
  EXPECT_TRUE(notices.shown.empty());
  // Elsewhere on the page: no menu.
  QWidget* box = page->findChild<QWidget*>("_border_Paths_V");
  ASSERT_NE(box, nullptr);
  QContextMenuEvent elsewhere(QContextMenuEvent::Mouse, QPoint(3, 3), box->mapToGlobal(QPoint(3, 3)));
  QApplication::sendEvent(box, &elsewhere);
  settle();
  EXPECT_EQ(prefs->folderMenu().openMenu(), nullptr);

  // A file manager that refuses: the page says so.
  files.answer = false;
  EXPECT_FALSE(prefs->folderMenu().openFolder(rows[0].path));
  ASSERT_EQ(notices.shown.size(), 1u);
  EXPECT_EQ(notices.shown[0].message, kOpenFolderFailed);
}

}  // namespace
}  // namespace zo::settings::testing
