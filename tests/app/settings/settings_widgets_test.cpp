// The settings page's widgets driven with QTest on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "app/settings/core/SettingTexts.h"
#include "app/settings/qt/SettingViewController.h"
#include "fakes.h"
#include "platform/manual_scheduler.h"
#include "tests/app/qt_test_app.h"

// Font configuration keeps its caches for the life of the process; not ours to free.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }

namespace zo::settings::testing {
namespace {

QString qs(const char* s) { return QString::fromUtf8(s); }

void settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class SettingsWidgetsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zo::test::qtTestApp();
    services.scheduler = &scheduler;
    services.runLog = &runLog;
  }
  void make(SettingPageMakers makers = {}) {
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
    auto* button = page->findChild<QPushButton*>(name);
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
    settle();
  }
  StandInPage* standIn(int tag) const { return dynamic_cast<StandInPage*>(page->subPage(tag)); }

  zo::ManualScheduler scheduler;
  FakeRunLog runLog;
  zo::app::AppServices services;
  std::unique_ptr<SettingViewController> page;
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
  make();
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

}  // namespace
}  // namespace zo::settings::testing
