// The remote page on the offscreen platform, over the application's own database and camera sets:
// the search bar lists the device table's devices (not its regions), a search of a logged-in
// camera blocks the window with its busy notice and disables the bar until the device answers or
// the search times out, a search without devices is refused, and the collapse button hides the
// left panel. The device never answers here: the camera is logged in on paper only.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "app/model/DataBase.h"
#include "app/model/MyDefCamera.h"
#include "app/playback/qt/remote/OnlinePlayBackViewController.h"
#include "platform/manual_scheduler.h"
#include "tests/app/qt_test_app.h"
#include "tests/app/settings/core/fake_camera.h"

namespace zo::remote {
namespace {

using zo::settings::testing::RecordingNotices;
constexpr const char* kUid = "SIMR-000001-ABCDE";

class Devices : public zo::app::DeviceStore {
 public:
  bool existsInDevices(const std::string&) override { return false; }
  bool insertDevice(const zo::app::ShellDevice&) override { return false; }
  bool existsInNeedConnect(const std::string&) override { return false; }
  bool insertNeedConnect(const zo::app::ShellDevice&) override { return false; }
  std::vector<zo::app::ShellDevice> allDeviceRows() override { return rows; }
  std::vector<zo::app::ShellDevice> rows;
};

struct PageFixture {
  explicit PageFixture(std::vector<zo::app::ShellDevice> rows) {
    zo::test::qtTestApp();
    dir = std::filesystem::path(::testing::TempDir()) /
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    db = DataBase::openAtPath((dir / "mirvane.sqlite").string());
    prefs = std::make_unique<zo::UserDefaults>((dir / "defaults.json").string());
    auto store = std::make_unique<Devices>();
    store->rows = std::move(rows);
    services.devices = std::move(store);
    services.scheduler = &scheduler;
    services.clock = &clock;
    services.preferences = prefs.get();
    services.notices = &notices;
    services.database = db.get();
    page = std::make_unique<OnlinePlayBackViewController>(services);
    page->resize(1200, 800);
    page->show();
    settle();
  }
  ~PageFixture() {
    page.reset();
    for (auto& c : db->cameras_TbxSet().itemArray()) c->delete_camera();
  }
  static void settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  }
  template <class W>
  W* find(const char* name) {
    auto* w = page->findChild<W*>(name);
    EXPECT_TRUE(w) << name;
    return w;
  }
  void click(const char* name) {
    auto* b = find<QPushButton>(name);
    QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    settle();
  }

  std::filesystem::path dir;
  zo::ManualScheduler scheduler;
  zo::clock::FakeSource clock;
  RecordingNotices notices;
  std::unique_ptr<DataBase> db;
  std::unique_ptr<zo::UserDefaults> prefs;
  zo::app::AppServices services;
  std::unique_ptr<OnlinePlayBackViewController> page;
};

zo::app::ShellDevice device(const std::string& uid, bool region = false) {
  zo::app::ShellDevice d;
  d.dev_uid = uid;
  d.dev_name = uid;
  d.isTheRegion = region;
  return d;
}

TEST(RemotePage, ASearchBlocksTheBarUntilItTimesOut) {
  PageFixture f({device("Rig", true), device(kUid)});
  auto camera = MyDefCamera::create(kUid, "admin", "123");
  camera->setConnectState(ZO_CONNECT_LOGGED_IN);
  f.db->cameras_TbxSet().addObjectForItemArrayObject(camera);

  auto* devices = f.find<QComboBox>("remoteDevice");
  ASSERT_EQ(devices->count(), 1);
  EXPECT_EQ(devices->itemText(0).toStdString(), kUid);
  f.click("remoteSearch");
  ASSERT_FALSE(f.notices.shown.empty());
  EXPECT_EQ(f.notices.shown.back().message, text::kSearching);
  EXPECT_TRUE(f.notices.shown.back().blocking);
  EXPECT_FALSE(f.find<QPushButton>("remoteSearch")->isEnabled());
  EXPECT_TRUE(f.page->shotSection()["searching"].toBool());

  f.scheduler.advance(RemotePlaybackController::kListTimeoutMs);
  f.settle();
  EXPECT_EQ(f.notices.shown.back().message, text::kNoAnswer);
  EXPECT_EQ(f.notices.removed.size(), 1u);
  EXPECT_TRUE(f.find<QPushButton>("remoteSearch")->isEnabled());
  EXPECT_FALSE(f.page->shotSection()["searching"].toBool());
}

// The search bar names its device, day and time fields as the local page's bar does, the device's
// caption above its pop-up and the others beside their fields (the bar had bare fields).
TEST(RemotePage, TheSearchBarCaptionsNameTheirFields) {
  PageFixture f({device(kUid)});
  auto* bar = f.find<QWidget>("remoteSearchBar");
  ASSERT_NE(bar, nullptr);
  const char* fields[] = {"remoteDevice", "remoteDay", "remoteStart", "remoteEnd"};
  const char* captions[] = {"选择通道:", "选择日期:", "起始时间:", "结束时间:"};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(captions[i]);
    QLabel* caption = nullptr;
    for (QLabel* label : bar->findChildren<QLabel*>())
      if (label->text() == QString::fromUtf8(captions[i])) caption = label;
    ASSERT_NE(caption, nullptr);
    EXPECT_TRUE(caption->isVisible());
    const QRect field = f.find<QWidget>(fields[i])->geometry();
    if (i == 0) {  // above the device pop-up, which keeps the bar's width for the name
      EXPECT_LE(caption->geometry().bottom(), field.top());
      EXPECT_GE(field.width(), bar->width() - 10);
      continue;
    }
    EXPECT_LE(caption->geometry().right(), field.left());
    EXPECT_NEAR(caption->geometry().center().y(), field.center().y(), 4);
  }
}

// The controller's state over the picture ("无视频" after a stall) stands in the middle of the
// pane, above the render view, until it is taken away.
TEST(RemotePage, ThePaneNoticeStandsInTheMiddleOfThePane) {
  PageFixture f({device(kUid)});
  f.page->setPaneNotice(text::kNoVideo);
  f.settle();
  auto* pane = f.find<QWidget>("remotePane");
  auto* label = f.find<QLabel>("remotePaneNotice");
  ASSERT_TRUE(pane && label);
  EXPECT_TRUE(label->isVisible());
  EXPECT_EQ(label->text().toStdString(), text::kNoVideo);
  EXPECT_LE((label->geometry().center() - pane->rect().center()).manhattanLength(), 1);
  EXPECT_EQ(f.page->shotSection()["paneNotice"].toString().toStdString(), text::kNoVideo);
  f.page->resize(900, 700);
  f.settle();
  EXPECT_LE((label->geometry().center() - pane->rect().center()).manhattanLength(), 1);
  f.page->setPaneNotice("");
  f.settle();
  EXPECT_FALSE(label->isVisible());
  EXPECT_EQ(f.page->shotSection()["paneNotice"].toString(), QString());
}

TEST(RemotePage, NoDeviceIsRefusedAndTheLeftPanelCollapses) {
  PageFixture f({device("Rig", true)});
  f.click("remoteSearch");
  ASSERT_EQ(f.notices.messages(), std::vector<std::string>{text::kNoDevice});
  auto* left = f.find<QWidget>("remoteLeft");
  f.click("remoteCollapse");
  EXPECT_FALSE(left->isVisible());
  f.click("remoteCollapse");
  EXPECT_TRUE(left->isVisible());
  // Nothing listed: the download opens no dialog.
  f.click("remoteDownload");
  EXPECT_EQ(f.page->downloadDialog(), nullptr);
}

}  // namespace
}  // namespace zo::remote
