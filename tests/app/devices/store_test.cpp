// The devices port over a real database file, checked with the sqlite3 shell: a region rename is
// one transaction over both device tables, and removals and edits report the rows they changed.
#include <gtest/gtest.h>

#include <optional>

#include "app/devices/core/DeviceTexts.h"
#include "app/model/DataBase.h"
#include "app/model/MyDefCamera.h"
#include "app/shell/adapters/DeviceCameras.h"
#include "app/shell/adapters/ModelBackends.h"
#include "tests/app/devices/core/fakes.h"
#include "tests/app/model/test_util.h"

namespace zo::devices::testing {
namespace {

struct StoreFixture {
  std::string path;
  std::unique_ptr<DataBase> db;
  std::unique_ptr<zo::app::DeviceStore> store;
  explicit StoreFixture(const std::string& name) {
    path = testutil::scratchDir(name) + "/mirvane.sqlite";
    db = DataBase::openAtPath(path);
    store = zo::shell::makeDeviceStore(*db);
  }
  std::string shell(const std::string& sql) const { return testutil::sqliteShell(path, sql); }
  // Every row of both device tables as "table|name|parent" lines, in a fixed order.
  std::string rows() const {
    return shell(
        "SELECT 'dev', regionName || dev_uid, fatherRegion FROM tab_Devices UNION ALL "
        "SELECT 'con', dev_uid, fatherRegion FROM tab_DevicesNeedConnect ORDER BY 1, 2;");
  }
};

TEST(DeviceStoreTest, ARenameMovesTheRegionAndItsChildrenInBothTablesOrNothing) {
  StoreFixture f("rename");
  for (const ShellDevice& r : {region("A"), region("A1", "A"), device("d1", "A"), device("d2", "A"),
                               device("x", "A1"), region("other")})
    ASSERT_TRUE(f.store->insertDevice(r));
  ASSERT_TRUE(f.store->insertNeedConnect(device("d1", "A")));
  ASSERT_TRUE(f.store->insertNeedConnect(device("d2", "A")));
  const std::string before = f.rows();
  ASSERT_EQ(before,
            "con|d1|A\ncon|d2|A\ndev|A|区域\ndev|A1|A\ndev|d1|A\ndev|d2|A\ndev|other|区域\ndev|x|A1\n");

  // One child's row cannot be rewritten: nothing moves, in either table.
  f.shell(
      "CREATE TRIGGER stop_d2 BEFORE UPDATE ON tab_DevicesNeedConnect WHEN OLD.dev_uid = 'd2' "
      "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END;");
  EXPECT_FALSE(f.store->renameRegion("A", "B"));
  EXPECT_EQ(f.rows(), before);

  f.shell("DROP TRIGGER stop_d2;");
  EXPECT_TRUE(f.store->renameRegion("A", "B"));
  EXPECT_EQ(f.rows(),
            "con|d1|B\ncon|d2|B\ndev|A1|B\ndev|B|区域\ndev|d1|B\ndev|d2|B\ndev|other|区域\ndev|x|A1\n");
  // A region that does not exist is not renamed.
  EXPECT_FALSE(f.store->renameRegion("nowhere", "C"));
}

TEST(DeviceStoreTest, CountsTheRowsAnEditOrRemovalChanged) {
  StoreFixture f("counts");
  ShellDevice d = device("ABCD-123456-ABCDE", "区域", "gate");
  ASSERT_TRUE(f.store->insertDevice(d));
  ASSERT_TRUE(f.store->insertNeedConnect(d));
  ShellDevice after = d;
  after.dev_pwd = after.view_pwd = "it's new";
  EXPECT_EQ(f.store->editDevice(d, after), 1);
  EXPECT_EQ(f.shell("SELECT dev_pwd, view_pwd FROM tab_DevicesNeedConnect;"), "it's new|it's new\n");
  EXPECT_EQ(f.store->deleteDevice("x' OR '1'='1"), 0);  // a value, never SQL
  EXPECT_EQ(f.store->deleteDevice(d.dev_uid), 1);
  EXPECT_EQ(f.store->deleteDevice(d.dev_uid), 0);
  EXPECT_EQ(f.store->editDevice(d, after), 0);
  EXPECT_EQ(f.store->deleteNeedConnect(d.dev_uid), 1);
  EXPECT_EQ(f.store->deleteLivePanes(d.dev_uid), 0);
  EXPECT_EQ(f.shell("SELECT count(*) FROM tab_Devices;"), "0\n");
}

// Deleting a device takes its row, its connect-list row and its pane row together. When one of
// them cannot go (a trigger refuses it here, as a full or busy file would), the page names the
// device as not deleted and every row stays: a device left only in the connect list would be
// connected again at the next start, with nothing on the page to show or delete it.
TEST(DeviceStoreTest, ADeviceDeletionTakesItsRowsInAllThreeTablesOrNone) {
  StoreFixture f("delete");
  const ShellDevice d = device("ABCD-123456-ABCDE", "区域", "gate");
  ASSERT_TRUE(f.store->insertDevice(d));
  ASSERT_TRUE(f.store->insertNeedConnect(d));
  ASSERT_TRUE(f.db->insertIntoInLiveShowViewDevicesListWithAnDeviceUID(d.dev_uid, 3));
  const char* all =
      "SELECT 'dev', dev_uid FROM tab_Devices UNION ALL SELECT 'con', dev_uid FROM tab_DevicesNeedConnect "
      "UNION ALL SELECT 'pane', dev_uid || '@' || num_inLiveShowV FROM tab_DevicesInLiveShowView;";
  const std::string before = f.shell(all);
  ASSERT_EQ(before, "dev|ABCD-123456-ABCDE\ncon|ABCD-123456-ABCDE\npane|ABCD-123456-ABCDE@3\n");

  FakeServices services({});
  services.services.devices = std::move(f.store);
  RecordingView view;
  DeviceManager manager(services.services, services.countRefreshes(), &view);
  manager.setBackground([](std::function<void()> job) { job(); });
  auto remove = [&] {
    for (const Node& n : manager.tree().totalItemArr())
      if (n->dev_uid == d.dev_uid) manager.tick(n, true);
    manager.deleteTicked(false, [](bool) {});
    services.scheduler.runDue();
    ASSERT_FALSE(manager.deleting());
  };

  f.shell(
      "CREATE TRIGGER keep_panes BEFORE DELETE ON tab_DevicesInLiveShowView "
      "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END;");
  remove();
  EXPECT_EQ(view.notices,
            std::vector<std::string>{std::string("long: ") + text::kNotDeletedPrefix + d.dev_uid});
  EXPECT_EQ(f.shell(all), before);
  EXPECT_TRUE(services.cameras->calls.empty()) << "the camera of a device that stays is left alone";
  ASSERT_EQ(manager.tree().totalItemArr().size(), 2u) << "the page still shows the device";

  f.shell("DROP TRIGGER keep_panes;");
  view.notices.clear();
  remove();
  EXPECT_TRUE(view.notices.empty());
  EXPECT_EQ(f.shell(all), "");
  EXPECT_EQ(manager.tree().totalItemArr().size(), 1u);
}

// A row an older or damaged file holds with a quality, fit or channel the client never writes: the
// client reads it as a plain value (quality 7 stays 7, a fit of 5 is "fit", NULL is "" or 0) and
// shows the device. Changing its password or its fit must reach that row in both tables, not fail
// for good because the row no longer looks as the client read it.
TEST(DeviceStoreTest, AnEditReachesARowWhoseQualityFitOrChannelIsOutOfRange) {
  struct Case {
    const char* what;
    const char* set;  // the damage, as an UPDATE's SET clause
  };
  const Case cases[] = {
      {"fit 5", "isAutoSize = 5"},
      {"fit NULL", "isAutoSize = NULL"},
      {"fit as text", "isAutoSize = 'yes'"},
      {"quality 7", "video_quality = 7"},
      {"quality -1", "video_quality = -1"},
      {"quality NULL", "video_quality = NULL"},
      {"quality as text", "video_quality = 'hd'"},
      {"channel NULL", "channel = NULL"},
      // Not a device row as the client reads the table: it is never shown, and stays as it is.
      {"region flag NULL", "isTheRegion = NULL"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StoreFixture f(std::string("damaged") + std::to_string(n++));
    ASSERT_TRUE(f.store->insertDevice(device("ABCD-123456-ABCDE", "区域", "gate")));
    ASSERT_TRUE(f.store->insertDevice(device("ABCD-654321-ABCDE", "区域", "yard")));
    ASSERT_TRUE(f.store->insertNeedConnect(device("ABCD-123456-ABCDE", "区域", "gate")));
    f.shell(std::string("UPDATE tab_Devices SET ") + c.set + " WHERE dev_uid = 'ABCD-123456-ABCDE';" +
            "UPDATE tab_DevicesNeedConnect SET " + c.set + ";");
    // The row as the client reads it.
    std::optional<ShellDevice> read;
    for (const ShellDevice& d : f.store->allDeviceRows())
      if (d.dev_uid == "ABCD-123456-ABCDE") read = d;
    if (!read) {
      ASSERT_STREQ(c.what, "region flag NULL");
      ShellDevice after = device("ABCD-123456-ABCDE", "区域", "gate");
      after.dev_pwd = after.view_pwd = "new one";
      EXPECT_EQ(f.store->editDevice(device("ABCD-123456-ABCDE", "区域", "gate"), after), 0);
      EXPECT_EQ(f.shell("SELECT dev_pwd, ifnull(isTheRegion, 'NULL') FROM tab_Devices ORDER BY dev_uid;"),
                "kevro|NULL\nkevro|0\n");
      continue;
    }
    ShellDevice after = *read;
    after.dev_pwd = after.view_pwd = "new one";
    EXPECT_EQ(f.store->editDevice(*read, after), 1);
    EXPECT_EQ(f.shell("SELECT dev_uid, dev_pwd FROM tab_Devices ORDER BY dev_uid;"),
              "ABCD-123456-ABCDE|new one\nABCD-654321-ABCDE|kevro\n");
    EXPECT_EQ(f.shell("SELECT dev_pwd FROM tab_DevicesNeedConnect;"), "new one\n");
  }
}

// The live view stores a device's stream quality and fit on its own (a fish-eye camera switches to
// the main stream at its login), also while the devices page shows the device. An edit made on
// the page afterwards is stored, and keeps what the live view stored, in both device tables.
TEST(DeviceStoreTest, AnEditKeepsTheQualityAndFitTheLiveViewStoredSinceThePageReadTheRow) {
  StoreFixture f("edit-after-live");
  FakeServices fakes({});
  fakes.services.devices = zo::shell::makeDeviceStore(*f.db);
  RecordingView view;
  DeviceManager manager(fakes.services, fakes.countRefreshes(), &view);
  const std::string uid = "ABCD-123456-ABCDE";
  ASSERT_TRUE(manager.addDevice(DeviceFields{uid, "gate", "admin", "kevro", "区域"}).close);
  ASSERT_TRUE(fakes.services.devices->insertNeedConnect(rowOf(*manager.tree().totalItemArr().back())));
  f.shell("UPDATE tab_Devices SET video_quality = 0, isAutoSize = 1 WHERE dev_uid = '" + uid +
          "'; UPDATE tab_DevicesNeedConnect SET video_quality = 0, isAutoSize = 1;");

  Node d = manager.tree().totalItemArr().back();
  ASSERT_EQ(d->dev_uid, uid);
  EXPECT_TRUE(manager.editDevice(d, DeviceFields{uid, "yard", "admin", "s3cret", "区域"}).close);
  EXPECT_EQ(view.notices, std::vector<std::string>{});
  const std::string columns = "SELECT dev_name, dev_pwd, video_quality, isAutoSize FROM ";
  EXPECT_EQ(f.shell(columns + "tab_Devices;"), "yard|s3cret|0|1\n");
  EXPECT_EQ(f.shell(columns + "tab_DevicesNeedConnect;"), "yard|s3cret|0|1\n");
}

// Records each end it is asked for, with whether the camera was already being closed then.
class RecordingEnds : public zo::model::RecordingFinisher {
 public:
  std::vector<std::string> ends;
  void finishRecording(const std::shared_ptr<MyDefCamera>& camera, zo::model::RecordingEnd why,
                       bool resume) override {
    ends.push_back(camera->uid() + (why == zo::model::RecordingEnd::DeviceDeleted ? " deleted" : " other") +
                   (resume ? " resume" : "") + (camera->manualCloseLiveShow ? " after close" : ""));
  }
  void whenSaved(std::function<void()> done) override { done(); }
};

TEST(DeviceCamerasTest, ADeletedDevicesRecordingGoesToTheSaveBeforeItsCamerasAreClosedAndForgotten) {
  StoreFixture f("cameras");
  auto cameras = zo::shell::makeDeviceCameras(*f.db, nullptr, nullptr);
  auto gone = MyDefCamera::create("GONE-000001-AAAAA", "admin", "old");
  auto kept = MyDefCamera::create("KEPT-000002-BBBBB", "admin", "old");
  auto finisher = std::make_shared<RecordingEnds>();
  for (const auto& camera : {gone, kept}) camera->setRecordingFinisher(finisher);
  // The same camera in three sets, another device's camera beside it.
  for (CameraSet* set :
       {&f.db->allCameras_TbxSet(), &f.db->cameras_TbxSet(), &f.db->LiveShowCameras_TbxSet()})
    set->addObjectForItemArrayObject(gone);
  f.db->allCameras_TbxSet().addObjectForItemArrayObject(kept);

  cameras->stopCameras(gone->uid());
  EXPECT_EQ(finisher->ends, std::vector<std::string>{"GONE-000001-AAAAA deleted"});  // once, before the close
  EXPECT_TRUE(gone->manualCloseLiveShow);
  EXPECT_EQ(gone->getConnectState(), ZO_CONNECT_DISCONNECTED);
  EXPECT_FALSE(kept->manualCloseLiveShow);

  cameras->forgetCameras(gone->uid());
  for (CameraSet* set :
       {&f.db->allCameras_TbxSet(), &f.db->cameras_TbxSet(), &f.db->LiveShowCameras_TbxSet()})
    EXPECT_FALSE(DataBase::cameraWithUid(*set, gone->uid()));
  EXPECT_EQ(DataBase::cameraWithUid(f.db->allCameras_TbxSet(), kept->uid()), kept);

  // Edited credentials reach the camera, for its next login.
  cameras->setCredentials(kept->uid(), "operator", "new");
  EXPECT_EQ(kept->username() + "/" + kept->password(), "operator/new");
  EXPECT_EQ(finisher->ends.size(), 1u);
}

}  // namespace
}  // namespace zo::devices::testing
