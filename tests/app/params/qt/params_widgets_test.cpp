// The parameter pages' widgets draw what their pages decide: the network page's one button and
// its silence, the system page's controls by name with the DST box hidden and unticked, and the
// Wi-Fi table filled from a scan; the camera's password form takes Return as its button.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "app/params/qt/NetWorkSettingsViewController.h"
#include "app/params/qt/account/LoginInInfoSettingsViewController.h"
#include "app/params/qt/system/SystemSettingsViewController.h"
#include "app/params/qt/wifi/WireLessSettingsViewController.h"
#include "app/shell/qt/CommonWidgets.h"
#include "platform/manual_scheduler.h"
#include "tests/app/qt_test_app.h"
#include "tests/app/settings/core/fake_camera.h"

namespace zo::params {
namespace {

using zo::settings::testing::FakeCamera;
using zo::settings::testing::RecordingNotices;

class ParamsWidgets : public ::testing::Test {
 protected:
  void SetUp() override { zo::test::qtTestApp(); }
  void reply(int command, std::vector<uint8_t> payload, int status = 0) {
    const int size = int(payload.size());
    hub.publish(zo::app::ReplyEvent{camera->uid(), command, size, status, std::move(payload), {}},
                zo::app::CameraEvents::Stage::AfterCamera);
  }
  zo::ManualScheduler scheduler;
  zo::app::CameraEvents hub;
  RecordingNotices notices;
  std::shared_ptr<FakeCamera> camera = std::make_shared<FakeCamera>("CAM-W");
  zo::settings::ParamPage::Deps deps{scheduler, &hub, &notices};
};

TEST_F(ParamsWidgets, TheNetworkPageIsOneButtonMadeOnceAndSendsNothing) {
  NetWorkSettingsViewController page;
  page.setMyCamera(camera);
  EXPECT_TRUE(page.findChildren<QPushButton*>().isEmpty());  // nothing made before it is shown
  page.activate();
  auto* button = page.findChild<QPushButton*>("networkSetVC_button");
  ASSERT_TRUE(button);
  EXPECT_EQ(button->text(), QString::fromUtf8("网络设置"));
  EXPECT_EQ(button->geometry(), QRect(10, 20, 300, 300));
  page.resize(400, 400);
  page.show();
  QTest::mouseClick(button, Qt::LeftButton);
  page.deactivate();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  page.activate();
  EXPECT_TRUE(page.findChildren<QPushButton*>().isEmpty());  // gone for good
  EXPECT_TRUE(camera->sent.empty());
}

TEST_F(ParamsWidgets, TheSystemPageDrawsItsForm) {
  SystemSettingsViewController page(deps);
  page.setMyCamera(camera);
  page.activate();
  auto* zone = page.findChild<QComboBox*>("timeZone_PopBtn");
  auto* dst = page.findChild<QCheckBox*>("dstSwitch_Btn");
  auto* interval = page.findChild<QComboBox*>("synchronizeInterval_PopBtn");
  ASSERT_TRUE(zone && dst && interval);
  EXPECT_EQ(zone->count(), 24);
  EXPECT_EQ(interval->count(), 24);
  EXPECT_EQ(interval->itemText(23), QString::fromUtf8("24小时"));
  for (const char* name :
       {"NTPServer_PopBtn", "synchronizeNetTime_Btn", "deviceName_noEdit_TF", "MacAddress_noEdit_TF",
        "restartSystem_Btn", "restoreFactorySet_Btn", "getDeviceInfos_Btn"})
    EXPECT_TRUE(page.findChild<QWidget*>(name)) << name;
  EXPECT_TRUE(dst->isHidden());
  // GMT-5 with daylight saving on.
  reply(0x7117, {0, 0, 0, 0, 0xFB, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0});
  EXPECT_EQ(zone->currentIndex(), 6);
  EXPECT_FALSE(dst->isHidden());
  EXPECT_TRUE(dst->isChecked());
  // The operator picks GMT+8: the box hides and is unticked.
  zone->setCurrentIndex(19);
  emit zone->activated(19);
  EXPECT_TRUE(dst->isHidden());
  EXPECT_FALSE(dst->isChecked());
  page.deactivate();
}

TEST_F(ParamsWidgets, TheWifiTableShowsAScan) {
  WireLessSettingsViewController page(deps);
  page.setMyCamera(camera);
  page.activate();
  page.clickToSearchTheWifis();
  std::vector<uint8_t> scan = {2, 0, 0, 0};
  for (const char* name : {"Home", "Shop"}) {
    std::vector<uint8_t> entry(36, 0);
    std::copy(name, name + 4, entry.begin());
    entry[32] = 3, entry[33] = 9, entry[34] = uint8_t(-50);
    scan.insert(scan.end(), entry.begin(), entry.end());
  }
  reply(0x4105, scan);
  auto* table = page.findChild<QTableWidget*>("searchWifi_TabV");
  ASSERT_TRUE(table);
  ASSERT_EQ(table->rowCount(), 2);
  EXPECT_EQ(table->item(0, 0)->text(), "-50");
  EXPECT_EQ(table->item(1, 1)->text(), "Shop");
  EXPECT_EQ(table->item(0, 2)->text(), QString::fromUtf8("点对点"));
  EXPECT_EQ(table->item(0, 3)->text(), "WPA2_AES");
  table->cellClicked(1, 1);
  EXPECT_EQ(page.findChild<QLineEdit*>("ssid_TF")->text(), "Shop");
  // What the page keeps hidden stays hidden once shown: the settings box has no title over its
  // border, the table no row numbers.
  page.resize(600, 650);
  page.show();
  auto* settings = page.findChild<zo::shell::CircleBorderView*>("selectWifi_V");
  ASSERT_TRUE(settings);
  EXPECT_TRUE(settings->isVisible());
  EXPECT_FALSE(settings->titleLabel()->isVisible());
  EXPECT_FALSE(table->verticalHeader()->isVisible());
  EXPECT_TRUE(page.findChild<QLineEdit*>("ssid_TF")->isVisible());
  page.deactivate();
}

// The camera's password form by keyboard: Return in any of its fields goes through "设置"'s checks.
TEST_F(ParamsWidgets, ReturnInThePasswordFormIsItsSetButton) {
  struct Case {
    const char* returnIn;
    const char* fresh;
    const char* sure;
    const char* notice;
  } cases[] = {
      {"oldPassWord_TF", "", "", "新密码不能为空!"},
      {"anewPassWord_TF", "abc", "abd", "两次输入密码不相同!"},
      {"surePassWord_TF", "abc", "abd", "两次输入密码不相同!"},
  };
  for (const Case& c : cases) {
    notices.shown.clear();
    LoginInInfoSettingsViewController page(deps);
    page.setMyCamera(camera);
    page.activate();
    page.resize(500, 300);
    page.show();
    auto* fresh = page.findChild<QLineEdit*>("anewPassWord_TF");
    auto* sure = page.findChild<QLineEdit*>("surePassWord_TF");
    ASSERT_TRUE(fresh && sure);
    QTest::keyClicks(fresh, c.fresh);
    QTest::keyClicks(sure, c.sure);
    QTest::keyClick(page.findChild<QLineEdit*>(c.returnIn), Qt::Key_Return);
    EXPECT_EQ(notices.messages(), std::vector<std::string>{c.notice}) << c.returnIn;
    page.deactivate();
  }
}

}  // namespace
}  // namespace zo::params
