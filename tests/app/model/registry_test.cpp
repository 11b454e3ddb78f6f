// The camera registry from a fixture database with stored UIDs that need repair, duplicate rows
// and rows that are not devices at all: it ends with one camera per device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "app/model/DataBase.h"
#include "app/model/MyDefCamera.h"
#include "platform/folders.h"
#include "tests/app/model/test_util.h"

using namespace zo::model;

namespace {

DevItem device(const std::string& uid, long quality = 0, bool autoSize = true) {
  return DevItem(uid, "", "cam " + uid, "pw", "admin", "pw", "", quality, "", false, "区域", autoSize);
}

std::vector<std::string> uids(const CameraSet& set) {
  std::vector<std::string> out;
  for (const auto& c : set.itemArray()) out.push_back(c->uid());
  return out;
}

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = testutil::scratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
           "/mirvane.sqlite";
    store = DataBase::openAtPath(path);
    ASSERT_TRUE(store);
    for (const char* uid : {"ABCD123456ABCDE", "ABCD123456ABCDE", "WXYZ-654321-QWERT", "ABCD_123456_ABCDE",
                            "WXYZ-654321-QWERT", "EFGH-111111-AAAAA"})
      ASSERT_TRUE(store->insertIntoNeedConnectedDevicesListWithAnDevice(
          device(uid, std::string(uid) == "WXYZ-654321-QWERT" ? 1 : 0, false)));
    for (const char* uid : {"WXYZ-654321-QWERT", "IJKL222222BBBBB", "MNOP-333333-CCCCC", "??"})
      ASSERT_TRUE(store->insertIntoDevicesListWithAnDevice(device(uid)));
    // Rows no page would write: no UID at all, and texts in the typed columns.
    testutil::sqliteShell(path,
                          "insert into tab_DevicesNeedConnect (dev_uid, isTheRegion) values (NULL, 0);"
                          "insert into tab_Devices (dev_uid, video_quality, isTheRegion, isAutoSize) "
                          "values ('QRST-555555-EEEEE', 'abc', '0', 'x');");
  }
  void TearDown() override {
    for (auto& c : store->allCameras_TbxSet().itemArray()) c->delete_camera();
  }
  std::string path;
  std::unique_ptr<DataBase> store;
};

TEST_F(RegistryTest, BootstrapMakesOneCameraPerDeviceWithRepairedUids) {
  store->connectCameras();
  EXPECT_EQ(uids(store->cameras_TbxSet()),
            (std::vector<std::string>{"ABCD-123456-ABCDE", "WXYZ-654321-QWERT", "EFGH-111111-AAAAA"}));
  EXPECT_EQ(uids(store->allCameras_TbxSet()),
            (std::vector<std::string>{"ABCD-123456-ABCDE", "WXYZ-654321-QWERT", "EFGH-111111-AAAAA",
                                      "IJKL-222222-BBBBB", "MNOP-333333-CCCCC", "QRST-555555-EEEEE"}));
  // The connect-list cameras are the same objects in both sets.
  auto wxyz = DataBase::cameraWithUid(store->cameras_TbxSet(), "WXYZ-654321-QWERT");
  EXPECT_EQ(wxyz, DataBase::cameraWithUid(store->allCameras_TbxSet(), "WXYZ-654321-QWERT"));
  EXPECT_FALSE(wxyz->isHighDefinition);  // video_quality 1
  EXPECT_FALSE(wxyz->isAutoSizeModel);   // isAutoSize 0
  auto ijkl = DataBase::cameraWithUid(store->allCameras_TbxSet(), "IJKL-222222-BBBBB");
  EXPECT_TRUE(ijkl->isHighDefinition);
  EXPECT_TRUE(ijkl->isAutoSizeModel);
  EXPECT_FALSE(ijkl->isOneKeyAdded);

  // The stored rows are repaired in their own tables; the others are left as they were.
  EXPECT_EQ(
      testutil::sqliteShell(path, "select dev_uid from tab_DevicesNeedConnect order by id"),
      "WXYZ-654321-QWERT\nABCD_123456_ABCDE\nWXYZ-654321-QWERT\nEFGH-111111-AAAAA\n\nABCD-123456-ABCDE\n");
  EXPECT_EQ(testutil::sqliteShell(path, "select dev_uid from tab_Devices order by id"),
            "WXYZ-654321-QWERT\nIJKL-222222-BBBBB\nMNOP-333333-CCCCC\n??\nQRST-555555-EEEEE\n");

  // A second bootstrap finds the normal forms and makes the same set of cameras afresh.
  auto before = store->allCameras_TbxSet().itemArray();
  store->connectCameras();
  EXPECT_EQ(uids(store->allCameras_TbxSet()).size(), 6u);
  EXPECT_NE(store->allCameras_TbxSet().itemArray()[0], before[0]);
  for (auto& c : before) c->delete_camera();
}

// A device stored both in its normal form and in a short one, or twice in a short one, keeps one row.
TEST_F(RegistryTest, RepairNeverMakesASecondRowForOneDevice) {
  for (const char* uid : {"MNOP333333CCCCC", "IJKL222222BBBBB", "mnop333333ccccc"})
    ASSERT_TRUE(store->insertIntoDevicesListWithAnDevice(device(uid)));
  store->connectCameras();
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_EQ(testutil::sqliteShell(path,
                                    "select dev_uid, count(*) from tab_Devices where dev_uid like "
                                    "'MNOP%' or dev_uid like 'IJKL%' or dev_uid like 'mnop%' "
                                    "group by dev_uid order by dev_uid"),
              "IJKL-222222-BBBBB|1\nMNOP-333333-CCCCC|1\n");
    EXPECT_EQ(uids(store->allCameras_TbxSet()).size(), 6u);
    store->connectCameras();
  }
}

