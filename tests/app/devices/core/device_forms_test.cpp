// Adding devices by UID and editing them: the UID examples, the stored row, the camera, and the
// edit's credentials reaching the cameras.
#include <gtest/gtest.h>

#include "app/devices/core/DeviceTexts.h"
#include "tests/app/devices/core/fakes.h"

namespace zo::devices::testing {
namespace {

DeviceFields fields(const std::string& uid, const std::string& region = "区域") {
  return DeviceFields{uid, "", "admin", "kevro", region};
}

TEST(DeviceFormsTest, AddByUidNormalisesOrRefuses) {
  struct Case {
    const char* typed;
    const char* stored;  // nullptr: refused
    const char* notice;
  };
  const Case cases[] = {
      {"abcd123456abcde", "ABCD-123456-ABCDE", nullptr},
      {"ABCD-123456ABCDE", "ABCD-123456-ABCDE", nullptr},
      {"ABCD123456-ABCDE", "ABCD-123456-ABCDE", nullptr},
      {"ABCDE-123456-ABCDE", "ABCDE-123456-ABCDE", nullptr},
      {" abcd-123456-abcde ", "ABCD-123456-ABCDE", nullptr},
      {"1234123456ABCDE", nullptr, text::kUidUnavailable},
      {"ABCDEF123456ABCDE", nullptr, text::kUidUnavailable},
      {"   ", nullptr, text::kUidUnavailable},
      {"", nullptr, text::kUidEmpty},
      {"EXIS-T00001-AAAAA", nullptr, "long: EXIS-T00001-AAAAA 设备已经存在！"},
      {"exis-t00001-aaaaa", nullptr, "long: EXIS-T00001-AAAAA 设备已经存在！"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Fixture f({device("EXIS-T00001-AAAAA")});
    FormResult r = f.manager->addDevice(fields(c.typed));
    EXPECT_EQ(r.close, c.stored != nullptr);
    if (c.stored) {
      ASSERT_EQ(f.store->rows.size(), 2u);
      EXPECT_EQ(f.store->rows.back().dev_uid, c.stored);
      EXPECT_TRUE(f.view.notices.empty());
      EXPECT_EQ(f.cameras->calls, std::vector<std::string>{std::string("add ") + c.stored + " admin/kevro"});
      EXPECT_EQ(f.refreshes, 1);
      EXPECT_TRUE(f.store->needConnect.empty());  // the live view connects it, not this page
    } else {
      EXPECT_EQ(f.store->rows.size(), 1u);
      EXPECT_EQ(f.view.notices, std::vector<std::string>{c.notice});
      EXPECT_TRUE(f.cameras->calls.empty());
      EXPECT_EQ(f.refreshes, 0);
    }
  }
}

TEST(DeviceFormsTest, TheAddDialogStartsWithTheFactoryCredentialsAndTheHighlightedRegion) {
  Fixture f({region("A"), region("B")});
  f.manager->select(f.node("B"));
  DeviceDialog d = f.manager->addDeviceDialog();
  EXPECT_EQ(d.fields.user, "admin");
  EXPECT_EQ(d.fields.password, "kevro");
  EXPECT_EQ(d.regions.real, (std::vector<std::string>{"区域", "A", "B"}));
  EXPECT_EQ(d.regions.selected, 2);
  f.manager->select(f.manager->tree().root());
  EXPECT_EQ(f.manager->addDeviceDialog().regions.selected, 0);

  DeviceFields in = fields("abcd123456abcde", "B");
  in.name = "门口摄像机一二三四五六七八九十一二";  // cut to 15 units
  ASSERT_TRUE(f.manager->addDevice(in).close);
  const ShellDevice& row = f.store->rows.back();
  EXPECT_EQ(row.fatherRegion, "B");
  EXPECT_EQ(row.dev_name, "门口摄像机一二三四五六七八九十");
  EXPECT_EQ(row.view_pwd, "kevro");
  EXPECT_FALSE(row.isTheRegion);
  EXPECT_EQ(row.video_quality, 1);
}

TEST(DeviceFormsTest, AFailedInsertShowsANoticeAndMakesNoCamera) {
  Fixture f;
  f.store->failInsert = true;
  EXPECT_FALSE(f.manager->addDevice(fields("abcd123456abcde")).close);
  EXPECT_EQ(f.view.notices, std::vector<std::string>{text::kDeviceNotAdded});
  EXPECT_TRUE(f.cameras->calls.empty());
  EXPECT_EQ(f.refreshes, 0);
}

TEST(DeviceFormsTest, EditWritesBothPasswordsAndGivesTheCamerasTheNewCredentials) {
  Fixture f({region("A"), device("ABCD-123456-ABCDE")});
  f.manager->select(f.manager->tree().root());
  EXPECT_FALSE(f.manager->deviceToEdit());
  EXPECT_EQ(f.view.notices, std::vector<std::string>{std::string("long: ") + text::kChooseDeviceToEdit});

  f.manager->select(f.node("ABCD-123456-ABCDE"));
  Node d = f.manager->deviceToEdit();
  ASSERT_TRUE(d);
  DeviceDialog dialog = f.manager->editDeviceDialog(d);
  EXPECT_FALSE(dialog.passwordLocked);
  EXPECT_EQ(dialog.regions.selected, 0);
  DeviceFields in{d->dev_uid, "gate", "operator", "s3cret", "A"};
  ASSERT_TRUE(f.manager->editDevice(d, in).close);
  const ShellDevice& row = f.store->rows.back();
  EXPECT_EQ(row.dev_pwd, "s3cret");
  EXPECT_EQ(row.view_pwd, "s3cret");
  EXPECT_EQ(row.view_acc, "operator");
  EXPECT_EQ(row.fatherRegion, "A");
  EXPECT_EQ(f.cameras->calls, std::vector<std::string>{"credentials ABCD-123456-ABCDE operator/s3cret"});
  EXPECT_EQ(f.refreshes, 1);
  EXPECT_EQ(f.names(f.node("A")->belowArr), std::vector<std::string>{"ABCD-123456-ABCDE"});
}

TEST(DeviceFormsTest, AnEditThatChangesNoRowIsAFailure) {
  Fixture f({device("ABCD-123456-ABCDE")});
  Node d = f.node("ABCD-123456-ABCDE");
  f.store->rows.clear();  // the row went meanwhile
  EXPECT_FALSE(f.manager->editDevice(d, DeviceFields{d->dev_uid, "", "admin", "x", "区域"}).close);
  EXPECT_EQ(f.view.notices, std::vector<std::string>{text::kDeviceNotEdited});
  EXPECT_EQ(d->dev_pwd, "kevro");  // the node keeps what is stored
  EXPECT_TRUE(f.cameras->calls.empty());
  EXPECT_EQ(f.refreshes, 0);
}

TEST(DeviceFormsTest, ALoggedInCameraLocksThePassword) {
  Fixture f({device("ABCD-123456-ABCDE")});
  f.cameras->connectList["ABCD-123456-ABCDE"] = {true, 4, false};
  EXPECT_TRUE(f.manager->editDeviceDialog(f.node("ABCD-123456-ABCDE")).passwordLocked);
  f.cameras->connectList["ABCD-123456-ABCDE"] = {true, 3, false};
  EXPECT_FALSE(f.manager->editDeviceDialog(f.node("ABCD-123456-ABCDE")).passwordLocked);
}

}  // namespace
}  // namespace zo::devices::testing