// A repair the file does not take (here a trigger refuses every new row, as a full disk or a busy
// file would) leaves every stored row as it was: the rows of the short UIDs are not deleted with
// nothing in their place. The cameras are made all the same, and a later start repairs the rows.
TEST_F(RegistryTest, RepairThatCannotBeWrittenKeepsTheStoredRows) {
  for (const char* uid : {"stuv444444ddddd", "stuv444444ddddd"})
    ASSERT_TRUE(store->insertIntoDevicesListWithAnDevice(device(uid)));
  // The rows whose repair deletes before it inserts: two device rows of one short UID, and the
  // connect list's short UIDs.
  const char* repaired =
      "select 'dev', dev_uid, count(*) from tab_Devices where dev_uid like 'stuv%' group by dev_uid;"
      "select 'con', dev_uid, count(*) from tab_DevicesNeedConnect where dev_uid like 'abcd%' "
      "group by dev_uid;";
  ASSERT_EQ(testutil::sqliteShell(path,
                                  "create trigger no_room_a before insert on tab_Devices "
                                  "begin select raise(abort, 'no room'); end;"
                                  "create trigger no_room_b before insert on tab_DevicesNeedConnect "
                                  "begin select raise(abort, 'no room'); end;"),
            "");
  const std::string before = testutil::sqliteShell(path, repaired);
  ASSERT_EQ(before, "dev|stuv444444ddddd|2\ncon|ABCD123456ABCDE|2\ncon|ABCD_123456_ABCDE|1\n");

  store->connectCameras();
  EXPECT_EQ(testutil::sqliteShell(path, repaired), before);
  EXPECT_EQ(uids(store->allCameras_TbxSet()).size(), 7u);

  ASSERT_EQ(testutil::sqliteShell(path, "drop trigger no_room_a; drop trigger no_room_b;"), "");
  store->connectCameras();
  EXPECT_EQ(testutil::sqliteShell(path, repaired),
            "dev|STUV-444444-DDDDD|1\ncon|ABCD-123456-ABCDE|1\ncon|ABCD_123456_ABCDE|1\n");
}

TEST_F(RegistryTest, OneKeyRefreshAddsOnlyNewDevicesAndReusesCameras) {
  store->connectCameras();
  auto mnop = DataBase::cameraWithUid(store->allCameras_TbxSet(), "MNOP-333333-CCCCC");
  ASSERT_TRUE(mnop);
  ASSERT_TRUE(store->insertIntoNeedConnectedDevicesListWithAnDevice(device("MNOP-333333-CCCCC")));
  ASSERT_TRUE(store->insertIntoNeedConnectedDevicesListWithAnDevice(device("zzzz777777ggggg")));
  store->refrenshByAddingAllDevices();
  EXPECT_EQ(uids(store->keyAddCam_Arr_TbxSet()),
            (std::vector<std::string>{"MNOP-333333-CCCCC", "ZZZZ-777777-GGGGG"}));
  // The device that already had a camera keeps that one object.
  EXPECT_EQ(DataBase::cameraWithUid(store->cameras_TbxSet(), "MNOP-333333-CCCCC"), mnop);
  auto fresh = DataBase::cameraWithUid(store->cameras_TbxSet(), "ZZZZ-777777-GGGGG");
  ASSERT_TRUE(fresh);
  EXPECT_TRUE(fresh->isOneKeyAdded);
  EXPECT_EQ(DataBase::cameraWithUid(store->allCameras_TbxSet(), "ZZZZ-777777-GGGGG"), fresh);
  EXPECT_EQ(testutil::sqliteShell(path,
                                  "select count(*) from tab_DevicesNeedConnect where dev_uid like 'zzzz%' or "
                                  "dev_uid = 'ZZZZ-777777-GGGGG'"),
            "1\n");

  store->refrenshByAddingAllDevices();
  EXPECT_EQ(store->keyAddCam_Arr_TbxSet().count(), 0u);
  EXPECT_EQ(store->cameras_TbxSet().count(), 5u);
  EXPECT_EQ(store->allCameras_TbxSet().count(), 7u);
}

TEST_F(RegistryTest, CliPrintsTheCamerasTheRegistryMakes) {
  const char* bin = std::getenv("ZO_CLI_BIN");
  if (!bin || !std::filesystem::exists(bin)) GTEST_SKIP() << "zo-cli is not part of this build";
  std::string lib = zo::folders::library();
  std::filesystem::create_directories(lib);
  std::filesystem::copy_file(path, lib + "/mirvane.sqlite",
                             std::filesystem::copy_options::overwrite_existing);
  std::string out = testutil::run(testutil::shellWord(bin) + " db registry 2>/dev/null");
  EXPECT_EQ(out,
            "ABCD-123456-ABCDE\nWXYZ-654321-QWERT\nEFGH-111111-AAAAA\nIJKL-222222-BBBBB\n"
            "MNOP-333333-CCCCC\nQRST-555555-EEEEE\n");
}

}  // namespace
